// Fixed-coefficient one-third-octave filter bank: three band-passes per stage on a chain of
// signals decimated by two; 63 bands, mean square per band, highest band first.
#include "SpectraCore.h"

#include <cstring>

#include "FixedBankFilter.h"
#include "RingFeed.h"

namespace {
constexpr int kStages = 21;
constexpr int kCounterWrap = 1 << 21;

// Band-pass numerators with b1 = b3 = b5 = b7 = 0, b6 = b2, b8 = b0.
const float kBandB[3][9] = {
    {0.00438674446f, 0.0f, -0.0175469778f, 0.0f, 0.0263204686f, 0.0f, -0.0175469778f, 0.0f,
     0.00438674446f},
    {0.00197376125f, 0.0f, -0.00789504498f, 0.0f, 0.0118425675f, 0.0f, -0.00789504498f, 0.0f,
     0.00197376125f},
    {0.000868311967f, 0.0f, -0.00347324787f, 0.0f, 0.00520987203f, 0.0f, -0.00347324787f, 0.0f,
     0.000868311967f}};
// Row j belongs with row j of kBandB, and the rows run from the highest of a stage's three bands
// to the lowest.
const float kBandA[3][9] = {
    {1.0f, 5.94931555f, 15.8589602f, 24.7967014f, 24.9088726f, 16.4686699f, 6.99798775f,
     1.74749613f, 0.196558461f},
    {1.0f, 3.55437374f, 7.51453257f, 10.3203907f, 10.3930893f, 7.49721098f, 3.96191096f,
     1.35499239f, 0.277328908f},
    {1.0f, 0.730308712f, 3.19824767f, 1.68638742f, 3.77399778f, 1.31114495f, 1.93744445f,
     0.34119916f, 0.363119334f}};
}  // namespace

COCT_1_3Analyze::COCT_1_3Analyze()
{
    init_1_3oct();
    // A reset keeps the last band outputs; a new bank starts them at zero.
    std::memset(m_lastOut, 0, sizeof(m_lastOut));
}

COCT_1_3Analyze::COCT_1_3Analyze(const COCT_1_3Analyze& other) = default;
COCT_1_3Analyze& COCT_1_3Analyze::operator=(const COCT_1_3Analyze& other) = default;
COCT_1_3Analyze::~COCT_1_3Analyze() = default;

// Returns 1 in every case. The coefficient copies take their size from the members, so the tables
// above must match them in shape.
int COCT_1_3Analyze::init_1_3oct()
{
    m_counter = 0;
    m_decimation = 1;
    m_lastLow = 0.0f;
    std::memset(m_bandState, 0, sizeof(m_bandState));
    std::memset(m_lowState, 0, sizeof(m_lowState));
    std::memset(m_stageCount, 0, sizeof(m_stageCount));
    std::memset(m_energy, 0, sizeof(m_energy));
    std::memset(m_results, 0, sizeof(m_results));
    std::memcpy(m_bandA, kBandA, sizeof(m_bandA));
    std::memcpy(m_bandB, kBandB, sizeof(m_bandB));
    std::memcpy(m_lowB, spectracore_internal::kDecimationLowB, sizeof(m_lowB));
    std::memcpy(m_lowA, spectracore_internal::kDecimationLowA, sizeof(m_lowA));
    return 1;
}

// b counts bands through the whole bank and has a history of its own, while b % 3 picks the
// coefficients: band 7 is stage 2, row 1.
float COCT_1_3Analyze::bandfilter(float u, int b)
{
    return spectracore_internal::BandPassStep(u, m_bandState[b], m_bandA[b % 3], m_bandB[b % 3]);
}

// One low-pass per stage is enough, since its three bands share the same input.
float COCT_1_3Analyze::lowfilter(float u, int s)
{
    return spectracore_internal::LowPassStep(u, m_lowState[s], m_lowA, m_lowB);
}

// Stage s runs when the counter is a multiple of 2^s. Sample 6 feeds stages 0 and 1, that is bands
// 0 to 5, and stops there because 6 % 4 is 2; sample 0 reaches all 63 bands.
void COCT_1_3Analyze::oct_1_3(float x)
{
    m_decimation = 1;
    int s = 0;
    float input = x;
    for (;;) {
        for (int j = 0; j < 3; ++j) {
            const int b = 3 * s + j;
            const float y = bandfilter(input, b);
            m_lastOut[b] = y;
            m_energy[b] += y * y;
        }
        // Comes after the three band-passes because input is then replaced by the signal for the
        // next stage.
        m_lastLow = lowfilter(input, s);
        // This factor compounds too, reaching 1.0055^20, about 1.12, at the last stage.
        input = static_cast<float>(static_cast<double>(m_lastLow) * 1.0055);
        // Counted once per stage, as its three bands see the same samples.
        m_stageCount[s] += 1;
        ++s;
        m_decimation *= 2;
        if (m_decimation >= kCounterWrap || m_counter % m_decimation != 0)
            break;
    }
    // The wrap length is a multiple of each stage interval, so the stages keep their spacing
    // across it.
    ++m_counter;
    if (m_counter >= kCounterWrap)
        m_counter = 0;
}

// Bands without energy or with fewer than two samples since the last update keep their earlier
// mean square, so short blocks refresh the low bands less often.
float* COCT_1_3Analyze::UpdateResults()
{
    for (int s = 0; s < kStages; ++s) {
        for (int j = 0; j < 3; ++j) {
            const int b = 3 * s + j;
            if (m_energy[b] > 0.0f && m_stageCount[s] > 1) {
                m_results[b] = m_energy[b] / static_cast<float>(m_stageCount[s]);
                m_energy[b] = 0.0f;
                // The three bands divide by the same count, so it is cleared only with the last;
                // clearing it sooner would make the next band fail the test above.
                if (j == 2)
                    m_stageCount[s] = 0;
            }
        }
    }
    return m_results;
}

// Filter histories and the counter carry over between calls, so consecutive blocks are treated as
// one signal.
float* COCT_1_3Analyze::Analyze_1_3oct(float* x, long n)
{
    for (long i = 0; i < n; ++i)
        oct_1_3(x[i]);
    return UpdateResults();
}

float* COCT_1_3Analyze::Analyze_1_3oct(float* x, long n, long total, int offset, int& pos,
                                       int step)
{
    spectracore_internal::FeedFromRing(x, n, total, offset, pos, step,
                                       [this](float v) { oct_1_3(v); });
    return UpdateResults();
}

// Works on its own copy of start, so a caller that needs the updated position uses the overload
// that takes pos.
float* COCT_1_3Analyze::Analyze(float* x, long n, long total, int offset, int start)
{
    int pos = start;
    return Analyze_1_3oct(x, n, total, offset, pos, 2);
}
