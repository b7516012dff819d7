// One sample through an eighth-order direct-form II section of the octave filter banks (the
// fixed-coefficient octave and one-third-octave banks, and the decimation of the 1/X-octave
// analyser). w holds the section's delay values, oldest first (w[8] is the newest); a[0] is 1.
// Internal to the library.
#pragma once

namespace spectracore_internal {

// The decimation low-pass that every octave bank runs before halving the rate.
inline constexpr float kDecimationLowB[9] = {0.01018681f,   0.0443150401f, 0.107414253f,
                                             0.173984617f,  0.203233406f,  0.173984617f,
                                             0.107414253f,  0.0443150401f, 0.01018681f};
inline constexpr float kDecimationLowA[9] = {1.0f,          -1.87668014f,  3.55931711f,
                                             -3.94092798f,  3.70438528f,   -2.48432899f,
                                             1.27885187f,   -0.441498011f, 0.0860483721f};

// The band-pass: numerator with b1 = b3 = b5 = b7 = 0, b6 = b2 and b8 = b0.
inline float BandPassStep(float u, float* w, const float* a, const float* b)
{
    const float v = u - a[1] * w[7] - a[2] * w[6] - a[3] * w[5] - a[4] * w[4] - a[5] * w[3] -
                    a[6] * w[2] - a[7] * w[1] - a[8] * w[0];
    w[8] = v;
    const float y = b[0] * (v + w[0]) + b[2] * (w[6] + w[2]) + b[4] * w[4];
    for (int i = 0; i < 8; ++i)
        w[i] = w[i + 1];
    return y;
}

// The decimation low-pass: symmetric numerator (b[8 - i] = b[i]).
inline float LowPassStep(float u, float* w, const float* a, const float* b)
{
    const float v = u - a[1] * w[7] - a[2] * w[6] - a[3] * w[5] - a[4] * w[4] - a[5] * w[3] -
                    a[6] * w[2] - a[7] * w[1] - a[8] * w[0];
    w[8] = v;
    const float y = b[0] * (v + w[0]) + b[1] * (w[7] + w[1]) + b[2] * (w[6] + w[2]) +
                    b[3] * (w[5] + w[3]) + b[4] * w[4];
    for (int i = 0; i < 8; ++i)
        w[i] = w[i + 1];
    return y;
}

}  // namespace spectracore_internal
