// 1/X-octave analysis by Butterworth band-pass filters on a chain of signals decimated by two.
//
// The band filters of one stage share their input, so a block of stage input is run through
// all of them side by side (OctKernel.h); the stages are processed block by block, each
// stage's low-pass output feeding a buffer of the next stage. A long run of blocks is split
// between two threads: the first stage on one, handing its decimated output on block by block,
// and the stages after it on the other. The two halves carry about the same work (stage s has
// 2^-s of the samples), and each stage's state is touched by one thread only. Every band sees exactly the
// samples of the sample-by-sample definition in oct_1_X, and its arithmetic up to the order of
// its sums (see OctKernel.h).
#include "SpectraCore.h"

#include "FixedBankFilter.h"
#include "OctKernelApi.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace spectra_detail {

namespace {
constexpr int kMaxRunStages = 21;      // stage 21 would need a decimation factor of 2^21
constexpr int kCounterWrap = 1 << 21;  // the sample counter runs modulo 2^21
constexpr int kPendingCap = 1024;      // stage input buffered before a stage runs
constexpr int kCoefRows = 21;
constexpr int kStateRows = 12;
// Input samples of one Analyze_1_XOctBlocks call from which the stages are split between two
// threads (below it, starting a thread costs more than it saves).
constexpr long kSplitSamples = 1L << 17;
// Blocks the thread of the later stages waits for when it has caught up with the first stage.
constexpr long kWakeBlocks = 8;

template <typename T>
T* AlignedZeroed(size_t count)
{
    const size_t bytes = ((count * sizeof(T) + 63) / 64) * 64;
    void* p = std::aligned_alloc(64, bytes == 0 ? 64 : bytes);
    if (!p)
        throw std::bad_alloc();
    std::memset(p, 0, bytes == 0 ? 64 : bytes);
    return static_cast<T*>(p);
}
}  // namespace

struct OctState {
    OctStageFn fn = nullptr;
    int lanes = 2;
    int groups = 0;
    int xpad = 0;
    int runStages = 0;
    bool fast = false;
    double* coef = nullptr;    // kCoefRows x xpad
    double* ystate = nullptr;  // stages x kStateRows x xpad
    double xhist[kMaxRunStages][4] = {};
    int parity[kMaxRunStages] = {};
    float* pending = nullptr;  // kMaxRunStages x kPendingCap
    int pendingCount[kMaxRunStages] = {};
    float* partial = nullptr;  // stages x xpad: single-precision part of the energy sums
    int phase[kMaxRunStages] = {};  // stage samples since its last result, modulo kPartialRun
    CFilter* slotFilters = nullptr;  // sample-by-sample path: one filter per band slot
    float lastLow[kMaxRunStages] = {};  // newest low-pass output per stage
    // While the stages are split between two threads: where the first stage's decimated output
    // goes instead of the next stage's buffer.
    float* handOff = nullptr;
    int handOffCount = 0;
    int handOffCap = 0;
    std::vector<float> handOffBuffer;  // kept from run to run: the same size every time

    ~OctState()
    {
        std::free(coef);
        std::free(ystate);
        std::free(pending);
        std::free(partial);
        delete[] slotFilters;
    }
};

}  // namespace spectra_detail

using spectra_detail::OctState;

namespace {
bool AllZero(const float* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}
}  // namespace

OCT_X_Analyze::OCT_X_Analyze()
{
    std::memcpy(m_lowB, spectracore_internal::kDecimationLowB, sizeof(m_lowB));
    std::memcpy(m_lowA, spectracore_internal::kDecimationLowA, sizeof(m_lowA));
    std::memset(m_lowState, 0, sizeof(m_lowState));
}

OCT_X_Analyze::~OCT_X_Analyze() { DeleteMyMemory(); }

void OCT_X_Analyze::DeleteMyMemory()
{
    m_labels.clear();
    delete[] m_lastOut;
    m_lastOut = nullptr;
    delete[] m_filters;
    m_filters = nullptr;
    delete[] m_energy;
    m_energy = nullptr;
    delete[] m_stageCount;
    m_stageCount = nullptr;
    delete[] m_results;
    m_results = nullptr;
    delete m_fast;
    m_fast = nullptr;
}

