// The rows of one resampling on their way through: sums of rows, the vertical pass's window, the sizes made.
#include "imaging/resamplepyramid_p.h"

#include <algorithm>
#include <cstring>

namespace velloran::resample_detail {

// When full, rows before keepFrom (clamped to those held) are dropped and the rest moved to the
// front, so row(i) stays at block m_rowBlocks * (i - m_first); e.g. m_first 10, 14 rows held,
// keepFrom 20: ten go, m_first becomes 20.
std::int16_t *RowWindow::append(int keepFrom)
{
    if (m_count == m_capacity) {
        const int drop = std::clamp(keepFrom - m_first, 0, m_count);
        std::memmove(m_blocks.data(), m_blocks.data() + m_rowBlocks * drop,
                     sizeof(Block) * m_rowBlocks * std::size_t(m_count - drop));
        m_first += drop;
        m_count -= drop;
    }
    return row(m_first + m_count++);
}

void Target::addRow(const Block *blocks)
{
    // Tested first: once complete, m_nextOutput is m_endOutput and m_down.start has no entry for
    // it.
    if (complete() || failed())
        return; // rows below the last window
    // The window keeps rows from the next output row's first on; then each output row whose taps
    // rows are all held is made.
    filterAcross(blocks, m_table, m_window.append(m_down.start[m_nextOutput]));
    while (m_nextOutput < m_endOutput && m_down.start[m_nextOutput] + m_down.taps <= m_window.end()) {
        const int y = m_nextOutput++;
        filterDown(m_window.row(m_down.start[y]), m_window.rowValues(),
                   &m_down.weights[std::size_t(y) * m_down.taps], m_down.taps, m_width,
                   reinterpret_cast<std::uint32_t *>(m_bits + m_bytesPerLine * y));
    }
}

Pyramid::Pyramid(int sourceWidth, int runAcross, std::vector<Target *> readers)
    : across(runAcross)
    , targets(std::move(readers))
{
    // Starts at the highest level any target can read, so the minimum finds the lowest read level.
    int lowest = kResampleMaxHalvingsDown;
    for (const Target *t : targets) {
        topLevel = std::max(topLevel, t->level());
        lowest = std::min(lowest, t->level());
    }
    levelZeroRead = lowest == 0;
    // One block more than the samples need: the horizontal pass may read
    // a block past the last sample, with zero weights.
    rowBlocks = ((sourceWidth + across - 1) / across + 1) / 2 + 1;
    // E.g. sourceWidth 101, across 2: 51 summed pixels, 26 two-pixel blocks, plus one gives 27.
    waiting.assign(std::size_t(topLevel) + 1, Blocks(std::size_t(rowBlocks)));
    made.assign(std::size_t(topLevel) + 1, Blocks(std::size_t(rowBlocks)));
    hasWaiting.assign(std::size_t(topLevel) + 1, 0);
}

void Pyramid::deliver(int level)
{
    for (Target *target : targets)
        if (target->level() == level)
            target->addRow(made[level].data());
    if (level == topLevel)
        return;
    // The waiting row is this one's partner; their sum is the next level's row, so the recursion
    // climbs at most topLevel levels.
    if (hasWaiting[level]) {
        addBlocks(waiting[level].data(), made[level].data(), rowBlocks, made[level + 1].data());
        hasWaiting[level] = false;
        deliver(level + 1);
    } else {
        std::swap(waiting[level], made[level]); // the made row is written anew next time
        hasWaiting[level] = true;
    }
}

void Pyramid::addSourceRows(const std::uint32_t *a, const std::uint32_t *b, int width,
                            const std::uint32_t *const ahead[2])
{
    // Two rows summed are already a level-1 row.
    const int level = b ? 1 : 0;
    makeBlocks(a, b, width, across, ahead, made[level].data());
    deliver(level);
}

void Pyramid::flush()
{
    // Upward, so a row one level's flush sends up is flushed next; e.g. three rows leave row 2
    // waiting, whose doubled sum pairs with the waiting 0+1.
    for (int level = 0; level < topLevel; ++level) {
        if (hasWaiting[level]) {
            addBlocks(waiting[level].data(), waiting[level].data(), rowBlocks, made[level + 1].data());
            hasWaiting[level] = false;
            deliver(level + 1);
        }
    }
}

} // namespace velloran::resample_detail
