#include "frame/RowResampler.h"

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

void RowResampler::Prepare(int sourceWidth, int targetWidth)
{
    n = sourceWidth;
    m = targetWidth;
    byTarget.Set(static_cast<uint32_t>(m));
    bySource.Set(static_cast<uint32_t>(n));
    firstOffset.clear();
    secondOffset.clear();
    weight.clear();
    splitWeight.clear();
    if (m > n) {
        firstOffset.resize(m);
        secondOffset.resize(m);
        weight.resize(m);
        int64_t acc = 0;
        int64_t k = 0;
        for (int t = 0; t < m; ++t) {
            const int64_t next = k + 1 < n ? k + 1 : n - 1;
            firstOffset[t] = static_cast<uint32_t>(4 * k);
            secondOffset[t] = static_cast<uint32_t>(4 * next);
            weight[t] = static_cast<uint32_t>(acc);
            acc += n;
            if (acc >= m) {
                acc -= m;
                ++k;
            }
        }
    } else if (m < n) {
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
    }
}

void RowResampler::Run(const uint8_t* source, uint8_t* target) const
{
    if (m == n)
        std::memcpy(target, source, static_cast<size_t>(n) * 4);
    else if (m > n)
        Enlarge(source, target);
    else
        Reduce(source, target);
}

void RowResampler::Enlarge(const uint8_t* source, uint8_t* target) const
{
    for (int t = 0; t < m; ++t, target += 4) {
        const uint8_t* a = source + firstOffset[t];
        const uint32_t acc = weight[t];
        if (acc == 0) {
            target[0] = a[0];
            target[1] = a[1];
            target[2] = a[2];
        } else {
            const uint8_t* b = source + secondOffset[t];
            for (int c = 0; c < 3; ++c) {
                const int d = b[c] - a[c];
                target[c] = static_cast<uint8_t>(a[c] + byTarget.Truncate(int64_t{d} * acc));
            }
        }
        target[3] = 0;
    }
}

void RowResampler::Reduce(const uint8_t* source, uint8_t* target) const
{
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
