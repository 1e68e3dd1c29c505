/*
 * Shrinks or stretches rows of 32-bit pixels, and supplies the blend and sum loops that vertical
 * resizing uses as well. RowResampler::Prepare works out, for one pair of widths, which source
 * pixels feed a target pixel and with what weight; Run then applies those tables to any number of
 * rows of these widths, so Prepare has to come first. Enlarging blends two neighbours and reducing
 * takes an area average, each with a vectorised route over gathered pixels and a scalar one for
 * sizes the first does not take. The vectorised routes write to buffers in the object, so two
 * threads cannot run one object at once.
 */
#include "frame/RowResampler.h"

#include <algorithm>
#include <cstring>

// Prepares a multiplier and a shift that stand in for 1/d. 2^shift / divisor lies from 2^31 up to
// but not including 2^32, so the multiplier keeps full 32-bit precision whatever d is. For d = 5,
// bits is 3, shift 34 and the multiplier 3435973837.
void ExactDivider::Set(uint32_t d)
{
    // Zero becomes 1, which keeps the division below defined.
    divisor = d == 0 ? 1 : d;
    int bits = 0;  // ceil(log2(divisor))
    while ((uint64_t{1} << bits) < divisor)
        ++bits;
    shift = 31 + bits;
    multiplier = ((uint64_t{1} << shift) / divisor) + 1;
}

// Derives the constants that let the blend loops divide by m with a shift and still recognise
// exact halves. For m = 4 they are shift 10, offset 640 (half a unit, 512, plus 127.5 rounded up)
// and tieLimit 256.
BlendStep BlendStep::For(int64_t m)
{
    BlendStep step;
    // One m-th of a unit must span at least 256 steps. A weight half a step out shifts a product
    // by up to 127.5, as differences reach 255; the 127.5 in the offset keeps that error from
    // going negative, and it stays below one m-th.
    while ((int64_t{1} << step.shift) < 256 * m)
        ++step.shift;
    // ceil(floor(m / 2) * 2^shift / m + 127.5), all doubled to stay in integers.
    const int64_t numerator = 2 * (m / 2) * (int64_t{1} << step.shift) + 255 * m;
    step.offset = static_cast<int32_t>((numerator + 2 * m - 1) / (2 * m));
    // A fraction below one m-th means the exact result was a half. An odd m has no halves, and a
    // limit of 0 switches the test off.
    step.tieLimit = m % 2 == 0 ? static_cast<int32_t>(((int64_t{1} << step.shift) + m - 1) / m) : 0;
    return step;
}

// Moves from a towards b by weight / 2^shift. Both inputs may be the same row, since they are only
// read, but target must not overlap them. With m = 4, a = 10, b = 11 and weight 512, y is 1152 and
// q is 11; the fraction 128 is below 256 and q is odd, so the exact 10.5 gives 10.
QUENBAR_VECTORIZE void BlendPixels(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict target,
                                   int pixels, int32_t weight, BlendStep step)
{
    const int bytes = pixels * 4;
    const int shift = step.shift;
    const int32_t offset = step.offset;
    const int32_t tieLimit = step.tieLimit;
    const int32_t fraction = (int32_t{1} << shift) - 1;
    for (int k = 0; k < bytes; ++k) {
        const int32_t y = (b[k] - a[k]) * weight + offset;
        // y may be negative when b is darker than a; the shift rounds down, so the masked fraction
        // is still counted upwards from q.
        const int32_t q = a[k] + (y >> shift);
        target[k] = static_cast<uint8_t>(q - ((y & fraction) < tieLimit ? (q & 1) : 0));
    }
    // The main loop treats the fourth byte like a colour to stay uniform, so it has to be cleared
    // afterwards.
    for (int k = 3; k < bytes; k += 4)
        target[k] = 0;
}

// Same arithmetic as BlendPixels, but with a weight per byte: Prepare stores a pixel's weight four
// times, so weights needs 4 * pixels entries.
QUENBAR_VECTORIZE void BlendPixelsWeighted(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                           uint8_t* __restrict target, int pixels, const int32_t* __restrict weights,
                                           BlendStep step)
{
    const int bytes = pixels * 4;
    const int shift = step.shift;
    const int32_t offset = step.offset;
    const int32_t tieLimit = step.tieLimit;
    const int32_t fraction = (int32_t{1} << shift) - 1;
    for (int k = 0; k < bytes; ++k) {
        const int32_t y = (b[k] - a[k]) * weights[k] + offset;
        const int32_t q = a[k] + (y >> shift);
        target[k] = static_cast<uint8_t>(q - ((y & fraction) < tieLimit ? (q & 1) : 0));
    }
    for (int k = 3; k < bytes; k += 4)
        target[k] = 0;
}

