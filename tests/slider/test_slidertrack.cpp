// A slider's axis and track without a widget: the axis's mapping of along and
// across, the track's length and its conversions between values and the
// thumb's place.
#include "sliderfixture.h"
#include "slidernumbers.h"

#include "slider/slideraxis.h"
#include "slider/sliderlayout.h"
#include "slider/slidertrack.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velloran::test {
namespace {

using test::PrintTo;

TEST(SliderAxisChoice, FollowsTheOrientationAndMapsAlongAndAcross)
{
    // Only 0 and 1 name an axis; any other number gives none.
    EXPECT_EQ(SliderAxis::of(0), kAcross);
    EXPECT_EQ(SliderAxis::of(1), kDown);
    EXPECT_EQ(SliderAxis::of(5), std::nullopt);
    EXPECT_EQ(SliderAxis::of(-1), std::nullopt);

    // Horizontally along is the width; vertically along is the height.
    EXPECT_EQ(kAcross.along(QSize(117, 25)), 117);
    EXPECT_EQ(kAcross.across(QSize(117, 25)), 25);
    EXPECT_EQ(kDown.along(QSize(117, 25)), 25);
    EXPECT_EQ(kDown.across(QSize(117, 25)), 117);
    // Arguments are along then across, so the vertical axis swaps them into the QSize.
    EXPECT_EQ(kAcross.size(30, 4), QSize(30, 4));
    EXPECT_EQ(kDown.size(30, 4), QSize(4, 30));
    EXPECT_EQ(kDown.point(30, 4), QPoint(4, 30));
    // The along and across coordinates of each corner swap places on the vertical axis: (1, 2, 3,
    // 4) gives {2, 1, 4, 3}.
    EXPECT_EQ(kDown.rect(1, 2, 3, 4), (SliderRect{2, 1, 4, 3}));
    EXPECT_EQ(kAcross.rect(1, 2, 3, 4), (SliderRect{1, 2, 3, 4}));

    ThumbPlace place{3.5f, 7.0f};
    EXPECT_EQ(kAcross.along(place), 3.5f);
    EXPECT_EQ(kDown.along(place), 7.0f);
    // along and across on a ThumbPlace return references, so these assignments write into place;
    // vertically along is the second field.
    kDown.along(place) = 9.0f;
    kDown.across(place) = 1.0f;
    EXPECT_EQ(place, (ThumbPlace{1.0f, 9.0f}));
    // Vertically Min lies at the bottom, the far end of the coordinates.
    EXPECT_FALSE(kAcross.minAtFarEnd());
    EXPECT_TRUE(kDown.minAtFarEnd());
}

struct TrackCase
{
    const char *name;
    SliderAxis axis;
    QSize slider;
    QSize thumb;
    qint32 length;
    // 0 horizontally; vertically it equals the track's length, the bottom.
    float minEnd;
    // True only when the track is longer than 0.
    bool travels;
    SliderRect rail; // a drawn one
};

class SliderTrackLayout : public ::testing::TestWithParam<TrackCase>
{
};

// The track is the slider's length less the thumb's; a drawn rail runs along
// it between the thumb's centres at its two ends.
TEST_P(SliderTrackLayout, IsTheSlidersLengthLessTheThumbsWithTheRailAlongIt)
{
    const TrackCase &c = GetParam();
    const SliderTrack track(c.axis, c.slider, c.thumb);
    EXPECT_EQ(track.length(), c.length);
    EXPECT_EQ(track.minEnd(), c.minEnd);
    EXPECT_EQ(track.hasTravel(), c.travels);
    // In the cases the rail runs from 2 pixels before the first thumb centre to 2 pixels past the
    // last one and is 4 pixels thick about the thumb's centre across: for the main window, 13 - 2
    // = 11 to 117 - 13 + 2 = 106, and 12 - 2 = 10 to 14.
    EXPECT_EQ(sliderlayout::railRect(track, c.thumb), c.rail);
}

// A length is never clamped: a 10-pixel slider with a 16-pixel thumb gives -6, and its rail ends
// before it starts.
INSTANTIATE_TEST_SUITE_P(
    Slider, SliderTrackLayout,
    ::testing::Values(
        TrackCase{"MainWindow", kAcross, {117, 25}, {26, 25}, 91, 0.0f, true, {11, 10, 106, 14}},
        TrackCase{"Horizontal", kAcross, {150, 16}, {16, 16}, 134, 0.0f, true, {6, 6, 144, 10}},
        TrackCase{"VerticalMinAtTheBottom", kDown, {16, 60}, {16, 16}, 44, 44.0f, true,
                  {6, 6, 10, 54}},
        TrackCase{"ThumbAsLongAsTheSlider", kAcross, {16, 16}, {16, 16}, 0, 0.0f, false,
                  {6, 6, 10, 10}},
        TrackCase{"ThumbLongerThanTheSlider", kDown, {40, 10}, {16, 16}, -6, -6.0f, false,
                  {6, 6, 10, 4}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

struct PositionCase
{
    const char *name;
    SliderAxis axis;
    qint32 length; // of the slider, with a 16 x 16 thumb
    qint32 min, range, value;
    // nullopt when positionOf fails with the code in failure.
    std::optional<float> position;
    SliderCode failure;
};

class SliderTrackPosition : public ::testing::TestWithParam<PositionCase>
{
};

TEST_P(SliderTrackPosition, PlacesTheValueOrSaysWhyNot)
{
    const PositionCase &c = GetParam();
    // The thumb is 16 pixels along, so the track is the slider's length less 16.
    const SliderTrack track(c.axis, c.axis.size(c.length, 16), QSize(16, 16));
    // The place is (value - min) * track / range pixels from Min's end; vertically that is counted
    // up from the bottom: 100 - 4 * 100 / 10 = 60.
    const Result<float> position = track.positionOf(c.min, c.range, c.value);
    ASSERT_EQ(bool(position), c.position.has_value());
    if (position)
        EXPECT_FLOAT_EQ(*position, *c.position);
    else
        EXPECT_EQ(sliderCode(position.status()), c.failure);
}

// Nothing is clamped: -5 lies at -50, the backwards range gives (3 - 10) * 100 / -20 = 35, and a
// track of -6 gives -3. A range of 0 fails with DivisionByZero, and kInt32Min - 1 fails with
// Overflow before the range is even looked at.
INSTANTIATE_TEST_SUITE_P(
    Slider, SliderTrackPosition,
    ::testing::Values(
        PositionCase{"HorizontalFromTheLeft", kAcross, 116, 0, 10, 4, 40.0f, kDone},
        PositionCase{"VerticalFromTheBottom", kDown, 116, 0, 10, 4, 60.0f, kDone},
        PositionCase{"VerticalMaxAtTheTop", kDown, 116, 0, 10, 10, 0.0f, kDone},
        PositionCase{"KeepsTheFraction", kAcross, 107, -100, 200, 0, 45.5f, kDone},
        PositionCase{"ValueBelowMinFallsBeforeTheTrack", kAcross, 116, 0, 10, -5, -50.0f, kDone},
        // A loaded Min above Max: the range is negative, and so is the
        // offset of a value between them.
        PositionCase{"BackwardsRange", kAcross, 116, 10, -20, 3, 35.0f, kDone},
        PositionCase{"ThumbLongerThanTheSlider", kAcross, 10, 0, 10, 5, -3.0f, kDone},
        PositionCase{"EmptyRange", kAcross, 116, 5, 0, 5, std::nullopt,
                     SliderCode::DivisionByZero},
        PositionCase{"OffsetBeyond32Bits", kDown, 116, 1, 10, kInt32Min, std::nullopt,
                     SliderCode::Overflow},
        // The offset is checked first.
        PositionCase{"OffsetBeyond32BitsOnAnEmptyRange", kAcross, 116, 5, 0, kInt32Min,
                     std::nullopt, SliderCode::Overflow}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

struct ValueCase
{
    const char *name;
    SliderAxis axis;
    qint32 length; // of the slider, with a 16 x 16 thumb
    qint32 min, range;
    float position;
    // nullopt when no value can be given.
    std::optional<qint32> value;
};

class SliderTrackValue : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(SliderTrackValue, RoundsHalvesToTheEvenValue)
{
    const ValueCase &c = GetParam();
    const SliderTrack track(c.axis, c.axis.size(c.length, 16), QSize(16, 16));
    // The value is min + place * range / track, with halves rounded to the even value; a track of
    // 0 or a result beyond 32 bits gives none.
    EXPECT_EQ(track.valueAt(c.min, c.range, c.position), c.value);
}

// On the 16-pixel track, places 3, 5, 7 and 9 are 1.5, 2.5, 3.5 and 4.5, which give 2, 2, 4 and 4.
// Vertically place 13 is 3 from the bottom, so it too gives 2. -3 + 8 / 16 = -2.5 goes to -2, and
// 1 + kInt32Max overflows.
INSTANTIATE_TEST_SUITE_P(
    Slider, SliderTrackValue,
    ::testing::Values(
        // 0..8 over a 16-pixel track: every pixel is half a value.
        ValueCase{"OnePointFive", kAcross, 32, 0, 8, 3.0f, 2},
        ValueCase{"TwoPointFive", kAcross, 32, 0, 8, 5.0f, 2},
        ValueCase{"ThreePointFive", kAcross, 32, 0, 8, 7.0f, 4},
        ValueCase{"FourPointFive", kAcross, 32, 0, 8, 9.0f, 4},
        ValueCase{"NotATie", kAcross, 32, 0, 8, 8.0f, 4},
        ValueCase{"VerticalTieFromTheBottom", kDown, 32, 0, 8, 13.0f, 2},
        ValueCase{"VerticalTop", kDown, 116, 0, 10, 0.0f, 10},
        ValueCase{"VerticalBottom", kDown, 116, 0, 10, 100.0f, 0},
        // 87 of 91 pixels on -100..100: 91.2.
        ValueCase{"MainWindow", kAcross, 107, -100, 200, 87.0f, 91},
        ValueCase{"NegativeHalfToEven", kAcross, 32, -3, 1, 8.0f, -2},
        ValueCase{"NoLength", kAcross, 16, 0, 10, 0.0f, std::nullopt},
        ValueCase{"Beyond32Bits", kAcross, 116, 1, kInt32Max, 100.0f, std::nullopt}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(SliderTrackClamp, HoldsADraggedCoordinateInsideTheTrack)
{
    // A 91-pixel track, so a coordinate is held between 0 and 91, and a fraction inside that span
    // is kept.
    const SliderTrack track(kAcross, QSize(117, 25), QSize(26, 25));
    EXPECT_EQ(track.clamp(-0.5f), 0.0f);
    EXPECT_EQ(track.clamp(45.25f), 45.25f);
    EXPECT_EQ(track.clamp(91.0f), 91.0f);
    EXPECT_EQ(track.clamp(500.0f), 91.0f);
}

} // namespace
} // namespace velloran::test
