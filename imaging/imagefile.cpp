// Picture files in: the one dispatch by content to the decoders, the
// reasons they share, and the picture put together from their rows.

#include "imaging/imagefile.h"
#include "imaging/imagefile_p.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace velloran {

namespace {

using imagefile_detail::refused;

// The start-of-image marker alone: whatever follows it is for the JPEG
// decoder to judge (Qt's own JPEG reader, which needs no more than this,
// would load damaged data that ours refuses).
bool isJpeg(const char *head, qint64 size)
{
    return size >= 2 && uchar(head[0]) == 0xff && uchar(head[1]) == 0xd8;
}

bool isBmp(const char *head, qint64 size)
{
    return size >= 2 && head[0] == 'B' && head[1] == 'M';
}

constexpr char kPngSignature[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1a), '\n'};

bool isPng(const char *head, qint64 size)
{
    return size >= 8 && std::equal(head, head + 8, kPngSignature);
}

// "RIFF", the chunk's size, "WEBP".
bool isWebp(const char *head, qint64 size)
{
    return size >= 12 && std::equal(head, head + 4, "RIFF") && std::equal(head + 8, head + 12, "WEBP");
}

// Anything else is refused, naming the format when Qt knows it. Its other
// readers are not used: some of them (GIF) give the part of a cut-short
// file that is there as if it were the whole picture.
Status refuseOther(QIODevice &device)
{
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    if (reader.canRead() && !reader.format().isEmpty())
        return refused(QStringLiteral("the file is a %1 picture, which is not read (Velloran reads %2 pictures)")
                          .arg(QString::fromLatin1(reader.format().toUpper()),
                               readableFormatsText(QStringLiteral("and"))));
    return refused(QStringLiteral("the file is not a %1 picture").arg(readableFormatsText(QStringLiteral("or"))));
}

} // namespace

QString readableFormatsText(const QString &lastJoin)
{
    QStringList names;
    for (const PictureFormat &format : kPictureFormats)
        names << format.shortName;
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QLatin1Char(' ') + lastJoin + QLatin1Char(' ') + last;
}

namespace imagefile_detail {

QString tooLargeReason(qint64 width, qint64 height, qint64 maxPixels)
{
    // "67.1 million" for the default limit; small limits (tests) exactly.
    const QString limit = maxPixels >= 1000000
                              ? QString::number(double(maxPixels) / 1e6, 'g', 3) + QStringLiteral(" million")
                              : QString::number(maxPixels);
    return QStringLiteral("the picture is too large (%1 x %2 pixels; at most %3 pixels are accepted)")
        .arg(width)
        .arg(height)
        .arg(limit);
}

Status sizeRefusal(qint64 width, qint64 height, const DecodeOptions &options)
{
    // width x height > maxPixels, without the product (sizes read from a
    // file may be as large as 32 bits allow).
    if (width > 0 && height > 0 && width > options.maxPixels / height)
        return refused(tooLargeReason(width, height, options.maxPixels));
    if (width > options.maxSide || height > options.maxSide)
        return refused(QStringLiteral("the picture is too large (%1 x %2 pixels; at most %3 pixels on a side "
                                      "are accepted)")
                           .arg(width)
                           .arg(height)
                           .arg(options.maxSide));
    return Status::success();
}

QString truncatedReason()
{
    return QStringLiteral("the file ends before the picture data is complete");
}

QString outOfMemoryReason(qint64 width, qint64 height)
{
    return QStringLiteral("there is not enough memory for a picture of %1 x %2 pixels").arg(width).arg(height);
}

QString damagedReason(const QString &part, const QString &detail)
{
    return QStringLiteral("the %1 is damaged (%2)").arg(part, detail);
}

QString decodingMemoryReason()
{
    return QStringLiteral("there is not enough memory to decode the picture");
}

bool ImageRows::start(QSize size)
{
    image = QImage(size, QImage::Format_RGB32);
    m_next = 0;
    return !image.isNull();
}

void ImageRows::rows(const QRgb *rows, qsizetype stride, int count)
{
    const auto *src = reinterpret_cast<const uchar *>(rows);
    const qsizetype bytes = qsizetype(image.width()) * 4;
    for (int i = 0; i < count && m_next < image.height(); ++i, ++m_next, src += stride)
        std::memcpy(image.scanLine(m_next), src, std::size_t(bytes));
}

} // namespace imagefile_detail