// Adds a source row that lies wholly inside one target row. The fourth byte is summed too and
// dropped by EmitPixels.
QUENBAR_VECTORIZE void AddPixels(uint32_t* __restrict sums, const uint8_t* __restrict row, int pixels, uint32_t m)
{
    const int bytes = pixels * 4;
    for (int k = 0; k < bytes; ++k)
        sums[k] += row[k] * m;
}

// Closes a target row with the share part of this source row, and opens the next one with the
// share rest. The shares behind one target row total n. With n = 4, rows 10 and 11 weighted 2 each
// sum to 42; adding half gives 44, an exact multiple with the odd quotient 11, so the result is
// 10.
QUENBAR_VECTORIZE void EmitPixels(uint32_t* __restrict sums, const uint8_t* __restrict row, uint8_t* __restrict target,
                                  int pixels, uint32_t part, uint32_t rest, uint32_t n)
{
    const int bytes = pixels * 4;
    const int32_t half = static_cast<int32_t>(n / 2);
    const int32_t divisor = static_cast<int32_t>(n);
    // Halves go to even; odd n has none.
    const int32_t evenMask = n % 2 == 0 ? 1 : 0;
    const float inverse = 1.0f / static_cast<float>(n);
    // True quotients are multiples of 1/n, so half such a step keeps float error from dropping an
    // exact whole number to the one below.
    const float halfStep = 0.5f / static_cast<float>(n);
    for (int k = 0; k < bytes; ++k) {
        const auto sum = static_cast<int32_t>(sums[k] + row[k] * part) + half;
        const auto q = static_cast<int32_t>(static_cast<float>(sum) * inverse + halfStep);
        target[k] = static_cast<uint8_t>(q - (q * divisor == sum ? (q & evenMask) : 0));
        // Must follow the read of sums[k] above: it replaces the finished total with the start of
        // the next row's.
        sums[k] = row[k] * rest;
    }
    for (int k = 3; k < bytes; k += 4)
        target[k] = 0;
}

// Weighs up to four gathered rows byte by byte and rounds as EmitPixels does. The weights of one
// target byte have to total n. Counts other than 2 and 3 take the last branch, which reads exactly
// four taps, so a higher kGatheredTaps would need another branch.
QUENBAR_VECTORIZE void WeighPixels(const uint8_t* const* taps, const int32_t* const* weights, int tapCount,
                                   uint8_t* __restrict target, int pixels, uint32_t n)
{
    const int bytes = pixels * 4;
    const int32_t half = static_cast<int32_t>(n / 2);
    const int32_t divisor = static_cast<int32_t>(n);
    const int32_t evenMask = n % 2 == 0 ? 1 : 0;
    const float inverse = 1.0f / static_cast<float>(n);
    const float halfStep = 0.5f / static_cast<float>(n);
    // One loop per tap count, so each is a plain loop the compiler vectorises.
    auto finish = [&](int k, int32_t sum) {
        sum += half;
        const auto q = static_cast<int32_t>(static_cast<float>(sum) * inverse + halfStep);
        target[k] = static_cast<uint8_t>(q - (q * divisor == sum ? (q & evenMask) : 0));
    };
    const uint8_t* __restrict t0 = taps[0];
    const uint8_t* __restrict t1 = taps[1];
    const int32_t* __restrict w0 = weights[0];
    const int32_t* __restrict w1 = weights[1];
    if (tapCount == 2) {
        for (int k = 0; k < bytes; ++k)
            finish(k, t0[k] * w0[k] + t1[k] * w1[k]);
    } else if (tapCount == 3) {
        const uint8_t* __restrict t2 = taps[2];
        const int32_t* __restrict w2 = weights[2];
        for (int k = 0; k < bytes; ++k)
            finish(k, t0[k] * w0[k] + t1[k] * w1[k] + t2[k] * w2[k]);
    } else {
        const uint8_t* __restrict t2 = taps[2];
        const uint8_t* __restrict t3 = taps[3];
        const int32_t* __restrict w2 = weights[2];
        const int32_t* __restrict w3 = weights[3];
        for (int k = 0; k < bytes; ++k)
            finish(k, t0[k] * w0[k] + t1[k] * w1[k] + t2[k] * w2[k] + t3[k] * w3[k]);
    }
    for (int k = 3; k < bytes; k += 4)
        target[k] = 0;
}

/// out[t] = the 32-bit pixel at source[start[t] + tap], for every target pixel t.
QUENBAR_VECTORIZE static void GatherPixels(const uint8_t* __restrict source, const uint32_t* __restrict start, int tap,
                                           uint8_t* __restrict out, int count)
{
    for (int t = 0; t < count; ++t) {
        uint32_t pixel;
        std::memcpy(&pixel, source + 4 * (static_cast<size_t>(start[t]) + tap), 4);
        std::memcpy(out + 4 * static_cast<size_t>(t), &pixel, 4);
    }
}

