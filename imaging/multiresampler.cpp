// MultiResampler: one picture resampled to several sizes at once, its rows given in batches.
#include "imaging/resample.h"

#include "imaging/resamplepyramid_p.h"

#include <algorithm>
#include <new>

namespace velloran {

using resample_detail::Pyramid;
using resample_detail::Target;

struct MultiResampler::State
{
    QSize source;
    std::size_t targetCount = 0;
    std::vector<std::unique_ptr<Target>> targets; // null for a size that cannot be made
    std::vector<Pyramid> pyramids;                 // one per run length across in use
    bool anySummedInPairs = false;
    int rowsIn = 0;
    // A source row waiting for the row below it, for the pyramids that take
    // rows summed in pairs.
    std::vector<std::uint32_t> waitingRow;
    bool rowWaiting = false;
    bool failed = false;
    bool finished = false;

    // Rows a and b (b after a, or null), with the rows after them for the
    // processor to fetch ahead.
    void addSourceRows(const std::uint32_t *a, const std::uint32_t *b, const std::uint32_t *const ahead[2])
    {
        const int width = source.width();
        for (Pyramid &pyramid : pyramids) {
            if (pyramid.levelZeroRead) {
                pyramid.addSourceRows(a, nullptr, width, ahead);
                if (b)
                    pyramid.addSourceRows(b, nullptr, width, ahead);
            } else if (b) {
                pyramid.addSourceRows(a, b, width, ahead);
            }
        }
    }
};

MultiResampler::MultiResampler(QSize source, std::vector<QSize> targets)
{
    try {
        m_state = std::make_unique<State>();
        State &s = *m_state;
        s.source = source;
        s.targetCount = targets.size();
        s.targets.resize(targets.size());
        if (source.isEmpty()) {
            s.failed = true;
            return;
        }
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (targets[i].width() < 1 || targets[i].height() < 1)
                continue;
            try {
                s.targets[i] = std::make_unique<Target>(source, targets[i]);
            } catch (const std::bad_alloc &) {
                continue; // that size alone comes out null
            }
        }
        for (const int across : {1, 2}) {
            std::vector<Target *> readers;
            for (const auto &target : s.targets)
                if (target && !target->failed() && target->across() == across)
                    readers.push_back(target.get());
            if (!readers.empty()) {
                s.pyramids.emplace_back(source.width(), across, std::move(readers));
                s.anySummedInPairs = s.anySummedInPairs || !s.pyramids.back().levelZeroRead;
            }
        }
        if (s.anySummedInPairs)
            s.waitingRow.resize(std::size_t(source.width()));
    } catch (const std::bad_alloc &) {
        if (m_state)
            m_state->failed = true;
    }
}

MultiResampler::~MultiResampler() = default;

void MultiResampler::addRows(const std::uint32_t *rows, qsizetype stride, int count)
{
    if (!m_state || m_state->failed || m_state->finished || count <= 0)
        return;
    State &s = *m_state;
    count = std::min(count, s.source.height() - s.rowsIn);
    const auto rowAt = [&](int i) -> const std::uint32_t * {
        if (i >= count)
            return nullptr;
        return reinterpret_cast<const std::uint32_t *>(reinterpret_cast<const char *>(rows) + stride * i);
    };
    // Rows go in two at a time, so that rows summed in pairs are always rows
    // 2k and 2k + 1 of the picture, however the rows are batched.
    int i = 0;
    if (s.rowWaiting && count > 0) {
        const std::uint32_t *const ahead[2] = {rowAt(1), rowAt(2)};
        for (Pyramid &pyramid : s.pyramids) {
            if (pyramid.levelZeroRead)
                pyramid.addSourceRows(rowAt(0), nullptr, s.source.width(), ahead);
            else
                pyramid.addSourceRows(s.waitingRow.data(), rowAt(0), s.source.width(), ahead);
        }
        s.rowWaiting = false;
        i = 1;
    }
    for (; i + 1 < count; i += 2) {
        const std::uint32_t *const ahead[2] = {rowAt(i + 2), rowAt(i + 3)};
        s.addSourceRows(rowAt(i), rowAt(i + 1), ahead);
    }
    if (i < count) {
        const std::uint32_t *const ahead[2] = {nullptr, nullptr};
        s.addSourceRows(rowAt(i), nullptr, ahead);
        if (s.anySummedInPairs) {
            std::copy_n(rowAt(i), s.source.width(), s.waitingRow.data());
            s.rowWaiting = true;
        }
    }
    s.rowsIn += count;
}

std::vector<QImage> MultiResampler::finish()
{
    std::vector<QImage> images(m_state ? m_state->targetCount : 0);
    if (!m_state || m_state->failed || m_state->finished)
        return images;
    State &s = *m_state;
    s.finished = true;
    if (s.rowsIn < s.source.height())
        return images;
    // An odd last source row is paired with itself, then each level's.
    const std::uint32_t *const ahead[2] = {nullptr, nullptr};
    for (Pyramid &pyramid : s.pyramids) {
        if (s.rowWaiting && !pyramid.levelZeroRead)
            pyramid.addSourceRows(s.waitingRow.data(), s.waitingRow.data(), s.source.width(), ahead);
        pyramid.flush();
    }
    for (std::size_t i = 0; i < s.targets.size(); ++i)
        if (s.targets[i] && !s.targets[i]->failed() && s.targets[i]->complete())
            images[i] = s.targets[i]->take();
    s.pyramids.clear();
    s.targets.clear();
    return images;
}

} // namespace velloran