namespace {

QString readFailure(const QIODevice &device)
{
    return QStringLiteral("the file cannot be read (%1)").arg(device.errorString());
}

// The device's `size` bytes from where it stands.
Result<QByteArray> readWhole(QIODevice &device, qint64 size)
{
    QByteArray bytes = device.read(size);
    if (bytes.size() != size) {
        const auto *file = qobject_cast<const QFileDevice *>(&device);
        return imagefile_detail::refused(file && file->error() != QFileDevice::NoError
                                             ? readFailure(device)
                                             : QStringLiteral("the file cannot be read (it changed while being read)"));
    }
    return bytes;
}

// A picture decoded whole, handed to the sink as its rows; the picture put
// together from rows (ImageRows) takes it as it is, without a copy.
Status handOver(DecodedImage decoded, RowSink &sink)
{
    if (!decoded)
        return decoded.status();
    QImage image = std::move(decoded).value();
    if (auto *picture = dynamic_cast<imagefile_detail::ImageRows *>(&sink)) {
        picture->image = std::move(image);
        return Status::success();
    }
    if (!sink.start(image.size()))
        return imagefile_detail::refused(imagefile_detail::outOfMemoryReason(image.width(), image.height()));
    sink.rows(reinterpret_cast<const QRgb *>(image.constBits()), image.bytesPerLine(), image.height());
    return Status::success();
}

// Everything after opening, the one dispatch by content: the device holds
// `size` bytes from its start; `reopen` opens another over the same bytes.
// BMP, PNG and HEIF hand over their rows as they come; JPEG and WebP
// pictures are decoded whole first.
Status decodeDeviceRows(QIODevice &device, qint64 size, const DecodeOptions &options,
                        const imagefile_detail::DeviceOpener &reopen, RowSink &sink)
{
    if (size == 0)
        return refused(QStringLiteral("the file is empty"));
    if (size > kMaxFileBytes)
        return refused(QStringLiteral("the file is too large (%1 MiB; at most %2 MiB are read)")
                           .arg(size >> 20)
                           .arg(kMaxFileBytes >> 20));

    char head[64] = {};
    const qint64 headBytes = device.peek(head, sizeof head);
    if (headBytes < 0)
        return refused(readFailure(device));

    if (isJpeg(head, headBytes))
        return handOver(imagefile_detail::decodeJpeg(device, kMaxFileBytes, options, reopen), sink);
    if (isBmp(head, headBytes))
        return imagefile_detail::decodeBmpRows(device, size, options, sink);
    if (isPng(head, headBytes))
        return imagefile_detail::decodePngRows(device, size, options, sink);
    const std::optional<QString> heif = imagefile_detail::heifFormatName(head, headBytes);
    if (!heif && !isWebp(head, headBytes))
        return refuseOther(device);

    Result<QByteArray> bytes = readWhole(device, size);
    if (!bytes)
        return bytes.status();
    if (heif)
        return imagefile_detail::decodeHeifRows(bytes.value(), *heif, options, sink);
    return handOver(imagefile_detail::decodeWebp(bytes.value(), options), sink);
}

DecodedImage decodeDevice(QIODevice &device, qint64 size, const DecodeOptions &options,
                          const imagefile_detail::DeviceOpener &reopen)
{
    imagefile_detail::ImageRows picture;
    if (Status s = decodeDeviceRows(device, size, options, reopen, picture); !s)
        return s;
    return std::move(picture.image);
}

} // namespace

namespace {

// Opens the file again, for a second decoder over the same bytes.
imagefile_detail::DeviceOpener reopener(const QString &path)
{
    return [path]() -> std::unique_ptr<QIODevice> {
        auto again = std::make_unique<QFile>(path);
        if (!again->open(QIODevice::ReadOnly))
            return nullptr;
        return again;
    };
}

// Opens a picture file for reading; the refusal when it is not one to read.
Status openPicture(const QString &path, QFile &file)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return refused(QStringLiteral("the file does not exist"));
    if (info.isDir())
        return refused(QStringLiteral("it is a folder, not a file"));
    // Devices and pipes could block or never end.
    if (!info.isFile())
        return refused(QStringLiteral("it is not a plain file"));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(readFailure(file));
    return Status::success();
}

} // namespace

DecodedImage decodeImageFile(const QString &path, const DecodeOptions &options)
{
    QFile file;
    if (Status s = openPicture(path, file); !s)
        return s;
    return decodeDevice(file, file.size(), options, reopener(path));
}

Status decodeImageFileRows(const QString &path, const DecodeOptions &options, RowSink &sink)
{
    QFile file;
    if (Status s = openPicture(path, file); !s)
        return s;
    return decodeDeviceRows(file, file.size(), options, reopener(path), sink);
}

DecodedImage decodeImageData(const QByteArray &content, const DecodeOptions &options)
{
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    return decodeDevice(buffer, content.size(), options, [&content]() -> std::unique_ptr<QIODevice> {
        auto again = std::make_unique<QBuffer>();
        again->setData(content);
        again->open(QIODevice::ReadOnly);
        return again;
    });
}

} // namespace velloran
