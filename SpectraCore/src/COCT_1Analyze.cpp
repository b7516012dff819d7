// Fixed-coefficient octave filter bank: one band-pass per stage on a chain of signals
// decimated by two; 21 bands, mean square per band, highest band first.
#include "SpectraCore.h"

#include <cstring>

#include "FixedBankFilter.h"
#include "RingFeed.h"

namespace {
constexpr int kStages = 21;
// Twice the longest stage interval of 2^20 samples, so wrapping the counter to 0 does not disturb
// the rhythm of any stage.
constexpr int kCounterWrap = 1 << 21;

// One set serves all stages: each stage runs at half the rate of the one before, which moves the
// same response down an octave.
const float kBandB[9] = {0.0780972838f, 0.0f, -0.312389135f, 0.0f, 0.468583733f,
                         0.0f,          -0.312389135f, 0.0f, 0.0780972838f};
const float kBandA[9] = {1.0f,         3.46557021f,  5.05265188f,   4.53480625f,  3.21249914f,
                         1.73760843f,  0.556048274f, 0.0999901295f, 0.0186345242f};
}  // namespace

COCT_1Analyze::COCT_1Analyze()
{
    oct_init();
}

COCT_1Analyze::COCT_1Analyze(const COCT_1Analyze& other) = default;
COCT_1Analyze& COCT_1Analyze::operator=(const COCT_1Analyze& other) = default;
COCT_1Analyze::~COCT_1Analyze() = default;

void COCT_1Analyze::oct_init()
{
    m_counter = 0;
    m_decimation = 1;
    m_lastLow = 0.0f;
    std::memset(m_bandState, 0, sizeof(m_bandState));
    std::memset(m_lowState, 0, sizeof(m_lowState));
    std::memset(m_lastOut, 0, sizeof(m_lastOut));
    std::memset(m_energy, 0, sizeof(m_energy));
    std::memset(m_stageCount, 0, sizeof(m_stageCount));
    std::memset(m_results, 0, sizeof(m_results));
    std::memcpy(m_bandB, kBandB, sizeof(m_bandB));
    std::memcpy(m_bandA, kBandA, sizeof(m_bandA));
    std::memcpy(m_lowB, spectracore_internal::kDecimationLowB, sizeof(m_lowB));
    std::memcpy(m_lowA, spectracore_internal::kDecimationLowA, sizeof(m_lowA));
}

float COCT_1Analyze::bandfilter_1(float u, int s)
{
    return spectracore_internal::BandPassStep(u, m_bandState[s], m_bandA, m_bandB);
}

float COCT_1Analyze::lowfilter_1(float u, int s)
{
    return spectracore_internal::LowPassStep(u, m_lowState[s], m_lowA, m_lowB);
}

// Stage s runs when the counter is a multiple of 2^s: sample 0 reaches all 21 stages, sample 1
// only stage 0, and sample 4 stages 0 to 2.
void COCT_1Analyze::oct_1(float x)
{
    m_decimation = 1;
    int s = 0;
    float input = x;
    for (;;) {
        const float y = bandfilter_1(input, s);
        m_lastOut[s] = y;
        m_energy[s] += y * y;
        // Runs on each input of the stage, even when the next stage skips the result, so that the
        // low-pass sees an unbroken signal.
        m_lastLow = lowfilter_1(input, s);
        // The factor compounds along the chain: the last stage gets 1.012^20, about 1.27.
        input = static_cast<float>(static_cast<double>(m_lastLow) * 1.012);
        m_stageCount[s] += 1;
        ++s;
        m_decimation *= 2;
        // The size test also ends the loop before s can index past the last stage.
        if (m_decimation >= kCounterWrap || m_counter % m_decimation != 0)
            break;
    }
    ++m_counter;
    if (m_counter >= kCounterWrap)
        m_counter = 0;
}

// A band with fewer than two new samples or no energy keeps its old result and its running sums.
// After a reset and 1024 samples, stage 9 has 2 samples and can update, while stage 10 has 1 and
// waits.
float* COCT_1Analyze::UpdateResults()
{
    for (int b = 0; b < kStages; ++b) {
        if (m_energy[b] > 0.0f && m_stageCount[b] > 1) {
            m_results[b] = m_energy[b] / static_cast<float>(m_stageCount[b]);
            m_energy[b] = 0.0f;
            m_stageCount[b] = 0;
        }
    }
    return m_results;
}

// Returns the object's own result array, which later calls overwrite.
float* COCT_1Analyze::Analyze_oct(float* x, long n)
{
    for (long i = 0; i < n; ++i)
        oct_1(x[i]);
    return UpdateResults();
}

float* COCT_1Analyze::Analyze_oct(float* x, long n, long total, int offset, int& pos, int step)
{
    spectracore_internal::FeedFromRing(x, n, total, offset, pos, step,
                                       [this](float v) { oct_1(v); });
    return UpdateResults();
}

// pos is local, so the caller's start stays as it was.
float* COCT_1Analyze::Analyze(float* x, long n, long total, int offset, int start)
{
    int pos = start;
    return Analyze_oct(x, n, total, offset, pos, 2);
}
