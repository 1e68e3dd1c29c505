#include "frame/RowResampler.h"

#include <algorithm>
#include <cstring>

void ExactDivider::Set(uint32_t d)
{
    divisor = d == 0 ? 1 : d;
    int bits = 0;  // ceil(log2(divisor))
    while ((uint64_t{1} << bits) < divisor)
        ++bits;
    shift = 31 + bits;
    multiplier = ((uint64_t{1} << shift) / divisor) + 1;
}

FixedRatio FixedRatio::Make(uint64_t numerator, uint64_t denominator, uint64_t largest)
{
    FixedRatio ratio;
    if (denominator == 0 || largest == 0 || largest >= (uint64_t{1} << 32) || numerator > denominator)
        return ratio;
    for (int shift = 0; shift < 32; ++shift) {
        if (largest > (uint64_t{1} << shift) / denominator)
            continue;
        const uint64_t multiplier = ((numerator << shift) + denominator - 1) / denominator;
        if (largest * multiplier >= (uint64_t{1} << 32))
            return ratio;
        ratio.multiplier = static_cast<uint32_t>(multiplier);
        ratio.shift = shift;
        ratio.usable = true;
        return ratio;
    }
    return ratio;
}

QUENBAR_VECTORIZE void AddPixels(uint32_t* __restrict sums, const uint8_t* __restrict row, int pixels)
{
    const int bytes = pixels * 4;
    for (int k = 0; k < bytes; ++k)
        sums[k] += row[k];
}

QUENBAR_VECTORIZE void EmitPixels(uint32_t* __restrict sums, const uint8_t* __restrict row, uint8_t* __restrict target,
                                  int pixels, uint32_t part, uint32_t rest, FixedRatio ratio)
{
    const int bytes = pixels * 4;
    for (int k = 0; k < bytes; ++k) {
        const uint32_t sum = sums[k] + ((row[k] * part) >> RowResampler::kFixedShift);
        target[k] = static_cast<uint8_t>((sum * ratio.multiplier) >> ratio.shift);
        sums[k] = (row[k] * rest) >> RowResampler::kFixedShift;
    }
    for (int k = 3; k < bytes; k += 4)
        target[k] = 0;
}

void FillScaleTable(int32_t* table, int numerator, int denominator)
{
    // numerator <= denominator, so the remainder passes the denominator at
    // most once per step.
    int32_t quotient = 0;
    int64_t remainder = 0;
    table[0] = 0;
    for (int v = 1; v < 256; ++v) {
        remainder += numerator;
        while (remainder >= denominator) {
            remainder -= denominator;
            ++quotient;
        }
        table[v] = quotient;
    }
}

QUENBAR_VECTORIZE void BlendPixels(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict target,
                                   int pixels, uint32_t weight)
{
    const int bytes = pixels * 4;
    for (int k = 0; k < bytes; ++k)
        target[k] = static_cast<uint8_t>(a[k] + RowResampler::FixedPart(b[k] - a[k], weight));
    for (int k = 3; k < bytes; k += 4)
        target[k] = 0;
}

QUENBAR_VECTORIZE void BlendPixelsWeighted(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                           uint8_t* __restrict target, int pixels, const uint32_t* __restrict weights)
{
    const int bytes = pixels * 4;
    for (int k = 0; k < bytes; ++k)
        target[k] = static_cast<uint8_t>(a[k] + RowResampler::FixedPart(b[k] - a[k], weights[k]));
    for (int k = 3; k < bytes; k += 4)
        target[k] = 0;
}

void RowResampler::Prepare(int sourceWidth, int targetWidth)
{
    n = sourceWidth;
    m = targetWidth;
    byTarget.Set(static_cast<uint32_t>(m));
    bySource.Set(static_cast<uint32_t>(n));
    fixedReduce = false;
    firstOffset.clear();
    secondOffset.clear();
    weight.clear();
    splitWeight.clear();
    fixedPoint = m <= kFixedPointLimit;
    if (m > n) {
        firstOffset.resize(m);
        secondOffset.resize(m);
        weight.resize(fixedPoint ? 4 * static_cast<size_t>(m) : m);
        gatheredA.resize(fixedPoint ? 4 * static_cast<size_t>(m) : 0);
        gatheredB.resize(gatheredA.size());
        int64_t acc = 0;
        int64_t k = 0;
        for (int t = 0; t < m; ++t) {
            const int64_t next = k + 1 < n ? k + 1 : n - 1;
            firstOffset[t] = static_cast<uint32_t>(4 * k);
            secondOffset[t] = static_cast<uint32_t>(4 * next);
            if (fixedPoint)
                std::fill_n(weight.begin() + 4 * t, 4, FixedWeight(acc, m));
            else
                weight[t] = static_cast<uint32_t>(acc);
            acc += n;
            if (acc >= m) {
                acc -= m;
                ++k;
            }
        }
    } else if (m < n) {
        // Sums reach 255 times the source pixels in one target pixel at most.
        emit = FixedRatio::Make(static_cast<uint64_t>(m), static_cast<uint64_t>(n), 255 * (static_cast<uint64_t>(n) / m + 2));
        fixedReduce = m <= kFixedPointLimit && emit.usable;
        splitWeight.resize(n);
        int64_t acc = 0;
        for (int p = 0; p < n; ++p) {
            acc += m;
            if (acc < n) {
                splitWeight[p] = 0;
            } else {
                acc -= n;
                splitWeight[p] = static_cast<uint32_t>(m - acc);
            }
        }
        if (fixedReduce) {
            firstWhole.resize(m);
            closing.resize(m);
            closingPart.resize(m);
            closingRest.resize(m);
            int t = 0;
            uint32_t first = 0;
            for (int p = 0; p < n && t < m; ++p) {
                if (splitWeight[p] == 0)
                    continue;
                firstWhole[t] = first;
                closing[t] = static_cast<uint32_t>(p);
                closingPart[t] = FixedWeight(splitWeight[p], m);
                closingRest[t] = FixedWeight(m - splitWeight[p], m);
                first = static_cast<uint32_t>(p + 1);
                ++t;
            }
        }
    }
}

