// Windows, in-place real FFT driven by sine and cosine tables, auto and cross spectra,
// one-third-octave summation of a power spectrum and an anti-aliasing low-pass.
#include "SpectraCore.h"

#include <cmath>
#include <cstring>

namespace {
// Both the number of table steps in a full turn and the longest transform RFFT accepts.
constexpr int kTableSize = 65536;
constexpr double kWinPi = 3.1415925f;  // the window formulas use this single-precision pi

// Symmetric, which aliasingfilter relies on when it folds the numerator into pairs.
const float kLowB[7] = {0.000403029117f, -0.00181824912f, 0.0038171534f, -0.00479085557f,
                        0.0038171534f,   -0.00181824912f, 0.000403029117f};
// The seven values nearly cancel, with a sum of about 0.0000136, so even a small rounding of one
// of them shifts the gain at low frequencies noticeably.
const float kLowA[7] = {1.0f,        -5.6084857f,  13.1717739f, -16.5777206f,
                        11.7908373f, -4.49288368f, 0.716492355f};

// Mean square of each AddWin window. The windows are scaled to a mean of about 1, which inflates
// summed power; for type 3, 1 - cos has a mean square of 1 + 0.5, hence about 1.5. A changed
// window scale needs a changed value here.
double PowerCorrection(int type)
{
    switch (type) {
    case 1: return 1.08406734;
    case 2: return 1.33292937;
    case 3: return 1.499547;
    case 4: return 1.36244881;
    case 5: return 1.72659492;
    case 6: return 2.96467686;
    default: return 1.0;
    }
}
}  // namespace

// The low-pass can be used at once, but the tables stay null until fft_init, and RFFT leaves its
// data alone without them.
CFFTAnalyze::CFFTAnalyze()
{
    std::memset(m_bands, 0, sizeof(m_bands));
    std::memset(m_lowState, 0, sizeof(m_lowState));
    std::memcpy(m_lowB, kLowB, sizeof(m_lowB));
    std::memcpy(m_lowA, kLowA, sizeof(m_lowA));
}

// Delegating first sets the table pointers to null, so the deletes in the assignment have nothing
// to free.
CFFTAnalyze::CFFTAnalyze(const CFFTAnalyze& other) : CFFTAnalyze() { *this = other; }

CFFTAnalyze& CFFTAnalyze::operator=(const CFFTAnalyze& other)
{
    // Without this test, self-assignment would free the tables before copying from them.
    if (this == &other)
        return *this;
    delete[] m_block1;
    delete[] m_block2;
    m_block1 = m_block2 = nullptr;
    m_sin = m_cos = nullptr;
    if (other.m_sin) {
        m_block1 = new float[kTableSize];
        m_block2 = new float[kTableSize];
        m_sin = m_block1;
        m_cos = m_block2;
        std::memcpy(m_sin, other.m_sin, kTableSize * sizeof(float));
        std::memcpy(m_cos, other.m_cos, kTableSize * sizeof(float));
    }
    std::memcpy(m_bands, other.m_bands, sizeof(m_bands));
    std::memcpy(m_lowState, other.m_lowState, sizeof(m_lowState));
    std::memcpy(m_lowB, other.m_lowB, sizeof(m_lowB));
    std::memcpy(m_lowA, other.m_lowA, sizeof(m_lowA));
    return *this;
}

CFFTAnalyze::~CFFTAnalyze()
{
    // m_sin and m_cos only point into these two blocks, so they are not deleted themselves.
    delete[] m_block1;
    delete[] m_block2;
}

void CFFTAnalyze::fft_init()
{
    // A repeated call reuses the blocks and just refills them.
    if (!m_block1) {
        m_block1 = new float[kTableSize];
        m_block2 = new float[kTableSize];
    }
    m_sin = m_block1;
    m_cos = m_block2;
    const double step = 2.0 * 3.14159265358979323846 / kTableSize;
    for (int k = 0; k < kTableSize; ++k) {
        const float s = static_cast<float>(std::sin(k * step));
        m_sin[k] = s;
        // The root gives the magnitude of the cosine without its sign. That is enough because RFFT
        // reads only the first quarter turn, up to index 16383. The clamp keeps rounding from
        // putting a negative value under the root.
        const double c2 = 1.0 - static_cast<double>(s) * s;
        m_cos[k] = static_cast<float>(std::sqrt(c2 > 0.0 ? c2 : 0.0));
    }
    init_aliasing();
}

int CFFTAnalyze::init_aliasing()
{
    std::memset(m_lowState, 0, sizeof(m_lowState));
    std::memcpy(m_lowB, kLowB, sizeof(m_lowB));
    std::memcpy(m_lowA, kLowA, sizeof(m_lowA));
    return 1;
}

