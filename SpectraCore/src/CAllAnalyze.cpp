// Sound-level-meter core at 48 kHz: A, B, C and D frequency weightings beside the unweighted
// signal, peaks, Fast/Slow/Impulse time weightings on 64-sample blocks and the rms of each call.
#include "SpectraCore.h"

#include <cmath>
#include <cstring>

#include "RingFeed.h"

namespace {
// Block values stay sums of 64 squares all through the averages; CloseBlock takes the root and
// multiplies by 0.125, which is sqrt(1/64). A new block length needs a new factor there and a new
// kBlockSeconds. A steady input of 1.0 settles at 64, and sqrt(64) * 0.125 reads 1.0.
constexpr int kBlock = 64;
// The weighting filters are designed for 48 kHz, so the averages advance once per 64 samples
// at that rate. Each coefficient is 1 - exp(-T / tau) for the block period T, which gives the
// standard time constants: Fast 125 ms, Slow 1 s, Impulse 35 ms rising and 1.5 s falling.
constexpr double kBlockSeconds = 64.0 / 48000.0;
const float kFast = static_cast<float>(1.0 - std::exp(-kBlockSeconds / 0.125));
const float kSlow = static_cast<float>(1.0 - std::exp(-kBlockSeconds / 1.0));
const float kImpulseRise = static_cast<float>(1.0 - std::exp(-kBlockSeconds / 0.035));
const float kImpulseFall = static_cast<float>(1.0 - std::exp(-kBlockSeconds / 1.5));
}  // namespace

// The arrays have no initialisers in the class, so they are cleared here. With zero coefficients
// the four weighted channels give 0 until weight_init has run; channel 0 measures already.
CAllAnalyze::CAllAnalyze()
{
    std::memset(m_peak, 0, sizeof(m_peak));
    std::memset(m_fast, 0, sizeof(m_fast));
    std::memset(m_slow, 0, sizeof(m_slow));
    std::memset(m_impulse, 0, sizeof(m_impulse));
    std::memset(m_callRms, 0, sizeof(m_callRms));
    std::memset(m_dState, 0, sizeof(m_dState));
    std::memset(m_bState, 0, sizeof(m_bState));
    std::memset(m_aState, 0, sizeof(m_aState));
    std::memset(m_cState, 0, sizeof(m_cState));
    std::memset(m_aB, 0, sizeof(m_aB));
    std::memset(m_aA, 0, sizeof(m_aA));
    std::memset(m_bB, 0, sizeof(m_bB));
    std::memset(m_bA, 0, sizeof(m_bA));
    std::memset(m_cB, 0, sizeof(m_cB));
    std::memset(m_cA, 0, sizeof(m_cA));
    std::memset(m_dB, 0, sizeof(m_dB));
    std::memset(m_dA, 0, sizeof(m_dA));
    std::memset(m_blockSum, 0, sizeof(m_blockSum));
    std::memset(m_fastAvg, 0, sizeof(m_fastAvg));
    std::memset(m_slowAvg, 0, sizeof(m_slowAvg));
    std::memset(m_impulseAvg, 0, sizeof(m_impulseAvg));
    std::memset(m_riseAvg, 0, sizeof(m_riseAvg));
    std::memset(m_callEnergy, 0, sizeof(m_callEnergy));
    std::memset(m_carried, 0, sizeof(m_carried));
}

CAllAnalyze::CAllAnalyze(const CAllAnalyze& other) = default;
CAllAnalyze& CAllAnalyze::operator=(const CAllAnalyze& other) = default;
CAllAnalyze::~CAllAnalyze() = default;

// Starts a new measurement: the assignment wipes peaks, averages, filter states and the unfinished
// block. It zeroes the coefficients as well, so it has to come before they are written.
void CAllAnalyze::weight_init()
{
    *this = CAllAnalyze();
    m_cB[0] = 0.5057f;
    m_cB[1] = 0.0f;
    m_cB[2] = -0.5057f;
    m_cA[0] = 1.0f;
    m_cA[1] = -0.9846f;
    m_cA[2] = -0.01265f;
    m_aB[0] = 0.9475f;
    m_aB[1] = -1.895f;
    m_aB[2] = 0.9475f;
    m_aA[0] = 1.0f;
    m_aA[1] = -1.8944f;
    m_aA[2] = 0.8957f;
    m_bB[0] = 0.9897f;
    m_bB[1] = -0.9897f;
    m_bA[0] = 1.0f;
    m_bA[1] = -0.9794f;
    m_dB[0] = 0.771823645f;
    m_dB[1] = -1.43285644f;
    m_dB[2] = -0.0979681164f;
    m_dB[3] = 1.43285644f;
    m_dB[4] = -0.673855484f;
    m_dA[0] = 1.0f;
    m_dA[1] = -3.33212566f;
    m_dA[2] = 4.22377968f;
    m_dA[3] = -2.42464375f;
    m_dA[4] = 0.533683777f;
}

