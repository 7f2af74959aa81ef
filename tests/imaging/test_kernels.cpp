// The pixel kernels: resampling, tinting and merging.
#include "imaging/merge.h"
#include "imaging/resample.h"
#include "imaging/tint.h"
#include "support/testsupport.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace velloran;

namespace {

class ResampleSizes : public ::testing::TestWithParam<std::pair<QSize, QSize>>
{
};

// Exact size, and a single colour stays exactly that colour whatever the
// factor: the fixed-point weights of every output sum to one.
TEST_P(ResampleSizes, GivesTheExactSizeAndKeepsASingleColourExact)
{
    // Each case is a pair of source and target sizes.
    const auto [from, to] = GetParam();
    const QRgb colour = qRgb(201, 13, 77);
    // A solid source is used, so any weight set that does not sum to one shows up as a colour
    // drift somewhere in the output.
    const QImage result = resampleImage(test::solid(from.width(), from.height(), QColor(colour)),
                                        to.width(), to.height());
    // ASSERT stops at the first wrong pixel, so a broken factor reports once rather than once per
    // pixel.
    ASSERT_EQ(result.size(), to);
    for (int y = 0; y < to.height(); ++y)
        for (int x = 0; x < to.width(); ++x)
            ASSERT_EQ(result.pixel(x, y), colour) << x << "," << y;
}

// The cases cover a large reduction, a slight one, enlargement from one pixel, and an enlargement
// on both axes. They also include 2000 x 1 to 3 x 3, which shrinks one axis while growing the
// other, and an identical size.
INSTANTIATE_TEST_SUITE_P(
    Factors, ResampleSizes,
    ::testing::Values(std::pair{QSize(4000, 3000), QSize(310, 105)}, // large reduction
                      std::pair{QSize(1000, 750), QSize(800, 629)},
                      std::pair{QSize(1, 1), QSize(800, 629)},       // enlargement from one pixel
                      std::pair{QSize(7, 3), QSize(199, 498)},
                      std::pair{QSize(2000, 1), QSize(3, 3)},
                      std::pair{QSize(159, 35), QSize(159, 35)}));

TEST(Resample, ReducingAFineCheckerboardGivesEvenGreyNotAliasing)
{
    // Neighbouring pixels alternate between black and white. Point sampling would give outputs
    // near 0 or 255, while a filter covering about ten source pixels per output (1000 / 97)
    // averages close to half grey.
    QImage board(1000, 1000, QImage::Format_RGB32);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x)
            board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage result = resampleImage(board, 97, 101);
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            ASSERT_NEAR(qGray(result.pixel(x, y)), 128, 3) << x << "," << y;
}

TEST(Resample, EnlargingInterpolatesBetweenSamples)
{
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(0, 0, 0));
    two.setPixel(1, 0, qRgb(255, 255, 255));
    // The expected values match linear weights: 0.25 x 255 = 63.75 rounds to 64 and 0.75 x 255 =
    // 191.25 rounds to 191. The centres outside the source take the edge pixel's value.
    const QImage result = resampleImage(two, 4, 1);
    // Output centres fall at -0.25, 0.25, 0.75 and 1.25 source pixels.
    EXPECT_EQ(qRed(result.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(result.pixel(1, 0)), 64);
    EXPECT_EQ(qRed(result.pixel(2, 0)), 191);
    EXPECT_EQ(qRed(result.pixel(3, 0)), 255);
}