void CFFTAnalyze::AddWin(float* x, long n, int type)
{
    if (n <= 0)
        return;
    const double pi = kWinPi;
    switch (type) {
    case 1: {
        // Cosine tapers over about a tenth of the block at each end. For n = 1024, t is 102:
        // samples 0 to 102 rise, 921 to 1023 fall, and those between get the flat 2 * 0.5567.
        const long t = (n - 2) / 10;
        for (long i = 0; i < n; ++i) {
            double w;
            if (i <= t)
                w = (1.0 - std::cos(i * pi / (t + 1))) * 0.5567;
            else if (n - 1 - i <= t)
                w = (1.0 - std::cos((n - 1 - i) * pi / (t + 1))) * 0.5567;
            else
                w = 1.1134;
            x[i] = static_cast<float>(x[i] * w);
        }
        break;
    }
    case 2:
        for (long i = 0; i < n; ++i)
            x[i] = static_cast<float>(x[i] * ((1.0 - std::fabs(1.0 - 2.0 * i / n)) * 2.0));
        break;
    case 3:
        // Divides by n, not n - 1, so the window is periodic: 0 at the first sample and 2 at n /
        // 2, with a mean of 1.
        for (long i = 0; i < n; ++i)
            x[i] = static_cast<float>(x[i] * (1.0 - std::cos(2.0 * pi * i / n)));
        break;
    case 4:
        // Here and in the next two windows the last factor brings the mean to about 1 (0.54 *
        // 1.852), which keeps the amplitude of a tone.
        for (long i = 0; i < n; ++i)
            x[i] = static_cast<float>(x[i] * ((0.54 - 0.46 * std::cos(2.0 * pi * i / n)) * 1.852));
        break;
    case 5:
        for (long i = 0; i < n; ++i)
            x[i] = static_cast<float>(
                x[i] * ((0.42 - 0.5 * std::cos(2.0 * pi * i / n) + 0.08 * std::cos(4.0 * pi * i / n)) *
                        2.3812));
        break;
    case 6:
        for (long i = 0; i < n; ++i)
            x[i] = static_cast<float>(
                x[i] * ((0.281063914 - 0.520897210 * std::cos(2.0 * pi * i / n) +
                         0.198039904 * std::cos(4.0 * pi * i / n)) *
                        3.558));
        break;
    default:
        break;
    }
}