int OCT_X_Analyze::init_1_XOct(float fs, int X)
{
    DeleteMyMemory();
    std::memset(m_lowState, 0, sizeof(m_lowState));
    m_X = X;
    m_fs = fs;
    m_counter = 0;
    m_decimation = 0;
    m_lastLow = 0.0f;
    // A failed set-up leaves an analyser without bands, whatever it had before.
    m_bandCount = 0;
    m_stages = 0;
    m_kTop = 0;

    if (X < 1 || X > 1000 || !(fs > 0.0f) || !std::isfinite(fs))
        return 0;

    const float g = static_cast<float>(std::pow(2.0, 1.0 / (2.0 * X)));
    const float limit = fs * 0.45f;
    if (1000.0f * g >= limit)
        return 0;

    int kTop = 1;
    while (1000.0 * std::pow(2.0, static_cast<double>(kTop) / X) * g < limit) {
        ++kTop;
        if (kTop > 64 * X)
            return 0;
    }
    const float lowest = 0.1f;
    int k0 = -1;
    if (!(1000.0 * std::pow(2.0, -1.0 / X) < lowest)) {
        k0 = -2;
        while (!(1000.0 * std::pow(2.0, static_cast<double>(k0) / X) < lowest))
            --k0;
    }
    const int bandCount = kTop - k0 - 1;
    const int stages = bandCount / X + 1;

    // Band-pass designs, one per position within the octave; every stage uses the same ones.
    CFilter* filters = new CFilter[X];
    const float gLow = static_cast<float>(std::pow(2.0, -1.0 / (2.0 * X)));
    for (int j = 0; j < X; ++j) {
        const double fc = 1000.0 * std::pow(2.0, static_cast<double>(kTop - 1 - j) / X);
        const double lower = fc * gLow;
        const double upper = static_cast<float>(g * fc);
        if (!filters[j].initFilter(3, 3, 3, 4, 0.0, lower, upper, 0.0, 0.0, fs)) {
            delete[] filters;
            return 0;
        }
    }

    std::unique_ptr<OctState> st(new OctState);
    spectra_detail::SelectOctKernel(spectra_detail::kIsaAuto, X, &st->fn, &st->lanes);
    st->xpad = ((X + 7) / 8) * 8;
    st->groups = (X + st->lanes - 1) / st->lanes;
    st->runStages = stages < spectra_detail::kMaxRunStages ? stages
                                                          : spectra_detail::kMaxRunStages;
    const int xp = st->xpad;

    // The block kernels rely on the numerator shape of a Butterworth band-pass section,
    // b0 (1 - 2 z^-2 + z^-4); any other design runs sample by sample.
    bool shapeOk = true;
    for (int j = 0; j < X && shapeOk; ++j) {
        const CFilter& f = filters[j];
        if (f.SectionCount() != 3 || f.SectionOrder() != 4) {
            shapeOk = false;
            break;
        }
        for (int k = 0; k < 3; ++k) {
            const double* b = f.Numerator() + k * 5;
            if (b[1] != 0.0 || b[3] != 0.0)
                shapeOk = false;
        }
    }
    st->fast = shapeOk;
    st->partial = spectra_detail::AlignedZeroed<float>(static_cast<size_t>(stages) * xp);
    if (st->fast) {
        st->coef = spectra_detail::AlignedZeroed<double>(spectra_detail::kCoefRows * xp);
        st->ystate = spectra_detail::AlignedZeroed<double>(
            static_cast<size_t>(stages) * spectra_detail::kStateRows * xp);
        st->pending = spectra_detail::AlignedZeroed<float>(
            static_cast<size_t>(spectra_detail::kMaxRunStages) * spectra_detail::kPendingCap);
        for (int j = 0; j < X; ++j) {
            for (int k = 0; k < 3; ++k) {
                const double* b = filters[j].Numerator() + k * 5;
                const double* a = filters[j].Denominator() + k * 5;
                double* c = st->coef + (k * 7) * xp + j;
                c[0 * xp] = b[0];
                c[1 * xp] = b[2];
                c[2 * xp] = b[4];
                c[3 * xp] = a[1];
                c[4 * xp] = a[2];
                c[5 * xp] = a[3];
                c[6 * xp] = a[4];
            }
        }
    } else {
        st->slotFilters = new CFilter[static_cast<size_t>(stages) * X];
        for (int s = 0; s < stages; ++s)
            for (int j = 0; j < X; ++j)
                st->slotFilters[s * X + j] = filters[j];
    }

    const size_t slots = static_cast<size_t>(stages) * X;
    const size_t padded = static_cast<size_t>(stages) * xp;
    m_filters = filters;
    m_lastOut = new float[padded]();
    m_energy = new double[padded]();
    m_stageCount = new long long[stages]();
    m_results = new float[slots]();
    m_fast = st.release();
    m_kTop = kTop;
    m_bandCount = bandCount;
    m_stages = stages;
    return 1;
}