TEST(Resample, KeepsTheGeometryOfThePicture)
{
    // A bright quarter stays a quarter after a non-uniform stretch.
    QImage picture = test::solid(400, 300, Qt::black);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            picture.setPixel(x, y, qRgb(255, 255, 255));
    // The white quarter's edges map to x = 200 x 199 / 400 = 99.5 and y = 150 x 498 / 300 = 249.
    // The checked pixels sit a few pixels inside or outside those edges, away from the blended
    // border.
    const QImage result = resampleImage(picture, 199, 498);
    EXPECT_EQ(result.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(result.pixel(97, 246), qRgb(255, 255, 255));
    EXPECT_EQ(result.pixel(101, 251), qRgb(0, 0, 0));
    EXPECT_EQ(result.pixel(198, 497), qRgb(0, 0, 0));
}

// One colour-model case; label becomes the generated test's name.
struct TintCase
{
    const char *label;
    QRgb in;
    // The cases set hue, saturation and lightness in that order, going by their labels.
    HslAdjustment adjustment;
    QRgb out;
};

class TintColours : public ::testing::TestWithParam<TintCase>
{
};

TEST_P(TintColours, FollowTheColourModel)
{
    EXPECT_EQ(adjustHsl(GetParam().in, GetParam().adjustment), GetParam().out);
}

// The expectations put 100 on the hue at a half turn, 180 degrees. Magenta at 300 degrees plus 67
// x 1.8 = 120.6 wraps to 60.6 degrees, just past yellow, hence 252 rather than 255 in red. The
// lightness of black with +50 lands halfway to white at 128. An adjustment of -500 gives the same
// result as -100.
INSTANTIATE_TEST_SUITE_P(
    Model, TintColours,
    ::testing::Values(
        TintCase{"HueHalfTurn", qRgb(255, 0, 0), {100, 0, 0}, qRgb(0, 255, 255)},
        TintCase{"HueHalfTurnBack", qRgb(255, 0, 0), {-100, 0, 0}, qRgb(0, 255, 255)},
        TintCase{"HueQuarterTurn", qRgb(255, 0, 0), {50, 0, 0}, qRgb(128, 255, 0)},
        TintCase{"KeyToYellow", qRgb(255, 0, 255), {67, 0, 0}, qRgb(252, 255, 0)},
        TintCase{"NoSaturationIsGrey", qRgb(255, 0, 255), {0, -100, 0}, qRgb(128, 128, 128)},
        TintCase{"GreyStaysGrey", qRgb(90, 90, 90), {40, 100, 0}, qRgb(90, 90, 90)},
        TintCase{"MoreSaturation", qRgb(150, 100, 100), {0, 100, 0}, qRgb(175, 75, 75)},
        TintCase{"LightnessDownIsBlack", qRgb(12, 200, 99), {0, 0, -100}, qRgb(0, 0, 0)},
        TintCase{"LightnessUpIsWhite", qRgb(12, 200, 99), {0, 0, 100}, qRgb(255, 255, 255)},
        TintCase{"HalfLighter", qRgb(0, 0, 0), {0, 0, 50}, qRgb(128, 128, 128)},
        TintCase{"AlphaPassesThrough", qRgba(255, 0, 0, 0), {100, 0, 0}, qRgba(0, 255, 255, 0)},
        TintCase{"OutOfRangeIsClamped", qRgb(255, 0, 0), {0, 0, -500}, qRgb(0, 0, 0)}),
    [](const auto &testInfo) { return std::string(testInfo.param.label); });

TEST(Tint, IdentityLeavesEveryColourAlone)
{
    // A fixed seed keeps the 100000 colours the same on every run.
    QRandomGenerator random(7);
    for (int i = 0; i < 100000; ++i) {
        // All 32 bits are random, so alpha varies as well as the colour.
        const QRgb colour = random.generate();
        // A value-initialised adjustment must change nothing, alpha included.
        ASSERT_EQ(adjustHsl(colour, {}), colour);
    }
}

// The row tinter remembers colours in a cache; whatever the collisions, every
// pixel must come out as the colour model says.
TEST(Tint, RowsMatchTheColourModelPixelForPixel)
{
    // Random colours, a quarter of them repeats of earlier ones.
    QRandomGenerator random(11);
    std::vector<std::uint32_t> row(50000);
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = i > 0 && random.bounded(4) == 0 ? row[random.bounded(int(i))] : random.generate();
    const HslAdjustment adjustment{-33, 57, -21};

    HslTinter tinter(adjustment);
    std::vector<std::uint32_t> tinted(row.size());
    tinter.tintRow(row.data(), tinted.data(), int(row.size()));
    for (std::size_t i = 0; i < row.size(); ++i)
        ASSERT_EQ(tinted[i], adjustHsl(row[i], adjustment)) << i;

    // Source and destination are the same buffer, and the tinter is reused. The result must match
    // the first pass, so neither reading back a written pixel nor a cache filled by the first row
    // may change anything.
    tinter.tintRow(row.data(), row.data(), int(row.size())); // in place, cache warm
    EXPECT_EQ(row, tinted);
}

TEST(Merge, KeyColourLeavesTheTargetAndOtherColoursReplaceIt)
{
    QImage target = test::solid(3, 1, Qt::blue);
    QImage drawn(3, 1, QImage::Format_RGB32);
    drawn.setPixel(0, 0, qRgb(255, 0, 255));
    drawn.setPixel(1, 0, qRgb(254, 0, 255));
    drawn.setPixel(2, 0, qRgb(10, 20, 30));
    // Only an exact match with the key keeps the target; 254, 0, 255 is one off and is drawn.
    mergePicture(target, drawn, MergeRule::KeyColour, qRgb(255, 0, 255));
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(1, 0), qRgb(254, 0, 255));
    EXPECT_EQ(target.pixel(2, 0), qRgb(10, 20, 30));
}