/// out[t] = the 32-bit pixel at byte offset offsets[t] of source.
QUENBAR_VECTORIZE static void GatherPixelsAt(const uint8_t* __restrict source, const uint32_t* __restrict offsets,
                                             uint8_t* __restrict out, int count)
{
    for (int t = 0; t < count; ++t) {
        uint32_t pixel;
        std::memcpy(&pixel, source + offsets[t], 4);
        std::memcpy(out + 4 * static_cast<size_t>(t), &pixel, 4);
    }
}

// Builds the tables for one pair of widths by stepping an integer remainder, so no rounding error
// builds up along the row. Equal widths leave the tables empty, as Run then just copies.
void RowResampler::Prepare(int sourceWidth, int targetWidth)
{
    n = sourceWidth;
    m = targetWidth;
    bySource.Set(static_cast<uint32_t>(n));
    firstOffset.clear();
    secondOffset.clear();
    position.clear();
    weight.clear();
    firstWhole.clear();
    closing.clear();
    closingPart.clear();
    closingRest.clear();
    fixedPoint = m <= BlendStep::kLimit;
    if (m > n) {
        firstOffset.resize(m);
        secondOffset.resize(m);
        position.resize(m);
        if (fixedPoint) {
            step = BlendStep::For(m);
            weight.resize(4 * static_cast<size_t>(m));
            gatheredA.resize(4 * static_cast<size_t>(m));
            gatheredB.resize(4 * static_cast<size_t>(m));
        }
        int64_t acc = 0;
        int64_t k = 0;
        for (int t = 0; t < m; ++t) {
            // The last source pixel has no right neighbour and is blended with itself.
            const int64_t next = k + 1 < n ? k + 1 : n - 1;
            firstOffset[t] = static_cast<uint32_t>(4 * k);
            secondOffset[t] = static_cast<uint32_t>(4 * next);
            position[t] = acc;
            if (fixedPoint)
                std::fill_n(weight.begin() + 4 * t, 4, step.Weight(acc, m));
            // acc / m is the position between pixels k and k + 1. For n = 2 and m = 4 the targets
            // sit at 0, 1/2, 1 and 1 1/2. As n < m, one step at most is due per target pixel.
            acc += n;
            if (acc >= m) {
                acc -= m;
                ++k;
            }
        }
    } else if (m < n) {
        firstWhole.resize(m);
        closing.resize(m);
        closingPart.resize(m);
        closingRest.resize(m);
        int64_t acc = 0;
        int t = 0;
        uint32_t first = 0;
        for (int p = 0; p < n && t < m; ++p) {
            acc += m;
            if (acc < n)
                continue;
            // What is left over belongs to the next target pixel. For n = 5 and m = 2, pixel 2
            // closes target 0 with part 1 and rest 1, and pixel 4 closes target 1 with part 2 and
            // rest 0; the weights are 2, 2, 1 and 1, 2, 2, each totalling n.
            acc -= n;
            firstWhole[t] = first;
            closing[t] = static_cast<uint32_t>(p);
            closingPart[t] = static_cast<uint32_t>(m - acc);
            closingRest[t] = static_cast<uint32_t>(acc);
            first = static_cast<uint32_t>(p + 1);
            ++t;
        }
        PrepareTaps();
    }
}

// Recasts the reduction tables as a fixed number of weighted taps per target pixel. A tapCount
// left at 0 sends Reduce down its scalar route.
void RowResampler::PrepareTaps()
{
    // Target pixel t draws on the pixel that closed t - 1 (its rest), its
    // whole pixels and the pixel that closes it (its part).
    tapCount = 0;
    if (static_cast<uint32_t>(n) > kReduceLimit)
        return;
    int taps = 2;
    for (int t = 0; t < m; ++t)
        taps = std::max(taps, static_cast<int>(closing[t] - firstWhole[t]) + 2);
    // With more taps than source pixels, the window start below would be negative.
    if (taps > kGatheredTaps || taps > n)
        return;
    tapCount = taps;
    tapStart.resize(m);
    for (int i = 0; i < tapCount; ++i) {
        gatheredTaps[i].resize(4 * static_cast<size_t>(m));
        tapWeights[i].assign(4 * static_cast<size_t>(m), 0);
    }
    for (int t = 0; t < m; ++t) {
        // The window of taps ends inside the row; weights outside the pixel's
        // own source pixels stay 0.
        const int first = t == 0 ? static_cast<int>(firstWhole[t]) : static_cast<int>(firstWhole[t]) - 1;
        // Near the right edge the window slides left. For 5 to 2 pixels with four taps, target 1
        // would start at pixel 2 but starts at 1, with weights 0, 1, 2, 2.
        const int start = std::min(first, n - tapCount);
        tapStart[t] = static_cast<uint32_t>(start);
        auto weigh = [&](int pixel, int32_t w) { std::fill_n(tapWeights[pixel - start].begin() + 4 * t, 4, w); };
        if (t > 0)
            weigh(first, static_cast<int32_t>(closingRest[t - 1]));
        for (int p = static_cast<int>(firstWhole[t]); p < static_cast<int>(closing[t]); ++p)
            weigh(p, m);
        weigh(static_cast<int>(closing[t]), static_cast<int32_t>(closingPart[t]));
    }
}

