// SpectraCore: signal-analysis classes of Tarvex (fractional-octave filter banks, IIR filter
// design, sound-level and vibration weightings, FFT).
//
// Usage pattern of every analyser: create it, prepare it with its set-up operation, feed it
// blocks of samples, read the results, destroy it. Sampling rates are in hertz as float, samples
// are float (double for CFilter). Arrays passed in belong to the caller and are only read (the
// in-place operations of CFilter and CFFTAnalyze excepted). Arrays returned by an analyser belong
// to it and stay valid until its next set-up or analysis call or its destruction.
//
// The library keeps no global state; one object serves one thread (OCT_X_Analyze runs long
// runs of samples on threads of its own, inside its calls).
#pragma once

#include <string>
#include <vector>

#if defined(SPECTRACORE_BUILDING)
#define SPECTRACORE_API __attribute__((visibility("default")))
#else
#define SPECTRACORE_API
#endif

// ---------------------------------------------------------------------------------------------
// CFilter: recursive (IIR) filter design by the bilinear transform in cascade form, and
// filtering. Frequencies given to initFilter are in hertz, all other design frequencies are
// normalised to the sampling rate (0 .. 0.5).
// ---------------------------------------------------------------------------------------------
class SPECTRACORE_API CFilter {
public:
    CFilter();
    CFilter(const CFilter& other);
    CFilter& operator=(const CFilter& other);
    virtual ~CFilter();

    // Designs the filter: ifilt 1 Chebyshev I, 2 Chebyshev II, 3 Butterworth; band 1 low-pass,
    // 2 high-pass, 3 band-pass, 4 band-stop; ns second-order prototype sections; n = 2 for
    // low/high-pass and 4 for band-pass/band-stop; f1..f4 band edges in Hz (see iirbcf); db the
    // stop-band attenuation of the Chebyshev designs. Returns 1 on success. Returns 0 when the
    // parameters are out of range or the resulting filter would be unstable; the object then
    // has no sections and passes samples through unchanged.
    int initFilter(int ifilt, int band, int ns, int n, double f1, double f2, double f3, double f4,
                   double db, float fs);

    // The design steps. They touch no member of the object and write only the arrays given.
    void iirbcf(int ifilt, int band, int ns, int n, double f1, double f2, double f3, double f4,
                double db, double* b, double* a);
    void bwtf(int n, int k, int m, double* num, double* den);
    void chebyi(int n, int k, int m, double eps, double* num, double* den);
    void chebyii(int n, int k, int m, double ws, double att, double* num, double* den);
    void fblt(double* num, double* den, int n, int band, double fln, double fhn, double* b,
              double* a);
    void bilinear(double* num, double* den, double* b, double* a, int n);
    double warp(double f);
    double bpsub(double w, double fa, double fb);
    double omin(double x, double y);
    double combin(int n, int k);
    double cosh1(double x);

    // One sample through the cascade.
    double filter(double x);
    // len samples through the cascade, in place. Returns true.
    bool filter(double* x, int len);

    // Read access to the design (used by the analysers that run many filters of one design).
    int SectionOrder() const { return m_n; }
    int SectionCount() const { return m_ns; }
    const double* Numerator() const { return m_b; }
    const double* Denominator() const { return m_a; }

private:
    void Release();
    static bool SectionIsStable(const double* a, int n);

    double* m_b = nullptr;   // numerator, ns x (n + 1)
    double* m_a = nullptr;   // denominator, ns x (n + 1), a0 = 1
    double* m_x = nullptr;   // input history per section
    double* m_y = nullptr;   // output history per section
    int m_n = 0;             // section order
    int m_ns = 0;            // section count
};

// ---------------------------------------------------------------------------------------------
// OCT_X_Analyze: 1/X-octave analysis (X = 1, 3, 6, 12, 24, 48 ...) by Butterworth band-pass
// filters on a chain of signals decimated by two. Band centres lie on 1000 * 2^(k/X) Hz from
// the highest band whose upper edge stays below 0.45 fs down to the last centre >= 0.1 Hz.
// Results are root-mean-square values, highest band first; labels are lowest band first.
// ---------------------------------------------------------------------------------------------
namespace spectra_detail { struct OctState; struct OctUnit; struct OctBandRun; struct OctLowArgs; struct OctBandArgs; struct OctHalves; }