TEST(Merge, AMaskDecidesWhateverTheColours)
{
    QImage target = test::solid(3, 1, Qt::blue);
    QImage drawn(3, 1, QImage::Format_ARGB32);
    drawn.setPixel(0, 0, qRgba(9, 9, 9, 0));     // masked out, though not the key
    drawn.setPixel(1, 0, qRgba(255, 0, 255, 255)); // drawn, though it is the key
    drawn.setPixel(2, 0, qRgba(10, 20, 30, 255));
    // Under the mask rule, alpha alone decides: alpha 0 keeps the target, and opaque key-coloured
    // pixels are drawn.
    mergePicture(target, drawn, MergeRule::Mask, qRgb(255, 0, 255));
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(1, 0), qRgb(255, 0, 255));
    EXPECT_EQ(target.pixel(2, 0), qRgb(10, 20, 30));
    // Merging an ARGB32 picture must not change the target's format.
    EXPECT_EQ(target.format(), QImage::Format_RGB32);
}

// The rule is named by the caller, never read from the picture's format: a
// picture that lost its mask (converted to RGB32) is drawn whole by the mask
// rule rather than falling back to comparing colours with the key.
TEST(Merge, TheCallerNamesTheRuleWhateverThePicturesFormat)
{
    QImage masked(2, 1, QImage::Format_ARGB32);
    masked.setPixel(0, 0, qRgba(9, 9, 9, 0));
    masked.setPixel(1, 0, qRgba(255, 0, 255, 255));
    // The conversion makes every pixel opaque, so the hidden 9, 9, 9 pixel becomes visible.
    const QImage unmasked = masked.convertToFormat(QImage::Format_RGB32);
    struct Case
    {
        const char *name;
        // The cases hold references to masked and unmasked, which outlive the loop.
        const QImage &drawn;
        MergeRule rule;
        QRgb left, right;
    };
    const Case cases[] = {
        {"mask rule, masked picture", masked, MergeRule::Mask, qRgb(0, 0, 255), qRgb(255, 0, 255)},
        {"mask rule, mask lost", unmasked, MergeRule::Mask, qRgb(9, 9, 9), qRgb(255, 0, 255)},
        {"key rule, masked picture", masked, MergeRule::KeyColour, qRgb(9, 9, 9), qRgb(0, 0, 255)},
        {"key rule, mask lost", unmasked, MergeRule::KeyColour, qRgb(9, 9, 9), qRgb(0, 0, 255)},
    };
    for (const Case &c : cases) {
        // Names the case in any failure below it.
        SCOPED_TRACE(c.name);
        QImage target = test::solid(2, 1, Qt::blue);
        mergePicture(target, c.drawn, c.rule, qRgb(255, 0, 255));
        EXPECT_EQ(target.pixel(0, 0), c.left);
        EXPECT_EQ(target.pixel(1, 0), c.right);
    }
}

TEST(Merge, ATallerPictureIsScaledOntoTheTargetWithoutMixingColours)
{
    // A bar near the bottom of a 199 x 550 overlay, below the 498th row.
    QImage overlay(199, 550, QImage::Format_ARGB32);
    // Transparent pixels leave the black target, so everything outside the bar must stay black.
    overlay.fill(Qt::transparent);
    for (int y = 482; y <= 508; ++y)
        for (int x = 23; x <= 170; ++x)
            overlay.setPixel(x, y, y % 2 ? qRgb(200, 200, 0) : qRgb(0, 100, 200));
    QImage target = test::solid(199, 498, Qt::black);
    // The overlay is 550 rows high onto a 498-row target with the same width, so it is scaled in
    // height.
    mergePicture(target, overlay, MergeRule::Mask, qRgb(255, 0, 255));

    int barPixels = 0;
    for (int y = 0; y < 498; ++y) {
        for (int x = 0; x < 199; ++x) {
            const QRgb p = target.pixel(x, y);
            ASSERT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(200, 200, 0) || p == qRgb(0, 100, 200))
                << x << "," << y;
            barPixels += p != qRgb(0, 0, 0);
        }
    }
    // The whole bar shows, scaled by 498/550 in height.
    EXPECT_NEAR(barPixels, 148 * 27 * 498 / 550, 148 * 2);
    // 497 x 482 / 550 = 435, so row 436 is where the bar's top edge, 482 x 498 / 550 = 436.4,
    // lands.
    EXPECT_NE(target.pixel(100, 497 * 482 / 550 + 1), qRgb(0, 0, 0));
    // 508 x 498 / 550 = 459, the bar's last source row mapped onto the target. It lies well inside
    // 498, showing the overlay is scaled rather than cropped.
    EXPECT_NE(target.pixel(100, 508 * 498 / 550), qRgb(0, 0, 0));
}

} // namespace
