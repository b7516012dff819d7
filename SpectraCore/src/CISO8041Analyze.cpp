// Vibration frequency weightings (Wb, Wc, Wd, We, Wf, Wh, Wj, Wk, Wm and the two further
// weightings Wx and Wz): a band limitation and one or two weighting sections per weighting.
//
// Every stage is a second-order direct-form-II section computed in extended precision. The
// band limitation is the standards' pair of a Butterworth high-pass and a Butterworth low-pass,
// kept as two sections: as one fourth-order polynomial its poles near z = 1 would be lost to
// rounding at high sampling rates (Wf's 0.08 Hz edge is 1e-5 of the rate at 48 kHz).
#include "SpectraCore.h"

#include <cmath>
#include <cstring>

namespace {
// Sections, in order.
enum Section {
    // The values index m_secB and m_secA, so a new section needs room in both and a design call in
    // init_ISO8041.
    kWbTransition = 0,
    kWcTransition,
    kWdTransition,
    kWeTransition,
    kWfLowPass,
    kWhTransition,
    kWkTransition,
    kWmTransition,
    kWxSection,
    kWzSection,
    kWbStep,
    kWfStep,
    kWjStep,
    kWkStep,
    kNoSection = -1
};
// Band limitations, in order.
enum Band { kBand04to100 = 0, kBand07943to100, kBand008to063, kBand63to1259 };

void Identity(double* b, double* a)
{
    b[0] = 1.0;
    b[1] = 0.0;
    b[2] = 0.0;
    a[0] = 1.0;
    a[1] = 0.0;
    a[2] = 0.0;
}

// w holds the last two intermediate values, which serve both the recursive and the forward part.
// a[0] is taken as 1, as bilinear() and Identity() leave it.
inline long double Step(long double* w, const double* b, const double* a, long double x)
{
    const long double r0 = x - a[1] * w[0] - a[2] * w[1];
    const long double y = b[0] * r0 + b[1] * w[0] + b[2] * w[1];
    w[1] = w[0];
    w[0] = r0;
    return y;
}
}  // namespace

CISO8041Analyze::CISO8041Analyze()
{
    std::memset(m_band, 0, sizeof(m_band));
    std::memset(m_secB, 0, sizeof(m_secB));
    std::memset(m_secA, 0, sizeof(m_secA));
    std::memset(m_limitState, 0, sizeof(m_limitState));
    std::memset(m_state1, 0, sizeof(m_state1));
    std::memset(m_state2, 0, sizeof(m_state2));
}

CISO8041Analyze::CISO8041Analyze(const CISO8041Analyze& other) = default;
CISO8041Analyze& CISO8041Analyze::operator=(const CISO8041Analyze& other) = default;
CISO8041Analyze::~CISO8041Analyze() = default;