class SPECTRACORE_API OCT_X_Analyze {
public:
    OCT_X_Analyze();
    virtual ~OCT_X_Analyze();
    OCT_X_Analyze(const OCT_X_Analyze&) = delete;
    OCT_X_Analyze& operator=(const OCT_X_Analyze&) = delete;

    // Sets the analyser up for sampling rate fs and 1/X-octave bands. Returns 1 on success,
    // 0 when even the 1 kHz band does not fit below 0.45 fs (or the set-up cannot be made); the
    // analyser then has no bands and no labels, and Analyze_1_XOct returns nullptr.
    int init_1_XOct(float fs, int X);

    // Feeds n samples (continuing the previous call) and returns the band rms values, one per
    // band, highest band first. nullptr when the analyser is not set up.
    float* Analyze_1_XOct(float* x, long n);

    // Feeds blocks consecutive blocks of blockLen samples (continuing the previous call) and
    // writes each block's band rms values, GetBandCount() per block, highest band first, to
    // out: the values Analyze_1_XOct gives block by block. False when the analyser is not set
    // up.
    //
    // A long run of samples (in either call) is analysed on several threads that the analyser
    // starts when it first needs them and keeps until its next set-up or its destruction: the
    // stages overlap, each needing only the decimated output of the stage before, and the band
    // filters of a stage are shared out. The results are the same on any number of threads.
    bool Analyze_1_XOctBlocks(const float* x, long blockLen, long blocks, float* out);

    // The centre-frequency names, one per band, lowest band first ("." is the decimal point).
    std::vector<std::string>* GetCenterFreName();

    int GetBandCount() const { return m_bandCount; }

private:
    void oct_1_X(float x);
    float lowfilter(float v, int s);
    void DeleteMyMemory();
    int ImproveFreValue(int v);
    int Improve1_3OCTFreValue(int r);

    void BuildUnits(spectra_detail::OctState& st);
    void UnitLanes(const spectra_detail::OctUnit& u, int& first, int& end) const;
    spectra_detail::OctBandArgs BandArgs(const spectra_detail::OctUnit& u,
                                         spectra_detail::OctBandRun& r, const float* in, int len);
    void AfterBandChunk(const spectra_detail::OctUnit& u, spectra_detail::OctBandRun& r,
                        const float* in, int len);
    void RunBandUnit(spectra_detail::OctUnit& u, const float* in, int len);
    void RunCascadeStep(spectra_detail::OctUnit& u, long d);
    void StepInput(int s, long d, const float*& in, int& len) const;
    spectra_detail::OctHalves StepHalves(long d) const;
    void UpdateRunResults(const spectra_detail::OctUnit& u, spectra_detail::OctBandRun& r);
    void RunLowUnit(spectra_detail::OctUnit& u, const float* in, int len);
    spectra_detail::OctLowArgs LowArgs(int s, int* made, const float* in, int len);
    spectra_detail::OctLowArgs ChainLowArgs(spectra_detail::OctBandRun& r, const float* in,
                                            int len);
    void RunChainStep(spectra_detail::OctUnit& u, long d);
    void WriteRunRow(const spectra_detail::OctUnit& u, spectra_detail::OctBandRun& r, long d);
    void SettleLow(int s, const float* in, int len);
    void UpdateUnitResults(spectra_detail::OctUnit& u);
    void RunUnitStep(spectra_detail::OctUnit& u, long d);
    long ReadySteps(const spectra_detail::OctUnit& u) const;
    void WorkOnJob();
    void RunJob();
    void FeedBlocks(const float* x, long blockLen, long blocks, float* out);
    void UpdateResults();