// Runs one second-order section twice, the first output feeding the second pass. The numerator is
// computed from m_cB[0] alone, which relies on m_cB[1] being 0 and m_cB[2] being -m_cB[0]. The
// closing factor brings the gain at 1 kHz to about 1.
float CAllAnalyze::wei_c(float u)
{
    for (int sec = 0; sec < 2; ++sec) {
        float* w = m_cState + 3 * sec;  // w0 older, w1 newer, w2 newest intermediate
        const float v = u - m_cA[1] * w[1] - m_cA[2] * w[0];
        w[2] = v;
        const float y = m_cB[0] * (v - w[0]);
        w[0] = w[1];
        w[1] = v;
        u = y;
    }
    return u * 1.00442f;
}

// Expects the C-weighted sample, not the raw one, and adds the further low-frequency roll-off that
// turns C into A.
float CAllAnalyze::wei_a(float u)
{
    float* w = m_aState;
    const float v = u - m_aA[1] * w[1] - m_aA[2] * w[0];
    w[2] = v;
    const float y = m_aB[0] * v + m_aB[1] * w[1] + m_aB[2] * w[0];
    w[0] = w[1];
    w[1] = v;
    return y * 1.2515f;
}

float CAllAnalyze::wei_b(float u)
{
    // The state keeps the previous input and the previous output before the 1.017 gain; feeding
    // back the scaled output would move the pole.
    const float y = m_bB[0] * (u - m_bState[0]) - m_bA[1] * m_bState[1];
    m_bState[0] = u;
    m_bState[1] = y;
    return y * 1.017f;
}

float CAllAnalyze::wei_d(float u)
{
    float* w = m_dState;  // w0 oldest .. w3 newest, w4 newest intermediate
    const float v = u - m_dA[1] * w[3] - m_dA[2] * w[2] - m_dA[3] * w[1] - m_dA[4] * w[0];
    w[4] = v;
    const float y = m_dB[0] * v + m_dB[1] * w[3] + m_dB[2] * w[2] + m_dB[3] * w[1] +
                    m_dB[4] * w[0];
    // Shifted oldest first, so that each value is moved on before its slot is overwritten.
    w[0] = w[1];
    w[1] = w[2];
    w[2] = w[3];
    w[3] = v;
    return y * 0.965f;
}

void CAllAnalyze::Sample(float x)
{
    auto take = [this](int ch, float v) {
        const float mag = std::fabs(v);
        if (mag > m_peak[ch])
            m_peak[ch] = mag;
        m_blockSum[ch] += v * v;
    };
    take(0, x);
    // wei_c advances its state with every call, so it runs once per sample and its result is
    // shared by the A and B stages.
    const float yc = wei_c(x);
    take(1, yc);
    take(2, wei_a(yc));
    take(3, wei_b(yc));
    take(4, wei_d(x));
    if (++m_blockCount >= kBlock)
        CloseBlock();
}

void CAllAnalyze::CloseBlock()
{
    for (int ch = 0; ch < 5; ++ch) {
        const float b = m_blockSum[ch];
        m_fastAvg[ch] += (b - m_fastAvg[ch]) * kFast;
        m_slowAvg[ch] += (b - m_slowAvg[ch]) * kSlow;
        // Impulse takes two steps: the output jumps to the rising average whenever that is higher
        // and otherwise decays slowly towards it. After silence, one block of ones gives 64 *
        // 0.0374 = 2.39, read as about 0.193.
        m_riseAvg[ch] += (b - m_riseAvg[ch]) * kImpulseRise;
        if (m_riseAvg[ch] > m_impulseAvg[ch])
            m_impulseAvg[ch] = m_riseAvg[ch];
        else
            m_impulseAvg[ch] += (m_riseAvg[ch] - m_impulseAvg[ch]) * kImpulseFall;
        m_fast[ch] = std::sqrt(m_fastAvg[ch]) * 0.125f;
        m_slow[ch] = std::sqrt(m_slowAvg[ch]) * 0.125f;
        m_impulse[ch] = std::sqrt(m_impulseAvg[ch]) * 0.125f;
        m_callEnergy[ch] += b;
        m_blockSum[ch] = 0.0f;
    }
    m_blockCount = 0;
}

void CAllAnalyze::EndCall(long n)
{
    // An empty call keeps the previous rms and avoids a division by zero.
    if (n < 1)
        return;
    for (int ch = 0; ch < 5; ++ch) {
        // A block closed in this call may have begun in the previous one, whose share is
        // m_carried. With calls of 100 and 30 samples, 36 are carried over; the second call closes
        // a block of 36 + 28 and leaves 2 open, so 64 + 2 - 36 = 30 samples count.
        const float e = m_callEnergy[ch] + m_blockSum[ch] - m_carried[ch];
        m_callRms[ch] = std::sqrt(e / static_cast<float>(n));
        m_callEnergy[ch] = 0.0f;
        m_carried[ch] = m_blockSum[ch];
    }
}

// The time-weighted values move only when a block closes, so a call of a few samples may leave
// them unchanged, while peaks and m_callRms take in each sample.
void CAllAnalyze::weight(float* x, long n)
{
    for (long i = 0; i < n; ++i)
        Sample(x[i]);
    EndCall(n);
}

void CAllAnalyze::weight(float* x, long n, long total, int offset, int& pos, int step)
{
    // Uses the same filter states and open block as the plain overload, so both can feed one
    // measurement.
    spectracore_internal::FeedFromRing(x, n, total, offset, pos, step,
                                       [this](float v) { Sample(v); });
    EndCall(n);
}
