// Decoding BMP files: every header, depth and compression the decoder reads,
// what it refuses and why, files cut short or damaged, and large files read a
// block of rows at a time. Every fixture is written here field by field.
#include "imagefilefixtures.h"

#include "imaging/imagefile.h"
#include "support/collectedrows.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QList>
#include <QTemporaryDir>

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace velloran;
using namespace velloran::test;

namespace {

// ---------------------------------------------------------------------------
// BMP fixtures, written field by field

class LittleEndian
{
public:
    LittleEndian &u8(uint v) { m_bytes.append(char(v)); return *this; }
    LittleEndian &u16(uint v) { return u8(v & 0xff).u8(v >> 8); }
    LittleEndian &u32(quint32 v) { return u16(v & 0xffff).u16(v >> 16); }
    LittleEndian &bytes(const QByteArray &b) { m_bytes.append(b); return *this; }
    const QByteArray &data() const { return m_bytes; }

private:
    QByteArray m_bytes;
};


// File rows, each padded with zeros to a multiple of 4 bytes.
QByteArray rows(std::initializer_list<QByteArray> fileRows)
{
    QByteArray out;
    for (const QByteArray &row : fileRows) {
        out.append(row);
        out.append((4 - row.size() % 4) % 4, '\0');
    }
    return out;
}

enum class Header { Core, Info, V4, V5 };

struct Bmp
{
    Header header = Header::Info;
    qint32 width = 0;
    qint32 height = 0; // negative: top-down rows
    quint16 bitCount = 24;
    quint32 compression = 0;
    QList<QRgb> palette;
    quint32 coloursUsed = 0;
    std::optional<std::array<quint32, 3>> masks; // after an info header, or inside V4/V5
    QByteArray pixels;