void RowResampler::Run(const uint8_t* source, uint8_t* target)
{
    if (m == n)
        std::memcpy(target, source, static_cast<size_t>(n) * 4);
    else if (m > n)
        Enlarge(source, target);
    else
        Reduce(source, target);
}

void RowResampler::Enlarge(const uint8_t* source, uint8_t* target)
{
    if (!fixedPoint) {
        for (int t = 0; t < m; ++t, target += 4) {
            const uint8_t* a = source + firstOffset[t];
            const uint8_t* b = source + secondOffset[t];
            for (int c = 0; c < 3; ++c)
                target[c] = static_cast<uint8_t>(a[c] + byTarget.Truncate(int64_t{b[c] - a[c]} * weight[t]));
            target[3] = 0;
        }
        return;
    }
    // Gather the two neighbours of every target pixel into rows of their own,
    // then blend those rows in one pass that the compiler can vectorise.
    uint8_t* a = gatheredA.data();
    uint8_t* b = gatheredB.data();
    for (int t = 0; t < m; ++t) {
        std::memcpy(a + 4 * t, source + firstOffset[t], 4);
        std::memcpy(b + 4 * t, source + secondOffset[t], 4);
    }
    BlendPixelsWeighted(a, b, target, m, weight.data());
}

void RowResampler::ReduceFixed(const uint8_t* source, uint8_t* target) const
{
    uint32_t carryB = 0;
    uint32_t carryG = 0;
    uint32_t carryR = 0;
    for (int t = 0; t < m; ++t, target += 4) {
        uint32_t b = carryB;
        uint32_t g = carryG;
        uint32_t r = carryR;
        const uint8_t* close = source + 4 * static_cast<size_t>(closing[t]);
        for (const uint8_t* p = source + 4 * static_cast<size_t>(firstWhole[t]); p < close; p += 4) {
            b += p[0];
            g += p[1];
            r += p[2];
        }
        const uint32_t part = closingPart[t];
        const uint32_t rest = closingRest[t];
        target[0] = static_cast<uint8_t>(emit(b + ((close[0] * part) >> kFixedShift)));
        target[1] = static_cast<uint8_t>(emit(g + ((close[1] * part) >> kFixedShift)));
        target[2] = static_cast<uint8_t>(emit(r + ((close[2] * part) >> kFixedShift)));
        target[3] = 0;
        carryB = (close[0] * rest) >> kFixedShift;
        carryG = (close[1] * rest) >> kFixedShift;
        carryR = (close[2] * rest) >> kFixedShift;
    }
}

void RowResampler::Reduce(const uint8_t* source, uint8_t* target) const
{
    if (fixedReduce) {
        ReduceFixed(source, target);
        return;
    }
    uint64_t sb = 0;
    uint64_t sg = 0;
    uint64_t sr = 0;
    const uint64_t mm = static_cast<uint64_t>(m);
    for (int p = 0; p < n; ++p, source += 4) {
        const uint32_t part = splitWeight[p];
        if (part == 0) {
            sb += source[0];
            sg += source[1];
            sr += source[2];
            continue;
        }
        const uint64_t rest = mm - part;
        sb += byTarget(uint64_t{source[0]} * part);
        sg += byTarget(uint64_t{source[1]} * part);
        sr += byTarget(uint64_t{source[2]} * part);
        target[0] = static_cast<uint8_t>(bySource(sb * mm));
        target[1] = static_cast<uint8_t>(bySource(sg * mm));
        target[2] = static_cast<uint8_t>(bySource(sr * mm));
        target[3] = 0;
        target += 4;
        sb = byTarget(uint64_t{source[0]} * rest);
        sg = byTarget(uint64_t{source[1]} * rest);
        sr = byTarget(uint64_t{source[2]} * rest);
    }
}