    int m_X = 0;                    // bands per octave
    float m_fs = 0.0f;              // sampling rate of the last set-up
    CFilter* m_filters = nullptr;   // one band-pass design per position in the octave
    int m_decimation = 0;           // 2^s of the stage being fed
    int m_counter = 0;              // input samples modulo 2^21
    float* m_lastOut = nullptr;     // newest output per band slot
    double* m_energy = nullptr;     // sum of squares per band slot since its last result (with
                                    // the newest squares still in the block state's partial sums)
    float m_lastLow = 0.0f;         // newest decimation low-pass output
    long long* m_stageCount = nullptr;  // samples per stage since its count was last cleared
    float* m_results = nullptr;     // newest rms value per band slot
    int m_kTop = 0;                 // one above the index of the highest band
    float m_lowB[9];                // decimation low-pass numerator
    float m_lowA[9];                // decimation low-pass denominator
    float m_lowState[21][9];        // one state row per stage that can run
    int m_bandCount = 0;
    int m_stages = 0;               // S = bandCount / X + 1
    std::vector<std::string> m_labels;
    spectra_detail::OctState* m_fast = nullptr;  // block-processing state of the band filters
};

// ---------------------------------------------------------------------------------------------
// COCT_1Analyze: fixed-coefficient octave bank, 21 bands (the top one centred at fs / 3),
// reporting mean squares, highest band first.
// ---------------------------------------------------------------------------------------------
class SPECTRACORE_API COCT_1Analyze {
public:
    COCT_1Analyze();
    COCT_1Analyze(const COCT_1Analyze& other);
    COCT_1Analyze& operator=(const COCT_1Analyze& other);
    virtual ~COCT_1Analyze();

    void oct_init();
    float* Analyze_oct(float* x, long n);
    float* Analyze_oct(float* x, long n, long total, int offset, int& pos, int step);
    float* Analyze(float* x, long n, long total, int offset, int start);

private:
    void oct_1(float x);
    float bandfilter_1(float u, int s);
    float lowfilter_1(float u, int s);
    float* UpdateResults();

    int m_decimation = 0;
    int m_counter = 0;
    float m_bandState[22][9];
    float m_lowState[22][9];
    float m_lastOut[21];
    float m_energy[21];
    int m_stageCount[22];
    float m_results[21];
    float m_bandB[9];
    float m_bandA[9];
    float m_lastLow = 0.0f;
    float m_lowB[9];
    float m_lowA[9];
};

// ---------------------------------------------------------------------------------------------
// COCT_1_3Analyze: fixed-coefficient one-third-octave bank, 63 bands (the top three centred at
// fs / 3 times 2^(1/3), 1 and 2^(-1/3)), reporting mean squares, highest band first.
// ---------------------------------------------------------------------------------------------
class SPECTRACORE_API COCT_1_3Analyze {
public:
    COCT_1_3Analyze();
    COCT_1_3Analyze(const COCT_1_3Analyze& other);
    COCT_1_3Analyze& operator=(const COCT_1_3Analyze& other);
    virtual ~COCT_1_3Analyze();

    int init_1_3oct();
    float* Analyze_1_3oct(float* x, long n);
    float* Analyze_1_3oct(float* x, long n, long total, int offset, int& pos, int step);
    float* Analyze(float* x, long n, long total, int offset, int start);

private:
    void oct_1_3(float x);
    float bandfilter(float u, int b);
    float lowfilter(float u, int s);
    float* UpdateResults();

    float m_bandA[3][9];
    float m_lowB[9];
    float m_lowA[9];
    float m_bandB[3][9];
    float m_bandState[64][9];
    float m_lowState[22][9];
    int m_decimation = 0;
    int m_counter = 0;
    int m_stageCount[22];
    float m_lastOut[64];
    float m_lastLow = 0.0f;
    float m_energy[64];
    float m_results[64];
};

// ---------------------------------------------------------------------------------------------
// CAllAnalyze: sound-level-meter core at 48 kHz. Channels: 0 unweighted, 1 C, 2 A, 3 B, 4 D.
// Callers read the public result members after weight().
// ---------------------------------------------------------------------------------------------
class SPECTRACORE_API CAllAnalyze {
public:
    CAllAnalyze();
    CAllAnalyze(const CAllAnalyze& other);
    CAllAnalyze& operator=(const CAllAnalyze& other);
    virtual ~CAllAnalyze();

    void weight_init();
    void weight(float* x, long n);
    void weight(float* x, long n, long total, int offset, int& pos, int step);

    float m_peak[5];        // largest magnitude since weight_init
    float m_fast[5];        // rms of the Fast average
    float m_slow[5];        // rms of the Slow average
    float m_impulse[5];     // rms of the Impulse average
    float m_callRms[5];     // rms over the samples of the last call

private:
    float wei_a(float u);
    float wei_b(float u);
    float wei_c(float u);
    float wei_d(float u);
    void Sample(float x);
    void CloseBlock();
    void EndCall(long n);

