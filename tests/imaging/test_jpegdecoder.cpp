// Decoding JPEG files: colour spaces, EXIF orientation, scaling while
// decoding, and damaged, cut-short or lying files refused rather than padded.
// The fixtures are written with libjpeg through the corpus library.
#include "imagefilefixtures.h"

#include "corpus/corpus.h"
#include "imaging/imagefile.h"

#include <QByteArray>
#include <QImage>

#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace velloran;
using namespace velloran::test;

using corpus::encodeJpeg;
using corpus::JpegColour;
using corpus::JpegRecipe;

namespace {

// One colour-space case. The recipe decides how encodeJpeg writes the source, expected holds the
// colours of its four quarters, and tolerance is what expectQuarters allows for lossy coding.
struct JpegColourCase
{
    const char *name;
    JpegRecipe recipe;
    QImage source;
    std::array<QRgb, 4> expected;
    int tolerance;
};

// Lets GoogleTest print a parameter by its name alone.
void PrintTo(const JpegColourCase &c, std::ostream *os)
{
    *os << c.name;
}

// Three 64 x 64 sources in flat quarters cover the colour paths: RGB, grey levels, and colours for
// the CMYK and YCCK encodings. Each recipe starts from the defaults and changes one or two fields.
// The 4:2:0 case at quality 90 gets the widest tolerance, 8.
std::vector<JpegColourCase> jpegColourCases()
{
    const QImage colours = quarters(64, 64, kRed, kGreen, kBlue, kGrey);
    const std::array<QRgb, 4> colourQuarters = {kRed, kGreen, kBlue, kGrey};
    const QRgb g85 = qRgb(85, 85, 85);
    const QRgb g170 = qRgb(170, 170, 170);
    const QImage greys = quarters(64, 64, kBlack, g85, g170, kWhite);
    const QImage inks = quarters(64, 64, kRed, kYellow, kBlue, qRgb(127, 127, 127));
    const std::array<QRgb, 4> inkQuarters = {kRed, kYellow, kBlue, qRgb(127, 127, 127)};

    JpegRecipe progressive;
    progressive.progressive = true;
    JpegRecipe subsampled;
    subsampled.subsampled = true;
    subsampled.quality = 90;
    JpegRecipe restarts;
    restarts.restartRows = 1;
    JpegRecipe grey;
    grey.colour = JpegColour::Grey;
    JpegRecipe greyProgressive = grey;
    greyProgressive.progressive = true;
    JpegRecipe cmykAdobe;
    cmykAdobe.colour = JpegColour::CmykAdobe;
    JpegRecipe ycckAdobe;
    ycckAdobe.colour = JpegColour::YcckAdobe;
    JpegRecipe cmykPlain;
    cmykPlain.colour = JpegColour::CmykPlain;
    JpegRecipe cmykProgressive = cmykAdobe;
    cmykProgressive.progressive = true;

    return {
        {"baseline_444", {}, colours, colourQuarters, 3},
        {"baseline_420_quality_90", subsampled, colours, colourQuarters, 8},
        {"restart_markers", restarts, colours, colourQuarters, 3},
        {"progressive", progressive, colours, colourQuarters, 3},
        {"greyscale", grey, greys, {kBlack, g85, g170, kWhite}, 2},
        {"greyscale_progressive", greyProgressive, greys, {kBlack, g85, g170, kWhite}, 2},
        {"cmyk_adobe_inverted", cmykAdobe, inks, inkQuarters, 3},
        {"ycck_adobe_inverted", ycckAdobe, inks, inkQuarters, 4},
        {"cmyk_plain", cmykPlain, inks, inkQuarters, 3},
        {"cmyk_progressive", cmykProgressive, inks, inkQuarters, 3},
    };
}

class JpegColours : public ::testing::TestWithParam<JpegColourCase>
{
};

// Whatever the stored colour space, grey and four-component included, the result must be opaque
// RGB32 at the source's size.
TEST_P(JpegColours, DecodeToRgb32)
{
    const JpegColourCase &c = GetParam();
    const DecodedImage decoded = decodeBytes(encodeJpeg(c.source, c.recipe));
    ASSERT_EQ(decoded.error(), QString());
    EXPECT_EQ(decoded.value().size(), c.source.size());
    EXPECT_TRUE(isRgb32Opaque(decoded.value()));
    expectQuarters(decoded.value(), c.expected, c.tolerance);
}

// Decoded at 1/8, each 8 x 8 block of a flat quarter becomes one pixel of
// the same colour, through the same colour paths.
TEST_P(JpegColours, DecodeAtEighthScale)
{
    const JpegColourCase &c = GetParam();
    DecodeOptions options;
    // A target of 1 x 1 is covered by the smallest scale, so a 64 x 64 file comes out 8 x 8. Two
    // more units of tolerance are allowed.
    options.keepAtLeast = QSize(1, 1);
    const DecodedImage decoded = decodeBytes(encodeJpeg(c.source, c.recipe), options);
    ASSERT_EQ(decoded.error(), QString());
    EXPECT_EQ(decoded.value().size(), c.source.size() / 8);
    EXPECT_TRUE(isRgb32Opaque(decoded.value()));
    expectQuarters(decoded.value(), c.expected, c.tolerance + 2);
}

// Names each instantiated test after its case, so a failure reads as, for example,
// Variants/JpegColours.DecodeToRgb32/cmyk_plain.
INSTANTIATE_TEST_SUITE_P(Variants, JpegColours, ::testing::ValuesIn(jpegColourCases()),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

// --- EXIF orientation

// The upright picture of a stored 64 x 32 one in quarters red, green / blue,
// yellow, for each orientation: its size and its quarters.
struct Upright
{
    QSize size;
    // Quarters in the order top left, top right, bottom left, bottom right, the order quarters()
    // takes them in.
    std::array<QRgb, 4> quarters;
};

// Each case follows the quarters through the transform. Orientation 6, a clockwise quarter turn,
// brings the stored bottom-left blue to the top left and the top-left red to the top right, and
// makes 64 x 32 into 32 x 64. Orientation 1, and any value outside 1..8, falls to the default: the
// picture as stored.
Upright uprightFor(int orientation)
{
    const QSize wide(64, 32);
    const QSize tall(32, 64);
    switch (orientation) {
    case 2: return {wide, {kGreen, kRed, kYellow, kBlue}};   // mirrored left to right
    case 3: return {wide, {kYellow, kBlue, kGreen, kRed}};   // half turn
    case 4: return {wide, {kBlue, kYellow, kRed, kGreen}};   // mirrored top to bottom
    case 5: return {tall, {kRed, kBlue, kGreen, kYellow}};   // transposed
    case 6: return {tall, {kBlue, kRed, kYellow, kGreen}};   // quarter turn clockwise
    case 7: return {tall, {kYellow, kGreen, kBlue, kRed}};   // transverse
    case 8: return {tall, {kGreen, kYellow, kRed, kBlue}};   // quarter turn anticlockwise
    default: return {wide, {kRed, kGreen, kBlue, kYellow}};
    }
}

// A wide source lets the turned orientations show as a swapped size as well as moved quarters.
QImage orientationSource()
{
    return quarters(64, 32, kRed, kGreen, kBlue, kYellow);
}

class JpegOrientation : public ::testing::TestWithParam<std::tuple<int, bool, bool>>
{
};

TEST_P(JpegOrientation, IsAppliedExactly)
{
    // Covers each combination of orientation 1 to 8, byte order of the EXIF block, and full or 1/8
    // decoding. At 1/8, orientation 6 is expected as 4 x 8.
    const auto [orientation, bigEndian, eighth] = GetParam();
    JpegRecipe recipe;
    recipe.app1 = {orientationBlock(orientation, bigEndian)};
    DecodeOptions options;
    if (eighth)
        options.keepAtLeast = QSize(1, 1);
    const DecodedImage decoded = decodeBytes(encodeJpeg(orientationSource(), recipe), options);
    ASSERT_EQ(decoded.error(), QString());
    const Upright expected = uprightFor(orientation);
    EXPECT_EQ(decoded.value().size(), eighth ? expected.size / 8 : expected.size);
    EXPECT_TRUE(isRgb32Opaque(decoded.value()));
    expectQuarters(decoded.value(), expected.quarters, 4);
}

// Range(1, 9) stops before 9, so together with the two flags this makes 32 tests.
INSTANTIATE_TEST_SUITE_P(AllEight, JpegOrientation,
                         ::testing::Combine(::testing::Range(1, 9), ::testing::Bool(), ::testing::Bool()),
                         [](const auto &testInfo) {
                             return "orientation" + std::to_string(std::get<0>(testInfo.param))
                                    + (std::get<1>(testInfo.param) ? "_big_endian" : "_little_endian")
                                    + (std::get<2>(testInfo.param) ? "_eighth" : "_full");
                         });

struct ExifCase
{
    const char *name;
    QList<QByteArray> app1;
    int orientation; // what the decoder should apply
};

void PrintTo(const ExifCase &c, std::ostream *os)
{
    *os << c.name;
}

// Well-formed blocks carry orientation 6 in different shapes and must be turned. Every damaged or
// out-of-rule block must be ignored, leaving orientation 1. Entries are tag, type, count, value,
// with 0x0112 the EXIF orientation tag. Type 4 (LONG) is accepted here; type 2 (ASCII) and a count
// of two are not.
std::vector<ExifCase> exifCases()
{
    const IfdEntry six{0x0112, 3, 1, 6};
    // Keeps the six bytes of the Exif identifier and only five of the eight-byte TIFF header.
    QByteArray cutHeader = orientationBlock(6).left(6 + 5);
    QByteArray badOrder = orientationBlock(6);
    // Bytes 6 and 7 hold the TIFF byte-order mark, and XX is neither order.
    badOrder[6] = 'X';
    badOrder[7] = 'X';
    QByteArray badMagic = orientationBlock(6);
    // Byte 8 starts the TIFF magic number 42; 43 there makes it wrong in either byte order.
    badMagic[8] = 43;
    // An APP1 segment opened by the XMP identifier instead of Exif. sizeof counts the final null,
    // which the QByteArray leaves off.
    static const char kXmp[] = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>";
    const QByteArray xmp(kXmp, sizeof kXmp - 1);

    return {
        {"as_long", {exifBlock(false, {{0x0112, 4, 1, 6}})}, 6},
        {"after_other_tags", {exifBlock(true, {{0x010f, 2, 4, 0}, {0x0110, 2, 4, 0}, six})}, 6},
        {"after_an_xmp_segment", {xmp, orientationBlock(6)}, 6},
        {"not_exif", {xmp}, 1},
        {"only_the_exif_id", {QByteArray("Exif\0\0", 6)}, 1},
        {"tiff_header_cut_short", {cutHeader}, 1},
        {"unknown_byte_order", {badOrder}, 1},
        {"wrong_tiff_magic", {badMagic}, 1},
        {"ifd_offset_past_end", {exifBlock(false, {six}, 0xfffffff0)}, 1},
        {"ifd_offset_inside_header", {exifBlock(false, {six}, 4)}, 1},
        {"entry_count_past_end", {exifBlock(false, {six}, 8, quint16(0xffff))}, 1},
        {"orientation_zero", {exifBlock(false, {{0x0112, 3, 1, 0}})}, 1},
        {"orientation_nine", {exifBlock(false, {{0x0112, 3, 1, 9}})}, 1},
        {"orientation_as_text", {exifBlock(false, {{0x0112, 2, 1, 6}})}, 1},
        {"orientation_count_two", {exifBlock(false, {{0x0112, 3, 2, 6}})}, 1},
    };
}

class JpegExif : public ::testing::TestWithParam<ExifCase>
{
};

// The blocks go into APP1 segments of the 64 x 32 source. The decoder must still load it, turned
// only as the case says.
TEST_P(JpegExif, OrientationIsReadOnlyFromWellFormedBlocks)
{
    JpegRecipe recipe;
    recipe.app1 = GetParam().app1;
    const DecodedImage decoded = decodeBytes(encodeJpeg(orientationSource(), recipe));
    ASSERT_EQ(decoded.error(), QString());
    const Upright expected = uprightFor(GetParam().orientation);
    EXPECT_EQ(decoded.value().size(), expected.size);
    expectQuarters(decoded.value(), expected.quarters, 4);
}

INSTANTIATE_TEST_SUITE_P(Blocks, JpegExif, ::testing::ValuesIn(exifCases()),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

// --- Decode-time scaling

struct ScaleCase
{
    const char *name;
    QSize stored;
    int orientation;
    bool progressive;
    QSize keepAtLeast;
    QSize expected; // upright
};

void PrintTo(const ScaleCase &c, std::ostream *os)
{
    *os << c.name;
}

class JpegScale : public ::testing::TestWithParam<ScaleCase>
{
};

// A flat colour keeps the test about size. The decoder must choose a scale from the upright target
// and return exactly that size, with the first pixel near the fill colour.
TEST_P(JpegScale, PicksSmallestScaleCoveringTarget)
{
    const ScaleCase &c = GetParam();
    QImage source(c.stored, QImage::Format_RGB32);
    source.fill(qRgb(40, 120, 200));
    JpegRecipe recipe;
    recipe.quality = 75;
    recipe.progressive = c.progressive;
    recipe.subsampled = true;
    if (c.orientation != 1)
        recipe.app1 = {orientationBlock(c.orientation)};
    DecodeOptions options;
    options.keepAtLeast = c.keepAtLeast;
    const DecodedImage decoded = decodeBytes(encodeJpeg(source, recipe), options);
    ASSERT_EQ(decoded.error(), QString());
    EXPECT_EQ(decoded.value().size(), c.expected);
    EXPECT_TRUE(near(decoded.value().pixel(0, 0), qRgb(40, 120, 200), 3));
}

// Scales come in eighths, and the smallest one whose upright size covers keepAtLeast on both axes
// wins, with partial blocks rounding up. For one_axis_decides, 1000 x 100 against 100 x 50: 1/8
// gives 125 x 13, 2/8 gives 250 x 25, 3/8 gives 375 x 38, and 4/8 gives 500 x 50, the first tall
// enough. In the first case, 1/8 of 4000 x 3000 is 500 x 375, too small, so 1/4 gives 1000 x 750.
INSTANTIATE_TEST_SUITE_P(
    Sizes, JpegScale,
    ::testing::Values(
        ScaleCase{"photo_to_main_window", {4000, 3000}, 1, false, {800, 629}, {1000, 750}},
        // Judged upright: 1/4 would give 75 x 100 (too narrow), so 3/8.
        ScaleCase{"turned_right_judged_upright", {400, 300}, 6, false, {80, 63}, {113, 150}},
        // Judged upright: 1/4 gives 75 x 100, enough for a tall target.
        ScaleCase{"turned_left_judged_upright", {400, 300}, 8, false, {63, 80}, {75, 100}},
        ScaleCase{"exactly_an_eighth", {800, 640}, 1, false, {100, 80}, {100, 80}},
        ScaleCase{"partial_blocks_round_up", {801, 601}, 1, false, {100, 75}, {101, 76}},
        ScaleCase{"one_axis_decides", {1000, 100}, 1, false, {100, 50}, {500, 50}},
        ScaleCase{"small_picture_never_enlarged", {40, 30}, 1, false, {800, 629}, {40, 30}},
        ScaleCase{"no_target_full_size", {400, 300}, 1, false, QSize(), {400, 300}},
        ScaleCase{"progressive_scaled", {400, 300}, 1, true, {100, 75}, {100, 75}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// --- Damage

QByteArray textureJpeg(bool progressive)
{
    // Quality 90 with 4:2:0 subsampling, sequential or progressive: the file each damaged case
    // starts from.
    JpegRecipe recipe;
    recipe.quality = 90;
    recipe.subsampled = true;
    recipe.progressive = progressive;
    return encodeJpeg(texture(64, 64), recipe);
}

// file builds the damaged bytes when the test runs; reason is the text the error message must
// start with.
struct JpegDamage
{
    const char *name;
    std::function<QByteArray()> file;
    const char *reason;
};

void PrintTo(const JpegDamage &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<JpegDamage> jpegDamages()
{
    // Most cuts share this one message, whatever part of the file they lose.
    const char *const cut = "the file ends before the picture data is complete";
    return {
        {"cut_in_header", [] { return textureJpeg(false).left(100); }, cut},
        {"cut_right_after_scan_header", [] {
             const QByteArray j = textureJpeg(false);
             // Cuts right where the entropy-coded data begins, so every header is whole but no
             // block is.
             return j.left(firstScanDataAt(j));
         }, cut},
        {"cut_mid_scan", [] { const QByteArray j = textureJpeg(false); return j.left(j.size() * 2 / 3); }, cut},
        {"progressive_cut_mid_file", [] {
             const QByteArray j = textureJpeg(true);
             return j.left(j.size() / 2);
         }, cut},
        // Several scans: a missing end marker cannot be told from missing scans.
        {"progressive_without_end_marker", [] { return textureJpeg(true).chopped(2); }, cut},
        {"marker_inside_scan_data", [] {
             QByteArray j = textureJpeg(false);
             // Halfway through the scan data, FF D9 (the end-of-image marker) ends the segment
             // early.
             const qsizetype at = (firstScanDataAt(j) + j.size()) / 2;
             j[at] = char(0xff);
             j[at + 1] = char(0xd9);
             return j;
         }, "the JPEG data is damaged (Corrupt JPEG data: premature end of data segment)"},
        {"bad_huffman_codes", [] {
             QByteArray j = textureJpeg(false);
             const qsizetype at = (firstScanDataAt(j) + j.size()) / 2;
             // In scan data, FF 00 stands for a data byte FF. Sixteen such pairs read as a run of
             // one bits, which the expected message reports as a bad Huffman code.
             for (int i = 0; i < 32; i += 2) {
                 j[at + i] = char(0xff);
                 j[at + i + 1] = 0;
             }
             return j;
         }, "the JPEG data is damaged (Corrupt JPEG data: bad Huffman code)"},
        // A download that stopped, its file filled up with zeros: they decode
        // as valid codes, and only what is left over after the last block
        // (and the missing end marker) tells.
        {"zero_filled_tail", [] {
             QByteArray j = textureJpeg(false);
             // The last 100 bytes, end marker included, give way to 4000 zeros.
             return j.left(j.size() - 100).append(QByteArray(4000, '\0'));
         }, cut},
        {"many_stray_bytes_after_scan_data", [] {
             QByteArray j = textureJpeg(false);
             // 100 stray bytes before the end marker are refused, while the 8 bytes in
             // a_few_stray_bytes_after_scan_data load.
             return j.insert(j.size() - 2, QByteArray(100, 'x'));
         }, "the JPEG data is damaged (Corrupt JPEG data: "},
        {"no_frame_header", [] {
             QByteArray j = textureJpeg(false);
             j[markerAt(j, 0xc0) + 1] = char(0xfe); // SOF0 becomes a comment
             return j;
         }, "the JPEG data is damaged"},
        {"only_the_start_marker", [] { return bytes({0xff, 0xd8}); }, cut},
        // Not the usual FF D8 FF start, yet still for our decoder to refuse.
        {"junk_after_start_marker_and_cut_mid_scan", [] {
             QByteArray j = textureJpeg(false);
             // Byte 2 would be the FF of the marker that follows the start marker.
             j[2] = 0;
             return j.left(j.size() * 2 / 3);
         }, cut},
        {"start_marker_then_text", [] { return bytes({0xff, 0xd8, 0xff}).append("hello, world"); },
         "the JPEG data is damaged"},
        {"arithmetic_sof_without_tables", [] {
             QByteArray j = textureJpeg(false);
             j[markerAt(j, 0xc0) + 1] = char(0xc3); // lossless
             return j;
         }, "this kind of JPEG is not supported"},
        {"too_many_scans", [] {
             // One grey component, every coefficient in its own scan and
             // refined bit by bit: 11 scans for each of the 64.
             JpegRecipe recipe;
             recipe.colour = JpegColour::Grey;
             // 64 first scans, one per coefficient, then ten refinement rounds of 64: 704 scans in
             // all, beyond the 500 allowed.
             for (int k = 0; k < 64; ++k)
                 recipe.scans.push_back({1, {0, 0, 0, 0}, k, k, 0, 10});
             for (int al = 9; al >= 0; --al)
                 for (int k = 0; k < 64; ++k)
                     recipe.scans.push_back({1, {0, 0, 0, 0}, k, k, al + 1, al});
             return encodeJpeg(texture(16, 16), recipe);
         }, "the JPEG data is damaged (more than 500 scans)"},
    };
}

class JpegDamaged : public ::testing::TestWithParam<JpegDamage>
{
};

TEST_P(JpegDamaged, IsRefusedNotPadded)
{
    // A refused file yields a null image, never a partly filled one, and an error that starts with
    // the case's reason.
    const DecodedImage decoded = decodeBytes(GetParam().file());
    EXPECT_TRUE(decoded.value().isNull());
    EXPECT_TRUE(decoded.error().startsWith(QLatin1String(GetParam().reason))) << decoded.error().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, JpegDamaged, ::testing::ValuesIn(jpegDamages()),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

// Every cut of a baseline file is refused, except the one that loses only the
// end marker: its pixels are all there and decode exactly as the whole file.
TEST(JpegTruncation, EveryCutRefusedUnlessOnlyTheEndMarkerIsMissing)
{
    // The whole file's decode is the reference for the file without its end marker at the end of
    // the test.
    const QByteArray whole = textureJpeg(false);
    const QImage reference = decodeBytes(whole).value();
    ASSERT_FALSE(reference.isNull());
    Files files;
    // Cuts step by 7 bytes up to 700 and by 53 after that: 1, 8, ... 694, 701, 754, 807 and so on.
    // Each cut is written to a file and read through decodeImageFile, the path that loads from
    // disk.
    for (qsizetype size = 1; size < whole.size(); size += (size < 700 ? 7 : 53)) {
        const DecodedImage decoded = decodeImageFile(files.write(QStringLiteral("cut.jpg"), whole.left(size)));
        EXPECT_TRUE(decoded.value().isNull()) << "cut at " << size;
        EXPECT_FALSE(decoded.error().isEmpty()) << "cut at " << size;
    }
    const DecodedImage noEnd = decodeBytes(whole.chopped(2));
    ASSERT_EQ(noEnd.error(), QString());
    EXPECT_EQ(noEnd.value(), reference);
}

struct JpegQuirk
{
    const char *name;
    std::function<QByteArray(QByteArray)> change;
};

void PrintTo(const JpegQuirk &c, std::ostream *os)
{
    *os << c.name;
}

class JpegHarmless : public ::testing::TestWithParam<JpegQuirk>
{
};

// Oddities that leave every pixel intact load exactly as the clean file.
TEST_P(JpegHarmless, LoadsAsTheCleanFile)
{
    // Every quirk must load without error and match the clean file's decode pixel for pixel.
    const QByteArray clean = textureJpeg(false);
    const DecodedImage reference = decodeBytes(clean);
    ASSERT_EQ(reference.error(), QString());
    const DecodedImage decoded = decodeBytes(GetParam().change(clean));
    ASSERT_EQ(decoded.error(), QString());
    EXPECT_EQ(decoded.value(), reference.value());
}

// Each change starts from the clean baseline file. markerAt(j, 0xdb) gives the position of the
// first quantisation-table segment, and 200 junk bytes are inserted before it.
INSTANTIATE_TEST_SUITE_P(
    Quirks, JpegHarmless,
    ::testing::Values(
        JpegQuirk{"junk_between_header_segments",
                  [](QByteArray j) { return j.insert(markerAt(j, 0xdb), QByteArray(200, 'x')); }},
        JpegQuirk{"a_few_stray_bytes_after_scan_data",
                  [](QByteArray j) { return j.insert(j.size() - 2, QByteArray(8, 'x')); }},
        JpegQuirk{"junk_right_after_start_marker",
                  [](QByteArray j) {
                      j[2] = 0; // the JFIF segment becomes junk to skip
                      return j;
                  }},
        JpegQuirk{"unknown_app_segment",
                  [](QByteArray j) { return j.insert(2, bytes({0xff, 0xe9, 0, 6, 'a', 'b', 'c', 'd'})); }},
        JpegQuirk{"future_jfif_version",
                  [](QByteArray j) {
                      j[11] = 3; // JFIF major version
                      return j;
                  }},
        JpegQuirk{"odd_band_fields_in_sequential_scan",
                  [](QByteArray j) {
                      // In a sequential scan the band fields take no part, so an Se of 62 must
                      // change nothing.
                      j[firstScanDataAt(j) - 2] = 0x3e; // Se
                      return j;
                  }},
        JpegQuirk{"missing_end_marker", [](QByteArray j) { return j.chopped(2); }},
        JpegQuirk{"trailing_bytes_after_end_marker", [](QByteArray j) { return j.append(QByteArray(100, 'x')); }}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// A frame header claiming 60000 x 60000 over a few kilobytes of data is
// refused from the header alone, at any scale.
TEST(JpegLyingHeader, IsRefusedBeforeAllocating)
{
    // Both the baseline (SOF0) and the progressive (SOF2) frame header are rewritten to 60000 x
    // 60000. Each file is decoded at full size and with an 800 x 629 target. 3.6 billion pixels is
    // far over the 67.1 million accepted.
    for (bool progressive : {false, true}) {
        QByteArray j = textureJpeg(progressive);
        const qsizetype sof = markerAt(j, progressive ? 0xc2 : 0xc0);
        ASSERT_GT(sof, 0);
        setFrameSize(j, sof, 60000, 60000);
        DecodeOptions scaled;
        scaled.keepAtLeast = QSize(800, 629);
        for (const DecodeOptions &options : {DecodeOptions{}, scaled}) {
            const DecodedImage decoded = decodeBytes(j, options);
            EXPECT_TRUE(decoded.value().isNull());
            // Sequential data too short for its blocks; several scans held whole.
            EXPECT_EQ(decoded.error(), progressive
                                         ? QStringLiteral("the picture is too large (60000 x 60000 pixels; "
                                                          "at most 67.1 million pixels are accepted)")
                                         : QStringLiteral("the file ends before the picture data is complete"));
        }
    }
}

// A progressive file keeps every block's coefficients until its last scan.
// Four full-size components of the largest picture would take 512 MiB, so
// such a file is refused from its header; three (384 MiB) are within bounds.
TEST(JpegLyingHeader, ProgressiveCoefficientsBeyondTheBoundAreRefused)
{
    // A four-component progressive CMYK file with its frame header set to 8192 x 8192. That is
    // 67,108,864 coefficients per component; at 2 bytes each that makes 128 MiB, and four
    // components need 512 MiB. This is over the 400 MiB taken, even with a scaled target.
    JpegRecipe recipe;
    recipe.colour = JpegColour::CmykAdobe;
    recipe.progressive = true;
    QByteArray j = encodeJpeg(quarters(64, 64, kRed, kYellow, kBlue, kGrey), recipe);
    const qsizetype sof = markerAt(j, 0xc2);
    ASSERT_GT(sof, 0);
    setFrameSize(j, sof, 8192, 8192);
    DecodeOptions scaled;
    scaled.keepAtLeast = QSize(800, 629);
    const DecodedImage decoded = decodeBytes(j, scaled);
    EXPECT_TRUE(decoded.value().isNull());
    EXPECT_EQ(decoded.error(), QStringLiteral("the picture is too large for a progressive JPEG (8192 x 8192 pixels in 4 "
                                            "components need 512 MiB while they are read; at most 400 MiB are taken)"));
}

// Each scan of a progressive file passes over every block it covers, and
// end-of-band runs make that almost free in bytes, so the blocks are counted
// over all scans and the file is refused at the limit; within it, as many
// scans as the file has (up to 500) are decoded. The hand-made files hold
// nothing but zeros: a flat grey picture.
TEST(JpegScanWork, IsCountedInBlocksOverAllScans)
{
    // maxBlocks caps the blocks that all scans together pass over; reason, when set, is the exact
    // error expected.
    struct Case
    {
        const char *name;
        int side;
        int scans;
        qint64 maxBlocks;
        const char *reason; // nullptr: loads
    };
    // A 64 x 64 grey picture has 64 blocks, so ten scans pass over 640. A limit of 640 loads,
    // while 639 allows only 9 whole passes and is refused. 501 scans fail on the scan count alone,
    // even under the default limit.
    const std::vector<Case> cases = {
        {"ten scans of 64 blocks at a limit of 640", 64, 10, 640, nullptr},
        {"one block too many", 64, 10, 639,
         "the JPEG data is damaged (more scans than a picture of 64 x 64 pixels can take: "
         "its scans may pass over its blocks 9 times at most)"},
        {"500 scans of a small picture at the default limit", 256, 500, kMaxJpegScanBlocks, nullptr},
        {"501 scans", 16, 501, kMaxJpegScanBlocks, "the JPEG data is damaged (more than 500 scans)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeOptions options;
        options.maxJpegScanBlocks = c.maxBlocks;
        const DecodedImage decoded = decodeBytes(corpus::progressiveJpegWithScans(c.side, c.side, c.scans), options);
        if (!c.reason) {
            ASSERT_TRUE(decoded.error().isEmpty()) << decoded.error().toStdString();
            EXPECT_EQ(decoded.value().size(), QSize(c.side, c.side));
            // All-zero coefficients decode to 128 in every sample once the level shift is added,
            // which is the flat grey checked here.
            EXPECT_EQ(decoded.value().pixel(c.side / 2, c.side / 2), qRgb(128, 128, 128));
        } else {
            EXPECT_TRUE(decoded.value().isNull());
            EXPECT_EQ(decoded.error(), QLatin1String(c.reason));
        }
    }
}

} // namespace