// Needs Prepare first, and a target of 4 * m bytes apart from source. Equal widths keep the fourth
// byte as it is, whereas the other routes write 0 there.
void RowResampler::Run(const uint8_t* source, uint8_t* target)
{
    if (m == n)
        std::memcpy(target, source, static_cast<size_t>(n) * 4);
    else if (m > n)
        Enlarge(source, target);
    else
        Reduce(source, target);
}

// Widths above BlendStep::kLimit have no weight table and are blended from position, one colour at
// a time.
void RowResampler::Enlarge(const uint8_t* source, uint8_t* target)
{
    if (!fixedPoint) {
        for (int t = 0; t < m; ++t, target += 4) {
            const uint8_t* a = source + firstOffset[t];
            const uint8_t* b = source + secondOffset[t];
            for (int c = 0; c < 3; ++c)
                target[c] = BlendExact(a[c], b[c], position[t], m);
            target[3] = 0;
        }
        return;
    }
    // Gather the two neighbours of every target pixel into rows of their own,
    // then blend those rows in one pass that the compiler can vectorise.
    GatherPixelsAt(source, firstOffset.data(), gatheredA.data(), m);
    GatherPixelsAt(source, secondOffset.data(), gatheredB.data(), m);
    BlendPixelsWeighted(gatheredA.data(), gatheredB.data(), target, m, weight.data(), step);
}

// Averages the source pixels under each target pixel, through taps if PrepareTaps set them up. On
// the scalar route, 10, 20, 30, 40, 50 reduced to two pixels gives 2 * 30 + 1 * 30 = 90, so 18,
// then 2 * 40 + 2 * 50 + 30 carried = 210, so 42.
void RowResampler::Reduce(const uint8_t* source, uint8_t* target)
{
    if (tapCount > 0) {
        const uint8_t* taps[kGatheredTaps] = {};
        const int32_t* weights[kGatheredTaps] = {};
        for (int i = 0; i < tapCount; ++i) {
            GatherPixels(source, tapStart.data(), i, gatheredTaps[i].data(), m);
            taps[i] = gatheredTaps[i].data();
            weights[i] = tapWeights[i].data();
        }
        WeighPixels(taps, weights, tapCount, target, m, static_cast<uint32_t>(n));
        return;
    }
    // Sums in units of 1/m of a source pixel: whole pixels count m times,
    // the pixel that closes a target pixel its part, the next one's carry its
    // rest. They stay below 256 n, so 64 bits hold them for any width.
    const uint64_t mm = static_cast<uint64_t>(m);
    const uint64_t nn = static_cast<uint64_t>(n);
    const uint64_t half = nn / 2;
    uint64_t carryB = 0;
    uint64_t carryG = 0;
    uint64_t carryR = 0;
    for (int t = 0; t < m; ++t, target += 4) {
        uint32_t b = 0;
        uint32_t g = 0;
        uint32_t r = 0;
        const uint8_t* close = source + 4 * static_cast<size_t>(closing[t]);
        for (const uint8_t* p = source + 4 * static_cast<size_t>(firstWhole[t]); p < close; p += 4) {
            b += p[0];
            g += p[1];
            r += p[2];
        }
        const uint64_t part = closingPart[t];
        const uint64_t rest = closingRest[t];
        const uint64_t sb = mm * b + part * close[0] + carryB;
        const uint64_t sg = mm * g + part * close[1] + carryG;
        const uint64_t sr = mm * r + part * close[2] + carryR;
        target[0] = static_cast<uint8_t>(RoundedQuotient(sb, nn, bySource(sb + half)));
        target[1] = static_cast<uint8_t>(RoundedQuotient(sg, nn, bySource(sg + half)));
        target[2] = static_cast<uint8_t>(RoundedQuotient(sr, nn, bySource(sr + half)));
        target[3] = 0;
        // Set only after the sums above have used the previous carry.
        carryB = rest * close[0];
        carryG = rest * close[1];
        carryR = rest * close[2];
    }
}
