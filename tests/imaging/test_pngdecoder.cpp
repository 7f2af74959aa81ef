// Decoding PNG files with our own decoder: the very pixels Qt's reader gives
// for every colour type, depth and interlacing, image data of the wrong size,
// chunks refused or passed over, and rows streamed as the file is read.
#include "imagefilefixtures.h"

#include "corpus/corpus.h"
#include "imaging/imagefile.h"
#include "imaging/imagefile_p.h"
#include "support/collectedrows.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace velloran;
using namespace velloran::test;

namespace {

struct PngCase
{
    std::string name;
    corpus::PngHeader header;
    int paletteSize = 0;       // palette pictures: entries in PLTE (indices run over all the depth allows)
    bool transparency = false; // a tRNS chunk: one grey or colour that occurs, or alphas for half the palette
};

void PrintTo(const PngCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<PngCase> pngCases()
{
    std::vector<PngCase> cases;
    const std::vector<std::pair<int, std::vector<int>>> depths = {
        {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const auto &[colourType, list] : depths) {
        for (const int depth : list) {
            for (const bool interlaced : {false, true}) {
                const bool canBeTransparent = colourType == 0 || colourType == 2 || colourType == 3;
                for (const bool transparency : {false, true}) {
                    if (transparency && !canBeTransparent)
                        continue;
                    // Palettes: full, and short of what the depth can index.
                    std::vector<int> palettes = {0};
                    if (colourType == 3)
                        palettes = {1 << depth, std::max(1, (1 << depth) / 2 - 1)};
                    for (const int paletteSize : palettes) {
                        PngCase c;
                        c.header = {13, 11, depth, colourType, interlaced};
                        c.paletteSize = paletteSize;
                        c.transparency = transparency;
                        c.name = "type" + std::to_string(colourType) + "_" + std::to_string(depth) + "bit"
                                 + (interlaced ? "_interlaced" : "") + (transparency ? "_trns" : "")
                                 + (colourType == 3 ? "_palette" + std::to_string(paletteSize) : "");
                        cases.push_back(c);
                    }
                }
            }
        }
    }
    // A picture smaller than the interlacing grid: most passes are empty.
    cases.push_back({"type2_8bit_interlaced_1x1", {1, 1, 8, 2, true}});
    cases.push_back({"type6_8bit_interlaced_3x2", {3, 2, 8, 6, true}});
    return cases;
}

// Samples that fill the depth's range, different for every pixel and channel.
quint32 pngSample(int x, int y, int c, int depth)
{
    quint32 v = quint32(x) * 2654435761u ^ quint32(y) * 40503u ^ quint32(c + 1) * 2246822519u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return v & ((1u << depth) - 1);
}

QByteArray pngFor(const PngCase &c)
{
    const corpus::PngHeader &h = c.header;
    const auto sample = [&](int x, int y, int ch) { return pngSample(x, y, ch, h.depth); };
    QByteArray before;
    if (h.colourType == 3) {
        QByteArray palette;
        for (int i = 0; i < c.paletteSize * 3; ++i)
            palette.append(char(pngSample(i, 7, 0, 8)));
        before += corpus::pngChunk("PLTE", palette);
    }
    if (c.transparency) {
        QByteArray trns;
        const auto put16 = [&](quint32 v) {
            trns.append(char(v >> 8));
            trns.append(char(v));
        };
        if (h.colourType == 3) {
            for (int i = 0; i < std::max(1, c.paletteSize / 2); ++i)
                trns.append(char(i * 37));
        } else {
            for (int ch = 0; ch < (h.colourType == 2 ? 3 : 1); ++ch)
                put16(sample(2, 1, ch)); // the value of a pixel that is there
        }
        before += corpus::pngChunk("tRNS", trns);
    }
    return corpus::pngFile(h, corpus::zlibCompress(corpus::pngScanlines(h, sample)), before, 40);
}

QImage readByQt(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

class PngDecodes : public ::testing::TestWithParam<PngCase>
{
};

TEST_P(PngDecodes, AsQtsReaderDid)
{
    const PngCase &c = GetParam();
    const QByteArray file = pngFor(c);
    const DecodedImage decoded = decodeImageData(file);
    ASSERT_TRUE(decoded.error().isEmpty()) << decoded.error().toStdString();
    ASSERT_EQ(decoded.value().format(), QImage::Format_RGB32);
    ASSERT_EQ(decoded.value().size(), QSize(c.header.width, c.header.height));

    // Qt's reader mixes up 16-bit RGB with a transparent colour (it packs
    // three channels into the room of four); the same picture with an alpha
    // channel shows what it should give.
    QImage expected;
    if (c.header.colourType == 2 && c.header.depth == 16 && c.transparency) {
        corpus::PngHeader rgba = c.header;
        rgba.colourType = 6;
        const auto sample = [&](int x, int y, int ch) {
            if (ch < 3)
                return pngSample(x, y, ch, 16);
            const bool clear = pngSample(x, y, 0, 16) == pngSample(2, 1, 0, 16)
                               && pngSample(x, y, 1, 16) == pngSample(2, 1, 1, 16)
                               && pngSample(x, y, 2, 16) == pngSample(2, 1, 2, 16);
            return clear ? 0u : 0xffffu;
        };
        expected = readByQt(corpus::pngFile(rgba, corpus::zlibCompress(corpus::pngScanlines(rgba, sample))));
    } else {
        expected = readByQt(file);
    }
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(decoded.value() == expected);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, PngDecodes, ::testing::ValuesIn(pngCases()),
                         [](const auto &testInfo) { return testInfo.param.name; });

// The image data, inflated, must come to the rows the header implies:
// more (however little) or less is refused, and so is anything that stops
// inflating; a stream that lacks only its closing checksum keeps every row.
TEST(PngImageData, IsTheExactSizeOfThePicture)
{
    const corpus::PngHeader header{13, 11, 8, 6, true};
    const auto sample = [](int x, int y, int c) { return pngSample(x, y, c, 8); };
    const QByteArray rows = corpus::pngScanlines(header, sample);
    const QImage whole = decodeImageData(corpus::pngFile(header, corpus::zlibCompress(rows))).value();
    ASSERT_FALSE(whole.isNull());

    struct Variant
    {
        const char *name;
        QByteArray data;
        const char *reason; // nullptr: loads as the whole file
    };
    const QByteArray compressed = corpus::zlibCompress(rows);
    const std::vector<Variant> variants = {
        {"one byte more", corpus::zlibCompress(rows + QByteArray(1, '\0')),
         "its image data is longer than a picture of 13 x 11 pixels needs"},
        {"one byte less", corpus::zlibCompress(rows.chopped(1)), "the image data ends before the last row"},
        {"cut inside the stream", compressed.left(compressed.size() / 2), "the image data ends before the last row"},
        {"checksum missing", compressed.chopped(4), nullptr},
        {"checksum wrong", compressed.chopped(1) + char(compressed.back() ^ 1), "incorrect data check"},
        {"preset dictionary", QByteArray("\x78\xbb\0\0\0\0", 6), "preset dictionary"},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        const DecodedImage decoded = decodeImageData(corpus::pngFile(header, v.data, {}, 7));
        if (!v.reason) {
            EXPECT_TRUE(decoded.value() == whole) << decoded.error().toStdString();
        } else {
            EXPECT_TRUE(decoded.value().isNull());
            EXPECT_TRUE(decoded.error().startsWith(QStringLiteral("the PNG data is damaged ("))) << decoded.error().toStdString();
            EXPECT_TRUE(decoded.error().contains(QLatin1String(v.reason))) << decoded.error().toStdString();
        }
    }
}

// A device over bytes that change once they have been read to their end:
// every read after that gives them flipped (a file rewritten while it is
// decoded).
class ChangingDevice final : public QIODevice
{
public:
    explicit ChangingDevice(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return m_bytes.size(); }
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = pos();
        const qint64 count = std::min(maxSize, m_bytes.size() - at);
        for (qint64 i = 0; i < count; ++i)
            data[i] = char(m_bytes[at + i] ^ (m_readUpTo == m_bytes.size() ? 0x40 : 0));
        m_readUpTo = std::max(m_readUpTo, at + count);
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_readUpTo = 0;
};

// A PNG is read as it is decoded, its rows handed over in strips: the same
// pixels as the whole picture, over many blocks of the file and chunks of
// image data; a file that changes after its chunks were checked is named.
TEST(PngStreaming, RowsComeInStripsFromTheFileAsItIsRead)
{
    // 300 x 200, noisy enough that its image data spans three 64 KiB
    // blocks, in chunks of 5000 bytes.
    const corpus::PngHeader header{300, 200, 8, 2, false};
    const auto sample = [](int x, int y, int c) {
        quint32 h = quint32(x) * 0x9e3779b1u ^ quint32(y) * 0x85ebca6bu ^ quint32(c) * 0xc2b2ae35u;
        h ^= h >> 15;
        h *= 0x2c1b3c6du;
        return (h ^ h >> 12) & 0xffu;
    };
    const QByteArray file =
        corpus::pngFile(header, corpus::zlibCompress(corpus::pngScanlines(header, sample)), {}, 5000);
    ASSERT_GT(file.size(), 2 * 64 * 1024);
    const DecodedImage whole = decodeImageData(file);
    ASSERT_TRUE(whole.ok()) << whole.error().toStdString();

    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    test::CollectedRows rows;
    ASSERT_TRUE(imagefile_detail::decodePngRows(buffer, file.size(), {}, rows).ok());
    EXPECT_GT(rows.batches, 10);
    EXPECT_EQ(rows.next, 200);
    EXPECT_EQ(rows.image, whole.value());

    ChangingDevice changing(file);
    test::CollectedRows changed;
    const Status s = imagefile_detail::decodePngRows(changing, file.size(), {}, changed);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), QLatin1String("the file cannot be read (it changed while being read)")) << s.message().toStdString();
}

// Chunks that make decoding impossible are refused with the reason; those
// that do not fit are passed over, as a reader of the format does.
TEST(PngChunks, ImpossibleOnesRefusedOthersPassedOver)
{
    const corpus::PngHeader header{6, 4, 8, 2, false};
    const auto sample = [](int x, int y, int c) { return pngSample(x, y, c, 8); };
    const QByteArray data = corpus::zlibCompress(corpus::pngScanlines(header, sample));
    const QImage plain = decodeImageData(corpus::pngFile(header, data)).value();
    ASSERT_FALSE(plain.isNull());
    const QByteArray idat = corpus::pngChunk("IDAT", data);
    const QByteArray iend = corpus::pngChunk("IEND", {});
    const QByteArray start = corpus::pngFile(header, {}).chopped(iend.size());
    const auto join = [](std::initializer_list<QByteArray> pieces) {
        QByteArray out;
        for (const QByteArray &piece : pieces)
            out += piece;
        return out;
    };

    struct Variant
    {
        const char *name;
        QByteArray file;
        const char *reason; // nullptr: loads as the plain file
    };
    const std::vector<Variant> variants = {
        {"ancillary chunk of any name", join({start, corpus::pngChunk("vlOr", "x"), idat, iend}), nullptr},
        {"palette in an RGB picture", join({start, corpus::pngChunk("PLTE", QByteArray(9, 'a')), idat, iend}), nullptr},
        {"transparency of the wrong length", join({start, corpus::pngChunk("tRNS", "ab"), idat, iend}), nullptr},
        {"image data after other chunks",
         join({start, idat, corpus::pngChunk("tEXt", QByteArray("a\0b", 3)), idat, iend}), nullptr},
        {"unknown critical chunk", join({start, corpus::pngChunk("CRIT", "x"), idat, iend}),
         "this kind of PNG is not supported (a critical chunk named CRIT)"},
        {"chunk name not letters", join({start, corpus::pngChunk("a1b2", "x"), idat, iend}),
         "the PNG data is damaged (a chunk without a name)"},
        {"second header", join({start, corpus::pngChunk("IHDR", start.mid(16, 13)), idat, iend}),
         "the PNG header is damaged (a second header chunk)"},
        {"data before the header", join({QByteArray("\x89PNG\r\n\x1a\n", 8), idat, iend}),
         "the PNG header is damaged (it does not start with the header chunk)"},
        {"no end chunk", join({start, idat}), "the file ends before the picture data is complete"},
        {"zero width", corpus::pngFile({0, 4, 8, 2, false}, data), "the PNG header is damaged (0 x 4 pixels)"},
        {"interlace method 2",
         [&] {
             QByteArray ihdr = start.mid(16, 13);
             ihdr[12] = 2;
             return join({QByteArray("\x89PNG\r\n\x1a\n", 8), corpus::pngChunk("IHDR", ihdr), idat, iend});
         }(),
         "the PNG header is damaged (compression 0, filter 0, interlace 2)"},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        const DecodedImage decoded = decodeImageData(v.file);
        if (!v.reason) {
            EXPECT_TRUE(decoded.value() == plain) << decoded.error().toStdString();
        } else {
            EXPECT_TRUE(decoded.value().isNull());
            EXPECT_EQ(decoded.error(), QLatin1String(v.reason));
        }
    }
}

} // namespace
