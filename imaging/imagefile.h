#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace velloran {

// A kind of picture file that loading reads: its short name in messages,
// what the user calls its files, and their usual extensions (lower case,
// without the dot).
struct PictureFormat
{
    QString shortName;
    QString name;
    QStringList extensions;
};

// Every kind of picture file that loading reads, the most common first.
inline const QList<PictureFormat> kPictureFormats = {
    {QStringLiteral("JPEG"),
     QStringLiteral("JPEG pictures"),
     {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("jfif")}},
    {QStringLiteral("PNG"), QStringLiteral("PNG pictures"), {QStringLiteral("png")}},
    {QStringLiteral("WebP"), QStringLiteral("WebP pictures"), {QStringLiteral("webp")}},
    {QStringLiteral("HEIC"), QStringLiteral("HEIC and HEIF pictures"), {QStringLiteral("heic"), QStringLiteral("heif")}},
    {QStringLiteral("AVIF"), QStringLiteral("AVIF pictures"), {QStringLiteral("avif")}},
    {QStringLiteral("BMP"), QStringLiteral("Bitmaps"), {QStringLiteral("bmp"), QStringLiteral("dib")}},
};

// The formats loading reads, for a message: "JPEG, PNG, ... or BMP" with
// "or", "JPEG, PNG, ... and BMP" with "and".
QString readableFormatsText(const QString &lastJoin);

// Largest picture, in decoded pixels, that loading accepts. At 4 bytes a pixel
// this bounds the memory of one decoded picture to 256 MiB.
inline constexpr qint64 kMaxDecodedPixels = 64LL * 1024 * 1024;
// Longest side, in decoded pixels, that loading accepts (JPEG's own limit is
// a little lower). Fitting a picture to the window images takes time in
// proportion to its longer side times the window's size, so without this a
// strip of 1 x 60 million pixels (a few bytes of run-length data) would take
// minutes to fit.
inline constexpr int kMaxPictureSide = 65535;

// Blocks of 8 x 8 samples that decoding a JPEG may go through, counted over
// all its scans: each scan of a progressive file passes over every block it
// covers (20 to 50 ns a block: the coefficients are read and written back
// whatever the scan holds), while end-of-band runs let a scan cover a million
// blocks in a few bytes. About a second: 20 passes over the largest
// greyscale picture, 6 to 7 over all three components of the largest colour
// one (the usual progression takes under 5), all 500 scans of a greyscale
// picture of 2.6 megapixels.
inline constexpr qint64 kMaxJpegScanBlocks = 20LL << 20;

// Pixels (of the file, before any scaling) from which a sequential JPEG with
// restart markers is decoded in two stripes on two threads, where the
// machine has two cores or more. Starting the second decoder costs a few
// tenths of a millisecond: measured (bench/, BM_DecodeJpeg) a picture of a
// tenth of a megapixel takes twice as long on two threads, one of a quarter
// a quarter less time, half a megapixel a third less.
inline constexpr qint64 kJpegStripesFromPixels = 250LL * 1000;

struct DecodeOptions
{
    // When valid, a JPEG is decoded at the smallest scale (n/8) that still
    // keeps at least this many pixels on both axes of the upright picture,
    // which saves time and memory on photos far larger than the result.
    QSize keepAtLeast;
    qint64 maxPixels = kMaxDecodedPixels;
    int maxSide = kMaxPictureSide;
    qint64 maxJpegScanBlocks = kMaxJpegScanBlocks;
    // Tests and the fuzzer lower it so that small files take the two-thread
    // path; benchmarks raise it to time one thread.
    qint64 jpegStripesFromPixels = kJpegStripesFromPixels;
};

// A decoded picture, Format_RGB32 and upright (EXIF orientation applied), or
// the failure (ErrorKind::BadPicture) whose message is the reason, in words
// for the user, without the path.
using DecodedImage = Result<QImage>;

// Files are streamed (JPEG, uncompressed BMP) or read whole (the others); either way no
// more than this.
inline constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;

// Decodes a picture file of one of kPictureFormats (recognised by content,
// not by name; other formats are refused, named where they can be told). Never throws; every failure (missing
// file, folder, unreadable, damaged or truncated data, unsupported or too
// large picture) gives a failure with the reason.
DecodedImage decodeImageFile(const QString &path, const DecodeOptions &options = {});

// Decodes a file's content held in memory, exactly as decodeImageFile decodes
// the file once it is open.
DecodedImage decodeImageData(const QByteArray &content, const DecodeOptions &options = {});

// Receives a decoded picture row by row, top to bottom.
class RowSink
{
public:
    virtual ~RowSink() = default;
    // Before any row: the picture's size. False stops the decoding (when the
    // sink cannot take a picture of that size).
    virtual bool start(QSize size) = 0;
    // The next `count` rows of the picture, RGB32, `stride` bytes apart.
    virtual void rows(const QRgb *rows, qsizetype stride, int count) = 0;
};

// Decodes as decodeImageFile does, handing the picture's rows to `sink`:
// for an uncompressed BMP as they are read, a block at a time, so that
// neither the file nor the picture is ever whole in memory; for HEIF a
// block at a time from the library's decoded picture, so that the RGB32
// picture is never whole; for the other formats once the picture is
// decoded. A refusal (ErrorKind::BadPicture,
// the reason as its message) can come after some rows (a file that changes
// while it is read): the sink's rows are then to be thrown away.
Status decodeImageFileRows(const QString &path, const DecodeOptions &options, RowSink &sink);

// The picture as a Windows bitmap file: BITMAPFILEHEADER, BITMAPINFOHEADER,
// 24 bits per pixel, uncompressed, bottom-up rows padded to 4 bytes, 96 dpi.
// Any alpha is ignored. An empty QByteArray for a null image (or one too
// large for the format's 32-bit sizes, over about 1.4 billion pixels).
QByteArray encodeBmp24(const QImage &image);
// The same into `out`, reusing its memory where it is its own and large
// enough (one buffer for several pictures in turn); false, with `out`
// empty, where the other gives nothing.
bool encodeBmp24(const QImage &image, QByteArray *out);

} // namespace velloran
