// The resampler's row kernels in their SSE2 form: the same integers as the plain form, eight lanes at a time.
#include "imaging/resamplekernels_p.h"

#ifdef VELLORAN_RESAMPLE_SSE2

#include <emmintrin.h>

#include <type_traits>

namespace velloran::resample_detail {

namespace {

// Two pixels side by side, B G R A B G R A, made B B G G R R A A.
inline __m128i interleavePixels(__m128i twoPixels)
{
    return _mm_unpacklo_epi16(twoPixels, _mm_unpackhi_epi64(twoPixels, twoPixels));
}

// Pixels x to x + 3 of row a (plus those of row b with Sum; without, b may be
// null) as 16-bit values, two pixels in each half.
template <bool Sum>
inline void loadFour(const std::uint32_t *a, const std::uint32_t *b, int x, __m128i &low, __m128i &high)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + x));
    low = _mm_unpacklo_epi8(p, zero);
    high = _mm_unpackhi_epi8(p, zero);
    if constexpr (Sum) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + x));
        low = _mm_add_epi16(low, _mm_unpacklo_epi8(q, zero));
        high = _mm_add_epi16(high, _mm_unpackhi_epi8(q, zero));
    }
}

// Blocks of the first `width` pixels (rounded down to a multiple of 8);
// returns the number of pixels done. Every 64 bytes, the same place in the
// rows `ahead` is fetched into the cache.
template <int Across, bool Sum>
int pairSse2(const std::uint32_t *a, const std::uint32_t *b, int width, const std::uint32_t *const ahead[2],
             __m128i *blocks)
{
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        if (x % 16 == 0)
            for (int r = 0; r < 2; ++r)
                if (ahead[r])
                    _mm_prefetch(reinterpret_cast<const char *>(ahead[r] + x), _MM_HINT_T0);
        __m128i low, high, low2, high2;
        loadFour<Sum>(a, b, x, low, high);
        loadFour<Sum>(a, b, x + 4, low2, high2);
        if constexpr (Across == 1) {
            _mm_store_si128(blocks + x / 2, interleavePixels(low));
            _mm_store_si128(blocks + x / 2 + 1, interleavePixels(high));
            _mm_store_si128(blocks + x / 2 + 2, interleavePixels(low2));
            _mm_store_si128(blocks + x / 2 + 3, interleavePixels(high2));
        } else {
            // Pixels 0 and 2 interleaved plus pixels 1 and 3 interleaved:
            // the sums 0+1 and 2+3, B B G G R R A A.
            _mm_store_si128(blocks + x / 4,
                            _mm_add_epi16(_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high)));
            _mm_store_si128(blocks + x / 4 + 1,
                            _mm_add_epi16(_mm_unpacklo_epi16(low2, high2), _mm_unpackhi_epi16(low2, high2)));
        }
    }
    return x;
}

} // namespace

int makeBlocksSse2(const std::uint32_t *a, const std::uint32_t *b, int width, int across,
                   const std::uint32_t *const ahead[2], Block *out)
{
    auto *blocks = reinterpret_cast<__m128i *>(out);
    if (across == 1)
        return b ? pairSse2<1, true>(a, b, width, ahead, blocks)
                 : pairSse2<1, false>(a, b, width, ahead, blocks);
    return b ? pairSse2<2, true>(a, b, width, ahead, blocks)
             : pairSse2<2, false>(a, b, width, ahead, blocks);
}

void addBlocksSse2(const Block *a, const Block *b, int count, Block *out)
{
    for (int i = 0; i < count; ++i)
        _mm_store_si128(reinterpret_cast<__m128i *>(out + i),
                        _mm_add_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(a + i)),
                                      _mm_load_si128(reinterpret_cast<const __m128i *>(b + i))));
}

void filterAcrossSse2(const Block *in, const AcrossTable &table, std::int16_t *out)
{
    const int width = int(table.firstBlock.size());
    const int pairs = table.pairs;
    const std::int32_t bias = std::int32_t(1) << (table.shift - 1);
    const __m128i biasVector = _mm_set1_epi32(bias);
    const __m128i shift = _mm_cvtsi32_si128(table.shift);
    const auto *blocks = reinterpret_cast<const __m128i *>(in);
    const auto *weights = reinterpret_cast<const __m128i *>(table.weights.data());
    const auto run = [&](auto pairsConstant) {
        const int n = pairsConstant > 0 ? int(pairsConstant) : pairs;
        const auto sumAt = [&](int x) {
            const __m128i *window = blocks + table.firstBlock[x];
            const __m128i *w = weights + std::size_t(x) * n;
            __m128i sum = biasVector;
            for (int k = 0; k < n; ++k)
                sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_load_si128(window + k), _mm_load_si128(w + k)));
            return _mm_sra_epi32(sum, shift);
        };
        // Two pixels a step, one block of the row written (rows are whole blocks).
        int x = 0;
        for (; x + 2 <= width; x += 2)
            _mm_store_si128(reinterpret_cast<__m128i *>(out + 4 * x), _mm_packs_epi32(sumAt(x), sumAt(x + 1)));
        if (x < width) {
            const __m128i sum = sumAt(x);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 4 * x), _mm_packs_epi32(sum, sum));
        }
    };
    // The common short windows with a loop the compiler unrolls.
    switch (pairs) {
    case 1: return run(std::integral_constant<int, 1>());
    case 2: return run(std::integral_constant<int, 2>());
    case 3: return run(std::integral_constant<int, 3>());
    case 4: return run(std::integral_constant<int, 4>());
    case 5: return run(std::integral_constant<int, 5>());
    case 6: return run(std::integral_constant<int, 6>());
    case 7: return run(std::integral_constant<int, 7>());
    case 8: return run(std::integral_constant<int, 8>());
    default: return run(std::integral_constant<int, 0>());
    }
}

void filterDownSse2(const std::int16_t *rows, std::ptrdiff_t stride, const std::int16_t *weights, int taps,
                    int width, std::uint32_t *out)
{
    constexpr std::int32_t bias = std::int32_t(1) << (kDownShift - 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i biasVector = _mm_set1_epi32(bias);
    const auto pairOf = [](std::int16_t even, std::int16_t odd) {
        return _mm_set1_epi32(int(std::uint16_t(even)) | int(std::uint32_t(std::uint16_t(odd)) << 16));
    };
    for (int x = 0; x < width; x += 2) {
        __m128i low = biasVector, high = biasVector;
        const std::int16_t *column = rows + 4 * std::ptrdiff_t(x);
        int k = 0;
        for (; k + 2 <= taps; k += 2) {
            const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i *>(column + k * stride));
            const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i *>(column + (k + 1) * stride));
            const __m128i w = pairOf(weights[k], weights[k + 1]);
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
        }
        if (k < taps) {
            const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i *>(column + k * stride));
            const __m128i w = pairOf(weights[k], 0);
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, zero), w));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, zero), w));
        }
        low = _mm_srai_epi32(low, kDownShift);
        high = _mm_srai_epi32(high, kDownShift);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(low, high), zero);
        if (x + 2 <= width)
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + x), bytes);
        else
            out[x] = std::uint32_t(_mm_cvtsi128_si32(bytes));
    }
}

} // namespace velloran::resample_detail

#endif
