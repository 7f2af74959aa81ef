#pragma once

// Internals of imagefile.cpp shared by its decoders. Not part of the imaging
// interface: include imaging/imagefile.h instead.

#include "imaging/imagefile.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;

namespace velloran::imagefile_detail {

// Decodes a BMP file (it starts with "BM") from the device, which holds
// `size` bytes from its start, handing its rows to the sink: an
// uncompressed one a block of rows at a time as they are read, a
// run-length one once it is decoded whole. A refusal is an
// ErrorKind::BadPicture failure whose message is the reason.
Status decodeBmpRows(QIODevice &device, qint64 size, const DecodeOptions &options, RowSink &sink);

// The picture put together from the rows a decoder hands over.
class ImageRows final : public RowSink
{
public:
    bool start(QSize size) override;
    void rows(const QRgb *rows, qsizetype stride, int count) override;
    QImage image;

private:
    int m_next = 0;
};

// Decodes a PNG file (it starts with the PNG signature) read from the device, which holds `size` bytes from
// its start, as decoding goes, handing its rows to the sink: a strip at a
// time, or an interlaced picture once it is whole. Its chunks are all
// checked before the first row.
Status decodePngRows(QIODevice &device, qint64 size, const DecodeOptions &options, RowSink &sink);

// Decodes a whole WebP file held in memory (it starts with "RIFF", its size
// and "WEBP"): the first frame of an animation, upright, alpha dropped,
// scaled while decoding where the options keep less than the whole.
DecodedImage decodeWebp(const QByteArray &file, const DecodeOptions &options);

// "HEIF" or "AVIF" when the head of a file (at least its first 16 bytes)
// is a HEIF box structure of a kind libheif reads, by the brands of its
// "ftyp" box: the name its messages give the format.
std::optional<QString> heifFormatName(const char *head, qint64 size);

// Decodes a whole HEIF file held in memory (HEIC, AVIF: `format` names it in
// the reasons): its primary picture, turned as the file says, alpha dropped,
// handed to the sink a block of rows at a time.
Status decodeHeifRows(const QByteArray &file, const QString &format, const DecodeOptions &options, RowSink &sink);

// Opens a second device over the same bytes as the one being decoded, for a
// decoder on another thread; null when there is none.
using DeviceOpener = std::function<std::unique_ptr<QIODevice>()>;

// How decodeJpeg went about a file.
struct JpegDecodeReport
{
    // A second decoder ran on its own thread, from row secondDecoderFrom of
    // the stored picture (at the output scale, before the EXIF orientation
    // is applied), for the rows from secondStripeFrom on.
    bool twoThreads = false;
    int secondDecoderFrom = -1;
    int secondStripeFrom = -1;
    // Its rows are in the picture; false when it met something it could not
    // decode and the first decoder went on alone (or the first one failed).
    bool secondStripeKept = false;
};

// Decodes a JPEG read from the device, which is positioned at its start and
// is read in chunks as decoding goes. At most maxBytes are read from it.
// With `reopen`, a large sequential file with restart markers may be decoded
// in two stripes on two threads (DecodeOptions::jpegStripesFromPixels), with
// the same outcome, pixels or reason, as on one.
DecodedImage decodeJpeg(QIODevice &device, qint64 maxBytes, const DecodeOptions &options,
                        const DeviceOpener &reopen = {}, JpegDecodeReport *report = nullptr);

// The orientation (1 to 8) recorded in the payload of an APP1 segment, or 1
// when the segment holds no Exif block, no orientation or a malformed one.
int exifOrientation(const uchar *segment, qsizetype size);

// True when an orientation turns the picture by a quarter, swapping its axes.
inline bool orientationSwapsAxes(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// A decoder's refusal of a picture: the reason alone, as its message, for
// the loader to say which file it was (FileOperation::Load).
inline Status refused(QString reason)
{
    return Status::system(ErrorKind::BadPicture, {}, std::move(reason));
}

// Reasons shared by the decoders, in words for the user.
QString tooLargeReason(qint64 width, qint64 height, qint64 maxPixels);
// The refusal of a picture of this size under the options' limits (too many
// pixels, or a side too long), or success when it is within them.
Status sizeRefusal(qint64 width, qint64 height, const DecodeOptions &options);
QString truncatedReason();
QString outOfMemoryReason(qint64 width, qint64 height);
// "the <part> is damaged (<detail>)": `part` names what of which format,
// "PNG data", "BMP header".
QString damagedReason(const QString &part, const QString &detail);
// A decoder that could not get the memory it works in.
QString decodingMemoryReason();

} // namespace velloran::imagefile_detail
