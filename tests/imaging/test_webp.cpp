// WebP pictures as browsers save them: still (lossless, so every pixel can
// be checked) or animated, with an EXIF orientation, with alpha; decoded at
// a reduced scale when less is kept; and damaged files refused with one
// reason, sizes checked before any pixel is decoded.
#include "imaging/imagefile.h"
#include "support/testsupport.h"

#include <QImage>

#include <webp/encode.h>
#include <webp/mux.h>

#include <functional>

#include <gtest/gtest.h>

using namespace velloran;

namespace {

// A lossless WebP of the picture, alpha included.
QByteArray encodeLossless(const QImage &picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    uint8_t *out = nullptr;
    const size_t size = WebPEncodeLosslessBGRA(argb.constBits(), argb.width(), argb.height(),
                                               int(argb.bytesPerLine()), &out);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    WebPFree(out);
    return bytes;
}

// The file with a chunk of the given kind added ("EXIF").
QByteArray withChunk(const QByteArray &file, const char *kind, const QByteArray &payload)
{
    const WebPData image{reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size())};
    WebPMux *mux = WebPMuxCreate(&image, 1);
    const WebPData chunk{reinterpret_cast<const uint8_t *>(payload.constData()), size_t(payload.size())};
    WebPMuxSetChunk(mux, kind, &chunk, 1);
    WebPData assembled;
    WebPMuxAssemble(mux, &assembled);
    QByteArray bytes(reinterpret_cast<const char *>(assembled.bytes), qsizetype(assembled.size));
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

// The TIFF data of an EXIF block holding only an orientation, little-endian.
QByteArray exifOrientation(int orientation)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\0", 2);                             // one entry
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);           // orientation, SHORT, 1
    tiff += char(orientation) + QByteArray("\0\0\0", 3);        // its value
    tiff += QByteArray("\0\0\0\0", 4);                           // no next IFD
    return tiff;
}

// A picture whose every pixel differs, opaque.
QImage distinct(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(40 * x, 60 * y, 7 * (x + y)));
    return image;
}

TEST(WebpDecoding, GivesTheStoredColoursOpaqueWhateverTheirAlpha)
{
    const QImage opaque = distinct(5, 4);
    DecodedImage decoded = decodeImageData(encodeLossless(opaque));
    ASSERT_TRUE(decoded.ok()) << decoded.status().message().toStdString();
    EXPECT_EQ(decoded.value().format(), QImage::Format_RGB32);
    EXPECT_EQ(decoded.value(), opaque);

    QImage translucent(3, 1, QImage::Format_ARGB32);
    translucent.setPixel(0, 0, qRgba(200, 100, 50, 0x80));
    translucent.setPixel(1, 0, qRgba(10, 20, 30, 0xff));
    translucent.setPixel(2, 0, qRgba(90, 80, 70, 0x01));
    decoded = decodeImageData(encodeLossless(translucent));
    ASSERT_TRUE(decoded.ok()) << decoded.status().message().toStdString();
    EXPECT_EQ(decoded.value().pixel(0, 0), qRgb(200, 100, 50));
    EXPECT_EQ(decoded.value().pixel(1, 0), qRgb(10, 20, 30));
    EXPECT_EQ(decoded.value().pixel(2, 0), qRgb(90, 80, 70));
}

// Every EXIF orientation turns the stored picture upright, as for a JPEG.
TEST(WebpDecoding, HonoursTheExifOrientation)
{
    const int w = 3;
    const int h = 2;
    const QImage stored = distinct(w, h);
    // Which stored pixel lands at (x, y) of the upright picture.
    const std::function<QPoint(int, int)> from[9] = {
        {},
        [](int x, int y) { return QPoint(x, y); },
        [&](int x, int y) { return QPoint(w - 1 - x, y); },
        [&](int x, int y) { return QPoint(w - 1 - x, h - 1 - y); },
        [&](int x, int y) { return QPoint(x, h - 1 - y); },
        [](int x, int y) { return QPoint(y, x); },
        [&](int x, int y) { return QPoint(y, h - 1 - x); },
        [&](int x, int y) { return QPoint(w - 1 - y, h - 1 - x); },
        [&](int x, int y) { return QPoint(w - 1 - y, x); },
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const DecodedImage decoded =
            decodeImageData(withChunk(encodeLossless(stored), "EXIF", exifOrientation(orientation)));
        ASSERT_TRUE(decoded.ok()) << decoded.status().message().toStdString();
        const QImage &upright = decoded.value();
        ASSERT_EQ(upright.size(), orientation >= 5 ? QSize(h, w) : QSize(w, h));
        for (int y = 0; y < upright.height(); ++y)
            for (int x = 0; x < upright.width(); ++x)
                EXPECT_EQ(upright.pixel(x, y), stored.pixel(from[orientation](x, y))) << x << "," << y;
    }
}