float OCT_X_Analyze::lowfilter(float v, int s)
{
    return spectracore_internal::LowPassStep(v, m_lowState[s], m_lowA, m_lowB);
}

// The per-sample step: stage 0 on every sample, stage s on every 2^s-th sample, each on the
// newest low-pass output of the stage above.
void OCT_X_Analyze::oct_1_X(float x)
{
    OctState& st = *m_fast;
    if (st.fast) {
        // The block path with a block of one sample.
        RunStage(0, &x, 1);
        FlushPending();
    } else {
        const int xp = st.xpad;
        float input = x;
        m_decimation = 1;
        int s = 0;
        for (;;) {
            float* partial = st.partial + s * xp;
            for (int j = 0; j < m_X; ++j) {
                const float y = static_cast<float>(st.slotFilters[s * m_X + j].filter(input));
                m_lastOut[s * xp + j] = y;
                partial[j] += y * y;
            }
            if (++st.phase[s] == spectra_detail::kPartialRun)
                AddPartialSums(s);
            m_lastLow = lowfilter(input, s);
            input = static_cast<float>(static_cast<double>(m_lastLow) * 1.0055);
            ++m_stageCount[s];
            ++s;
            m_decimation *= 2;
            if (s >= st.runStages || m_counter % m_decimation != 0)
                break;
        }
    }
    ++m_counter;
    if (m_counter >= spectra_detail::kCounterWrap)
        m_counter = 0;
}

// Runs stage s over len of its input samples and passes the decimated low-pass output on.
void OCT_X_Analyze::RunStage(int s, const float* in, int len)
{
    OctState& st = *m_fast;
    const int xp = st.xpad;
    const bool emit = s + 1 < st.runStages;
    while (len > 0) {
        int chunk = len;
        // A kernel call never crosses the point where the partial sums are added in.
        if (chunk > spectra_detail::kPartialRun - st.phase[s])
            chunk = spectra_detail::kPartialRun - st.phase[s];
        float* out = nullptr;
        int* outCount = nullptr;
        int dummyCount = 0;
        if (emit && s == 0 && st.handOff) {
            const int room = st.handOffCap - st.handOffCount;
            if (chunk > 2 * room)
                chunk = 2 * room;
            out = st.handOff;
            outCount = &st.handOffCount;
        } else if (emit) {
            const int room = spectra_detail::kPendingCap - st.pendingCount[s + 1];
            if (chunk > 2 * room)
                chunk = 2 * room;
            out = st.pending + static_cast<size_t>(s + 1) * spectra_detail::kPendingCap;
            outCount = &st.pendingCount[s + 1];
        } else {
            outCount = &dummyCount;
        }
        spectra_detail::OctStageArgs a{};
        a.in = in;
        a.len = chunk;
        a.groups = st.groups;
        a.bands = m_X;
        a.xpad = xp;
        a.coef = st.coef;
        a.ystate = st.ystate + static_cast<size_t>(s) * spectra_detail::kStateRows * xp;
        a.xhist = st.xhist[s];
        a.partial = st.partial + s * xp;
        a.lastOut = m_lastOut + s * xp;
        a.lowB = m_lowB;
        a.lowA = m_lowA;
        a.lowState = m_lowState[s];
        a.lastLow = &st.lastLow[s];
        a.parity = &st.parity[s];
        a.emit = emit;
        a.decOut = out;
        a.decCount = outCount;
        st.fn(a);
        st.phase[s] += chunk;
        if (st.phase[s] == spectra_detail::kPartialRun)
            AddPartialSums(s);

        m_stageCount[s] += chunk;
        if (AllZero(in, chunk))
            SettleStage(s);
        in += chunk;
        len -= chunk;
        if (emit && !(s == 0 && st.handOff) &&
            st.pendingCount[s + 1] == spectra_detail::kPendingCap) {
            float* next = st.pending + static_cast<size_t>(s + 1) * spectra_detail::kPendingCap;
            st.pendingCount[s + 1] = 0;
            RunStage(s + 1, next, spectra_detail::kPendingCap);
        }
    }
}

