// The resampler's coefficient tables: the triangle filter of one axis in 14-bit fixed point.
#include "imaging/resample.h"

#include <algorithm>
#include <cmath>

namespace velloran {

namespace {

// Largest h <= maxHalvings with 2^h at most half the reduction
// factor sourceSize / targetSize, so the filter keeps two sums of support.
int halvingsFor(int sourceSize, int targetSize, int maxHalvings)
{
    int h = 0;
    while (h < maxHalvings && (std::int64_t(4) << h) * targetSize <= sourceSize)
        ++h;
    return h;
}

} // namespace

ResampleAxis makeResampleAxis(int sourceSize, int targetSize, int maxHalvings)
{
    ResampleAxis axis;
    axis.halvings = halvingsFor(sourceSize, targetSize, maxHalvings);
    const int run = 1 << axis.halvings;
    const int samples = (sourceSize + run - 1) / run; // the sums the filter reads
    const double scale = double(sourceSize) / targetSize / run;
    double support = std::max(1.0, scale); // filter radius in samples
    if (run > 1) {
        // The runs widen the filter; a triangle narrowed to the same spread
        // (variance) in all keeps the result closest to the plain one.
        const double plain = double(sourceSize) / targetSize;
        support = std::sqrt(plain * plain - (double(run) * run - 1) / 2) / run;
    }
    const auto centreOf = [&](int i) { return (i + 0.5) * scale - 0.5; };
    // Samples j with |j - centre| < support have a weight; edges repeat.
    const auto firstOf = [&](int i) {
        return std::clamp(int(std::floor(centreOf(i) - support)) + 1, 0, samples - 1);
    };
    const auto lastOf = [&](int i) {
        return std::clamp(int(std::ceil(centreOf(i) + support)) - 1, 0, samples - 1);
    };

    int window = 1;
    for (int i = 0; i < targetSize; ++i)
        window = std::max(window, lastOf(i) - firstOf(i) + 1);
    axis.taps = window;
    axis.start.resize(targetSize);
    axis.weights.assign(std::size_t(targetSize) * window, 0);

    std::vector<double> raw(window);
    constexpr int one = 1 << kResampleWeightBits;
    for (int i = 0; i < targetSize; ++i) {
        const double centre = centreOf(i);
        const int first = int(std::floor(centre - support)) + 1;
        const int last = int(std::ceil(centre + support)) - 1;
        const int start = std::min(firstOf(i), samples - window);
        axis.start[i] = start;

        std::fill(raw.begin(), raw.end(), 0.0);
        double total = 0;
        for (int j = first; j <= last; ++j) {
            const double w = 1.0 - std::abs(j - centre) / support;
            if (w <= 0)
                continue;
            const int sample = std::clamp(j, 0, samples - 1); // edges repeat
            raw[sample - start] += w;
            total += w;
        }
        if (total <= 0) { // cannot happen for sizes >= 1; keep the table sound anyway
            raw[std::clamp(int(std::lround(centre)), start, start + window - 1) - start] = 1;
            total = 1;
        }

        // Round to fixed point, then give the rounding remainder to the
        // largest weight so the weights sum to exactly `one`.
        std::int16_t *w = &axis.weights[std::size_t(i) * window];
        int sum = 0;
        int largest = 0;
        for (int k = 0; k < window; ++k) {
            w[k] = std::int16_t(std::lround(raw[k] / total * one));
            sum += w[k];
            if (w[k] > w[largest])
                largest = k;
        }
        w[largest] = std::int16_t(w[largest] + (one - sum));
    }
    return axis;
}

} // namespace velloran
