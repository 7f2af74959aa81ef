// The range, value and drag of a slider's model, without a widget.
#include "sliderfixture.h"
#include "slidernumbers.h"

#include "slider/slidermodel.h"
#include "slider/slidertrack.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velloran::test {
namespace {

using test::PrintTo;

// A model on 0..10 at 0, as a new slider has it.
SliderModel newSliderModel()
{
    // A default model given only Max; restoreRange then works out the range of 10 from Min and
    // Max. An EXPECT failure here is recorded against the calling test.
    SliderModel model;
    model.restoreMax(10);
    EXPECT_EQ(sliderCode(model.restoreRange()), kDone);
    return model;
}

struct AssignmentCase
{
    const char *name;
    // Left empty ({}) in a case, it is a null pointer and no setup runs.
    void (*setup)(SliderModel &);
    Status (*action)(SliderModel &);
    SliderCode status;
    // The state expected after the action; a failing action must leave these as they were before
    // it.
    qint32 min, max, value, range;
};

class SliderModelAssignment : public ::testing::TestWithParam<AssignmentCase>
{
};

TEST_P(SliderModelAssignment, ChecksBeforeItStoresAnything)
{
    const AssignmentCase &c = GetParam();
    SliderModel model = newSliderModel();
    if (c.setup)
        c.setup(model);
    EXPECT_EQ(sliderCode(c.action(model)), c.status);
    EXPECT_EQ(model.Min(), c.min);
    EXPECT_EQ(model.Max(), c.max);
    EXPECT_EQ(model.Value(), c.value);
    EXPECT_EQ(model.Range(), c.range);
}

// Short names for the failure codes the table uses.
constexpr SliderCode kInvalid = SliderCode::InvalidPropertyValue;
constexpr SliderCode kOverflow = SliderCode::Overflow;

// MinBelowMax gives a range of 10 - (-5) = 15 and leaves the value at 0. MaxBelowValue accepts 3
// even though the value stays at 8. In the two overflow cases the new range, kInt32Max - (-1),
// does not fit 32 bits, so neither bound is changed.
INSTANTIATE_TEST_SUITE_P(
    Slider, SliderModelAssignment,
    ::testing::Values(
        AssignmentCase{"ValueInside", {}, [](SliderModel &m) { return m.SetValue(4); }, kDone, 0,
                       10, 4, 10},
        AssignmentCase{"ValueAtMax", {}, [](SliderModel &m) { return m.SetValue(10); }, kDone, 0,
                       10, 10, 10},
        AssignmentCase{"ValueAboveMax", {}, [](SliderModel &m) { return m.SetValue(11); },
                       kInvalid, 0, 10, 0, 10},
        AssignmentCase{"ValueBelowMin", {}, [](SliderModel &m) { return m.SetValue(-1); },
                       kInvalid, 0, 10, 0, 10},
        // Min alone: the widget moves the value after it.
        AssignmentCase{"MinBelowMax", {}, [](SliderModel &m) { return m.SetMin(-5); }, kDone, -5,
                       10, 0, 15},
        AssignmentCase{"MinAtMax", {}, [](SliderModel &m) { return m.SetMin(10); }, kInvalid, 0,
                       10, 0, 10},
        AssignmentCase{"MaxBelowValue", [](SliderModel &m) { EXPECT_EQ(sliderCode(m.SetValue(8)), kDone); },
                       [](SliderModel &m) { return m.SetMax(3); }, kDone, 0, 3, 8, 3},
        AssignmentCase{"MaxAtMin", {}, [](SliderModel &m) { return m.SetMax(0); }, kInvalid, 0,
                       10, 0, 10},
        AssignmentCase{"MinOverflowsRange",
                       [](SliderModel &m) { EXPECT_EQ(sliderCode(m.SetMax(kInt32Max)), kDone); },
                       [](SliderModel &m) { return m.SetMin(-1); }, kOverflow, 0, kInt32Max, 0,
                       kInt32Max},
        AssignmentCase{"MaxOverflowsRange",
                       [](SliderModel &m) { EXPECT_EQ(sliderCode(m.SetMin(-1)), kDone); },
                       [](SliderModel &m) { return m.SetMax(kInt32Max); }, kOverflow, -1, 10, 0,
                       11},
        // A loaded range that does not fit keeps the range worked out before.
        AssignmentCase{"LoadedRangeBeyond32Bits",
                       [](SliderModel &m) {
                           // The restore calls store both ends unchecked; restoreRange then finds
                           // kInt32Max - kInt32Min beyond 32 bits and keeps the range of 10.
                           m.restoreMin(kInt32Min);
                           m.restoreMax(kInt32Max);
                       },
                       [](SliderModel &m) { return m.restoreRange(); }, kOverflow, kInt32Min,
                       kInt32Max, 0, 10},
        AssignmentCase{"LoadedBackwardsRange",
                       [](SliderModel &m) {
                           // Nothing checks the order of loaded bounds: the range becomes -10 - 10
                           // = -20 and the value 3 is kept.
                           m.restoreMin(10);
                           m.restoreMax(-10);
                           m.restoreValue(3);
                       },
                       [](SliderModel &m) { return m.restoreRange(); }, kDone, 10, -10, 3, -20}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(SliderModelChange, IsReportedOncePerNewValue)
{
    SliderModel model = newSliderModel();
    // A new model has no value waiting to be reported.
    EXPECT_FALSE(model.hasNewValue());
    EXPECT_EQ(sliderCode(model.SetValue(4)), kDone);
    EXPECT_TRUE(model.hasNewValue());
    // Clears the flag until a different value is set.
    model.reportValue();
    EXPECT_FALSE(model.hasNewValue());
    EXPECT_EQ(sliderCode(model.SetValue(4)), kDone);
    EXPECT_FALSE(model.hasNewValue()) << "the same value again is no change";

    // A loaded value counts as reported once its range is worked out, and
    // not before.
    model.restoreValue(7);
    // With Min at kInt32Min the range 10 - kInt32Min overflows, so the loaded 7 still waits to be
    // reported.
    model.restoreMin(kInt32Min);
    EXPECT_EQ(sliderCode(model.restoreRange()), kOverflow);
    EXPECT_TRUE(model.hasNewValue());
    // With Min back at 0 the range works out, and the loaded value then stops counting as new.
    model.restoreMin(0);
    EXPECT_EQ(sliderCode(model.restoreRange()), kDone);
    EXPECT_FALSE(model.hasNewValue());
}

TEST(SliderModelThumb, StartsAtMinsEndAndLeavesAnUnplaceableValueAlone)
{
    SliderModel model = newSliderModel();
    // The track is 116 - 16 = 100 pixels long.
    const SliderTrack down(kDown, {16, 116}, {16, 16});
    // Moves the thumb somewhere else first, so the reset has a visible effect.
    model.setThumb({5.0f, 5.0f});
    // On the vertical axis Min sits at the far end, so the thumb goes to along 100, across 0.
    model.ResetThumbPosition(down);
    EXPECT_EQ(model.thumb(), (ThumbPlace{0.0f, 100.0f}));
    // Value 4 of 0..10 is 40 pixels up from the bottom: 100 - 40 = 60.
    model.placeThumb(down, 4);
    EXPECT_EQ(model.thumb(), (ThumbPlace{0.0f, 60.0f}));

    // Min and Max of 4 give a range of 0, so no value can be turned into a place and the thumb
    // stays where it was.
    model.restoreMin(4);
    model.restoreMax(4);
    EXPECT_EQ(sliderCode(model.restoreRange()), kDone);
    model.placeThumb(down, 4);
    EXPECT_EQ(model.thumb(), (ThumbPlace{0.0f, 60.0f})) << "an empty range has no places";
}

// The main window's track: 91 pixels for -100..100, the thumb 26 x 25 at
// 45.5 (value 0).
struct DragCase
{
    const char *name;
    // Where the mouse is pressed, in the slider's coordinates.
    QPointF press;
    // Whether that press lands on the thumb, which beginDrag reports.
    bool onThumb;
    QPointF drag;
    qint32 value;
    // The thumb's left edge after it snaps to the value's place.
    float left;
};

class SliderModelDrag : public ::testing::TestWithParam<DragCase>
{
};

TEST_P(SliderModelDrag, HoldsTheThumbWhereGrabbedAndSnapsItToTheValue)
{
    const DragCase &c = GetParam();
    SliderModel model;
    model.restoreMin(-100);
    // A range of 200 over a track of 117 - 26 = 91 pixels puts value 0 at 91 * 100 / 200 = 45.5.
    model.restoreMax(100);
    ASSERT_EQ(sliderCode(model.restoreRange()), kDone);
    const SliderTrack track(kAcross, {117, 25}, {26, 25});
    model.placeThumb(track, 0);
    ASSERT_EQ(model.thumb().Left, 45.5f);

    // Dragging starts whether or not the press hits the thumb; only the returned flag differs.
    EXPECT_EQ(model.beginDrag({26, 25}, float(c.press.x()), float(c.press.y())), c.onThumb);
    EXPECT_TRUE(model.isDragging());
    // Returns whether the thumb moved; the along coordinate is clamped to the track and the across
    // one plays no part.
    EXPECT_TRUE(model.dragTo(track, float(c.drag.x()), float(c.drag.y())));
    EXPECT_EQ(model.ThumbToValue(track), c.value);
    // Value 5 sits at 105 / 200 * 91 = 47.775, value 91 at 191 / 200 * 91 = 86.905.
    EXPECT_FLOAT_EQ(model.thumb().Left, c.left);
    model.endDrag();
    // After endDrag, dragTo refuses to move the thumb.
    EXPECT_FALSE(model.dragTo(track, 0.0f, 0.0f)) << "no drag, no move";
}

// The 48 pixels of the first case give -100 + 48 * 200 / 91, about 5.5, which rounds to 5, and the
// 87 pixels of the second give 91.2, which rounds to 91. The last two cases clamp to 91 pixels
// (value 100) and 0 pixels (value -100).
INSTANTIATE_TEST_SUITE_P(
    Slider, SliderModelDrag,
    ::testing::Values(
        // Held 13 from its left edge: 61 - 13 = 48 pixels along.
        DragCase{"GrabbedOnTheThumb", {58.5, 12}, true, {61, 12}, 5, 47.775f},
        // Grabbed by its centre (13, 12): 100 - 13 = 87.
        DragCase{"GrabbedOffTheThumb", {100, 12}, false, {100, 12}, 91, 86.905f},
        DragCase{"PastTheFarEnd", {58, 12}, true, {300, 40}, 100, 91.0f},
        DragCase{"BeforeTheStart", {58, 12}, true, {-80, -5}, -100, 0.0f}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(SliderModelDragWithoutTravel, MovesNothing)
{
    SliderModel model = newSliderModel();
    // The thumb is as long as the slider, so the track has 0 pixels of travel.
    const SliderTrack none(kAcross, {16, 16}, {16, 16});
    model.beginDrag({16, 16}, 30.0f, 3.0f);
    // With no travel dragTo moves nothing, and the thumb keeps the default place the new model
    // started with.
    EXPECT_FALSE(model.dragTo(none, 9.0f, 3.0f));
    EXPECT_EQ(model.thumb(), ThumbPlace{});
}

// A range left from a failed load (here 1 plus a range of the largest
// number) has places whose value does not fit 32 bits: they count as 0.
TEST(SliderModelThumbToValue, CountsAPlaceBeyond32BitsAsZero)
{
    SliderModel model;
    model.restoreMax(kInt32Max);
    ASSERT_EQ(sliderCode(model.restoreRange()), kDone);
    // Min changes after restoreRange, so the range stays kInt32Max; place 100 of the 100-pixel
    // track then maps to 1 + kInt32Max.
    model.restoreMin(1);
    const SliderTrack track(kAcross, {116, 16}, {16, 16});
    model.setThumb({100.0f, 0.0f});
    EXPECT_EQ(model.ThumbToValue(track), 0);
}

} // namespace
} // namespace velloran::test