// After digital silence the filters of a stage decay towards zero; once everything they hold
// is far below what a single-precision output or square can show, they are set to exactly
// zero. This keeps the arithmetic out of the denormal range (which is many times slower)
// without changing any result: outputs that small square to zero, and the next non-zero input
// outweighs them beyond the last bit.
void OCT_X_Analyze::SettleStage(int s)
{
    OctState& st = *m_fast;
    const size_t rows = static_cast<size_t>(spectra_detail::kStateRows) * st.xpad;
    double* y = st.ystate + static_cast<size_t>(s) * rows;
    for (size_t i = 0; i < rows; ++i)
        if (!(std::fabs(y[i]) < 1e-150))
            return;
    for (int i = 0; i < 9; ++i)
        if (!(std::fabs(m_lowState[s][i]) < 1e-35f))
            return;
    std::memset(y, 0, rows * sizeof(double));
    std::memset(m_lowState[s], 0, sizeof(m_lowState[s]));
}

// Adds the single-precision partial sums of stage s into its double energy sums.
void OCT_X_Analyze::AddPartialSums(int s)
{
    OctState& st = *m_fast;
    const int xp = st.xpad;
    float* partial = st.partial + static_cast<size_t>(s) * xp;
    double* energy = m_energy + static_cast<size_t>(s) * xp;
    for (int j = 0; j < m_X; ++j) {
        energy[j] += static_cast<double>(partial[j]);
        partial[j] = 0.0f;
    }
    if (s < spectra_detail::kMaxRunStages)
        st.phase[s] = 0;
}

void OCT_X_Analyze::FlushPending()
{
    OctState& st = *m_fast;
    for (int s = 1; s < st.runStages; ++s) {
        const int count = st.pendingCount[s];
        if (count > 0) {
            st.pendingCount[s] = 0;
            RunStage(s, st.pending + static_cast<size_t>(s) * spectra_detail::kPendingCap, count);
        }
    }
}

// Results of stages firstStage..endStage-1.
void OCT_X_Analyze::UpdateResults(int firstStage, int endStage)
{
    const int xp = m_fast->xpad;
    for (int s = firstStage; s < endStage; ++s) {
        const long long count = m_stageCount[s];
        if (count <= 1)
            continue;
        // A stage that has received samples reports every band, silence included, and starts
        // counting afresh.
        for (int j = 0; j < m_X; ++j) {
            const int b = s * m_X + j;
            double& e = m_energy[s * xp + j];
            float& partial = m_fast->partial[s * xp + j];
            if (b < m_bandCount)
                m_results[b] = static_cast<float>(
                    std::sqrt((e + static_cast<double>(partial)) / static_cast<double>(count)));
            e = 0.0;
            partial = 0.0f;
        }
        m_stageCount[s] = 0;
        if (s < spectra_detail::kMaxRunStages)
            m_fast->phase[s] = 0;
    }
}

float* OCT_X_Analyze::Analyze_1_XOct(float* x, long n)
{
    if (!m_fast || m_bandCount <= 0)
        return nullptr;
    if (x && n > 0) {
        OctState& st = *m_fast;
        if (st.fast) {
            RunFirstStageBlock(x, n);
            FlushPending();
        } else {
            for (long i = 0; i < n; ++i)
                oct_1_X(x[i]);
        }
    }
    UpdateResults(0, m_stages);
    return m_results;
}

// The first stage over n samples (block path).
void OCT_X_Analyze::RunFirstStageBlock(const float* x, long n)
{
    // Keep the counter's phase for the sample-by-sample step; the stages' own phases are in
    // st.parity.
    while (n > 0) {
        const int len = n > (1 << 20) ? (1 << 20) : static_cast<int>(n);
        RunStage(0, x, len);
        m_counter = static_cast<int>((m_counter + static_cast<long>(len)) %
                                     spectra_detail::kCounterWrap);
        x += len;
        n -= len;
    }
}

