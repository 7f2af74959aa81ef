// Pictures stored for the programs' own use: raw ARGB32 with a size, ready to draw.

#include "imaging/storedpicture.h"

#include "imaging/imagefile.h"

#include <QtEndian>

#include <cstring>
#include <optional>

namespace velloran {

namespace {

void putU32(uchar *p, quint32 v)
{
    qToLittleEndian<quint32>(v, p);
}

quint32 storedU32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

} // namespace

QByteArray encodeStoredPicture(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        return {};
    const qsizetype rowBytes = qsizetype(argb.width()) * 4;
    QByteArray out(8 + rowBytes * argb.height(), Qt::Uninitialized);
    auto *p = reinterpret_cast<uchar *>(out.data());
    putU32(p, quint32(argb.width()));
    putU32(p + 4, quint32(argb.height()));
    uchar *row = p + 8;
    for (int y = 0; y < argb.height(); ++y, row += rowBytes) {
        const auto *pixels = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            putU32(row + 4 * x, pixels[x]);
    }
    return out;
}

namespace {

// The width and height of a whole stored picture in `bytes`, or nothing.
std::optional<QSize> storedPictureSize(QByteArrayView bytes)
{
    if (bytes.size() < 8)
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const quint32 width = storedU32(p);
    const quint32 height = storedU32(p + 4);
    if (width == 0 || height == 0 || width > quint32(kMaxPictureSide) || height > quint32(kMaxPictureSide)
        || qint64(width) * height * 4 != bytes.size() - 8)
        return std::nullopt;
    return QSize(int(width), int(height));
}

} // namespace

QImage decodeStoredPicture(QByteArrayView bytes)
{
    const std::optional<QSize> size = storedPictureSize(bytes);
    if (!size)
        return {};
    QImage image(*size, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const qsizetype rowBytes = qsizetype(size->width()) * 4;
    const auto *row = reinterpret_cast<const uchar *>(bytes.data()) + 8;
    for (int y = 0; y < image.height(); ++y, row += rowBytes) {
        auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(y));
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(pixels, row, std::size_t(rowBytes)); // the stored byte order is the memory's
        } else {
            for (int x = 0; x < image.width(); ++x)
                pixels[x] = storedU32(row + 4 * x);
        }
    }
    return image;
}

QImage viewStoredPicture(QByteArrayView bytes)
{
    const std::optional<QSize> size = storedPictureSize(bytes);
    if (!size)
        return {};
    const auto *pixels = reinterpret_cast<const uchar *>(bytes.data()) + 8;
    // QImage wants every row on a 32-bit boundary; the rows follow each
    // other without padding, so the first one being there is enough.
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || reinterpret_cast<quintptr>(pixels) % alignof(quint32) != 0)
        return decodeStoredPicture(bytes);
    return QImage(pixels, size->width(), size->height(), qsizetype(size->width()) * 4, QImage::Format_ARGB32);
}

} // namespace velloran
