// Straightforward transcriptions of the resampling arithmetic, one division
// per channel, used to check that the frame buffer's fast paths give exactly
// the same bytes. Every weighted sum is rounded to nearest once, an exact half
// to even: enlarging blends (a * (m - acc) + b * acc) / m; reducing sums each
// target pixel's source pixels in units of 1/m (whole ones m times, the split
// ones their parts) and divides by n.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace plain {

struct Pixel {
    int b = 0;
    int g = 0;
    int r = 0;
};

inline Pixel At(const uint8_t* row, int i)
{
    return {row[4 * i], row[4 * i + 1], row[4 * i + 2]};
}

inline void Put(uint8_t* row, int i, int b, int g, int r)
{
    row[4 * i] = static_cast<uint8_t>(b);
    row[4 * i + 1] = static_cast<uint8_t>(g);
    row[4 * i + 2] = static_cast<uint8_t>(r);
    row[4 * i + 3] = 0;
}

/// sum / n rounded to nearest, an exact half to the even neighbour.
inline int Rounded(int64_t sum, int64_t n)
{
    const int64_t q = sum / n;
    const int64_t twice = 2 * (sum % n);
    return static_cast<int>(twice > n || (twice == n && q % 2 == 1) ? q + 1 : q);
}

/// a and b blended at acc / m.
inline int Blend(int a, int b, int64_t acc, int64_t m)
{
    return Rounded(a * (m - acc) + b * acc, m);
}

/// A sum in units of 1/m of n source values, as their mean.
inline int Mean(int64_t sum, int64_t n)
{
    return Rounded(sum, n);
}

inline void ResampleRow(const uint8_t* source, uint8_t* target, int n, int m)
{
    if (m == n) {
        std::memcpy(target, source, 4 * static_cast<size_t>(n));
    } else if (m > n) {
        Pixel prev = At(source, 0);
        Pixel next = At(source, n == 1 ? 0 : 1);
        int acc = 0;
        int k = 0;
        for (int t = 0; t < m; ++t) {
            Put(target, t, Blend(prev.b, next.b, acc, m), Blend(prev.g, next.g, acc, m), Blend(prev.r, next.r, acc, m));
            acc += n;
            if (acc >= m) {
                acc -= m;
                k += 1;
                prev = next;
                if (k + 1 < n)
                    next = At(source, k + 1);
            }
        }
    } else {
        int64_t sb = 0, sg = 0, sr = 0;
        int64_t acc = 0;
        int t = 0;
        for (int i = 0; i < n; ++i) {
            const Pixel p = At(source, i);
            acc += m;
            if (acc < n) {
                sb += int64_t{p.b} * m;
                sg += int64_t{p.g} * m;
                sr += int64_t{p.r} * m;
                continue;
            }
            acc -= n;
            sb += p.b * (m - acc);
            sg += p.g * (m - acc);
            sr += p.r * (m - acc);
            Put(target, t++, Mean(sb, n), Mean(sg, n), Mean(sr, n));
            sb = p.b * acc;
            sg = p.g * acc;
            sr = p.r * acc;
        }
    }
}

/// A 32-bit picture: rows of 4 * width bytes, storage row 0 first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
    uint8_t* Row(int i) { return bytes.data() + static_cast<size_t>(i) * 4 * width; }
    const uint8_t* Row(int i) const { return bytes.data() + static_cast<size_t>(i) * 4 * width; }
};

/// Scales to w x h: each row horizontally, then the rows with the same two schemes.
inline Picture Resize(const Picture& in, int w, int h)
{
    Picture out{w, h, std::vector<uint8_t>(4 * static_cast<size_t>(w) * h)};
    auto resampled = [&](int i) {
        std::vector<uint8_t> row(4 * static_cast<size_t>(w));
        ResampleRow(in.Row(i), row.data(), in.width, w);
        return row;
    };
    const int H = in.height;
    if (H == h) {
        for (int i = 0; i < H; ++i)
            ResampleRow(in.Row(i), out.Row(i), in.width, w);
    } else if (H < h) {
        std::vector<uint8_t> a = resampled(0);
        std::vector<uint8_t> b = H == 1 ? a : resampled(1);
        int64_t acc = 0;
        int next = 2;
        for (int j = 0; j < h; ++j) {
            for (int p = 0; p < w; ++p) {
                const Pixel pa = At(a.data(), p);
                const Pixel pb = At(b.data(), p);
                Put(out.Row(j), p, Blend(pa.b, pb.b, acc, h), Blend(pa.g, pb.g, acc, h), Blend(pa.r, pb.r, acc, h));
            }
            acc += H;
            if (acc >= h) {
                acc -= h;
                a = b;
                b = next < H ? resampled(next++) : a;
            }
        }
    } else {
        std::vector<int64_t> sums(3 * static_cast<size_t>(w), 0);
        int64_t acc = 0;
        int o = 0;
        for (int i = 0; i < H; ++i) {
            const std::vector<uint8_t> t = resampled(i);
            acc += h;
            if (acc < H) {
                for (int p = 0; p < w; ++p)
                    for (int c = 0; c < 3; ++c)
                        sums[3 * p + c] += int64_t{t[4 * p + c]} * h;
                continue;
            }
            acc -= H;
            for (int p = 0; p < w; ++p) {
                int v[3];
                for (int c = 0; c < 3; ++c) {
                    sums[3 * p + c] += t[4 * p + c] * (h - acc);
                    v[c] = Mean(sums[3 * p + c], H);
                    sums[3 * p + c] = t[4 * p + c] * acc;
                }
                Put(out.Row(o), p, v[0], v[1], v[2]);
            }
            ++o;
        }
    }
    return out;
}

}  // namespace plain