// In-place radix-2 decimation-in-time FFT of real data (split-radix layout of Sorensen, Jones,
// Heideman and Burrus); n a power of two from 2 to 65536. Not scaled.
void CFFTAnalyze::RFFT(float* x, long n)
{
    // Unsuitable lengths or absent tables return silently with x untouched.
    if (n < 2 || n > kTableSize || (n & (n - 1)) != 0 || !m_sin)
        return;
    int m = 0;
    while ((1L << m) < n)
        ++m;

    // Bit-reversal reordering, where i < j swaps each pair once; for n = 8 these are 1 with 4 and
    // 3 with 6. The loop must stop before i = n - 1: there j has all bits set, k would reach 0 and
    // the inner loop would never end.
    long j = 0;
    for (long i = 0; i < n - 1; ++i) {
        if (i < j) {
            const float t = x[i];
            x[i] = x[j];
            x[j] = t;
        }
        long k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    for (long i = 0; i < n; i += 2) {
        const float t = x[i];
        x[i] = t + x[i + 1];
        x[i + 1] = t - x[i + 1];
    }

    for (int t = 2; t <= m; ++t) {
        const long q = 1L << (t - 2);
        const long h = 1L << (t - 1);
        const long len = 1L << t;
        // Table stride for this stage. For len = 8 it is 8192, so jj = 1 reads the 45 degree
        // entry.
        const long e = kTableSize / len;
        for (long i = 0; i < n; i += len) {
            const float a = x[i];
            x[i] = a + x[i + h];
            x[i + h] = a - x[i + h];
            x[i + q + h] = -x[i + q + h];
            for (long jj = 1; jj < q; ++jj) {
                const float cc = m_cos[jj * e];
                const float ss = m_sin[jj * e];
                // p1 and p2 hold the real and imaginary parts of bin jj of the first half, p3 and
                // p4 those of the second. The results replace them in place, so x[p2] and x[p1]
                // are written only after their old values have been used.
                const long p1 = i + jj;
                const long p2 = i + h - jj;
                const long p3 = i + h + jj;
                const long p4 = i + len - jj;
                const float t1 = cc * x[p3] + ss * x[p4];
                const float t2 = ss * x[p3] - cc * x[p4];
                x[p4] = x[p2] - t2;
                x[p3] = -x[p2] - t2;
                x[p2] = x[p1] - t1;
                x[p1] = x[p1] + t1;
            }
        }
    }
}

void CFFTAnalyze::WinType_FFT(float* x, long n, int type)
{
    // If RFFT turns the length down, x still comes back windowed.
    AddWin(x, n, type);
    RFFT(x, n);
}

// Overwrites both inputs. n has to be a length RFFT accepts, with the tables built, or the
// arithmetic below runs on windowed samples instead of bins.
void CFFTAnalyze::correl(float* x, float* y, long n, int type)
{
    if (n < 2)
        return;
    AddWin(x, n, type);
    AddWin(y, n, type);
    RFFT(x, n);
    RFFT(y, n);
    const long h = n / 2;
    const float n2 = static_cast<float>(n) * static_cast<float>(n);
    x[0] = x[0] * y[0] / n2;
    x[h] = x[h] * y[h] / n2;
    for (long k = 1; k < h; ++k) {
        // All four parts are read first because the results go into the same slots. x receives
        // conj(X) * Y; the factor 2 adds the mirrored negative frequencies, so a cosine of
        // amplitude 1 gives a power of 0.5.
        const float xr = x[k], xi = x[n - k];
        const float yr = y[k], yi = y[n - k];
        x[k] = (xr * yr + xi * yi) * 2.0f / n2;
        x[n - k] = (xr * yi - xi * yr) * 2.0f / n2;
        y[k] = 2.0f * (xr * xr + xi * xi) / n2;
        y[n - k] = 2.0f * (yr * yr + yi * yi) / n2;
    }
    // The power of the second signal was stored with bin k at n - k; reversing puts it at h + k,
    // in rising order. For n = 8, bins 1 to 3 move to y[5] to y[7].
    for (long a = h + 1, b = n - 1; a < b; ++a, --b) {
        const float t = y[a];
        y[a] = y[b];
        y[b] = t;
    }
    y[0] = x[0] / static_cast<float>(n);
    y[h] = x[0] / n2;
}

float* CFFTAnalyze::ffttooct(float* spec, float fs, long n, int type)
{
    std::memset(m_bands, 0, sizeof(m_bands));
    const float down = static_cast<float>(std::pow(2.0, -1.0 / 6.0));
    const float up = static_cast<float>(std::pow(2.0, 1.0 / 6.0));
    float lo[31], hi[31];
    for (int b = 0; b < 31; ++b) {
        // Band 17 is centred at 1000 Hz, band 0 near 19.7 Hz and band 30 near 20159 Hz.
        const float fc = static_cast<float>(1000.0 * std::pow(2.0, (b - 17) * 0.333333343f));
        lo[b] = fc * down;
        hi[b] = fc * up;
    }
    // Bin 0 and the bins from 0.48 n upwards are left out; with n = 1024 the loop ends at bin 490.
    const long kmax = n > 0 ? static_cast<long>(n * 0.48) : 0;
    if (kmax >= 2) {
        const float hb = 0.5f * fs / n;
        int b = 0;
        bool done = false;
        for (long k = 1; k < kmax && !done; ++k) {
            const float f = k * fs / n;
            const float d1 = f - hb;
            const float d2 = f + hb;
            // Frequencies only rise, so b never has to go back. Leaving at b = 31 keeps the edge
            // arrays from being read past their end.
            while (d1 > hi[b]) {
                if (++b > 30) {
                    done = true;
                    break;
                }
            }
            if (done)
                break;
            if (d2 > hi[b]) {
                // Treats the power as spread evenly over the bin width and splits it at the band
                // edge. With 1 Hz bins, bin 1122 covers 1121.5 to 1122.5; the edge at 1122.46
                // leaves 0.96 in band 17 and 0.04 for band 18.
                const float part = (hi[b] - d1) / (2.0f * hb) * spec[k];
                m_bands[b] += part;
                if (b < 30)
                    m_bands[b + 1] += spec[k] - part;
            } else if (d2 > lo[b]) {
                if (d1 < lo[b])
                    m_bands[b] += (d2 - lo[b]) / (2.0f * hb) * spec[k];
                else
                    m_bands[b] += spec[k];
            }
        }
    }
    // type must name the window used for the spectrum, or the band levels are off by the ratio of
    // the two corrections.
    const float corr = static_cast<float>(PowerCorrection(type));
    for (int b = 0; b < 31; ++b)
        m_bands[b] /= corr;
    return m_bands;
}

float CFFTAnalyze::aliasingfilter(float u)
{
    float* w = m_lowState;  // w0 oldest .. w5 newest, w6 newest intermediate
    const float* a = m_lowA;
    const float* b = m_lowB;
    // The recursive part comes first and yields one intermediate value, so a single history serves
    // both numerator and denominator. It carries over between calls until fft_init clears it.
    const float v = u - a[1] * w[5] - a[2] * w[4] - a[3] * w[3] - a[4] * w[2] - a[5] * w[1] -
                    a[6] * w[0];
    w[6] = v;
    const float y = b[0] * (v + w[0]) + b[1] * (w[5] + w[1]) + b[2] * (w[4] + w[2]) + b[3] * w[3];
    for (int i = 0; i < 5; ++i)
        w[i] = w[i + 1];
    w[5] = v;
    return y;
}
