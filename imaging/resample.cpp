// resampleImage: a whole picture resampled, a large one in two bands of rows on two threads.
//
// Each band's output rows are computed as the single-threaded resampler
// computes them, so the bands change no byte.
#include "imaging/resample.h"

#include "imaging/resamplepyramid_p.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace velloran {

namespace {

using resample_detail::Pyramid;
using resample_detail::Target;

// Pictures at least this large are resampled in two bands at once.
constexpr qint64 kBandedPixels = qint64(1) << 20;

// Output rows [first, end) of `picture` resampled to `size`, written into
// `bits`. The rows of sums begin at a source row that is a multiple of the
// run summed, so they are those a MultiResampler makes for the whole picture
// and the rows come out the same.
bool resampleBand(const QImage &picture, QSize size, int first, int end, uchar *bits,
                  qsizetype bytesPerLine)
{
    try {
        Target target(picture.size(), size, first, end, bits, bytesPerLine);
        Pyramid pyramid(picture.width(), target.across(), {&target});
        const int height = picture.height();
        const int last = std::min(height, target.endSourceRow());
        const auto rowAt = [&](int y) -> const std::uint32_t * {
            return y < last ? reinterpret_cast<const std::uint32_t *>(picture.constScanLine(y)) : nullptr;
        };
        for (int y = target.firstSourceRow(); y < last;) {
            const std::uint32_t *const ahead[2] = {rowAt(y + 2), rowAt(y + 3)};
            if (pyramid.levelZeroRead) {
                pyramid.addSourceRows(rowAt(y), nullptr, picture.width(), ahead);
                y += 1;
            } else {
                // An odd last row of the picture is paired with itself.
                const std::uint32_t *below = y + 1 < height ? rowAt(y + 1) : rowAt(y);
                pyramid.addSourceRows(rowAt(y), below, picture.width(), ahead);
                y += 2;
            }
        }
        if (last == height)
            pyramid.flush();
        return target.complete();
    } catch (const std::bad_alloc &) {
        return false;
    }
}

} // namespace

QImage resampleImage(const QImage &picture, int width, int height)
{
    if (picture.isNull() || width < 1 || height < 1)
        return {};
    QImage source = picture;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32)
        source = source.convertToFormat(QImage::Format_RGB32);
    if (source.width() == width && source.height() == height)
        return source;

    // A large picture is made in two bands of rows at once, one on a thread
    // of its own; each band reads the source rows it needs.
    if (qint64(source.width()) * source.height() >= kBandedPixels && height >= 2
        && std::thread::hardware_concurrency() >= 2) {
        QImage result(width, height, QImage::Format_RGB32);
        if (result.isNull())
            return {};
        uchar *bits = result.bits();
        const qsizetype bytesPerLine = result.bytesPerLine();
        const int split = height / 2;
        bool topDone = false;
        bool bottomDone = false;
        try {
            std::thread top(
                [&] { topDone = resampleBand(source, result.size(), 0, split, bits, bytesPerLine); });
            bottomDone = resampleBand(source, result.size(), split, height, bits, bytesPerLine);
            top.join();
        } catch (const std::system_error &) { // no thread to be had: one band after the other
            topDone = resampleBand(source, result.size(), 0, split, bits, bytesPerLine);
            bottomDone = resampleBand(source, result.size(), split, height, bits, bytesPerLine);
        }
        if (!topDone || !bottomDone)
            return {};
        if (source.format() == QImage::Format_ARGB32)
            result.reinterpretAsFormat(QImage::Format_ARGB32);
        return result;
    }

    MultiResampler resampler(source.size(), {QSize(width, height)});
    resampler.addRows(reinterpret_cast<const std::uint32_t *>(source.constBits()), source.bytesPerLine(),
                      source.height());
    QImage result = std::move(resampler.finish().front());
    // Every channel is resampled alike, so alpha comes through as it went in.
    if (!result.isNull() && source.format() == QImage::Format_ARGB32)
        result.reinterpretAsFormat(QImage::Format_ARGB32);
    return result;
}

} // namespace velloran
