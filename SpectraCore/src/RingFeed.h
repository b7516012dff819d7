// Feeding an analyser from a circular buffer of interleaved samples. Internal to the library.
#pragma once

namespace spectracore_internal {

// Passes n samples to take(value): every step-th value of x + offset from position pos of a
// buffer of total values, continuing from the buffer's start when its end is reached. pos is
// moved past the samples taken.
//
// Reads stay inside the buffer whatever the arguments: a position outside 0..total reads from
// the buffer's start, more samples than the buffer holds go round it again, and a buffer
// without a whole frame or a channel outside the frame gives no samples (pos is kept).
template <typename Take>
inline void FeedFromRing(const float* x, long n, long total, int offset, int& pos, int step,
                         Take&& take)
{
    if (n < 0 || step < 1 || offset < 0 || offset >= step || total < step)
        return;
    const long at = pos < 0 || pos > total ? total : pos;
    if (total - at > n * step) {
        for (long i = 0; i < n; ++i)
            take(x[at + offset + i * step]);
        pos = static_cast<int>(at + n * step);
    } else {
        const long m = (total - at) / step;
        for (long i = 0; i < m; ++i)
            take(x[at + offset + i * step]);
        const long frames = total / step;
        long frame = 0;
        for (long i = 0; i < n - m; ++i) {
            take(x[offset + frame * step]);
            if (++frame == frames)
                frame = 0;
        }
        pos = static_cast<int>(n - m <= frames ? (n - m) * step : frame * step);
    }
}

}  // namespace spectracore_internal
