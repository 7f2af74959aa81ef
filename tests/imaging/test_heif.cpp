// HEIF pictures as phones save them (HEIC, AVIF): the primary picture, as
// close to the same photo saved as PNG as lossy coding allows, at 8 or 10
// bits, turned and mirrored as the file says, alpha dropped; its rows handed
// over in blocks; sizes checked before anything is decoded (damaged files
// are in the corpus of hostile pictures). The files were made by heif-enc and avifenc from
// png-photo.png (the alpha ones from the same colours with alpha added).
#include "imaging/imagefile.h"

#include <QImage>
#include <QTransform>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

using namespace velloran;

namespace {

QString seed(const char *name)
{
    return QStringLiteral(VELLORAN_FUZZ_SEEDS "/image/") + QLatin1String(name);
}

QImage photo(const char *name = "png-photo.png")
{
    return QImage(seed(name)).convertToFormat(QImage::Format_RGB32);
}

// The mean and the largest difference of one colour channel between two
// pictures of one size.
struct Difference
{
    double mean = 0;
    int largest = 0;
};

Difference difference(const QImage &a, const QImage &b)
{
    Difference d;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int delta : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += std::abs(delta);
                d.largest = std::max(d.largest, std::abs(delta));
            }
        }
    d.mean = double(sum) / (3.0 * a.width() * a.height());
    return d;
}

struct Case
{
    const char *file;
    // The photo as the file should show it.
    QImage (*expected)(const QImage &);
    const char *source = "png-photo.png";
};

QImage asStored(const QImage &image)
{
    return image;
}

QImage turnedAnticlockwise(const QImage &image)
{
    return image.transformed(QTransform().rotate(-90));
}

QImage mirroredTopToBottom(const QImage &image)
{
    return image.mirrored(false, true);
}

class HeifDecoding : public testing::TestWithParam<Case>
{
};

TEST_P(HeifDecoding, GivesThePhotoUprightOpaqueAndClose)
{
    const Case c = GetParam();
    const DecodedImage decoded = decodeImageFile(seed(c.file));
    ASSERT_TRUE(decoded.ok()) << decoded.status().message().toStdString();
    const QImage expected = c.expected(photo(c.source));
    ASSERT_EQ(decoded.value().size(), expected.size());
    EXPECT_EQ(decoded.value().format(), QImage::Format_RGB32);
    EXPECT_FALSE(decoded.value().hasAlphaChannel());
    // Within what lossy coding at a high quality changes; a turn the wrong
    // way, a mirror left out or colours read as other channels are far off.
    const Difference d = difference(decoded.value(), expected);
    EXPECT_LT(d.mean, 4.0) << c.file;
    EXPECT_LT(d.largest, 64) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Files, HeifDecoding,
                         testing::Values(Case{"heif-photo.heic", asStored}, Case{"heif-alpha.heic", asStored},
                                         Case{"avif-photo.avif", asStored}, Case{"avif-10bit.avif", asStored},
                                         Case{"avif-alpha.avif", asStored},
                                         Case{"avif-irot-90.avif", turnedAnticlockwise},
                                         Case{"avif-imir.avif", mirroredTopToBottom},
                                         Case{"heif-grey.heic", asStored, "png-photo-grey.png"}),
                         [](const testing::TestParamInfo<Case> &testInfo) {
                             QString name = QString::fromLatin1(testInfo.param.file);
                             name.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char('.'), QLatin1Char('_'));
                             return name.toStdString();
                         });

// Collects the rows a decoder hands over, and how many at a time.
struct CollectingSink final : RowSink
{
    bool start(QSize size) override
    {
        image = QImage(size, QImage::Format_RGB32);
        return true;
    }
    void rows(const QRgb *rows, qsizetype stride, int count) override
    {
        for (int y = 0; y < count; ++y)
            std::memcpy(image.scanLine(next + y), reinterpret_cast<const uchar *>(rows) + y * stride,
                        size_t(image.width()) * sizeof(QRgb));
        next += count;
        ++calls;
    }
    QImage image;
    int next = 0;
    int calls = 0;
};

TEST(HeifRows, AreThePicturesRowsInBlocks)
{
    // 96 rows once turned: more than one block.
    const DecodedImage whole = decodeImageFile(seed("avif-irot-90.avif"));
    ASSERT_TRUE(whole.ok());
    CollectingSink sink;
    ASSERT_TRUE(decodeImageFileRows(seed("avif-irot-90.avif"), {}, sink).ok());
    EXPECT_EQ(sink.next, 96);
    EXPECT_GT(sink.calls, 1);
    EXPECT_EQ(sink.image, whole.value());
}

TEST(HeifLimits, TooLargeIsRefusedBeforeAnythingIsDecoded)
{
    struct Limit
    {
        qint64 maxPixels;
        int maxSide;
        const char *reason; // none: the picture loads
    };
    const Limit limits[] = {
        {96 * 64 - 1, 65535, "the picture is too large (96 x 64 pixels; at most 6143 pixels are accepted)"},
        {96 * 64, 65535, nullptr},
        {1 << 20, 95, "the picture is too large (96 x 64 pixels; at most 95 pixels on a side are accepted)"},
        {1 << 20, 96, nullptr},
    };
    for (const Limit &limit : limits) {
        DecodeOptions options;
        options.maxPixels = limit.maxPixels;
        options.maxSide = limit.maxSide;
        for (const char *file : {"heif-photo.heic", "avif-photo.avif"}) {
            const DecodedImage decoded = decodeImageFile(seed(file), options);
            if (!limit.reason) {
                EXPECT_TRUE(decoded.ok()) << file << ": " << decoded.status().message().toStdString();
                continue;
            }
            ASSERT_FALSE(decoded.ok()) << file;
            EXPECT_EQ(decoded.status().message(), QLatin1String(limit.reason)) << file;
        }
    }
}

// Files of the ISO media format are HEIF pictures by their brands: a
// generic major brand ("mif1") leaves the kind to the compatible ones, and
// other media (a video) are not pictures.
TEST(HeifRecognition, TheBrandsTellWhatAFileIs)
{
    const auto ftyp = [](const char *major, const char *compatible) {
        QByteArray box("\x00\x00\x00\x18" "ftyp", 8);
        box.append(major, 4).append(QByteArray(4, '\0')).append(compatible, 8).append(QByteArray(64, '\0'));
        return box;
    };
    struct Brands
    {
        QByteArray file;
        const char *reason;
    };
    const Brands cases[] = {
        {ftyp("mp42", "mp42isom"), "the file is not a JPEG, PNG, WebP, HEIC, AVIF or BMP picture"},
        {ftyp("mif1", "mif1avif"), "the AVIF data is damaged"},
        {ftyp("mif1", "mif1heic"), "the HEIF data is damaged"},
        {ftyp("heic", "mif1heic"), "the HEIF data is damaged"},
    };
    for (const Brands &c : cases) {
        const DecodedImage decoded = decodeImageData(c.file);
        ASSERT_FALSE(decoded.ok());
        EXPECT_TRUE(decoded.status().message().startsWith(QLatin1String(c.reason)))
            << decoded.status().message().toStdString();
    }
}

} // namespace