// An animation gives its first frame.
TEST(WebpDecoding, AnAnimationGivesItsFirstFrame)
{
    WebPAnimEncoderOptions options;
    ASSERT_TRUE(WebPAnimEncoderOptionsInit(&options));
    WebPAnimEncoder *encoder = WebPAnimEncoderNew(8, 6, &options);
    ASSERT_NE(encoder, nullptr);
    WebPConfig config;
    ASSERT_TRUE(WebPConfigInit(&config));
    config.lossless = 1;
    int timestamp = 0;
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::green)}) {
        const QImage frame = test::solid(8, 6, colour).convertToFormat(QImage::Format_ARGB32);
        WebPPicture picture;
        ASSERT_TRUE(WebPPictureInit(&picture));
        picture.use_argb = 1;
        picture.width = 8;
        picture.height = 6;
        ASSERT_TRUE(WebPPictureImportBGRA(&picture, frame.constBits(), int(frame.bytesPerLine())));
        ASSERT_TRUE(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config));
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    ASSERT_TRUE(WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr));
    WebPData animation;
    WebPDataInit(&animation);
    ASSERT_TRUE(WebPAnimEncoderAssemble(encoder, &animation));
    const QByteArray file(reinterpret_cast<const char *>(animation.bytes), qsizetype(animation.size));
    WebPDataClear(&animation);
    WebPAnimEncoderDelete(encoder);

    const DecodedImage decoded = decodeImageData(file);
    ASSERT_TRUE(decoded.ok()) << decoded.status().message().toStdString();
    EXPECT_EQ(decoded.value(), test::solid(8, 6, Qt::red).convertToFormat(QImage::Format_RGB32));
}

// Less kept than the whole: decoded smaller, still covering what is kept
// of the upright picture, its proportions kept.
TEST(WebpDecoding, DecodesAtTheScaleTheCallerKeeps)
{
    const QByteArray file = encodeLossless(test::gradient(400, 200));
    DecodeOptions options;
    options.keepAtLeast = QSize(100, 30);
    DecodedImage decoded = decodeImageData(file, options);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().size(), QSize(100, 50));

    // Turned upright, the axes swap: what is kept is of the upright picture.
    options.keepAtLeast = QSize(50, 100);
    decoded = decodeImageData(withChunk(file, "EXIF", exifOrientation(6)), options);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().size(), QSize(50, 100));

    options.keepAtLeast = QSize(800, 10); // more than there is: never enlarged
    decoded = decodeImageData(file, options);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().size(), QSize(400, 200));
}

// Damaged files: each refused with one reason, never a wrong picture, and
// a size beyond the limits refused from the header alone.
TEST(WebpDecoding, RefusesDamagedFilesWithTheirCause)
{
    const QByteArray good = encodeLossless(test::gradient(64, 48));
    QByteArray lyingChunk = good;
    lyingChunk[16] = char(0xff); // the image chunk claims more bytes than the file holds
    lyingChunk[17] = char(0xff);
    QByteArray garbled = good;
    for (qsizetype i = 21; i < garbled.size(); ++i)
        garbled[i] = char(0x5a ^ i);
    // A header for 16383 x 16383 pixels (lossless: 14 bits each) over a few
    // bytes of data.
    QByteArray huge = good.left(30);
    huge[21] = char(0xfe);
    huge[22] = char(0xff);
    huge[23] = char(0xff);
    huge[24] = char(0x0f);
    const struct
    {
        const char *label;
        QByteArray file;
        const char *reason;
    } cases[] = {
        {"cut short", good.left(good.size() / 2), "ends before the picture data is complete"},
        {"header only", good.left(12), "ends before"},
        {"chunk longer than the file", lyingChunk, ""},
        {"garbled data", garbled, "WebP data is damaged"},
        {"too large", huge, "too large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const DecodedImage decoded = decodeImageData(c.file);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.status().kind(), ErrorKind::BadPicture);
        EXPECT_TRUE(decoded.status().message().contains(QLatin1String(c.reason)))
            << decoded.status().message().toStdString();
        EXPECT_FALSE(decoded.status().message().contains(QLatin1Char('\n')));
    }
    DecodeOptions small;
    small.maxPixels = 64 * 48 - 1;
    const DecodedImage refused = decodeImageData(good, small);
    EXPECT_TRUE(refused.status().message().contains(QStringLiteral("too large"))) << refused.status().message().toStdString();
}

} // namespace