    QByteArray file() const
    {
        const int headerBytes = header == Header::Core   ? 12
                                : header == Header::Info ? 40
                                : header == Header::V4   ? 108
                                                         : 124;
        const int maskBytes = header == Header::Info && masks ? 12 : 0;
        const int paletteBytes = int(palette.size()) * (header == Header::Core ? 3 : 4);
        const quint32 offset = 14 + headerBytes + maskBytes + paletteBytes;

        LittleEndian out;
        out.u8('B').u8('M').u32(offset + quint32(pixels.size())).u32(0).u32(offset);
        out.u32(headerBytes);
        if (header == Header::Core) {
            out.u16(quint32(width)).u16(quint32(height)).u16(1).u16(bitCount);
        } else {
            out.u32(quint32(width)).u32(quint32(height)).u16(1).u16(bitCount).u32(compression);
            out.u32(quint32(pixels.size())).u32(2835).u32(2835).u32(coloursUsed).u32(0);
            const std::array<quint32, 3> m = masks.value_or(std::array<quint32, 3>{});
            if (header == Header::Info) {
                if (masks)
                    out.u32(m[0]).u32(m[1]).u32(m[2]);
            } else {
                out.u32(m[0]).u32(m[1]).u32(m[2]).u32(0xff000000); // alpha mask
                out.u32(0x73524742);                                   // 'sRGB'
                out.bytes(QByteArray(36 + 12, '\0'));                  // endpoints, gamma
                if (header == Header::V5)
                    out.u32(4).u32(0).u32(0).u32(0);                   // intent, profile, reserved
            }
        }
        for (QRgb c : palette) {
            out.u8(qBlue(c)).u8(qGreen(c)).u8(qRed(c));
            if (header != Header::Core)
                out.u8(0);
        }
        out.bytes(pixels);
        return out.data();
    }
};

// Little-endian 16-bit pixels.
QByteArray words(std::initializer_list<uint> values)
{
    LittleEndian out;
    for (uint v : values)
        out.u16(v);
    return out.data();
}

QByteArray dwords(std::initializer_list<quint32> values)
{
    LittleEndian out;
    for (quint32 v : values)
        out.u32(v);
    return out.data();
}

struct BmpCase
{
    const char *name;
    QByteArray file;
    QImage expected;
};

void PrintTo(const BmpCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<BmpCase> bmpCases()
{
    std::vector<BmpCase> cases;
    const QRgb navy = qRgb(10, 20, 30);
    const QRgb sand = qRgb(200, 150, 100);

    // 3 x 2 pictures throughout: an odd width makes every row padded.
    cases.push_back({"info_1bit", Bmp{Header::Info, 3, 2, 1, 0, {navy, sand}, 0,
                                      std::nullopt, rows({bytes({0xa0}), bytes({0x60})})}.file(),
                     picture(3, 2, {navy, sand, sand, sand, navy, sand})});
    cases.push_back({"core_1bit", Bmp{Header::Core, 3, 2, 1, 0, {navy, sand}, 0,
                                      std::nullopt, rows({bytes({0xa0}), bytes({0x60})})}.file(),
                     picture(3, 2, {navy, sand, sand, sand, navy, sand})});
    cases.push_back({"info_4bit_short_palette", Bmp{Header::Info, 3, 2, 4, 0, {kRed, kGreen, kBlue}, 3,
                                                    std::nullopt, rows({bytes({0x21, 0x00}), bytes({0x01, 0x20})})}.file(),
                     picture(3, 2, {kRed, kGreen, kBlue, kBlue, kGreen, kRed})});
    cases.push_back({"info_8bit_index_past_palette_is_black",
                     Bmp{Header::Info, 3, 2, 8, 0, {kRed, kGreen}, 2, std::nullopt,
                         rows({bytes({255, 1, 0}), bytes({0, 1, 7})})}.file(),
                     picture(3, 2, {kRed, kGreen, kBlack, kBlack, kGreen, kRed})});
    {
        // A palette count larger than the room before the pixels: the
        // entries that are not there read as black.
        Bmp bmp{Header::Info, 3, 1, 8, 0, {kYellow, kBlue}, 16, std::nullopt, rows({bytes({1, 0, 5})})};
        cases.push_back({"palette_cut_short_by_pixel_offset", bmp.file(), picture(3, 1, {kBlue, kYellow, kBlack})});
    }
    {
        QList<QRgb> full;
        for (int i = 0; i < 256; ++i)
            full.append(qRgb(i, 255 - i, i / 2));
        cases.push_back({"info_8bit_full_palette", Bmp{Header::Info, 3, 2, 8, 0, full, 0, std::nullopt,
                                                       rows({bytes({3, 2, 1}), bytes({0, 128, 255})})}.file(),
                         picture(3, 2, {full[0], full[128], full[255], full[3], full[2], full[1]})});
    }
    cases.push_back({"core_8bit", Bmp{Header::Core, 3, 2, 8, 0, {kGrey, kWhite}, 0, std::nullopt,
                                      rows({bytes({1, 1, 0}), bytes({0, 1, 0})})}.file(),
                     picture(3, 2, {kGrey, kWhite, kGrey, kWhite, kWhite, kGrey})});
    cases.push_back({"core_24bit", Bmp{Header::Core, 3, 2, 24, 0, {}, 0, std::nullopt,
                                       rows({bytes({255, 255, 255, 0, 0, 0, 0, 255, 255}),
                                             bytes({0, 0, 255, 0, 255, 0, 255, 0, 0})})}.file(),
                     picture(3, 2, {kRed, kGreen, kBlue, kWhite, kBlack, kYellow})});
    cases.push_back({"info_24bit_bottom_up", Bmp{Header::Info, 3, 2, 24, 0, {}, 0, std::nullopt,
                                                 rows({bytes({255, 255, 255, 0, 0, 0, 0, 255, 255}),
                                                       bytes({0, 0, 255, 0, 255, 0, 255, 0, 0})})}.file(),
                     picture(3, 2, {kRed, kGreen, kBlue, kWhite, kBlack, kYellow})});
    cases.push_back({"info_24bit_top_down", Bmp{Header::Info, 3, -2, 24, 0, {}, 0, std::nullopt,
                                                rows({bytes({0, 0, 255, 0, 255, 0, 255, 0, 0}),
                                                      bytes({255, 255, 255, 0, 0, 0, 0, 255, 255})})}.file(),
                     picture(3, 2, {kRed, kGreen, kBlue, kWhite, kBlack, kYellow})});
    // 16 bits, 5-5-5 by default; 16 of 31 is 132 of 255.
    cases.push_back({"info_16bit_default_555", Bmp{Header::Info, 3, 2, 16, 0, {}, 0, std::nullopt,
                                                   rows({words({0x4210, 0x7fff, 0x0000}),
                                                         words({0x7c00, 0x03e0, 0x001f})})}.file(),
                     picture(3, 2, {kRed, kGreen, kBlue, qRgb(132, 132, 132), kWhite, kBlack})});
    // 5-6-5 bit fields after the info header; 32 of 63 is 130 of 255.
    cases.push_back({"info_16bit_bitfields_565",
                     Bmp{Header::Info, 3, 2, 16, 3, {}, 0, std::array<quint32, 3>{0xf800, 0x07e0, 0x001f},
                         rows({words({0x8410, 0xffff, 0x0000}), words({0xf800, 0x07e0, 0x001f})})}.file(),
                     picture(3, 2, {kRed, kGreen, kBlue, qRgb(132, 130, 132), kWhite, kBlack})});
    cases.push_back({"v4_16bit_bitfields_565",
                     Bmp{Header::V4, 3, 2, 16, 3, {}, 0, std::array<quint32, 3>{0xf800, 0x07e0, 0x001f},
                         rows({words({0x8410, 0xffff, 0x0000}), words({0xf800, 0x07e0, 0x001f})})}.file(),
                     picture(3, 2, {kRed, kGreen, kBlue, qRgb(132, 130, 132), kWhite, kBlack})});
    // 32 bits: the fourth byte is alpha or padding and never shows.
    cases.push_back({"info_32bit_alpha_ignored", Bmp{Header::Info, 3, 2, 32, 0, {}, 0, std::nullopt,
                                                     dwords({0x00ffffff, 0x7f000000, 0x00ffff00,
                                                             0x00ff0000, 0x8000ff00, 0xff0000ff})}.file(),
                     picture(3, 2, {kRed, kGreen, kBlue, kWhite, kBlack, kYellow})});
    cases.push_back({"v5_32bit_top_down", Bmp{Header::V5, 3, -2, 32, 0, {}, 0, std::nullopt,
                                              dwords({0x00ff0000, 0x0000ff00, 0x000000ff,
                                                      0x00ffffff, 0x00000000, 0x00ffff00})}.file(),
                     picture(3, 2, {kRed, kGreen, kBlue, kWhite, kBlack, kYellow})});
    // Bytes in R, G, B, X order.
    cases.push_back({"info_32bit_bitfields_rgbx",
                     Bmp{Header::Info, 3, 1, 32, 3, {}, 0, std::array<quint32, 3>{0x000000ff, 0x0000ff00, 0x00ff0000},
                         dwords({0xaa0000ff, 0x0000ff00, 0x00ff0000})}.file(),
                     picture(3, 1, {kRed, kGreen, kBlue})});
    // 10 bits a channel: the top 8 count.
    cases.push_back({"info_32bit_bitfields_10bit",
                     Bmp{Header::Info, 2, 1, 32, 3, {}, 0, std::array<quint32, 3>{0x3ff00000, 0x000ffc00, 0x000003ff},
                         dwords({(0x3ffu << 20) | (0x200u << 10), 0x000003ff})}.file(),
                     picture(2, 1, {qRgb(255, 128, 0), kBlue})});

    // RLE8, 5 x 3, with index 0 grey so unwritten (black) pixels stand out.
    // File row 0: a run of three 1s, a delta one right, one 2, end of line.
    // File row 1: absolute 2 3 1 (padded), a delta one right and one down, one 1, end of bitmap.
    const QList<QRgb> rlePalette = {kGrey, kRed, kGreen, kBlue};
    cases.push_back({"rle8_runs_absolute_delta_gaps_black",
                     Bmp{Header::Info, 5, 3, 8, 1, rlePalette, 4, std::nullopt,
                         bytes({3, 1, 0, 2, 1, 0, 1, 2, 0, 0,
                                0, 3, 2, 3, 1, 0, 0, 2, 1, 1, 1, 1, 0, 1})}.file(),
                     picture(5, 3, {kBlack, kBlack, kBlack, kBlack, kRed,
                                    kGreen, kBlue, kRed, kBlack, kBlack,
                                    kRed, kRed, kRed, kBlack, kGreen})});
    // RLE4, 5 x 2: a run of 5 alternating 1 and 2; then absolute 3 0 1 and end of bitmap.
    cases.push_back({"rle4_runs_absolute_gaps_black",
                     Bmp{Header::Info, 5, 2, 4, 2, rlePalette, 4, std::nullopt,
                         bytes({5, 0x12, 0, 0, 0, 3, 0x30, 0x10, 0, 1})}.file(),
                     picture(5, 2, {kBlue, kGrey, kRed, kBlack, kBlack,
                                    kRed, kGreen, kRed, kGreen, kRed})});
    // Runs and literals longer than the row are cut at its end.
    cases.push_back({"rle8_runs_cut_at_row_end",
                     Bmp{Header::Info, 3, 2, 8, 1, rlePalette, 4, std::nullopt,
                         bytes({5, 1, 0, 0, 0, 4, 2, 3, 2, 3, 0, 1})}.file(),
                     picture(3, 2, {kGreen, kBlue, kGreen, kRed, kRed, kRed})});
    // The last row ends with an end of line and no end of bitmap.
    cases.push_back({"rle8_top_down_without_end_of_bitmap",
                     Bmp{Header::Info, 2, -2, 8, 1, rlePalette, 4, std::nullopt,
                         bytes({2, 1, 0, 0, 2, 3, 0, 0})}.file(),
                     picture(2, 2, {kRed, kRed, kBlue, kBlue})});
    return cases;
}

class BmpDecodes : public ::testing::TestWithParam<BmpCase>
{
};

TEST_P(BmpDecodes, PixelsExactly)
{
    const DecodedImage decoded = decodeBytes(GetParam().file);
    ASSERT_EQ(decoded.error(), QString());
    EXPECT_TRUE(isRgb32Opaque(decoded.value()));
    EXPECT_EQ(decoded.value(), GetParam().expected);
}

// Cut short at any byte, the file is refused or, when only the padding of the
// last row is missing, still gives the whole picture: never a different one.
TEST_P(BmpDecodes, CutAtAnyByteIsRefusedOrWhole)
{
    const QByteArray file = GetParam().file;
    Files files;
    for (qsizetype size = 0; size < file.size(); ++size) {
        const QString path = files.write(QStringLiteral("cut%1.bmp").arg(size), file.left(size));
        const DecodedImage decoded = decodeImageFile(path);
        if (!decoded)
            EXPECT_FALSE(decoded.error().isEmpty()) << "cut at " << size;
        else
            EXPECT_EQ(decoded.value(), GetParam().expected) << "cut at " << size;
    }
}

// Any one header byte changed to an extreme value: loaded or refused with a
// reason, never a crash or a read outside the file (the sanitizer build).
TEST_P(BmpDecodes, DamagedHeaderBytesAreSurvived)
{
    const QByteArray file = GetParam().file;
    Files files;
    DecodeOptions options;
    options.maxPixels = 4096; // keeps lying sizes cheap
    const qsizetype headerEnd = std::min<qsizetype>(file.size(), 14 + 40 + 12);
    for (qsizetype at = 0; at < headerEnd; ++at)
        for (char value : {char(0x00), char(0x7f), char(0x80), char(0xff)}) {
            QByteArray damaged = file;
            damaged[at] = value;
            const DecodedImage decoded = decodeImageFile(files.write(QStringLiteral("d.bmp"), damaged), options);
            EXPECT_NE(decoded.value().isNull(), decoded.error().isEmpty()) << "byte " << at;
        }
}

INSTANTIATE_TEST_SUITE_P(Variants, BmpDecodes, ::testing::ValuesIn(bmpCases()),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

struct BmpRefusal
{
    const char *name;
    QByteArray file;
    const char *reason; // a part of the message
};

void PrintTo(const BmpRefusal &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<BmpRefusal> bmpRefusals()
{
    const QByteArray pixels = rows({bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), bytes({1, 2, 3, 4, 5, 6, 7, 8, 9})});
    const auto rgb = [&](qint32 w, qint32 h, quint16 bits, quint32 compression = 0) {
        return Bmp{Header::Info, w, h, bits, compression, {}, 0, std::nullopt, pixels}.file();
    };
    const auto core = [&](qint32 h, quint16 bits) {
        return Bmp{Header::Core, 3, h, bits, 0, {}, 0, std::nullopt, pixels}.file();
    };
    const auto masked = [&](quint16 bits, std::array<quint32, 3> masks) {
        return Bmp{Header::Info, 3, 2, bits, 3, {}, 0, masks, QByteArray(pixels).append(pixels)}.file();
    };
    const auto rle8 = [](qint32 w, qint32 h, const QByteArray &data) {
        return Bmp{Header::Info, w, h, 8, 1, {kRed}, 1, std::nullopt, data}.file();
    };
    QByteArray unknownHeader = rgb(3, 2, 24);
    unknownHeader[14] = char(64); // the OS/2 2.x header, among others
    QByteArray offsetPastEnd = rgb(3, 2, 24);
    offsetPastEnd[10] = char(0xf0);
    offsetPastEnd[11] = char(0x10);
    const char *const cut = "the file ends before the picture data is complete";

    return {
        {"zero_width", rgb(0, 2, 24), "damaged (width 0)"},
        {"negative_width", rgb(-3, 2, 24), "damaged (width -3)"},
        {"zero_height", rgb(3, 0, 24), "damaged (height 0)"},
        {"core_zero_height", core(0, 24), "damaged (3 x 0 pixels)"},
        {"seven_bits", rgb(3, 2, 7), "not supported (7 bits per pixel)"},
        {"sixty_four_bits", rgb(3, 2, 64), "not supported (64 bits per pixel)"},
        {"core_sixteen_bits", core(2, 16), "not supported (16 bits per pixel)"},
        {"embedded_jpeg", rgb(3, 2, 0, 4), "not supported (embedded JPEG data)"},
        {"embedded_png", rgb(3, 2, 0, 5), "not supported (embedded PNG data)"},
        {"unknown_compression", rgb(3, 2, 24, 9), "not supported (compression type 9)"},
        {"rle8_with_4_bits", rgb(3, 2, 4, 1), "damaged (RLE8 compression with 4 bits per pixel)"},
        {"bitfields_with_24_bits", rgb(3, 2, 24, 3), "not supported (bit fields with 24 bits per pixel)"},
        {"unknown_header_size", unknownHeader, "not supported (a 64-byte header)"},
        {"pixel_offset_past_end", offsetPastEnd, "damaged (pixel data offset 4336)"},
        {"mask_with_a_hole", masked(32, {0xf0f0, 0x0f00, 0x000f}), "damaged (bit-field masks f0f0, f00, f)"},
        {"mask_beyond_16_bits", masked(16, {0xf0000, 0x0f00, 0x000f}), "damaged (bit-field masks f0000"},
        {"masks_all_empty", masked(16, {0, 0, 0}), "damaged (bit-field masks 0, 0, 0)"},
        {"rows_cut_short", rgb(3, 2, 24).chopped(4), cut},
        {"header_cut_short", rgb(3, 2, 24).left(30), cut},
        {"rle_without_enough_rows", rle8(2, 3, bytes({2, 0, 0, 0})), cut},
        {"rle_literal_past_end", rle8(8, 1, bytes({0, 8, 0, 0, 0})), cut},
        {"rle_delta_past_end", rle8(8, 2, bytes({0, 2, 1})), cut},
    };
}

class BmpRefused : public ::testing::TestWithParam<BmpRefusal>
{
};

TEST_P(BmpRefused, WithReason)
{
    const DecodedImage decoded = decodeBytes(GetParam().file);
    EXPECT_TRUE(decoded.value().isNull());
    EXPECT_TRUE(decoded.error().contains(QLatin1String(GetParam().reason))) << decoded.error().toStdString();
}

// Whole or row by row, a refusal is a failure of the picture, never a
// success with nothing in it, and gives the same reason either way.
TEST_P(BmpRefused, AsBadPictureWholeAndRowByRow)
{
    Files files;
    const QString path = files.write(QStringLiteral("refused.bmp"), GetParam().file);
    const DecodedImage whole = decodeImageFile(path);
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.status().kind(), ErrorKind::BadPicture);
    test::CollectedRows rows;
    const Status byRows = decodeImageFileRows(path, {}, rows);
    ASSERT_FALSE(byRows.ok());
    EXPECT_EQ(byRows.kind(), ErrorKind::BadPicture);
    EXPECT_EQ(byRows.message(), whole.error());
}

INSTANTIATE_TEST_SUITE_P(Variants, BmpRefused, ::testing::ValuesIn(bmpRefusals()),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

// A header claiming 60000 x 60000 over a few bytes is refused from the header
// alone: the data it would need is not there, whatever the pixel limit.
TEST(BmpLyingHeader, IsRefusedWithoutAllocating)
{
    const QByteArray lie = Bmp{Header::Info, 60000, 60000, 24, 0, {}, 0, std::nullopt, QByteArray(16, '\x55')}.file();
    DecodeOptions unlimited;
    unlimited.maxPixels = std::numeric_limits<qint64>::max();
    for (const DecodeOptions &options : {DecodeOptions{}, unlimited}) {
        const DecodedImage decoded = decodeBytes(lie, options);
        EXPECT_TRUE(decoded.value().isNull());
        EXPECT_EQ(decoded.error(), QStringLiteral("the file ends before the picture data is complete"));
    }

    // Run-length data can legitimately be tiny, so there the pixel limit decides.
    const QByteArray rle = Bmp{Header::Info, 60000, 60000, 8, 1, {kRed}, 1, std::nullopt, bytes({0, 1})}.file();
    const DecodedImage decoded = decodeBytes(rle);
    EXPECT_TRUE(decoded.value().isNull());
    EXPECT_EQ(decoded.error(), QStringLiteral("the picture is too large (60000 x 60000 pixels; "
                                            "at most 67.1 million pixels are accepted)"));
}

// Run-length codes that write no pixel and do not move (runs at the end of a
// row, deltas of nothing) cost time for nothing: beyond one a row and a few
// thousand more the data is refused, before the picture is allocated.
TEST(BmpRunLength, CodesThatWriteNothingAreBounded)
{
    constexpr qint32 w = 4;
    constexpr qint32 h = 3;
    const auto file = [&](qsizetype idleCodes) {
        QByteArray codes = bytes({4, 1}); // the first row red; then at its end:
        for (qsizetype i = 0; i < idleCodes; ++i)
            codes += i % 2 ? bytes({3, 2}) : bytes({0, 2, 0, 0}); // a run past the end, a delta of nothing
        codes += bytes({0, 0, 4, 3, 0, 0, 4, 2, 0, 1});
        return Bmp{Header::Info, w, h, 8, 1, {kGrey, kRed, kGreen, kBlue}, 4, std::nullopt, codes}.file();
    };
    const qsizetype allowed = h + 4096;
    const DecodedImage within = decodeBytes(file(allowed));
    ASSERT_TRUE(within.error().isEmpty()) << within.error().toStdString();
    EXPECT_EQ(within.value().pixel(0, 2), kRed);
    EXPECT_EQ(within.value().pixel(3, 0), kGreen);

    const DecodedImage beyond = decodeBytes(file(allowed + 1));
    EXPECT_TRUE(beyond.value().isNull());
    EXPECT_EQ(beyond.error(), QStringLiteral("the BMP data is damaged (more than 4099 run-length codes that write no pixel)"));
}

// A bitmap larger than one block of the reader comes out, a block of rows at
// a time and top row first, exactly as Qt's own reader reads it: bottom-up
// and top-down rows, 24 bits, 8-bit palette, a last row without its
// padding. The file is never read whole.
TEST(BmpRows, ALargeFileComesABlockAtATimeAsQtReadsIt)
{
    QTemporaryDir dir;
    QImage picture(1501, 703, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y) & 0xff, (x ^ y) & 0xff, (x * y) & 0xff));
    const std::pair<const char *, QImage> pictures[] = {
        {"24-bit", picture},
        {"8-bit", picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)},
    };
    for (const auto &[label, source] : pictures) {
        QBuffer written;
        written.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&written, "bmp").write(source)) << label;
        QByteArray bottomUp = written.data();
        const QImage expected = QImage::fromData(bottomUp, "BMP").convertToFormat(QImage::Format_RGB32);

        // The same rows stored top-down: a negative height, rows reversed.
        const quint32 dataOffset = quint32(uchar(bottomUp[10])) | quint32(uchar(bottomUp[11])) << 8
                                   | quint32(uchar(bottomUp[12])) << 16 | quint32(uchar(bottomUp[13])) << 24;
        const int bitCount = uchar(bottomUp[28]) | uchar(bottomUp[29]) << 8;
        const qsizetype rowBytes = (qsizetype(source.width()) * bitCount + 31) / 32 * 4;
        QByteArray topDown = bottomUp.left(dataOffset);
        for (int y = source.height() - 1; y >= 0; --y)
            topDown += bottomUp.mid(dataOffset + y * rowBytes, rowBytes);
        const qint32 negative = -source.height();
        std::memcpy(topDown.data() + 22, &negative, 4);
        // And a bottom-up file whose last row lacks its padding.
        QByteArray unpadded = bottomUp;
        unpadded.chop(rowBytes - (qsizetype(source.width()) * bitCount + 7) / 8);

        for (const auto &[kind, bytes] : {std::pair{"bottom-up", bottomUp}, std::pair{"top-down", topDown},
                                          std::pair{"unpadded", unpadded}}) {
            SCOPED_TRACE(std::string(label) + " " + kind);
            const QString path = dir.filePath(QStringLiteral("large.bmp"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(bytes), bytes.size());
            file.close();
            test::CollectedRows rows;
            ASSERT_EQ(decodeImageFileRows(path, {}, rows).message(), QString());
            EXPECT_GT(rows.batches, 1);
            EXPECT_EQ(rows.next, source.height());
            EXPECT_EQ(rows.image, expected);
            EXPECT_EQ(decodeImageFile(path).value(), expected);
        }
    }
}

} // namespace
