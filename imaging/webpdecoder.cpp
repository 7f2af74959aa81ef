// Decodes WebP files with libwebp straight into the upright RGB32 picture.
//
// The size is read from the file's header and checked against the limits
// before any pixel is decoded. An animation gives its first frame (through
// libwebp's demuxer, which also finds the EXIF chunk for the orientation).
// Where the caller needs less than the whole picture, libwebp scales while
// it decodes, so a large photo never exists at full size in memory. Alpha is
// dropped, as for every other format: the colours stay as stored.

#include "imaging/imagefile_p.h"

#include <QImage>
#include <QTransform>

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velloran::imagefile_detail {

namespace {

QString damaged(const QString &detail)
{
    return damagedReason(QStringLiteral("WebP data"), detail);
}

// The reason for a status of libwebp's.
QString reasonFor(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return truncatedReason();
    case VP8_STATUS_OUT_OF_MEMORY:
        return decodingMemoryReason();
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return QStringLiteral("the WebP picture uses a feature that is not read");
    case VP8_STATUS_INVALID_PARAM:
    case VP8_STATUS_BITSTREAM_ERROR:
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_USER_ABORT:
    case VP8_STATUS_OK:
        break;
    }
    return damaged(QStringLiteral("its picture data cannot be decoded"));
}

struct DemuxDeleter
{
    void operator()(WebPDemuxer *demux) const { WebPDemuxDelete(demux); }
};

// The orientation in the file's EXIF chunk, 1 when there is none. The chunk
// holds the TIFF data of an APP1 segment, with or without its "Exif" lead.
int orientationOf(const WebPDemuxer *demux)
{
    if (!(WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG))
        return 1;
    WebPChunkIterator chunk;
    if (!WebPDemuxGetChunk(demux, "EXIF", 1, &chunk))
        return 1;
    QByteArray segment(reinterpret_cast<const char *>(chunk.chunk.bytes), qsizetype(chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
    if (!segment.startsWith(QByteArrayView("Exif\0\0", 6)))
        segment.prepend(QByteArrayView("Exif\0\0", 6));
    return exifOrientation(reinterpret_cast<const uchar *>(segment.constData()), segment.size());
}

// The picture turned upright by an EXIF orientation (2 to 8).
QImage upright(const QImage &image, int orientation)
{
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.transformed(QTransform().rotate(-90)).mirrored(true, false);
    case 8:
        return image.transformed(QTransform().rotate(-90));
    default:
        return image;
    }
}

} // namespace

DecodedImage decodeWebp(const QByteArray &file, const DecodeOptions &options)
{
    const auto *data = reinterpret_cast<const uint8_t *>(file.constData());
    const auto size = size_t(file.size());

    if (size < 12)
        return refused(truncatedReason());
    // The header alone: its size, before anything is decoded.
    WebPBitstreamFeatures features;
    if (const VP8StatusCode s = WebPGetFeatures(data, size, &features); s != VP8_STATUS_OK)
        return refused(s == VP8_STATUS_NOT_ENOUGH_DATA ? truncatedReason() : damaged(QStringLiteral("its header")));
    if (Status s = sizeRefusal(features.width, features.height, options); !s)
        return s;

    // A file shorter than its RIFF header says was cut short.
    const quint64 riffSize = quint64(data[4]) | quint64(data[5]) << 8 | quint64(data[6]) << 16 | quint64(data[7]) << 24;
    if (riffSize + 8 > size)
        return refused(truncatedReason());

    // The first frame of an animation, and the EXIF chunk, through the
    // demuxer; a still picture without extended chunks is decoded as it is.
    WebPData whole{data, size};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&whole));
    if (!demux)
        return refused(damaged(QStringLiteral("its chunks do not fit in the file")));
    const int orientation = orientationOf(demux.get());
    const uint8_t *frameData = data;
    size_t frameSize = size;
    int width = features.width;
    int height = features.height;
    WebPIterator frame;
    const bool animated = features.has_animation;
    if (animated) {
        if (!WebPDemuxGetFrame(demux.get(), 1, &frame))
            return refused(damaged(QStringLiteral("its animation has no frame")));
        frameData = frame.fragment.bytes;
        frameSize = frame.fragment.size;
        WebPBitstreamFeatures first;
        const VP8StatusCode s = WebPGetFeatures(frameData, frameSize, &first);
        WebPDemuxReleaseIterator(&frame);
        if (s != VP8_STATUS_OK)
            return refused(reasonFor(s));
        if (Status sized = sizeRefusal(first.width, first.height, options); !sized)
            return sized;
        width = first.width;
        height = first.height;
    }

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return refused(damaged(QStringLiteral("the decoder cannot start")));
    // Scaled while decoding to the smallest size that still covers what the
    // caller keeps of the upright picture, on both axes.
    int outWidth = width;
    int outHeight = height;
    const QSize keep = orientationSwapsAxes(orientation) ? options.keepAtLeast.transposed() : options.keepAtLeast;
    if (keep.isValid() && keep.width() > 0 && keep.height() > 0) {
        const double scale = std::max(double(keep.width()) / width, double(keep.height()) / height);
        if (scale < 1) {
            outWidth = std::clamp(int(std::ceil(width * scale)), 1, width);
            outHeight = std::clamp(int(std::ceil(height * scale)), 1, height);
            config.options.use_scaling = 1;
            config.options.scaled_width = outWidth;
            config.options.scaled_height = outHeight;
        }
    }

    QImage image(outWidth, outHeight, QImage::Format_ARGB32);
    if (image.isNull())
        return refused(outOfMemoryReason(outWidth, outHeight));
    // Into the picture's own rows: BGRA in memory is ARGB32 on the
    // little-endian machines this runs on.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA bytes are read as ARGB32 words");
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const VP8StatusCode decoded = WebPDecode(frameData, frameSize, &config);
    WebPFreeDecBuffer(&config.output);
    if (decoded != VP8_STATUS_OK)
        return refused(reasonFor(decoded));

    // Alpha dropped: every pixel opaque, its colour as stored.
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xff000000u;
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    if (orientation != 1)
        image = upright(image, orientation);
    if (image.isNull())
        return refused(outOfMemoryReason(outWidth, outHeight));
    return image;
}

} // namespace velloran::imagefile_detail
