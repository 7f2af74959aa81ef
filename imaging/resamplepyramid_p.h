// The rows of one resampling on their way through: sums of rows, the vertical pass's window, the sizes made.
//
// Private to the resampler: callers use imaging/resample.h.
#pragma once

#include "imaging/resamplekernels_p.h"

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace velloran::resample_detail {

// The rows of the horizontal pass that the vertical pass still needs, kept
// next to each other so a window of them is evenly spaced in memory. New
// rows are appended; when the buffer is full, the rows no output needs any
// more are dropped by moving the rest to the front.
class RowWindow
{
public:
    // The first row appended is row `first`.
    RowWindow(int width, int taps, int first = 0)
        : m_rowBlocks((std::size_t(width) + 1) / 2)
        , m_capacity(2 * taps + 8)
        , m_blocks(m_rowBlocks * m_capacity)
        , m_first(first)
    {
    }

    int end() const { return m_first + m_count; } // one past the last row held
    std::ptrdiff_t rowValues() const { return std::ptrdiff_t(m_rowBlocks) * 8; }

    // Room for one more row, dropping rows before `keepFrom`.
    std::int16_t *append(int keepFrom);

    std::int16_t *row(int index)
    {
        return m_blocks[m_rowBlocks * std::size_t(index - m_first)].v;
    }

private:
    std::size_t m_rowBlocks;
    int m_capacity;
    Blocks m_blocks;
    int m_first;
    int m_count = 0;
};

// One size being made: its tables, the rows its vertical pass still needs
// and the picture filled in row by row.
class Target
{
public:
    Target(QSize source, QSize size)
        : m_across(makeResampleAxis(source.width(), size.width(), kResampleMaxHalvingsAcross))
        , m_down(makeResampleAxis(source.height(), size.height(), kResampleMaxHalvingsDown))
        , m_table(makeAcrossTable(m_across, m_across.halvings + m_down.halvings))
        , m_window(size.width(), m_down.taps)
        , m_image(size, QImage::Format_RGB32)
        , m_width(size.width())
        , m_endOutput(size.height())
    {
        if (!m_image.isNull()) {
            m_bits = m_image.bits();
            m_bytesPerLine = m_image.bytesPerLine();
        }
    }

    // Makes only output rows [first, end), into `bits`; the rows of sums
    // then start at the first that row reads (see firstSourceRow).
    Target(QSize source, QSize size, int first, int end, uchar *bits, qsizetype bytesPerLine)
        : m_across(makeResampleAxis(source.width(), size.width(), kResampleMaxHalvingsAcross))
        , m_down(makeResampleAxis(source.height(), size.height(), kResampleMaxHalvingsDown))
        , m_table(makeAcrossTable(m_across, m_across.halvings + m_down.halvings))
        , m_window(size.width(), m_down.taps, m_down.start[first])
        , m_bits(bits)
        , m_bytesPerLine(bytesPerLine)
        , m_width(size.width())
        , m_nextOutput(first)
        , m_endOutput(end)
    {
    }

    int across() const { return 1 << m_across.halvings; } // source pixels summed across
    int level() const { return m_down.halvings; }         // rows summed: 2^level
    int firstSourceRow() const { return m_down.start[m_nextOutput] << level(); }
    // One past the last source row the rows still to make read.
    int endSourceRow() const
    {
        return (m_down.start[m_endOutput - 1] + m_down.taps) << level();
    }
    bool failed() const { return m_bits == nullptr; }
    bool complete() const { return m_nextOutput == m_endOutput; }
    QImage take() { return std::exchange(m_image, QImage()); }

    // The next row of sums, in blocks.
    void addRow(const Block *blocks);

private:
    ResampleAxis m_across;
    ResampleAxis m_down;
    AcrossTable m_table;
    RowWindow m_window;
    QImage m_image; // when the target makes a picture of its own
    uchar *m_bits = nullptr;
    qsizetype m_bytesPerLine = 0;
    int m_width;
    int m_nextOutput = 0;
    int m_endOutput;
};

// The rows of sums for the targets that sum `across` pixels across: level m
// holds sums of 2^m rows. Each level hands its rows to the targets that read
// it and, in pairs, to the level above; an odd last row is paired with
// itself.
struct Pyramid
{
    int across = 1;
    int topLevel = 0;
    bool levelZeroRead = false; // else rows come in summed in pairs
    int rowBlocks = 0;
    std::vector<Target *> targets;
    std::vector<Blocks> waiting; // per level, a row waiting for its partner
    std::vector<char> hasWaiting;
    std::vector<Blocks> made; // per level, the row just made

    Pyramid(int sourceWidth, int runAcross, std::vector<Target *> readers);

    // made[level] holds a new row.
    void deliver(int level);

    // One source row, or (when level zero is not read) the sum of two.
    void addSourceRows(const std::uint32_t *a, const std::uint32_t *b, int width,
                       const std::uint32_t *const ahead[2]);

    void flush();
};

} // namespace velloran::resample_detail