bool OCT_X_Analyze::Analyze_1_XOctBlocks(const float* x, long blockLen, long blocks, float* out)
{
    if (!m_fast || m_bandCount <= 0 || !x || !out || blockLen <= 0 || blocks <= 0)
        return false;
    OctState& st = *m_fast;
    const size_t bands = static_cast<size_t>(m_bandCount);
    // Bands of the first stage; the rest belong to the stages after it.
    const size_t firstBands = bands < static_cast<size_t>(m_X) ? bands : m_X;
    auto blockByBlock = [&](long from) {
        for (long b = from; b < blocks; ++b) {
            const float* r = Analyze_1_XOct(const_cast<float*>(x + b * blockLen), blockLen);
            std::memcpy(out + b * bands, r, bands * sizeof(float));
        }
        return true;
    };
    if (!st.fast || st.runStages < 2 || blocks < 2 || blockLen > (1L << 20) ||
        blockLen * blocks < spectra_detail::kSplitSamples ||
        std::thread::hardware_concurrency() < 2)
        return blockByBlock(0);

    // Every call leaves the stage buffers empty, so the stage after the first starts from the
    // handed-off samples alone. ends[b]: handed-off samples after block b.
    std::vector<float>& handOff = st.handOffBuffer;
    if (handOff.size() < static_cast<size_t>(blockLen * blocks / 2 + 2))
        handOff.resize(static_cast<size_t>(blockLen * blocks / 2 + 2));
    std::vector<int> ends(static_cast<size_t>(blocks));
    std::atomic<long> ready{0};
    auto laterStages = [&] {
        int begin = 0;
        for (long b = 0; b < blocks; ++b) {
            // Having caught up, wait for a few blocks at once rather than sleep and wake for
            // every block.
            long r = ready.load(std::memory_order_acquire);
            if (r <= b) {
                const long want = blocks - b < spectra_detail::kWakeBlocks ? blocks : b + spectra_detail::kWakeBlocks;
                while ((r = ready.load(std::memory_order_acquire)) < want)
                    ready.wait(r, std::memory_order_acquire);
            }
            RunStage(1, handOff.data() + begin, ends[static_cast<size_t>(b)] - begin);
            begin = ends[static_cast<size_t>(b)];
            FlushPending();
            UpdateResults(1, m_stages);
            if (bands > firstBands)
                std::memcpy(out + b * bands + firstBands, m_results + firstBands,
                            (bands - firstBands) * sizeof(float));
        }
    };
    st.handOff = handOff.data();
    st.handOffCount = 0;
    st.handOffCap = static_cast<int>(handOff.size());
    std::thread worker;
    try {
        worker = std::thread(laterStages);
    } catch (const std::system_error&) {
        st.handOff = nullptr;
        return blockByBlock(0);
    }
    for (long b = 0; b < blocks; ++b) {
        RunFirstStageBlock(x + b * blockLen, blockLen);
        ends[static_cast<size_t>(b)] = st.handOffCount;
        UpdateResults(0, 1);
        std::memcpy(out + b * bands, m_results, firstBands * sizeof(float));
        ready.store(b + 1, std::memory_order_release);
        ready.notify_one();
    }
    worker.join();
    st.handOff = nullptr;
    st.handOffCount = 0;
    return true;
}

int OCT_X_Analyze::Improve1_3OCTFreValue(int r)
{
    static const int kMantissa[10] = {1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000};
    if (r < 0)
        r += 10;
    if (r < 0 || r > 9)
        return 0;
    return kMantissa[r];
}

int OCT_X_Analyze::ImproveFreValue(int v)
{
    if (m_X >= 24) {
        const int r = v % 10;
        return r > 5 ? v - r + 5 : v - r;
    }
    const int r = v % 50;
    return r > 25 ? v - r + 50 : v - r;
}

std::vector<std::string>* OCT_X_Analyze::GetCenterFreName()
{
    m_labels.assign(m_bandCount, std::string());
    const int X = m_X;
    for (int i = 0; i < m_bandCount; ++i) {
        const int k = m_kTop - m_bandCount + i;
        const float fc = static_cast<float>(1000.0 * std::pow(2.0, static_cast<double>(k) / X));
        const int adj = k < 0 ? 3 * X : 0;
        const int e = ((3 * (k - adj)) / X) / 10;
        double value;
        if (X <= 3) {
            const int r = ((3 * k) / X) % 10;
            const int m = Improve1_3OCTFreValue(r);
            value = m * std::pow(10.0, e);
        } else {
            // The decade of the band: 3X bands per decade, counted downwards for bands below
            // 1 kHz, so that every label keeps its significant digits.
            const int q = k >= 0 ? k / (3 * X) : -((-k + 3 * X - 1) / (3 * X));
            const float d = static_cast<float>(std::pow(10.0, q));
            const int v = static_cast<int>(fc / d);
            value = static_cast<float>(static_cast<float>(ImproveFreValue(v)) * d);
        }
        int decimals = 0;
        switch (e) {
        case -2: decimals = 1; break;
        case -3: decimals = 2; break;
        case -4: decimals = 3; break;
        case -5: decimals = 4; break;
        default: decimals = 0; break;
        }
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed,
                                       decimals);
        m_labels[i].assign(buf, res.ptr);
    }
    return &m_labels;
}
