// The resampler's row kernels in their plain form, the horizontal table, and the choice of form.
#include "imaging/resamplekernels_p.h"

#include <algorithm>

namespace velloran::resample_detail {

namespace {

constexpr int kAcrossShiftBase = kResampleWeightBits - kResampleIntermediateBits;

int channelOf(std::uint32_t pixel, int c)
{
    return int(pixel >> (8 * c) & 0xFF);
}

// --- Rows into the paired layout ---------------------------------------------

// Channel c of sample x of row a (plus that of row b when there is one):
// the sum of `across` (1 or 2) pixels. A run past the right edge repeats the
// last pixel.
int sampleOf(const std::uint32_t *a, const std::uint32_t *b, int width, int across, int x, int c)
{
    int value = 0;
    for (int e = 0; e < across; ++e) {
        const int pixelX = std::min(x * across + e, width - 1);
        value += channelOf(a[pixelX], c) + (b ? channelOf(b[pixelX], c) : 0);
    }
    return value;
}

} // namespace

// Blocks of samples [first, samples) made from row a, or from the sum of
// rows a and b (b may be null); a missing partner of the last sample counts
// as zero.
void pairPlain(const std::uint32_t *a, const std::uint32_t *b, int width, int across, int first,
               Block *out)
{
    const int samples = (width + across - 1) / across;
    for (int x = first & ~1; x < samples; x += 2) {
        Block &block = out[x / 2];
        for (int e = 0; e < 2; ++e)
            for (int c = 0; c < 4; ++c)
                block.v[2 * c + e] =
                    std::int16_t(x + e < samples ? sampleOf(a, b, width, across, x + e, c) : 0);
    }
}

void addBlocksPlain(const Block *a, const Block *b, int count, Block *out)
{
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 8; ++k)
            out[i].v[k] = std::int16_t(a[i].v[k] + b[i].v[k]);
}

void filterAcrossPlain(const Block *in, const AcrossTable &table, std::int16_t *out)
{
    const int width = int(table.firstBlock.size());
    const int pairs = table.pairs;
    const std::int32_t bias = std::int32_t(1) << (table.shift - 1);
    for (int x = 0; x < width; ++x) {
        const Block *window = in + table.firstBlock[x];
        const Block *w = table.weights.data() + std::size_t(x) * pairs;
        for (int c = 0; c < 4; ++c) {
            std::int32_t sum = bias;
            for (int k = 0; k < pairs; ++k)
                sum += window[k].v[2 * c] * w[k].v[2 * c] + window[k].v[2 * c + 1] * w[k].v[2 * c + 1];
            out[4 * x + c] = std::int16_t(sum >> table.shift);
        }
    }
}

void filterDownPlain(const std::int16_t *rows, std::ptrdiff_t stride, const std::int16_t *weights, int taps,
                     int width, std::uint32_t *out)
{
    constexpr std::int32_t bias = std::int32_t(1) << (kDownShift - 1);
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel = 0;
        for (int c = 0; c < 4; ++c) {
            std::int32_t sum = bias;
            for (int k = 0; k < taps; ++k)
                sum += weights[k] * rows[k * stride + 4 * x + c];
            pixel |= std::uint32_t(sum >> kDownShift) << (8 * c);
        }
        out[x] = pixel;
    }
}

void makeBlocks(const std::uint32_t *a, const std::uint32_t *b, int width, int across,
                const std::uint32_t *const ahead[2], Block *out)
{
    int x = 0; // in source pixels, a multiple of 8
#ifdef VELLORAN_RESAMPLE_SSE2
    x = makeBlocksSse2(a, b, width, across, ahead, out);
#else
    (void)ahead;
#endif
    pairPlain(a, b, width, across, x / across, out);
}

void addBlocks(const Block *a, const Block *b, int count, Block *out)
{
#ifdef VELLORAN_RESAMPLE_SSE2
    addBlocksSse2(a, b, count, out);
#else
    addBlocksPlain(a, b, count, out);
#endif
}

void filterAcross(const Block *in, const AcrossTable &table, std::int16_t *out)
{
#ifdef VELLORAN_RESAMPLE_SSE2
    filterAcrossSse2(in, table, out);
#else
    filterAcrossPlain(in, table, out);
#endif
}

void filterDown(const std::int16_t *rows, std::ptrdiff_t stride, const std::int16_t *weights, int taps,
                int width, std::uint32_t *out)
{
#ifdef VELLORAN_RESAMPLE_SSE2
    filterDownSse2(rows, stride, weights, taps, width, out);
#else
    filterDownPlain(rows, stride, weights, taps, width, out);
#endif
}

AcrossTable makeAcrossTable(const ResampleAxis &axis, int extraShift)
{
    AcrossTable table;
    const int width = int(axis.start.size());
    // A window starting at an odd pixel begins one block earlier.
    table.pairs = (axis.taps + 2) / 2;
    table.shift = kAcrossShiftBase + extraShift;
    table.firstBlock.resize(width);
    table.weights.assign(std::size_t(width) * table.pairs, Block{});
    for (int x = 0; x < width; ++x) {
        const int first = axis.start[x] / 2;
        table.firstBlock[x] = first;
        for (int k = 0; k < axis.taps; ++k) {
            const int offset = axis.start[x] + k - 2 * first; // pixel within the blocks read
            Block &pair = table.weights[std::size_t(x) * table.pairs + offset / 2];
            for (int c = 0; c < 4; ++c)
                pair.v[2 * c + offset % 2] = axis.weights[std::size_t(x) * axis.taps + k];
        }
    }
    return table;
}

} // namespace velloran::resample_detail
