// Feeding an analyser from a circular buffer of interleaved samples. Internal to the library.
#pragma once

namespace spectracore_internal {

// Passes n samples to take(value): every step-th value of x + offset from position pos of a
// buffer of total values, continuing from the buffer's start when its end is reached. pos is
// moved past the samples taken.
template <typename Take>
inline void FeedFromRing(const float* x, long n, long total, int offset, int& pos, int step,
                         Take&& take)
{
    if (total - pos > n * step) {
        for (long i = 0; i < n; ++i)
            take(x[pos + offset + i * step]);
        pos = static_cast<int>(pos + n * step);
    } else {
        const long m = (total - pos) / step;
        for (long i = 0; i < m; ++i)
            take(x[pos + offset + i * step]);
        for (long i = 0; i < n - m; ++i)
            take(x[offset + i * step]);
        pos = static_cast<int>((n - m) * step);
    }
}

}  // namespace spectracore_internal
