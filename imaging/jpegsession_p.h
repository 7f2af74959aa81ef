// The libjpeg session of one JPEG decode: its error, source and progress managers, and guarded().
//
// Everything libjpeg touches during a decode lives in one JpegSession.
// libjpeg reports errors through a longjmp out of its calls, so the session
// stays trivially destructible and libjpeg is called only inside guarded(),
// whose bodies may hold nothing with a destructor. Private to the JPEG
// decoder.
#pragma once

#include "base/status.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include <jpeglib.h>

class QIODevice;

#if defined(_MSC_VER)
// jmp_buf is over-aligned on x64, so JpegSession is padded for it: expected.
#pragma warning(disable : 4324)
#endif

namespace velloran::imagefile_detail {

constexpr std::size_t kReadChunk = 64 * 1024;

inline bool isRestartMarker(JOCTET code)
{
    return code >= JPEG_RST0 && code <= JPEG_RST0 + 7;
}

enum class Failure {
    Damaged,
    Truncated,
    Unsupported,
    TooLarge,
    OutOfMemory,
    ReadFailed,
    TooManyScans,
    TooMuchScanWork,
    Cancelled, // a second stripe's decoder, stopped because its rows are not wanted
};

// Everything libjpeg touches during one decode. Errors leave libjpeg by
// longjmp, which skips destructors, so this stays trivially destructible and
// the Qt objects live outside it.
struct JpegSession
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    QIODevice *device;
    qint64 bytesLeft;
    const JOCTET *pending; // handed to libjpeg before the device is read
    std::size_t pendingBytes;
    bool recording;        // what is read from the device is kept in `record`...
    bool recordOverflow;   // ...unless it grew past kMaxHeaderBytes (or memory ran out)
    JOCTET *record;        // malloc'd, freed by SessionCleanup
    std::size_t recordBytes;
    std::size_t recordCapacity;
    const std::atomic<bool> *cancel; // when set, the decode is given up
    JDIMENSION restartShift; // subtracted (modulo 8) from the number of each restart marker read
    bool afterFf;            // the last byte read was 0xff (for restartShift)
    bool skippedToRestart;   // stray bytes were skipped before a restart marker in scan data
    bool hitEnd;     // the file ended before libjpeg was done reading
    bool readFailed; // the device reported an error
    Failure failure;
    int countedScan;   // the last scan whose blocks were counted
    qint64 maxBlocks;  // DecodeOptions::maxJpegScanBlocks
    qint64 blocksLeft; // of maxBlocks
    char message[JMSG_LENGTH_MAX];
    JOCTET buffer[kReadChunk];
};
static_assert(std::is_trivially_destructible_v<JpegSession>);

// Leaves the guarded() call under way, the failure recorded in the session.
[[noreturn]] void leave(JpegSession &s, Failure failure);

// libjpeg returned no rows although more were due (it cannot, with a source
// that never suspends; kept so a bug here ends in a refusal, not a loop).
[[noreturn]] void stall(JpegSession &s);

// Runs libjpeg calls with its error exit pointing here. The body may use only
// trivially destructible objects: a longjmp out of it skips destructors.
template <typename Body>
bool guarded(JpegSession &s, Body &&body)
{
    if (setjmp(s.jump) != 0)
        return false;
    body();
    return true;
}

// Sets up the decompressor with the session's managers, libjpeg's memory
// bounded by maxMemory. Inside guarded() only.
void setUp(JpegSession &s, long maxMemory);

// Frees what libjpeg and the session allocated, on every way out.
struct SessionCleanup
{
    JpegSession *s;
    ~SessionCleanup()
    {
        jpeg_destroy_decompress(&s->cinfo);
        std::free(s->record);
    }
};

// The refusal of the picture by a failed session, its reason in words for
// the user.
Status refusalFor(const JpegSession &s, const QIODevice &device);

} // namespace velloran::imagefile_detail
