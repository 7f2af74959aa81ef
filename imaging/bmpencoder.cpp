// The 24-bit Windows bitmap encoder: what the skin's window images are saved as.

#include "imaging/imagefile.h"

#include <QtEndian>

namespace velloran {

namespace {

void putU16(uchar *p, quint32 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}

void putU32(uchar *p, quint32 v)
{
    putU16(p, v & 0xffff);
    putU16(p + 2, v >> 16);
}

// One RGB32 or ARGB32 row to B, G, R bytes; the alpha byte is dropped.
// Four pixels at a time make three whole little-endian words (the bytes
// B G R B | G R B G | R B G R), stored in three moves instead of twelve.
void bgrFromRgb32Row(const QRgb *src, uchar *dst, int width)
{
    int x = 0;
    for (; x + 4 <= width; x += 4, dst += 12) {
        const quint32 a = src[x];
        const quint32 b = src[x + 1];
        const quint32 c = src[x + 2];
        const quint32 d = src[x + 3];
        qToLittleEndian<quint32>((a & 0x00FFFFFFu) | b << 24, dst);
        qToLittleEndian<quint32>((b >> 8 & 0x0000FFFFu) | c << 16, dst + 4);
        qToLittleEndian<quint32>((c >> 16 & 0x000000FFu) | d << 8, dst + 8);
    }
    for (; x < width; ++x, dst += 3) {
        dst[0] = uchar(qBlue(src[x]));
        dst[1] = uchar(qGreen(src[x]));
        dst[2] = uchar(qRed(src[x]));
    }
}

} // namespace

bool encodeBmp24(const QImage &image, QByteArray *out)
{
    const auto nothing = [&] {
        *out = QByteArray();
        return false;
    };
    if (image.isNull())
        return nothing();
    // Straight (not premultiplied) colours, whatever the alpha says.
    const QImage rgb = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                     : QImage::Format_RGB32);
    if (rgb.isNull())
        return nothing();

    constexpr qint64 kHeaderBytes = 14 + 40;
    constexpr quint32 kPixelsPerMetre = 3780; // 96 dots per inch
    const int width = rgb.width();
    const int height = rgb.height();
    const qint64 rowBytes = (qint64(width) * 3 + 3) / 4 * 4;
    const qint64 imageBytes = rowBytes * height;
    if (kHeaderBytes + imageBytes > std::numeric_limits<quint32>::max())
        return nothing(); // beyond what the format's 32-bit sizes can state

    // The buffer's memory is reused only where it is its own: a copy of it
    // elsewhere keeps what it holds.
    if (!out->isDetached() || out->capacity() < kHeaderBytes + imageBytes)
        *out = QByteArray(kHeaderBytes + imageBytes, Qt::Uninitialized);
    else
        out->resize(kHeaderBytes + imageBytes);
    auto *p = reinterpret_cast<uchar *>(out->data());
    // BITMAPFILEHEADER
    p[0] = 'B';
    p[1] = 'M';
    putU32(p + 2, quint32(kHeaderBytes + imageBytes));
    putU32(p + 6, 0);
    putU32(p + 10, quint32(kHeaderBytes));
    // BITMAPINFOHEADER: positive height, so rows run bottom-up
    putU32(p + 14, 40);
    putU32(p + 18, quint32(width));
    putU32(p + 22, quint32(height));
    putU16(p + 26, 1);
    putU16(p + 28, 24);
    putU32(p + 30, 0); // BI_RGB
    putU32(p + 34, quint32(imageBytes));
    putU32(p + 38, kPixelsPerMetre);
    putU32(p + 42, kPixelsPerMetre);
    putU32(p + 46, 0);
    putU32(p + 50, 0);

    const qint64 padding = rowBytes - qint64(width) * 3;
    uchar *row = p + kHeaderBytes;
    for (int y = height - 1; y >= 0; --y, row += rowBytes) {
        bgrFromRgb32Row(reinterpret_cast<const QRgb *>(rgb.constScanLine(y)), row, width);
        std::fill(row + rowBytes - padding, row + rowBytes, uchar(0));
    }
    return true;
}

QByteArray encodeBmp24(const QImage &image)
{
    QByteArray out;
    encodeBmp24(image, &out);
    return out;
}

} // namespace velloran
