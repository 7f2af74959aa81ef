/*
 * ImageSurface keeps one picture in m_image, always normalised to RGB32 or ARGB32, and emits
 * changed() after every method that replaces it. LoadImageFile decodes through decodeImageFile
 * with the surface's own decode options. MergeSettings arms a merge that only the next SetPicture
 * uses: that picture is drawn over the image instead of replacing it. SaveImage encodes a 24-bit
 * bitmap and hands the bytes to the writer set by setImageWriter.
 */
#include "imaging/imagesurface.h"

#include "imaging/merge.h"
#include "imaging/resample.h"
#include "imaging/tint.h"

#include <QDir>

#include <utility>

namespace velloran {

namespace {

// Surfaces hold RGB32, or ARGB32 when the picture carries a mask.
QImage normalised(const QImage &picture)
{
    // A null picture is returned as is, so setting one empties the surface.
    if (picture.isNull())
        return picture;
    const QImage::Format format = picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                            : QImage::Format_RGB32;
    // The picture is converted only when its format differs; for example, ARGB32_Premultiplied has
    // alpha, so it becomes ARGB32.
    return picture.format() == format ? picture : picture.convertToFormat(format);
}

} // namespace

ImageSurface::ImageSurface(QObject *parent)
    : QObject(parent)
{
}

Status ImageSurface::LoadImageFile(const QString &path)
{
    const DecodedImage decoded = decodeImageFile(path, m_decodeOptions);
    if (!decoded)
        return decoded.status().about(FileOperation::Load, path);
    m_image = normalised(decoded.value());
    Q_EMIT changed();
    return Status::success();
}

void ImageSurface::SetPicture(const QImage &picture)
{
    // The merge is disarmed before the null checks, so a merge onto an empty surface, or of a null
    // picture, is dropped and the picture replaces the image.
    if (m_mergeArmed) {
        m_mergeArmed = false;
        if (!m_image.isNull() && !picture.isNull()) {
            if (m_mergeUsesKey) {
                mergePicture(m_image, picture, m_mergeRule, fromColorRef(m_mergeKey));
            } else {
                // Without a key, the whole picture replaces the image, with any alpha dropped,
                // stretched to the surface's size: a 100 x 50 picture over a 400 x 300 surface
                // gives 400 x 300.
                m_image = normalised(picture.hasAlphaChannel()
                                         ? picture.convertToFormat(QImage::Format_RGB32)
                                         : picture)
                              .scaled(m_image.size());
            }
            Q_EMIT changed();
            return;
        }
    }
    m_image = normalised(picture);
    Q_EMIT changed();
}

Status ImageSurface::ResizeImage(int mode, int width, int height)
{
    if (mode != 2)
        return Status::failure(QStringLiteral("Resizing mode %1 is not supported.").arg(mode));
    if (width < 1 || height < 1)
        return Status::failure(
            QStringLiteral("Cannot resize to %1 x %2 pixels.").arg(width).arg(height));
    // An empty surface has nothing to resize, so this succeeds without emitting changed().
    if (m_image.isNull())
        return Status::success();
    m_image = resampleImage(m_image, width, height);
    Q_EMIT changed();
    return Status::success();
}

void ImageSurface::MergeSettings(bool enable, qint32, qint32, bool useKey, ColorRef key, qint16,
                                 qint16)
{
    m_mergeArmed = enable;
    m_mergeUsesKey = useKey;
    // Only the low 24 bits (red, green, blue) are kept: 0xFF00FF00 becomes 0x0000FF00.
    m_mergeKey = key & 0x00FFFFFFu;
}

void ImageSurface::AdjustHsl(qint16 hue, qint16 saturation, qint16 lightness)
{
    const HslAdjustment adjustment{hue, saturation, lightness};
    if (m_image.isNull() || adjustment.isIdentity())
        return;
    // Out of memory, the image is left as it was.
    m_image = tintedImage(std::move(m_image), adjustment);
    Q_EMIT changed();
}

ColorRef ImageSurface::PixelColor(qint32 column, qint32 row) const
{
    if (!m_image.valid(column, row))
        return 0;
    return toColorRef(m_image.pixel(column, row));
}

Status ImageSurface::SaveImage()
{
    if (m_savePath.isEmpty())
        return Status::failure(QStringLiteral("Cannot save the picture: no file name was given."));
    if (m_image.isNull())
        return Status::failure(QStringLiteral("Cannot save %1: there is no picture to save.")
                                   .arg(QDir::toNativeSeparators(m_savePath)));
    // The null image is ruled out above, so an empty result here means encodeBmp24 could not
    // encode this picture.
    const QByteArray bitmap = encodeBmp24(m_image);
    if (bitmap.isEmpty())
        return Status::failure(QStringLiteral("Cannot save %1: the picture cannot be encoded.")
                                   .arg(QDir::toNativeSeparators(m_savePath)));
    if (!m_writer)
        return Status::failure(QStringLiteral("Cannot save %1: no place to write it to is set.")
                                   .arg(QDir::toNativeSeparators(m_savePath)));
    return m_writer(m_savePath, bitmap);
}

} // namespace velloran
