// Where the parts of a slider go, without a widget: its size, the thumb
// across the track, the rail picture, the thumb's pixel and the value tip.
#include "sliderfixture.h"
#include "slidernumbers.h"

#include "slider/sliderlayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velloran::test {
namespace {

using test::PrintTo;

struct OuterSizeCase
{
    const char *name;
    SliderAxis axis;
    QSize current;
    QSize thumb;
    // Set when the rail is a picture of this size; nullopt means a drawn rail.
    std::optional<QSize> pictureRail;
    QSize expected;
};

class SliderOuterSize : public ::testing::TestWithParam<OuterSizeCase>
{
};

TEST_P(SliderOuterSize, ComesFromThePicturesOrTheHostAndTheThumb)
{
    const OuterSizeCase &c = GetParam();
    // With a rail picture the host size is ignored: the length is the picture's plus 4 (113 gives
    // 117) and the thickness is the larger of thumb and picture (25 against 18 gives 25, 13
    // against 18 gives 18). With a drawn rail the host's length stays and the thumb sets the
    // thickness, except that a length of 0 takes the thumb's.
    EXPECT_EQ(sliderlayout::outerSize(c.axis, c.current, c.thumb, c.pictureRail), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Slider, SliderOuterSize,
    ::testing::Values(
        OuterSizeCase{"PictureRailHorizontal", kAcross, {300, 300}, {26, 25}, QSize(113, 18),
                      {117, 25}},
        OuterSizeCase{"PictureRailThickerThanTheThumb", kAcross, {300, 300}, {26, 13},
                      QSize(113, 18), {117, 18}},
        OuterSizeCase{"PictureRailVertical", kDown, {300, 300}, {25, 26}, QSize(18, 113),
                      {25, 117}},
        OuterSizeCase{"DrawnRailHorizontal", kAcross, {150, 40}, {16, 16}, std::nullopt,
                      {150, 16}},
        OuterSizeCase{"DrawnRailVertical", kDown, {40, 60}, {16, 16}, std::nullopt, {16, 60}},
        OuterSizeCase{"ZeroLengthTakesTheThumbs", kDown, {40, 0}, {16, 16}, std::nullopt,
                      {16, 16}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(SliderThumbAcross, IsCentredOnlyOnAThickerPictureRail)
{
    // The offset is half the difference in thickness in whole pixels, (18 - 13) / 2 = 2; a thumb
    // thicker than the picture, or no picture, gives 0.
    EXPECT_EQ(sliderlayout::thumbAcross(kAcross, {26, 13}, QSize(113, 18)), 2.0f);
    EXPECT_EQ(sliderlayout::thumbAcross(kDown, {13, 26}, QSize(18, 113)), 2.0f);
    EXPECT_EQ(sliderlayout::thumbAcross(kAcross, {26, 25}, QSize(113, 18)), 0.0f);
    EXPECT_EQ(sliderlayout::thumbAcross(kAcross, {26, 13}, std::nullopt), 0.0f);
}

TEST(SliderRailPicture, StandsTwoPixelsInAndCentredAcross)
{
    // Along the axis the picture starts 2 pixels in; across it is centred in whole pixels, (25 -
    // 18) / 2 = 3.
    EXPECT_EQ(sliderlayout::railPicturePos(kAcross, {117, 25}, {113, 18}), QPoint(2, 3));
    EXPECT_EQ(sliderlayout::railPicturePos(kDown, {25, 117}, {18, 113}), QPoint(3, 2));
}

TEST(SliderThumbPixels, AreTheNearestWithTiesToEvenAndFit32Bits)
{
    // 45.5 goes to the even 46 and 4.5 to the even 4; 1e10 does not fit a qint32, so no pixel is
    // given.
    EXPECT_EQ(sliderlayout::thumbPixel({45.5f, 0.0f}), QPoint(46, 0));
    EXPECT_EQ(sliderlayout::thumbPixel({4.5f, 2.7f}), QPoint(4, 3));
    EXPECT_EQ(sliderlayout::thumbPixel({0.0f, 1.0e10f}), std::nullopt);
    // The block spans from the pixel to the pixel plus the thumb's size, 8 + 16 = 24; with
    // kInt32Max - 4 the far edge would pass the 32-bit limit, so no block is given.
    EXPECT_EQ(sliderlayout::thumbBlock({8, 0}, {16, 16}), (SliderRect{8, 0, 24, 16}));
    EXPECT_EQ(sliderlayout::thumbBlock({kInt32Max - 4, 0}, {16, 16}), std::nullopt);
}

struct TipCase
{
    const char *name;
    SliderAxis axis;
    ThumbPlace thumb;
    QSize thumbSize;
    std::optional<QPoint> expected; // with a 20 x 21 label, the slider at (108, 240)
};

class SliderTipPlace : public ::testing::TestWithParam<TipCase>
{
};

TEST_P(SliderTipPlace, StandsBeforeTheThumbOrNowhere)
{
    const TipCase &c = GetParam();
    // The slider's position and the label's size are the same for every case, so only the axis and
    // the thumb vary.
    EXPECT_EQ(sliderlayout::tipPlace(c.axis, {108, 240}, c.thumb, c.thumbSize, {20, 21}),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Slider, SliderTipPlace,
    ::testing::Values(
        // Above: 240 - 21 - 5, its bottom edge 2 pixels above the thumb;
        // 108 + half(26 - 20 - 4).
        TipCase{"Horizontal", kAcross, {0.0f, 0.0f}, {26, 25}, QPoint(109, 214)},
        // 108 + 47.775 + 1, to the nearest pixel.
        TipCase{"HorizontalAlongTheTrack", kAcross, {47.775f, 0.0f}, {26, 25}, QPoint(157, 214)},
        // Left: 108 - 20 - 6, its right edge 2 pixels left of the thumb;
        // 240 + 50 + half(16 - 21 - 4).
        TipCase{"Vertical", kDown, {0.0f, 50.0f}, {16, 16}, QPoint(82, 286)},
        // Either coordinate beyond 32 bits: no place at all, not half of one.
        TipCase{"VerticalBeyond32Bits", kDown, {0.0f, 1.0e10f}, {16, 16}, std::nullopt},
        TipCase{"HorizontalBeyond32Bits", kAcross, {-1.0e10f, 0.0f}, {16, 16}, std::nullopt}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace velloran::test
