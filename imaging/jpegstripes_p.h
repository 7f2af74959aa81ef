// The second stripe of a JPEG decoded on two threads: where it starts, and its decoder.
//
// A sequential file with restart markers, large enough to pay for a thread,
// is decoded in two stripes (see jpegstripes.cpp): the first is the
// one-thread decode itself, the second a decoder of its own on another
// thread, from a restart boundary near the middle of the scan data.
#pragma once

#include "imaging/jpegrows_p.h"
#include "imaging/jpegsession_p.h"

#include <QIODevice>
#include <QRgb>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace velloran::imagefile_detail {

struct StripePlan
{
    qint64 dataOffset;       // where the second decoder's scan data starts, in the device
    JDIMENSION restartShift; // subtracted (modulo 8) from the number of each of its restart markers
    JDIMENSION cutRow;       // the first row it decodes (of the stored picture, at the output scale)
    JDIMENSION keepFrom;     // the first row it places; the first decoder places those before
    JDIMENSION sourceHeight; // its picture's height in the file's pixels
    std::size_t heightAt;    // of the frame header's height field in the header segments
};

// Chooses where the second stripe starts: the usable boundary nearest the
// balance point, and nowhere when none lies in the middle half. When the
// file ends in an end marker, the scan data is taken to end there, and is
// read only up to that point. `second` is a device over the same bytes as
// the one the session reads, positioned at `start`, the file's start; it is
// left at the second decoder's scan data.
std::optional<StripePlan> planStripes(const JpegSession &s, qint64 start, qint64 maxBytes, QIODevice &second);

// The decoder of the second stripe, run on its own thread. Everything it
// uses is made before the thread starts and outlives it.
struct SecondStripe
{
    std::unique_ptr<JpegSession> session;
    std::unique_ptr<QIODevice> device;
    std::vector<JOCTET> header; // the file's header segments, the height made the second stripe's
    std::vector<QRgb> strip;
    std::atomic<bool> cancel{false};
    bool decoded = false;
    std::thread thread;

    ~SecondStripe() { stop(); }

    void stop()
    {
        if (thread.joinable()) {
            cancel = true;
            thread.join();
        }
    }
};

// Starts the second stripe's decoder on its own thread; false when it could
// not be started (then nothing runs).
bool startSecondStripe(SecondStripe &second, const JpegSession &first, const StripePlan &plan, qint64 start,
                       qint64 maxBytes, const Placement &p, long maxMemory);

} // namespace velloran::imagefile_detail