// Designs the coefficients for one sampling rate and clears the histories. A rate that is below
// 250 Hz, infinite or NaN returns 0, and Run() then gives 0 until a later call succeeds.
int CISO8041Analyze::init_ISO8041(float fs)
{
    std::memset(m_limitState, 0, sizeof(m_limitState));
    std::memset(m_state1, 0, sizeof(m_state1));
    std::memset(m_state2, 0, sizeof(m_state2));
    for (BandLimit& b : m_band) {
        Identity(b.hpB, b.hpA);
        Identity(b.lpB, b.lpA);
    }
    m_ready = false;
    if (!(fs >= 250.0f) || !std::isfinite(fs))
        return 0;

    // Serves only for its design routines, which write to the arrays passed in; it filters nothing
    // itself.
    CFilter design;
    const double rate = fs;
    struct Edge {
        double fl;
        double fhNorm;
    };
    // Rows follow the order of Band. fl is in Hz, while the upper edge is already divided by the
    // rate. From 250 Hz up, 100 Hz is at most 0.4 of the rate, so only the last row can lose its
    // low-pass: at 2000 Hz its edge is 0.629.
    const Edge edges[4] = {{0.4, 100.0 / rate},
                           {0.7943, static_cast<float>(100.0 / rate)},
                           {0.08, 0.63 / rate},
                           {6.3, 1258.925 / rate}};
    for (int i = 0; i < 4; ++i) {
        BandLimit& bl = m_band[i];
        // Second-order Butterworth high-pass with its -3 dB point at fl.
        design.iirbcf(3, 2, 1, 2, 0.0, edges[i].fl / rate, 0.0, 0.0, 0.0, bl.hpB, bl.hpA);
        // Second-order Butterworth low-pass at fh; an edge at or above half the sampling rate
        // limits nothing that the sampled signal can hold, and is left out.
        if (edges[i].fhNorm < 0.5)
            design.iirbcf(3, 1, 1, 2, edges[i].fhNorm, 0.0, 0.0, 0.0, 0.0, bl.lpB, bl.lpA);
        else
            Identity(bl.lpB, bl.lpA);
    }

    const double pi = 4.0 * std::atan(1.0);
    // Builds gain (1 + s/w) / (1 + s/(q w) + s^2/w^2), which equals gain at zero frequency.
    // bilinear() carries no rate factor, so the corner goes in as pi f / rate.
    auto transition = [&](int sec, double f, double q, double gain) {
        const double w = pi * f / rate;
        double num[3] = {gain, gain / w, 0.0};
        double den[3] = {1.0, 1.0 / (q * w), 1.0 / (w * w)};
        design.bilinear(num, den, m_secB[sec], m_secA[sec], 2);
    };
    // The gain is 1 at the top of the range and (f5/f6)^2 at zero frequency. For Wb, (2.5/4)^2 is
    // about 0.39; for Wk, (2.37/3.35)^2 is about 0.50.
    auto step = [&](int sec, double f5, double q5, double f6, double q6) {
        const double w5 = pi * f5 / rate;
        const double w6 = pi * f6 / rate;
        double num[3] = {w5 * w5, w5 / q5, 1.0};
        double den[3] = {w6 * w6, w6 / q6, 1.0};
        design.bilinear(num, den, m_secB[sec], m_secA[sec], 2);
    };

    transition(kWbTransition, 16.0, 0.55, 1.024);
    transition(kWcTransition, 8.0, 0.63, 1.0);
    transition(kWdTransition, 2.0, 0.63, 1.0);
    transition(kWeTransition, 1.0, 0.63, 1.0);
    {
        // The numerator has no s term, unlike transition(), so above 0.25 Hz the response falls
        // with the square of frequency.
        const double w = pi * 0.25 / rate;
        const double q4 = 0.86;
        double num[3] = {1.0, 0.0, 0.0};
        double den[3] = {1.0, 1.0 / (q4 * w), 1.0 / (w * w)};
        design.bilinear(num, den, m_secB[kWfLowPass], m_secA[kWfLowPass], 2);
    }
    // transition() multiplies by pi, so 50 / pi Hz stands for 100 rad/s; in the same way Wm below
    // gets 250/7 rad/s.
    transition(kWhTransition, 50.0 / pi, 0.64, 1.0);
    transition(kWkTransition, 12.5, 0.63, 1.0);
    transition(kWmTransition, 125.0 / (7.0 * pi), 0.5, 1.0);
    {
        // With S = 2 rate s as the analog variable in rad/s, this is (1 + 0.08 S) / (1 + 0.125 S +
        // 0.0064 S^2).
        double num[3] = {1.0, 0.16 * rate, 0.0};
        double den[3] = {1.0, 0.25 * rate, 0.0256 * rate * rate};
        design.bilinear(num, den, m_secB[kWxSection], m_secA[kWxSection], 2);
    }
    {
        // In the same variable this is (0.42 + 0.045 S) / (1 + 0.044 S + 0.0009 S^2), so the gain
        // at zero frequency is 0.42.
        double num[3] = {0.42, 0.09 * rate, 0.0};
        double den[3] = {1.0, 0.088 * rate, 0.0036 * rate * rate};
        design.bilinear(num, den, m_secB[kWzSection], m_secA[kWzSection], 2);
    }
    step(kWbStep, 2.5, 0.90, 4.0, 0.95);
    step(kWfStep, 0.0625, 0.8, 0.1, 0.8);
    step(kWjStep, 3.75, 0.91, 5.32, 0.91);
    step(kWkStep, 2.37, 0.91, 3.35, 0.91);
    // Set last, so that Run() gives 0 unless the whole design is in place.
    m_ready = true;
    return 1;
}