    int m_blockCount = 0;
    float m_dState[5];
    float m_bState[2];
    float m_aState[3];
    float m_cState[6];
    float m_aB[5], m_aA[5];
    float m_bB[3], m_bA[3];
    float m_cB[5], m_cA[5];
    float m_dB[7], m_dA[7];
    float m_blockSum[5];
    float m_fastAvg[5];
    float m_slowAvg[5];
    float m_impulseAvg[5];
    float m_riseAvg[5];
    float m_callEnergy[5];
    float m_carried[5];
};

// ---------------------------------------------------------------------------------------------
// CFFTAnalyze: windows, in-place real FFT (2 .. 65536 points), auto and cross spectra,
// one-third-octave summation of a power spectrum, anti-aliasing low-pass.
// Spectrum layout after the transform of n points: x[0] = Re bin 0, x[k] = Re bin k
// (k = 1..n/2), x[n-k] = Im bin k (k = 1..n/2-1).
// ---------------------------------------------------------------------------------------------
class SPECTRACORE_API CFFTAnalyze {
public:
    CFFTAnalyze();
    CFFTAnalyze(const CFFTAnalyze& other);
    CFFTAnalyze& operator=(const CFFTAnalyze& other);
    virtual ~CFFTAnalyze();

    void fft_init();
    void WinType_FFT(float* x, long n, int type);
    void correl(float* x, float* y, long n, int type);
    float* ffttooct(float* spec, float fs, long n, int type);
    float aliasingfilter(float x);

private:
    void AddWin(float* x, long n, int type);
    void RFFT(float* x, long n);
    int init_aliasing();

    float* m_cos = nullptr;
    float* m_sin = nullptr;
    float* m_block1 = nullptr;
    float* m_block2 = nullptr;
    float m_bands[31];
    float m_lowState[7];
    float m_lowB[7];
    float m_lowA[7];
};

// ---------------------------------------------------------------------------------------------
// CISO8041Analyze: vibration frequency weightings. Types: 0 Wb, 1 Wc, 2 Wd, 3 We, 4 Wf, 5 Wh,
// 6 Wj, 7 Wk, 8 Wm, 9 Wx, 10 Wz. Each type keeps its own filter state.
// ---------------------------------------------------------------------------------------------
class SPECTRACORE_API CISO8041Analyze {
public:
    CISO8041Analyze();
    CISO8041Analyze(const CISO8041Analyze& other);
    CISO8041Analyze& operator=(const CISO8041Analyze& other);
    virtual ~CISO8041Analyze();

    // Designs every weighting for fs. Returns 1, or 0 when fs < 250 (the object is then not
    // usable and ISO8041_filter returns 0).
    int init_ISO8041(float fs);
    // One sample through weighting type 0..10; other types return 0.
    float ISO8041_filter(float x, char type);

private:
    float ISO8041_filter_wb(float x);
    float ISO8041_filter_wc(float x);
    float ISO8041_filter_wd(float x);
    float ISO8041_filter_we(float x);
    float ISO8041_filter_wf(float x);
    float ISO8041_filter_wh(float x);
    float ISO8041_filter_wj(float x);
    float ISO8041_filter_wk(float x);
    float ISO8041_filter_wm(float x);
    float ISO8041_filter_wx(float x);
    float ISO8041_filter_wz(float x);

    // Band limitation: a second-order Butterworth high-pass followed by a second-order
    // Butterworth low-pass (b0..b2, a0..a2 each), as the weighting standards define it.
    struct BandLimit {
        double hpB[3], hpA[3];
        double lpB[3], lpA[3];
    };
    float Run(int type, int band, int sec1, int sec2, float x);

    BandLimit m_band[4];               // 0.4-100, 0.7943-100, 0.08-0.63, 6.3-1258.925 Hz
    double m_secB[14][3];              // weighting sections (order in the source)
    double m_secA[14][3];
    long double m_limitState[11][2][2];  // high-pass and low-pass state per type
    long double m_state1[11][2];       // first-section state per type
    long double m_state2[11][2];       // second-section state per type
    bool m_ready = false;
};
