// The libjpeg session: its error, source and progress managers and the refusals they report.
#include "imaging/jpegsession_p.h"

#include "imaging/imagefile_p.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

#include <jerror.h>

namespace velloran::imagefile_detail {

namespace {

// Legitimate progressive files have a few dozen scans at most; a crafted one
// can have many thousands, each a full pass over the picture.
constexpr int kMaxScans = 500;
// Stray bytes after scan data up to this many are taken for padding.
constexpr int kMaxStrayBytes = 16;
// The header segments are kept as they are read, for a second decoder; a
// file whose header segments are longer (large metadata) is decoded on one
// thread.
constexpr std::size_t kMaxHeaderBytes = 1 << 20;

JpegSession &sessionOf(j_common_ptr cinfo)
{
    return *static_cast<JpegSession *>(cinfo->client_data);
}

JpegSession &sessionOf(j_decompress_ptr cinfo)
{
    return *static_cast<JpegSession *>(cinfo->client_data);
}

} // namespace

[[noreturn]] void leave(JpegSession &s, Failure failure)
{
    // A cut-short file makes libjpeg stumble over the end marker it is
    // given in place of data; report the cause, not the symptom.
    if (s.readFailed)
        failure = Failure::ReadFailed;
    else if (s.hitEnd && failure == Failure::Damaged)
        failure = Failure::Truncated;
    s.failure = failure;
    std::longjmp(s.jump, 1);
}

[[noreturn]] void stall(JpegSession &s)
{
    std::snprintf(s.message, sizeof s.message, "%s", "no more rows");
    leave(s, Failure::Damaged);
}

namespace {

Failure classifyError(int code)
{
    switch (code) {
    case JERR_BAD_PRECISION:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_NOTIMPL:
    case JERR_SOF_UNSUPPORTED:
    case JERR_ARITH_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
        return Failure::Unsupported;
    case JERR_IMAGE_TOO_BIG:
    case JERR_NO_BACKING_STORE: // libjpeg's memory bound (max_memory_to_use) was reached
        return Failure::TooLarge;
    case JERR_OUT_OF_MEMORY:
        return Failure::OutOfMemory;
    default:
        return Failure::Damaged;
    }
}

// Warnings about the stream's framing or metadata that leave every pixel as
// the encoder wrote it. Everything else (bad Huffman or arithmetic codes,
// data segments cut short, lost restart markers, inconsistent progression)
// means the decoder filled in data it did not have.
bool isHarmlessWarning(const jpeg_decompress_struct &cinfo)
{
    switch (cinfo.err->msg_code) {
    case JWRN_EXTRANEOUS_DATA:
        // Junk between header segments is skipped and harms nothing. After
        // scan data, a long run of it is what a decoder that lost its place
        // in damaged data leaves behind (or the zero-filled tail of a broken
        // download); a few stray bytes are an encoder's sloppiness.
        return cinfo.input_scan_number == 0 || cinfo.err->msg_parm.i[0] <= kMaxStrayBytes;
    case JWRN_JFIF_MAJOR:     // a JFIF version from the future
    case JWRN_ADOBE_XFORM:    // unknown Adobe transform code; YCbCr is assumed
    case JWRN_NOT_SEQUENTIAL: // odd band fields (Ss, Se) in a sequential scan, ignored
        return true;
    default:
        return false;
    }
}

void onError(j_common_ptr cinfo)
{
    JpegSession &s = sessionOf(cinfo);
    (*cinfo->err->format_message)(cinfo, s.message);
    leave(s, classifyError(cinfo->err->msg_code));
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace output
    JpegSession &s = sessionOf(cinfo);
    if (isHarmlessWarning(s.cinfo)) {
        if (cinfo->err->msg_code == JWRN_EXTRANEOUS_DATA && s.cinfo.input_scan_number > 0
            && isRestartMarker(JOCTET(cinfo->err->msg_parm.i[1])))
            s.skippedToRestart = true;
        ++cinfo->err->num_warnings;
        return;
    }
    onError(cinfo);
}

void onOutputMessage(j_common_ptr)
{
}

// Called before each row of blocks is read (and each row is output): the
// blocks of each new scan are counted against DecodeOptions::
// maxJpegScanBlocks before the scan is decoded.
void onProgress(j_common_ptr cinfo)
{
    JpegSession &s = sessionOf(cinfo);
    if (s.cancel != nullptr && s.cancel->load(std::memory_order_relaxed))
        leave(s, Failure::Cancelled);
    if (s.cinfo.input_scan_number > kMaxScans)
        leave(s, Failure::TooManyScans);
    if (s.cinfo.input_scan_number > s.countedScan) {
        s.countedScan = s.cinfo.input_scan_number;
        for (int i = 0; i < s.cinfo.comps_in_scan; ++i) {
            const jpeg_component_info &c = *s.cinfo.cur_comp_info[i];
            s.blocksLeft -= qint64(c.width_in_blocks) * c.height_in_blocks;
        }
        if (s.blocksLeft < 0)
            leave(s, Failure::TooMuchScanWork);
    }
}

void sourceInit(j_decompress_ptr)
{
}

// Appends the `count` bytes just read into the session's buffer to its
// record; past kMaxHeaderBytes (or out of memory) stops recording instead.
// Called from libjpeg, so it allocates with realloc, which cannot throw.
void keepRead(JpegSession &s, std::size_t count)
{
    const std::size_t needed = s.recordBytes + count;
    if (needed > kMaxHeaderBytes) {
        s.recording = false;
        s.recordOverflow = true;
        return;
    }
    if (needed > s.recordCapacity) {
        const std::size_t capacity = std::min(kMaxHeaderBytes, std::max(needed, 2 * s.recordCapacity));
        auto *grown = static_cast<JOCTET *>(std::realloc(s.record, capacity));
        if (grown == nullptr) {
            s.recording = false;
            s.recordOverflow = true;
            return;
        }
        s.record = grown;
        s.recordCapacity = capacity;
    }
    std::memcpy(s.record + s.recordBytes, s.buffer, count);
    s.recordBytes = needed;
}

// Renumbers the restart markers among the `count` bytes just read into the
// session's buffer by its restartShift; a marker split between two reads
// is renumbered all the same.
void renumberRestarts(JpegSession &s, std::size_t count)
{
    JOCTET *const bytes = s.buffer;
    for (std::size_t i = 0; i < count;) {
        if (!s.afterFf) {
            const void *ff = std::memchr(bytes + i, 0xff, count - i);
            if (ff == nullptr)
                return;
            i = std::size_t(static_cast<const JOCTET *>(ff) - bytes) + 1;
            s.afterFf = true;
            continue;
        }
        JOCTET &code = bytes[i++];
        if (code == 0xff)
            continue;
        s.afterFf = false;
        if (isRestartMarker(code))
            code = JOCTET(JPEG_RST0 + ((code - JPEG_RST0 - s.restartShift) & 7));
    }
}

boolean sourceFill(j_decompress_ptr cinfo)
{
    JpegSession &s = sessionOf(cinfo);
    if (s.pendingBytes > 0) {
        s.source.next_input_byte = s.pending;
        s.source.bytes_in_buffer = s.pendingBytes;
        s.pendingBytes = 0;
        return TRUE;
    }
    qint64 got = 0;
    if (s.bytesLeft > 0) {
        got = s.device->read(reinterpret_cast<char *>(s.buffer),
                             std::min<qint64>(s.bytesLeft, kReadChunk));
        if (got < 0) {
            s.readFailed = true;
            leave(s, Failure::ReadFailed);
        }
    }
    if (got == 0) {
        // As libjpeg's own sources do: hand it an end marker, so a cut-short
        // file ends cleanly; whether the picture was complete is judged by
        // the caller from hitEnd and the warnings that follow.
        s.hitEnd = true;
        s.buffer[0] = 0xff;
        s.buffer[1] = JPEG_EOI;
        got = 2;
    } else {
        s.bytesLeft -= got;
        if (s.recording)
            keepRead(s, static_cast<std::size_t>(got));
        if (s.restartShift != 0)
            renumberRestarts(s, static_cast<std::size_t>(got));
    }
    s.source.next_input_byte = s.buffer;
    s.source.bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

void sourceSkip(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr &src = *cinfo->src;
    auto left = static_cast<std::size_t>(count);
    while (left > src.bytes_in_buffer) {
        left -= src.bytes_in_buffer;
        sourceFill(cinfo);
    }
    src.next_input_byte += left;
    src.bytes_in_buffer -= left;
}

void sourceTerm(j_decompress_ptr)
{
}

} // namespace

void setUp(JpegSession &s, long maxMemory)
{
    s.cinfo.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = onError;
    s.errors.emit_message = onMessage;
    s.errors.output_message = onOutputMessage;
    s.cinfo.client_data = &s;
    jpeg_create_decompress(&s.cinfo);
    s.cinfo.mem->max_memory_to_use = maxMemory;

    s.source.init_source = sourceInit;
    s.source.fill_input_buffer = sourceFill;
    s.source.skip_input_data = sourceSkip;
    s.source.resync_to_restart = jpeg_resync_to_restart;
    s.source.term_source = sourceTerm;
    s.cinfo.src = &s.source;

    s.progress.progress_monitor = onProgress;
    s.cinfo.progress = &s.progress;

    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 1, 0xffff);
}

namespace {

QString reasonOf(const JpegSession &s, const QIODevice &device)
{
    const QString detail = QString::fromLatin1(s.message);
    switch (s.failure) {
    case Failure::Truncated:
        return truncatedReason();
    case Failure::Unsupported:
        return QStringLiteral("this kind of JPEG is not supported (%1)").arg(detail);
    case Failure::TooLarge:
        return QStringLiteral("the picture is too large to decode (%1)").arg(detail);
    case Failure::OutOfMemory:
        return decodingMemoryReason();
    case Failure::ReadFailed:
        return QStringLiteral("the file cannot be read (%1)").arg(device.errorString());
    case Failure::TooManyScans:
        return damagedReason(QStringLiteral("JPEG data"), QStringLiteral("more than %1 scans").arg(kMaxScans));
    case Failure::TooMuchScanWork: {
        qint64 blocks = 0;
        for (int c = 0; c < s.cinfo.num_components; ++c)
            blocks += qint64(s.cinfo.comp_info[c].width_in_blocks) * s.cinfo.comp_info[c].height_in_blocks;
        return damagedReason(QStringLiteral("JPEG data"),
                             QStringLiteral("more scans than a picture of %1 x %2 pixels can take: its scans may "
                                            "pass over its blocks %3 times at most")
                                 .arg(s.cinfo.image_width)
                                 .arg(s.cinfo.image_height)
                                 .arg(s.maxBlocks / std::max<qint64>(blocks, 1)));
    }
    case Failure::Cancelled:
    case Failure::Damaged:
        break;
    }
    return damagedReason(QStringLiteral("JPEG data"), detail);
}

} // namespace

Status refusalFor(const JpegSession &s, const QIODevice &device)
{
    return refused(reasonOf(s, device));
}

} // namespace velloran::imagefile_detail
