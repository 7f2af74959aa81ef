// The resampler's row kernels: rows into paired blocks, the horizontal pass and the vertical pass.
//
// The horizontal pass reads rows in a paired layout: pixels 2j and 2j + 1
// make one block of eight 16-bit values, B B G G R R A A, so that one
// multiply-add of a block by a pair of weights gives the four channels of
// both taps at once. Rows are put in that layout when they come in (and, when
// rows are summed, while summing them); sums of rows stay in it, since it
// adds lane by lane. The horizontal pass writes 16-bit rows in the usual
// layout, B G R A per pixel, and the vertical pass pairs two such rows lane
// by lane for its multiply-adds.
//
// Every kernel has a plain form and, where SSE2 is there (every x86-64), a
// vector form; both compute the same integers, so every machine gives the
// same bytes. makeBlocks, addBlocks, filterAcross and filterDown use the
// vector form where it is built. Private to the resampler: callers use
// imaging/resample.h.
#pragma once

#include "imaging/resample.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VELLORAN_RESAMPLE_SSE2 1
#endif

namespace velloran::resample_detail {

inline constexpr int kDownShift = kResampleWeightBits + kResampleIntermediateBits;

// Eight 16-bit values: two pixels, paired (B B G G R R A A) or in the usual
// layout (B G R A B G R A).
struct alignas(16) Block
{
    std::int16_t v[8];
};

using Blocks = std::vector<Block>;

// The horizontal table in blocks: output x reads `pairs` blocks from
// firstBlock[x], block k with the weights weights[x * pairs + k], each
// (w even, w odd) repeated four times to match a block's lanes.
struct AcrossTable
{
    int pairs = 0;
    int shift = 0; // of the weighted sum, to 4 fractional bits
    std::vector<int> firstBlock;
    Blocks weights;
};

// The horizontal table of an axis, its sums shifted right by extraShift
// bits more (the halvings of both axes).
AcrossTable makeAcrossTable(const ResampleAxis &axis, int extraShift);

// A row (or the sum of two rows) in blocks, with runs of `across` pixels
// summed. `ahead` is where the next rows will be read (null entries for
// none), for the processor to fetch while this one is worked on; it changes
// no result.
void makeBlocks(const std::uint32_t *a, const std::uint32_t *b, int width, int across,
                const std::uint32_t *const ahead[2], Block *out);

// out = a + b, block by block, lane by lane.
void addBlocks(const Block *a, const Block *b, int count, Block *out);

// One row of blocks filtered to table.firstBlock.size() pixels, written as
// 16-bit values in the usual layout.
void filterAcross(const Block *in, const AcrossTable &table, std::int16_t *out);

// One output row, `width` pixels, from `taps` rows of 16-bit values in the
// usual layout, `stride` values apart.
void filterDown(const std::int16_t *rows, std::ptrdiff_t stride, const std::int16_t *weights, int taps,
                int width, std::uint32_t *out);

// --- The plain forms, built on every machine

// Blocks of samples [first, samples) made from row a, or from the sum of
// rows a and b (b may be null); a missing partner of the last sample counts
// as zero.
void pairPlain(const std::uint32_t *a, const std::uint32_t *b, int width, int across, int first,
               Block *out);
void addBlocksPlain(const Block *a, const Block *b, int count, Block *out);
void filterAcrossPlain(const Block *in, const AcrossTable &table, std::int16_t *out);
void filterDownPlain(const std::int16_t *rows, std::ptrdiff_t stride, const std::int16_t *weights, int taps,
                     int width, std::uint32_t *out);

#ifdef VELLORAN_RESAMPLE_SSE2
// --- The SSE2 forms

// Blocks of the first `width` pixels (rounded down to a multiple of 8), runs
// of `across` (1 or 2) pixels summed; returns the number of pixels done, the
// rest left to pairPlain. Every 64 bytes, the same place in the rows `ahead`
// is fetched into the cache.
int makeBlocksSse2(const std::uint32_t *a, const std::uint32_t *b, int width, int across,
                   const std::uint32_t *const ahead[2], Block *out);
void addBlocksSse2(const Block *a, const Block *b, int count, Block *out);
void filterAcrossSse2(const Block *in, const AcrossTable &table, std::int16_t *out);
void filterDownSse2(const std::int16_t *rows, std::ptrdiff_t stride, const std::int16_t *weights, int taps,
                    int width, std::uint32_t *out);
#endif

} // namespace velloran::resample_detail
