// Fixtures shared by the tests of picture file decoding: pictures made in code, files, JPEG markers, EXIF blocks.
#include "imagefilefixtures.h"

#include <algorithm>
#include <cstdlib>

namespace velloran::test {

// Builds the inputs and checks that picture decoding tests share: RGB32 pictures set pixel by
// pixel, byte strings, edits of JPEG headers found by their markers, and EXIF blocks written as a
// TIFF header with one IFD. decodeBytes writes the bytes to a file in a temporary folder that is
// removed when the call returns, then decodes that path. The checks compare colour channels within
// a tolerance and sample the centre of each quarter, so together with quarters() they test a lossy
// decode without needing exact pixels.
DecodedImage decodeBytes(const QByteArray &bytes, const DecodeOptions &options, const QString &name)
{
    Files files;
    return decodeImageFile(files.write(name, bytes), options);
}

// An RGB32 picture from its pixels, row by row from the top.
QImage picture(int width, int height, std::initializer_list<QRgb> pixels)
{
    EXPECT_EQ(qsizetype(pixels.size()), qsizetype(width) * height);
    QImage image(width, height, QImage::Format_RGB32);
    // Pixels are taken in order, left to right along each row, rows from the top.
    auto it = pixels.begin();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, *it++);
    return image;
}

QImage quarters(int width, int height, QRgb topLeft, QRgb topRight, QRgb bottomLeft, QRgb bottomRight)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // For an odd size the middle column and row go to the right and bottom quarters: width
            // 5 gives width / 2 = 2, so x 2 to 4 is right.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            image.setPixel(x, y, bottom ? (right ? bottomRight : bottomLeft) : (right ? topRight : topLeft));
        }
    return image;
}

// A picture with detail everywhere, so its JPEG has plenty of scan data.
QImage texture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A fixed seed makes every call give the same picture.
            seed = seed * 1103515245u + 12345u;
            // The top five bits of the seed, so the noise runs from 0 to 31.
            const int noise = int(seed >> 27);
            image.setPixel(x, y, qRgb((x * 4 + noise) & 0xff, (y * 4 + noise) & 0xff, ((x ^ y) * 8) & 0xff));
        }
    return image;
}

::testing::AssertionResult isRgb32Opaque(const QImage &image)
{
    if (image.format() != QImage::Format_RGB32)
        return ::testing::AssertionFailure() << "format " << int(image.format());
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0xff)
                return ::testing::AssertionFailure() << "alpha " << qAlpha(line[x]) << " at " << x << "," << y;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance)
{
    // The largest of the three channel differences decides; alpha is not compared.
    const int d = std::max({std::abs(qRed(actual) - qRed(expected)),
                            std::abs(qGreen(actual) - qGreen(expected)),
                            std::abs(qBlue(actual) - qBlue(expected))});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not within " << std::dec
                                         << tolerance << " of 0x" << std::hex << expected;
}

std::array<QRgb, 4> quarterColours(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    // Samples sit at a quarter and three quarters of each side: an 8 x 8 picture is read at x and
    // y of 2 and 6, well inside each quarter.
    return {image.pixel(w / 4, h / 4), image.pixel(w * 3 / 4, h / 4), image.pixel(w / 4, h * 3 / 4),
            image.pixel(w * 3 / 4, h * 3 / 4)};
}

void expectQuarters(const QImage &image, const std::array<QRgb, 4> &expected, int tolerance)
{
    const std::array<QRgb, 4> actual = quarterColours(image);
    static const char *const kNames[] = {"top left", "top right", "bottom left", "bottom right"};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(actual[i], expected[i], tolerance)) << kNames[i];
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

qsizetype markerAt(const QByteArray &jpeg, uchar code)
{
    // The whole buffer is searched, so the first 0xff code pair counts wherever it lies.
    return jpeg.indexOf(bytes({0xff, code}));
}

void setFrameSize(QByteArray &jpeg, qsizetype sof, int width, int height)
{
    // After the marker (2 bytes), the length (2) and the precision (1), the height and then the
    // width follow, each big-endian.
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xff);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xff);
}

// The entropy-coded data of the first scan starts after its SOS segment.
qsizetype firstScanDataAt(const QByteArray &jpeg)
{
    const qsizetype sos = markerAt(jpeg, 0xda);
    // The SOS length counts its own two bytes but not the marker, so the data starts at sos + 2 +
    // length.
    return sos + 2 + ((uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]));
}

QByteArray exifBlock(bool bigEndian, const QList<IfdEntry> &entries, quint32 ifdOffset,
                     std::optional<quint16> countOverride)
{
    QByteArray tiff;
    const auto put16 = [&](quint32 v) {
        if (bigEndian)
            tiff.append(char(v >> 8)).append(char(v));
        else
            tiff.append(char(v)).append(char(v >> 8));
    };
    const auto put32 = [&](quint32 v) {
        if (bigEndian) {
            put16(v >> 16);
            put16(v & 0xffff);
        } else {
            put16(v & 0xffff);
            put16(v >> 16);
        }
    };
    tiff.append(bigEndian ? "MM" : "II");
    put16(42);
    // The IFD0 offset counts from the start of the TIFF header; 8 places it right after the
    // header.
    put32(ifdOffset);
    // An override lets the stated entry count differ from the entries actually written.
    put16(countOverride.value_or(quint16(entries.size())));
    for (const IfdEntry &e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        // A SHORT fills the first two bytes of the four-byte value field; the other two are zero.
        if (e.type == 3) {
            put16(e.value);
            put16(0);
        } else {
            put32(e.value);
        }
    }
    put32(0); // no next IFD
    // The explicit length keeps both NUL bytes, which a plain C string would end at.
    return QByteArray("Exif\0\0", 6).append(tiff);
}


QByteArray orientationBlock(int orientation, bool bigEndian)
{
    return exifBlock(bigEndian, {{0x010f, 2, 4, 0x00414141}, {0x0112, 3, 1, quint32(orientation)}});
}

} // namespace velloran::test
