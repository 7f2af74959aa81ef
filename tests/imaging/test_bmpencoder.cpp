// Writing 24-bit BMPs: the bytes of the file, and what decoding them gives back.
#include "imagefilefixtures.h"

#include "imaging/imagefile.h"

#include <QImage>

#include <string>
#include <tuple>

using namespace velloran;
using namespace velloran::test;

namespace {

TEST(EncodeBmp24, ByteLayoutOfThreeByTwo)
{
    const QImage image = picture(3, 2, {qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9),
                                        qRgb(10, 11, 12), qRgb(13, 14, 15), qRgb(16, 17, 18)});
    const QByteArray expected = bytes({
        'B', 'M', 78, 0, 0, 0,  // file size: 54 + 2 rows of 12
        0, 0, 0, 0,             // reserved
        54, 0, 0, 0,            // pixel data offset
        40, 0, 0, 0,            // info header size
        3, 0, 0, 0, 2, 0, 0, 0, // width, height (positive: bottom-up)
        1, 0, 24, 0,            // planes, bits per pixel
        0, 0, 0, 0,             // BI_RGB
        24, 0, 0, 0,            // image size
        0xc4, 0x0e, 0, 0,       // 3780 pixels per metre (96 dpi), x
        0xc4, 0x0e, 0, 0,       // and y
        0, 0, 0, 0, 0, 0, 0, 0, // colours used, important
        12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0, // bottom row, B G R, padded
        3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0,          // top row
    });
    EXPECT_EQ(encodeBmp24(image), expected);
}

TEST(EncodeBmp24, NullImageGivesNothing)
{
    EXPECT_TRUE(encodeBmp24(QImage()).isEmpty());
}

// Alpha is dropped, never blended: a fully transparent pixel keeps its colour.
TEST(EncodeBmp24, AlphaIsIgnored)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 0));
    image.setPixel(1, 0, qRgba(200, 100, 50, 128));
    const QByteArray file = encodeBmp24(image);
    ASSERT_EQ(file.size(), 54 + 8);
    EXPECT_EQ(file.mid(54), bytes({30, 20, 10, 50, 100, 200, 0, 0}));
}

// Every pixel's blue, green and red bytes in order, then the row's
// padding, at every width against the four-pixel groups the rows are
// written in; whatever the alpha byte holds, it never reaches the file.
TEST(EncodeBmp24, RowsAreBgrBytesThenPaddingAtEveryWidth)
{
    for (int width = 1; width <= 13; ++width) {
        SCOPED_TRACE(width);
        QImage image(width, 2, QImage::Format_ARGB32);
        QByteArray expected; // the file stores the rows bottom-up
        for (int y = image.height() - 1; y >= 0; --y) {
            for (int x = 0; x < width; ++x) {
                const int n = y * width + x;
                const QRgb pixel = qRgba(n * 3 + 1, n * 5 + 2, n * 7 + 3, 255 - n * 11);
                image.setPixel(x, y, pixel);
                expected += char(qBlue(pixel));
                expected += char(qGreen(pixel));
                expected += char(qRed(pixel));
            }
            expected += QByteArray((4 - width * 3 % 4) % 4, '\0');
        }
        const QByteArray file = encodeBmp24(image);
        EXPECT_EQ(file.mid(54), expected);
    }
}

// Encoding into one buffer in turn gives each picture's own file, smaller
// after larger and larger after smaller; a copy taken of the buffer keeps
// what it held; a picture that gives nothing leaves the buffer empty.
TEST(EncodeBmp24, IntoOneBufferInTurnGivesEachPicturesOwnFile)
{
    const auto filled = [](int width, int height, QRgb colour) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    const QImage pictures[] = {filled(9, 7, qRgb(1, 2, 3)), filled(2, 1, qRgb(4, 5, 6)),
                               filled(5, 3, qRgb(7, 8, 9)), filled(31, 11, qRgb(10, 11, 12)),
                               QImage(), filled(1, 1, qRgb(13, 14, 15))};
    QByteArray buffer;
    QByteArray kept;
    QByteArray keptHolds;
    for (const QImage &image : pictures) {
        SCOPED_TRACE(image.width());
        EXPECT_EQ(encodeBmp24(image, &buffer), !image.isNull());
        EXPECT_EQ(buffer, encodeBmp24(image));
        EXPECT_EQ(kept, keptHolds);
        kept = buffer;
        keptHolds = QByteArray(buffer.constData(), buffer.size());
    }
}

class EncodeRoundTrip : public ::testing::TestWithParam<std::tuple<QImage::Format, QSize>>
{
};

TEST_P(EncodeRoundTrip, DecodesToTheSamePixels)
{
    const auto [format, size] = GetParam();
    QImage source(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            source.setPixel(x, y, qRgb(x * 50 + 7, y * 60 + 3, (x + y) * 30));
    const QImage image = source.convertToFormat(format);
    const QByteArray file = encodeBmp24(image);
    EXPECT_EQ(file.size(), 54 + (size.width() * 3 + 3) / 4 * 4 * size.height());
    const DecodedImage decoded = decodeBytes(file);
    ASSERT_EQ(decoded.error(), QString());
    EXPECT_EQ(decoded.value(), image.convertToFormat(QImage::Format_RGB32));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EncodeRoundTrip,
    ::testing::Combine(::testing::Values(QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
                                         QImage::Format_RGB888, QImage::Format_RGB16,
                                         QImage::Format_Grayscale8, QImage::Format_Indexed8),
                       ::testing::Values(QSize(1, 1), QSize(2, 3), QSize(3, 2), QSize(4, 1), QSize(5, 2))),
    [](const auto &testInfo) {
        const QSize s = std::get<1>(testInfo.param);
        return "format" + std::to_string(int(std::get<0>(testInfo.param))) + "_" + std::to_string(s.width()) + "x"
               + std::to_string(s.height());
    });

} // namespace