// type selects the histories, which belong to one weighting alone, while band selects coefficients
// that several weightings share.
float CISO8041Analyze::Run(int type, int band, int sec1, int sec2, float x)
{
    if (!m_ready)
        return 0.0f;
    const BandLimit& bl = m_band[band];
    // The stages hand on extended precision; rounding to float happens once, at the return.
    long double y = x;
    y = Step(m_limitState[type][0], bl.hpB, bl.hpA, y);
    y = Step(m_limitState[type][1], bl.lpB, bl.lpA, y);
    if (sec1 != kNoSection)
        y = Step(m_state1[type], m_secB[sec1], m_secA[sec1], y);
    if (sec2 != kNoSection)
        y = Step(m_state2[type], m_secB[sec2], m_secA[sec2], y);
    return static_cast<float>(y);
}

// The first argument is the weighting's own history slot and matches its number in ISO8041_filter.
// Different weightings can therefore be interleaved on one object, but two signals through the
// same weighting need two objects.
float CISO8041Analyze::ISO8041_filter_wb(float x) { return Run(0, kBand04to100, kWbTransition, kWbStep, x); }
float CISO8041Analyze::ISO8041_filter_wc(float x) { return Run(1, kBand04to100, kWcTransition, kNoSection, x); }
float CISO8041Analyze::ISO8041_filter_wd(float x) { return Run(2, kBand04to100, kWdTransition, kNoSection, x); }
float CISO8041Analyze::ISO8041_filter_we(float x) { return Run(3, kBand04to100, kWeTransition, kNoSection, x); }
float CISO8041Analyze::ISO8041_filter_wf(float x) { return Run(4, kBand008to063, kWfLowPass, kWfStep, x); }
float CISO8041Analyze::ISO8041_filter_wh(float x) { return Run(5, kBand63to1259, kWhTransition, kNoSection, x); }
// Wj has no transition, so only the step follows the band limitation.
float CISO8041Analyze::ISO8041_filter_wj(float x) { return Run(6, kBand04to100, kNoSection, kWjStep, x); }
float CISO8041Analyze::ISO8041_filter_wk(float x) { return Run(7, kBand04to100, kWkTransition, kWkStep, x); }
float CISO8041Analyze::ISO8041_filter_wm(float x) { return Run(8, kBand07943to100, kWmTransition, kNoSection, x); }
float CISO8041Analyze::ISO8041_filter_wx(float x) { return Run(9, kBand07943to100, kWxSection, kNoSection, x); }
float CISO8041Analyze::ISO8041_filter_wz(float x) { return Run(10, kBand07943to100, kWzSection, kNoSection, x); }

// type is a number from 0 to 10, not a digit character: '0' is 48 in ASCII and lands in default,
// which returns 0 and touches no history.
float CISO8041Analyze::ISO8041_filter(float x, char type)
{
    switch (type) {
    case 0: return ISO8041_filter_wb(x);
    case 1: return ISO8041_filter_wc(x);
    case 2: return ISO8041_filter_wd(x);
    case 3: return ISO8041_filter_we(x);
    case 4: return ISO8041_filter_wf(x);
    case 5: return ISO8041_filter_wh(x);
    case 6: return ISO8041_filter_wj(x);
    case 7: return ISO8041_filter_wk(x);
    case 8: return ISO8041_filter_wm(x);
    case 9: return ISO8041_filter_wx(x);
    case 10: return ISO8041_filter_wz(x);
    default: return 0.0f;
    }
}
