// 1/X-octave analysis by Butterworth band-pass filters on a chain of signals decimated by two.
//
// The work of a stage is split into units: the stage's decimation low-pass, which makes the
// next stage's input, and runs of its band lane groups, whose bands share the stage input and
// run side by side in SIMD lanes (OctKernel.h). A call is cut into jobs of at most kJobSamples
// input samples and a job into steps (the caller's blocks, cut to at most kStepMax samples);
// every unit runs the job's steps in order, and a unit of stage s + 1 can run a step as soon as
// the low-pass of stage s has run it. One scheduler runs every job: on the calling thread alone
// for a short job, on several threads for a long one, each taking whichever unit can go on, so
// that the stages overlap and the cores stay busy. Each unit's state is touched by one thread
// at a time. Every band sees exactly the samples of the sample-by-sample definition in oct_1_X,
// and its arithmetic up to the order of its sums (see OctKernel.h); the split into units is
// fixed by the set-up, so the results do not depend on the number of threads.
#include "SpectraCore.h"

#include "FixedBankFilter.h"
#include "OctKernelApi.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace spectra_detail {

namespace {
constexpr int kMaxRunStages = 21;      // stage 21 would need a decimation factor of 2^21
constexpr int kCounterWrap = 1 << 21;  // the sample counter runs modulo 2^21
constexpr int kCoefRows = 21;
constexpr int kStateRows = 12;
constexpr long kStepMax = 1L << 16;    // input samples of one step at most
constexpr long kJobSamples = 1L << 21; // input samples of one job at most
constexpr long kJobSteps = 4096;       // steps of one job at most
// Jobs of fewer input samples run on the calling thread alone (below it, handing work to
// other threads costs more than it saves).
constexpr long kSplitSamples = 1L << 17;
// Steps after which a low-pass wakes the threads waiting for work (besides its last step):
// waking for every step would cost more than the waiting saves.
constexpr long kWakeSteps = 8;
// Relative cost of a low-pass against one lane group of the same stage, for the thread count.
constexpr double kLowCost = 0.3;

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

// The deeper stages' inputs of a job, one after the other in one region of memory, in huge
// pages where the system gives them: a long job's region is several megabytes, and in small
// pages the first touch of each 4 KiB costs a fault of its own. The region is kept from job to
// job and made anew only when a job needs more.
class StageInputs {
public:
    StageInputs() = default;
    StageInputs(const StageInputs&) = delete;
    StageInputs& operator=(const StageInputs&) = delete;
    ~StageInputs() { Release(); }

    // Room for the inputs of stages 1 .. stages - 1 of a job of `samples` input samples:
    // stage s's (samples >> s) + 4 values.
    void Reserve(int stages, long samples)
    {
        size_t total = 0;
        for (int s = 1; s < stages; ++s) {
            m_offset[s] = total;
            const size_t need = static_cast<size_t>((samples >> s) + 4);
            total += (need + 15) & ~size_t(15);  // each stage on a cache line of its own
        }
        if (total > m_capacity)
            Allocate(total);
    }
    float* Stage(int s) const { return m_base + m_offset[s]; }

private:
    void Allocate(size_t count)
    {
        Release();
        const size_t bytes = ((count * sizeof(float) + kHuge - 1) / kHuge) * kHuge;
#ifdef __linux__
        // A huge page's worth more than asked, so that the region can start on a boundary;
        // what lies before and after the region goes back at once.
        void* mapped = ::mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kHuge - 1) & ~std::uintptr_t(kHuge - 1);
        if (aligned > start)
            ::munmap(mapped, aligned - start);
        if (start + kHuge > aligned)
            ::munmap(reinterpret_cast<void*>(aligned + bytes), start + kHuge - aligned);
        ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
        m_mapped = reinterpret_cast<void*>(aligned);
        m_mappedBytes = bytes;
        m_base = reinterpret_cast<float*>(aligned);
#else
        m_base = AlignedZeroed<float>(bytes / sizeof(float));
#endif
        m_capacity = bytes / sizeof(float);
    }
    void Release()
    {
#ifdef __linux__
        if (m_mapped)
            ::munmap(m_mapped, m_mappedBytes);
        m_mapped = nullptr;
        m_mappedBytes = 0;
#else
        std::free(m_base);
#endif
        m_base = nullptr;
        m_capacity = 0;
    }

    static constexpr size_t kHuge = size_t(2) << 20;
    float* m_base = nullptr;
    size_t m_capacity = 0;  // floats
    size_t m_offset[kMaxRunStages] = {};
#ifdef __linux__
    void* m_mapped = nullptr;
    size_t m_mappedBytes = 0;
#endif
};

// Threads kept for the jobs of one analyser, started when a job first asks for them.
class OctPool {
public:
    OctPool() = default;
    OctPool(const OctPool&) = delete;
    OctPool& operator=(const OctPool&) = delete;
    ~OctPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_start.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    // Runs work on `count` threads at most, the calling thread among them, and returns when
    // every one has returned from it. Fewer threads take part when no more can be started.
    void Run(int count, const std::function<void()>& work)
    {
        while (static_cast<int>(m_threads.size()) < count - 1) {
            const int index = static_cast<int>(m_threads.size()) + 1;
            try {
                m_threads.emplace_back([this, index] { Loop(index); });
            } catch (const std::system_error&) {
                break;
            }
        }
        const int helpers = std::min(count - 1, static_cast<int>(m_threads.size()));
        if (helpers > 0) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_work = &work;
                m_want = helpers;
                m_running = helpers;
                ++m_job;
            }
            m_start.notify_all();
        }
        work();
        if (helpers > 0) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_done.wait(lock, [this] { return m_running == 0; });
            m_work = nullptr;
        }
    }

private:
    void Loop(int index)
    {
        long seen = 0;
        for (;;) {
            const std::function<void()>* work = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_start.wait(lock, [&] { return m_stop || m_job != seen; });
                if (m_stop)
                    return;
                seen = m_job;
                if (index > m_want)
                    continue;
                work = m_work;
            }
            (*work)();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_running == 0)
                m_done.notify_one();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    const std::function<void()>* m_work = nullptr;
    long m_job = 0;
    int m_want = 0;
    int m_running = 0;
    bool m_stop = false;
};
}  // namespace

// What a unit's band groups carry from call to call for one stage: the four newest stage
// inputs (newest first), the stage samples since the partial sums were last added in, and
// since the last result.
struct OctBandRun {
    int stage = 0;
    double xhist[4] = {};
    int phase = 0;
    long long count = 0;
    // In the unit of every stage's band and the deeper low-passes: the next stage's input made
    // in the current job.
    int made = 0;
};

// A unit of a stage's work: its decimation low-pass, or a run of its band lane groups. Where
// a stage's bands fill one group of half the vector's lanes, one unit carries the bands of
// every stage: stage 0's in one half of the lanes, the deeper stages' one after the other in
// the other half (the kernels' pair), the two halves over as many samples. With one band per
// octave that unit carries the low-passes of the deeper stages too (chain), each beside its
// stage's band; stage 0's low-pass, which makes their input, is a unit of its own.
struct OctUnit {
    int stage = 0;
    bool low = false;
    bool fused = false;  // the low-pass and the stage's one lane group together
    bool chain = false;  // every stage's band and the low-passes from stage 1 on
    int group0 = 0;
    int groups = 0;
    // Band groups: one run for the unit's stage, or, for the unit of every stage, one per
    // stage from stage 0 on. None for a low-pass.
    std::vector<OctBandRun> runs;
    // Low-pass: the next stage's input made in the current job.
    int made = 0;
    // Steps of the current job run, and whether a thread is running the unit.
    std::atomic<long> done{0};
    std::atomic<bool> busy{false};
};

// Step d's inputs for the unit of every stage: stage 0's in half A, the deeper stages' one
// stage after the other in half B, from run b (stage 1) on; each half's pointer and count move
// on as the kernels take its inputs.
struct OctHalves {
    const float* inA = nullptr;
    int lenA = 0;
    size_t b = 1;
    const float* inB = nullptr;
    int lenB = 0;
};

// A step of a job: input samples offset .. offset + len - 1 of the job's input; row is the row
// of the caller's output when the step ends one of its blocks, -1 otherwise.
struct OctStep {
    long offset;
    int len;
    long row;
};

struct OctState {
    OctKernelFns fns;
    int lanes = 2;
    int groups = 0;
    int xpad = 0;
    int runStages = 0;
    bool fast = false;
    double* coef = nullptr;    // kCoefRows x xpad
    double* ystate = nullptr;  // stages x kStateRows x xpad
    int parity[kMaxRunStages] = {};
    float* partial = nullptr;  // stages x xpad: single-precision part of the energy sums
    int phase[kMaxRunStages] = {};  // sample-by-sample path: stage samples modulo kPartialRun
    CFilter* slotFilters = nullptr;  // sample-by-sample path: one filter per band slot
    float lastLow[kMaxRunStages] = {};  // newest low-pass output per stage
    alignas(64) double lowSteps[kLowStepWeights] = {};  // the low-pass's eight-step weights
    // A low-pass whose output goes nowhere, beside the deepest stage's band in the unit of
    // every stage (the kernel takes a band beside a low-pass).
    struct SpareLow {
        float state[9] = {};
        float last = 0.0f;
        int parity = 0;
    } spare;

    // Units in the order the scheduler prefers them: by stage, the low-pass first.
    std::unique_ptr<OctUnit[]> units;
    int unitCount = 0;
    int lowUnit[kMaxRunStages] = {};  // index of each stage's low-pass unit, -1 for none
    int threads = 1;                  // threads a long job can keep busy

    // The current job.
    std::vector<OctStep> steps;
    long jobSamples = 0;
    const float* jobIn = nullptr;
    float* jobOut = nullptr;
    StageInputs stageIn;                        // stage s >= 1: its input made in the job
    std::vector<int> ends[kMaxRunStages];       // stage s >= 1: its input after each step
    std::atomic<int> unitsLeft{0};
    std::atomic<long> epoch{0};  // counts the events that let a waiting thread go on

    OctPool pool;  // declared last: its threads stop before anything they use goes

    ~OctState()
    {
        std::free(coef);
        std::free(ystate);
        std::free(partial);
        delete[] slotFilters;
    }
};

}  // namespace spectra_detail

using spectra_detail::OctState;
using spectra_detail::OctBandRun;
using spectra_detail::OctUnit;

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
    spectra_detail::SelectOctKernel(spectra_detail::kIsaAuto, X, &st->fns, &st->lanes);
    st->xpad = ((X + 7) / 8) * 8;
    st->groups = (X + st->lanes - 1) / st->lanes;
    st->runStages = stages < spectra_detail::kMaxRunStages ? stages
                                                          : spectra_detail::kMaxRunStages;
    const int xp = st->xpad;

    // The block kernels rely on the numerator shape of a Butterworth band-pass section,
    // b0 (1 - 2 z^-2 + z^-4) with b0 non-zero, exactly; any other design runs sample by
    // sample.
    bool shapeOk = true;
    for (int j = 0; j < X && shapeOk; ++j) {
        const CFilter& f = filters[j];
        if (f.SectionCount() != 3 || f.SectionOrder() != 4) {
            shapeOk = false;
            break;
        }
        for (int k = 0; k < 3; ++k) {
            const double* b = f.Numerator() + k * 5;
            if (b[0] == 0.0 || b[1] != 0.0 || b[2] != -2.0 * b[0] || b[3] != 0.0 ||
                b[4] != b[0])
                shapeOk = false;
        }
    }
    st->fast = shapeOk;
    spectra_detail::OctLowStepWeights(m_lowA, st->lowSteps);
    st->partial = spectra_detail::AlignedZeroed<float>(static_cast<size_t>(stages) * xp);
    if (st->fast) {
        st->coef = spectra_detail::AlignedZeroed<double>(spectra_detail::kCoefRows * xp);
        st->ystate = spectra_detail::AlignedZeroed<double>(
            static_cast<size_t>(stages) * spectra_detail::kStateRows * xp);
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
        BuildUnits(*st);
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

// The units of every stage that runs: stage 0's lane groups one by one, as they carry the most
// samples, and at stage s runs of up to 2^s groups, so that no unit carries much more work
// than a group of stage 0; before them the stage's low-pass when there is a next stage.
void OCT_X_Analyze::BuildUnits(OctState& st)
{
    std::vector<std::pair<int, std::pair<int, int>>> plan;  // stage, first group, groups
    double total = 0.0;
    // One band per octave on four lanes runs beside the low-pass in one loop at no extra cost
    // (a group -2 stands for the two together).
    const bool fuse = st.fns.fused && m_X == 1 && st.lanes == 4;
    // Bands that fill one group of four lanes, with a kernel for two such groups at once: one
    // unit for the bands of every stage (a group -3), after the low-passes, whose outputs
    // it waits for.
    const bool cascade = !fuse && st.fns.pair && st.lanes == 4 && st.groups == 1 &&
                         st.runStages > 1;
    // One band per octave with a kernel for two such bands beside their low-passes: stage 0's
    // low-pass, then one unit for the rest (a group -4).
    const bool chain = fuse && st.fns.fusedPair && st.runStages > 1;
    if (chain) {
        for (int s = 0; s < st.runStages; ++s)
            st.lowUnit[s] = -1;
        st.lowUnit[0] = 0;
        plan.push_back({0, {-1, 0}});
        plan.push_back({0, {-4, 1}});
        total = spectra_detail::kLowCost + 1.0;
    }
    for (int s = 0; s < st.runStages && !chain; ++s) {
        const double weight = std::ldexp(1.0, -s);
        st.lowUnit[s] = -1;
        if (fuse && s + 1 < st.runStages) {
            st.lowUnit[s] = static_cast<int>(plan.size());
            plan.push_back({s, {-2, 1}});
            total += weight;
            continue;
        }
        if (s + 1 < st.runStages) {
            st.lowUnit[s] = static_cast<int>(plan.size());
            plan.push_back({s, {-1, 0}});
            total += weight * spectra_detail::kLowCost;
        }
        if (cascade)
            continue;
        const int run = s >= 20 ? st.groups : std::min(st.groups, 1 << s);
        for (int g = 0; g < st.groups; g += run) {
            const int n = std::min(run, st.groups - g);
            plan.push_back({s, {g, n}});
            total += weight * n;
        }
    }
    if (cascade) {
        // As much work as stage 0's group alone: the deeper stages' take the other lanes.
        plan.push_back({0, {-3, 1}});
        total += 1.0;
    }
    st.unitCount = static_cast<int>(plan.size());
    st.units.reset(new OctUnit[plan.size()]);
    for (size_t i = 0; i < plan.size(); ++i) {
        OctUnit& u = st.units[i];
        const int kind = plan[i].second.first;
        u.stage = plan[i].first;
        u.low = kind == -1 || kind == -2;
        u.fused = kind == -2;
        u.chain = kind == -4;
        u.group0 = kind >= 0 ? kind : 0;
        u.groups = plan[i].second.second;
        if (kind == -3 || kind == -4) {
            u.runs.resize(static_cast<size_t>(st.runStages));
            for (int s = 0; s < st.runStages; ++s)
                u.runs[static_cast<size_t>(s)].stage = s;
        } else if (kind != -1) {
            u.runs.resize(1);
            u.runs[0].stage = u.stage;
        }
    }
    // Enough threads for the work to be spread as thinly as a group of stage 0.
    st.threads = std::max(1, static_cast<int>(std::ceil(total)));
}

// The per-sample step of designs the block kernels do not take: stage 0 on every sample,
// stage s on every 2^s-th sample, each on the newest low-pass output of the stage above.
void OCT_X_Analyze::oct_1_X(float x)
{
    OctState& st = *m_fast;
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
        if (++st.phase[s] == spectra_detail::kPartialRun) {
            double* energy = m_energy + static_cast<size_t>(s) * xp;
            for (int j = 0; j < m_X; ++j) {
                energy[j] += static_cast<double>(partial[j]);
                partial[j] = 0.0f;
            }
            st.phase[s] = 0;
        }
        m_lastLow = lowfilter(input, s);
        input = static_cast<float>(static_cast<double>(m_lastLow) * 1.0055);
        ++m_stageCount[s];
        ++s;
        m_decimation *= 2;
        if (s >= st.runStages || m_counter % m_decimation != 0)
            break;
    }
    ++m_counter;
    if (m_counter >= spectra_detail::kCounterWrap)
        m_counter = 0;
}

// Band lanes of a unit: lane j of its stage for j in [first, end).
void OCT_X_Analyze::UnitLanes(const OctUnit& u, int& first, int& end) const
{
    first = u.group0 * m_fast->lanes;
    end = std::min((u.group0 + u.groups) * m_fast->lanes, m_X);
}

spectra_detail::OctBandArgs OCT_X_Analyze::BandArgs(const OctUnit& u, OctBandRun& r,
                                                    const float* in, int len)
{
    OctState& st = *m_fast;
    const int xp = st.xpad;
    const int s = r.stage;
    spectra_detail::OctBandArgs a{};
    a.in = in;
    a.len = len;
    a.group0 = u.group0;
    a.groups = u.groups;
    a.bands = m_X;
    a.xpad = xp;
    a.coef = st.coef;
    a.ystate = st.ystate + static_cast<size_t>(s) * spectra_detail::kStateRows * xp;
    a.xhist = r.xhist;
    a.partial = st.partial + s * xp;
    a.lastOut = m_lastOut + s * xp;
    return a;
}

// The longest part of len inputs that a kernel call of run r may take: a call never crosses
// the point where the partial sums are added in.
static int BandChunk(const spectra_detail::OctBandRun& r, int len)
{
    return std::min(len, spectra_detail::kPartialRun - r.phase);
}

// Book-keeping of run r of unit u after a kernel call over its inputs in[0..len).
void OCT_X_Analyze::AfterBandChunk(const OctUnit& u, OctBandRun& r, const float* in, int len)
{
    OctState& st = *m_fast;
    const int xp = st.xpad;
    const int s = r.stage;
    r.phase += len;
    r.count += len;
    if (r.phase == spectra_detail::kPartialRun) {
        int first = 0, end = 0;
        UnitLanes(u, first, end);
        float* partial = st.partial + static_cast<size_t>(s) * xp;
        double* energy = m_energy + static_cast<size_t>(s) * xp;
        for (int j = first; j < end; ++j) {
            energy[j] += static_cast<double>(partial[j]);
            partial[j] = 0.0f;
        }
        r.phase = 0;
    }
    // After digital silence the filters decay towards zero; once everything they hold is far
    // below what a single-precision output or square can show, they are set to exactly zero.
    // This keeps the arithmetic out of the denormal range (which is many times slower)
    // without changing any result: outputs that small square to zero, and the next non-zero
    // input outweighs them beyond the last bit.
    if (AllZero(in, len)) {
        double* ystate = st.ystate + static_cast<size_t>(s) * spectra_detail::kStateRows * xp;
        const int lane0 = u.group0 * st.lanes;
        const int lanes = u.groups * st.lanes;
        bool tiny = true;
        for (int row = 0; row < spectra_detail::kStateRows && tiny; ++row)
            for (int j = lane0; j < lane0 + lanes; ++j)
                if (!(std::fabs(ystate[row * xp + j]) < 1e-150)) {
                    tiny = false;
                    break;
                }
        if (tiny)
            for (int row = 0; row < spectra_detail::kStateRows; ++row)
                std::memset(ystate + row * xp + lane0, 0, sizeof(double) * lanes);
    }
}

// The band groups of a unit of one stage over len of its stage's input samples.
void OCT_X_Analyze::RunBandUnit(OctUnit& u, const float* in, int len)
{
    OctState& st = *m_fast;
    OctBandRun& r = u.runs[0];
    while (len > 0) {
        const int chunk = BandChunk(r, len);
        const spectra_detail::OctBandArgs a = BandArgs(u, r, in, chunk);
        if (u.fused)
            st.fns.fused(a, LowArgs(u.stage, &u.made, in, chunk));
        else
            st.fns.bands(a);
        AfterBandChunk(u, r, in, chunk);
        in += chunk;
        len -= chunk;
    }
}

// Step d for the unit of every stage's bands: stage 0's inputs in one half of the lanes, the
// deeper stages' inputs one stage after the other in the other half, for as long as both
// halves have inputs left; then the rest alone.
void OCT_X_Analyze::RunCascadeStep(OctUnit& u, long d)
{
    OctState& st = *m_fast;
    OctBandRun& top = u.runs[0];
    spectra_detail::OctHalves h = StepHalves(d);
    auto& [inA, lenA, b, inB, lenB] = h;
    // A chunk of run r over in[0..chunk) done.
    auto after = [&](OctBandRun& r, const float*& in, int& len, int chunk) {
        AfterBandChunk(u, r, in, chunk);
        in += chunk;
        len -= chunk;
    };
    for (;;) {
        while (lenB == 0 && ++b < u.runs.size())
            StepInput(u.runs[b].stage, d, inB, lenB);
        const bool haveB = b < u.runs.size();
        if (lenA == 0 && !haveB)
            break;
        if (lenA > 0 && haveB) {
            OctBandRun& deep = u.runs[b];
            const int chunk = BandChunk(deep, BandChunk(top, std::min(lenA, lenB)));
            st.fns.pair(BandArgs(u, top, inA, chunk), BandArgs(u, deep, inB, chunk));
            after(top, inA, lenA, chunk);
            after(deep, inB, lenB, chunk);
        } else {
            // One half has inputs left: stage 0's, or the deeper stages'.
            OctBandRun& r = lenA > 0 ? top : u.runs[b];
            const float*& in = lenA > 0 ? inA : inB;
            int& len = lenA > 0 ? lenA : lenB;
            const int chunk = BandChunk(r, len);
            st.fns.bands(BandArgs(u, r, in, chunk));
            after(r, in, len, chunk);
        }
    }
}

// Step d of the unit of every stage: stage 0's band in one half of the lanes beside the deeper
// stages' one after the other in the other half, each of those beside its stage's low-pass,
// which makes the next one's input; then the rest alone.
void OCT_X_Analyze::RunChainStep(OctUnit& u, long d)
{
    OctState& st = *m_fast;
    OctBandRun& top = u.runs[0];
    spectra_detail::OctHalves h = StepHalves(d);
    auto& [inA, lenA, b, inB, lenB] = h;
    bool haveA = true;
    bool haveB = true;
    // A chunk of run r over in[0..chunk) done.
    auto after = [&](OctBandRun& r, const float*& in, int& len, int chunk) {
        AfterBandChunk(u, r, in, chunk);
        if (r.stage > 0 && r.stage + 1 < st.runStages)
            SettleLow(r.stage, in, chunk);  // stage 0's low-pass settles in its own unit
        in += chunk;
        len -= chunk;
    };
    for (;;) {
        if (haveA && lenA == 0) {
            WriteRunRow(u, top, d);
            haveA = false;
        }
        while (haveB && lenB == 0) {
            OctBandRun& done = u.runs[b];
            if (b + 1 < u.runs.size())
                st.ends[b + 1][static_cast<size_t>(d)] = done.made;
            WriteRunRow(u, done, d);
            if (++b < u.runs.size())
                StepInput(u.runs[b].stage, d, inB, lenB);
            else
                haveB = false;
        }
        if (!haveA && !haveB)
            break;
        if (haveA && haveB) {
            OctBandRun& deep = u.runs[b];
            const int chunk = BandChunk(deep, BandChunk(top, std::min(lenA, lenB)));
            st.fns.fusedPair(BandArgs(u, top, inA, chunk), BandArgs(u, deep, inB, chunk),
                             ChainLowArgs(deep, inB, chunk));
            after(top, inA, lenA, chunk);
            after(deep, inB, lenB, chunk);
        } else if (haveA) {
            const int chunk = BandChunk(top, lenA);
            st.fns.bands(BandArgs(u, top, inA, chunk));
            after(top, inA, lenA, chunk);
        } else {
            OctBandRun& deep = u.runs[b];
            const int chunk = BandChunk(deep, lenB);
            st.fns.fused(BandArgs(u, deep, inB, chunk), ChainLowArgs(deep, inB, chunk));
            after(deep, inB, lenB, chunk);
        }
    }
}

// The inputs of step d for the unit of every stage, stage 0's and stage 1's first.
spectra_detail::OctHalves OCT_X_Analyze::StepHalves(long d) const
{
    spectra_detail::OctHalves h;
    StepInput(0, d, h.inA, h.lenA);
    StepInput(1, d, h.inB, h.lenB);
    return h;
}

// Stage s's input for step d of the current job.
void OCT_X_Analyze::StepInput(int s, long d, const float*& in, int& len) const
{
    const OctState& st = *m_fast;
    const spectra_detail::OctStep& step = st.steps[static_cast<size_t>(d)];
    if (s == 0) {
        in = st.jobIn + step.offset;
        len = step.len;
        return;
    }
    const int from = d > 0 ? st.ends[s][static_cast<size_t>(d - 1)] : 0;
    in = st.stageIn.Stage(s) + from;
    len = st.ends[s][static_cast<size_t>(d)] - from;
}

// A stage's low-pass over len of its input samples; the decimated output goes to the next
// stage's input of the job.
void OCT_X_Analyze::RunLowUnit(OctUnit& u, const float* in, int len)
{
    m_fast->fns.low(LowArgs(u.stage, &u.made, in, len));
    SettleLow(u.stage, in, len);
}

spectra_detail::OctLowArgs OCT_X_Analyze::LowArgs(int s, int* made, const float* in, int len)
{
    OctState& st = *m_fast;
    spectra_detail::OctLowArgs a{};
    a.in = in;
    a.len = len;
    a.lowB = m_lowB;
    a.lowA = m_lowA;
    a.lowSteps = st.lowSteps;
    a.lowState = m_lowState[s];
    a.lastLow = &st.lastLow[s];
    a.parity = &st.parity[s];
    a.emit = true;
    a.decOut = st.stageIn.Stage(s + 1);
    a.decCount = made;
    return a;
}

// The low-pass beside run r's band (of a stage from 1 on) in the unit of every stage: the
// stage's own, or for the deepest stage the spare one.
spectra_detail::OctLowArgs OCT_X_Analyze::ChainLowArgs(OctBandRun& r, const float* in, int len)
{
    OctState& st = *m_fast;
    if (r.stage + 1 < st.runStages)
        return LowArgs(r.stage, &r.made, in, len);
    OctState::SpareLow& spare = st.spare;
    spectra_detail::OctLowArgs a{};
    a.in = in;
    a.len = len;
    a.lowB = m_lowB;
    a.lowA = m_lowA;
    a.lowSteps = st.lowSteps;
    a.lowState = spare.state;
    a.lastLow = &spare.last;
    a.parity = &spare.parity;
    a.emit = false;
    a.decCount = &r.made;
    return a;
}

// Settles stage s's low-pass to zero after digital silence, as the band filters do
// (RunBandUnit).
void OCT_X_Analyze::SettleLow(int s, const float* in, int len)
{
    if (len > 0 && AllZero(in, len)) {
        bool tiny = true;
        for (int i = 0; i < 9; ++i)
            if (!(std::fabs(m_lowState[s][i]) < 1e-35f))
                tiny = false;
        if (tiny)
            std::memset(m_lowState[s], 0, sizeof(m_lowState[s]));
    }
}

// The results of a unit's bands of run r when its stage has had more than one sample since
// its last result; the sums start afresh.
void OCT_X_Analyze::UpdateRunResults(const OctUnit& u, OctBandRun& r)
{
    if (r.count <= 1)
        return;
    const int xp = m_fast->xpad;
    const int s = r.stage;
    int first = 0, end = 0;
    UnitLanes(u, first, end);
    // A stage that has received samples reports every band, silence included.
    for (int j = first; j < end; ++j) {
        const int b = s * m_X + j;
        double& e = m_energy[s * xp + j];
        float& partial = m_fast->partial[s * xp + j];
        if (b < m_bandCount)
            m_results[b] = static_cast<float>(
                std::sqrt((e + static_cast<double>(partial)) / static_cast<double>(r.count)));
        e = 0.0;
        partial = 0.0f;
    }
    r.count = 0;
    r.phase = 0;
}

void OCT_X_Analyze::UpdateUnitResults(OctUnit& u)
{
    for (OctBandRun& r : u.runs)
        UpdateRunResults(u, r);
}

// Step d of the current job for unit u.
void OCT_X_Analyze::RunUnitStep(OctUnit& u, long d)
{
    OctState& st = *m_fast;
    const int s = u.stage;
    const float* in = nullptr;
    int len = 0;
    StepInput(s, d, in, len);
    if (u.low && !u.fused) {
        RunLowUnit(u, in, len);
        st.ends[s + 1][static_cast<size_t>(d)] = u.made;
        return;
    }
    if (u.chain) {
        RunChainStep(u, d);
        return;
    }
    if (u.runs.size() > 1) {
        RunCascadeStep(u, d);
    } else {
        RunBandUnit(u, in, len);
        if (u.fused) {
            SettleLow(s, in, len);
            st.ends[s + 1][static_cast<size_t>(d)] = u.made;
        }
    }
    for (OctBandRun& r : u.runs)
        WriteRunRow(u, r, d);
}

// Run r's band values into the caller's row of step d, when the step ends a block.
void OCT_X_Analyze::WriteRunRow(const OctUnit& u, OctBandRun& r, long d)
{
    OctState& st = *m_fast;
    const long row = st.steps[static_cast<size_t>(d)].row;
    if (row < 0)
        return;
    UpdateRunResults(u, r);
    int first = 0, end = 0;
    UnitLanes(u, first, end);
    const int b0 = r.stage * m_X + first;
    const int b1 = std::min(r.stage * m_X + end, m_bandCount);
    if (b1 > b0)
        std::memcpy(st.jobOut + static_cast<size_t>(row) * m_bandCount + b0, m_results + b0,
                    static_cast<size_t>(b1 - b0) * sizeof(float));
}

// Steps of the current job that unit u can run now.
long OCT_X_Analyze::ReadySteps(const OctUnit& u) const
{
    const OctState& st = *m_fast;
    if (u.chain)
        return st.units[st.lowUnit[0]].done.load();
    // The deepest stage whose input the unit takes.
    const int s = u.runs.empty() ? u.stage : u.runs.back().stage;
    if (s == 0)
        return static_cast<long>(st.steps.size());
    return st.units[st.lowUnit[s - 1]].done.load();
}

// The scheduler, on every thread of a job: takes the first unit (by stage) that can go on and
// nobody runs, runs it as far as its input goes, and starts looking again; waits when there is
// nothing to take, until every unit has run every step.
void OCT_X_Analyze::WorkOnJob()
{
    OctState& st = *m_fast;
    const long steps = static_cast<long>(st.steps.size());
    while (st.unitsLeft.load() > 0) {
        const long seen = st.epoch.load();
        bool ran = false;
        for (int i = 0; i < st.unitCount && !ran; ++i) {
            OctUnit& u = st.units[i];
            if (u.busy.load() || u.done.load() >= steps || ReadySteps(u) <= u.done.load())
                continue;
            bool idle = false;
            if (!u.busy.compare_exchange_strong(idle, true))
                continue;
            ran = true;
            long d = u.done.load();
            bool finished = false;
            for (long ready = ReadySteps(u); d < ready; ready = ReadySteps(u)) {
                for (; d < ready; ++d) {
                    RunUnitStep(u, d);
                    u.done.store(d + 1);
                    if (u.low && ((d + 1) % spectra_detail::kWakeSteps == 0 || d + 1 == steps)) {
                        st.epoch.fetch_add(1);
                        st.epoch.notify_all();
                    }
                }
                finished = d == steps;
            }
            u.busy.store(false);
            if (finished && st.unitsLeft.fetch_sub(1) == 1) {
                st.epoch.fetch_add(1);
                st.epoch.notify_all();
            }
        }
        if (!ran && st.unitsLeft.load() > 0)
            st.epoch.wait(seen);
    }
}

// Runs the steps gathered so far as one job.
void OCT_X_Analyze::RunJob()
{
    OctState& st = *m_fast;
    if (st.steps.empty())
        return;
    const size_t steps = st.steps.size();
    for (int s = 1; s < st.runStages; ++s)
        st.ends[s].assign(steps, 0);
    // A stage's input holds what the stage above makes of this job; it is made as long as the
    // longest job has needed, so that an analyser set up only for its bands costs nothing.
    st.stageIn.Reserve(st.runStages, st.jobSamples);
    for (int i = 0; i < st.unitCount; ++i) {
        st.units[i].done.store(0);
        st.units[i].made = 0;
        for (OctBandRun& r : st.units[i].runs)
            r.made = 0;
    }
    st.unitsLeft.store(st.unitCount);
    int threads = 1;
    if (st.jobSamples >= spectra_detail::kSplitSamples) {
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        threads = std::max(1, std::min(st.threads, cores));
    }
    if (threads > 1)
        st.pool.Run(threads, [this] { WorkOnJob(); });
    else
        WorkOnJob();
    st.steps.clear();
    st.jobSamples = 0;
}

// Feeds blocks consecutive blocks of blockLen samples through the block kernels; with out, the
// band values after each block go to its row.
void OCT_X_Analyze::FeedBlocks(const float* x, long blockLen, long blocks, float* out)
{
    OctState& st = *m_fast;
    st.jobIn = x;
    st.jobOut = out;
    st.steps.clear();
    st.jobSamples = 0;
    long offset = 0;
    for (long b = 0; b < blocks; ++b) {
        for (long left = blockLen; left > 0;) {
            const int len = static_cast<int>(std::min(left, spectra_detail::kStepMax));
            if (st.jobSamples + len > spectra_detail::kJobSamples ||
                static_cast<long>(st.steps.size()) == spectra_detail::kJobSteps) {
                RunJob();
                st.jobIn = x + offset;
            }
            left -= len;
            st.steps.push_back({offset - (st.jobIn - x), len, out && left == 0 ? b : -1});
            st.jobSamples += len;
            offset += len;
        }
    }
    RunJob();
    m_counter = static_cast<int>(
        (m_counter + (blockLen * blocks) % spectra_detail::kCounterWrap) %
        spectra_detail::kCounterWrap);
}

// Results of every stage (sample-by-sample path).
void OCT_X_Analyze::UpdateResults()
{
    const int xp = m_fast->xpad;
    for (int s = 0; s < m_stages; ++s) {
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
    OctState& st = *m_fast;
    if (st.fast) {
        if (x && n > 0)
            FeedBlocks(x, n, 1, nullptr);
        for (int i = 0; i < st.unitCount; ++i)
            if (!st.units[i].low || st.units[i].fused)
                UpdateUnitResults(st.units[i]);
    } else {
        if (x && n > 0)
            for (long i = 0; i < n; ++i)
                oct_1_X(x[i]);
        UpdateResults();
    }
    return m_results;
}

bool OCT_X_Analyze::Analyze_1_XOctBlocks(const float* x, long blockLen, long blocks, float* out)
{
    if (!m_fast || m_bandCount <= 0 || !x || !out || blockLen <= 0 || blocks <= 0)
        return false;
    const size_t bands = static_cast<size_t>(m_bandCount);
    if (!m_fast->fast) {
        for (long b = 0; b < blocks; ++b) {
            const float* r = Analyze_1_XOct(const_cast<float*>(x + b * blockLen), blockLen);
            std::memcpy(out + b * bands, r, bands * sizeof(float));
        }
        return true;
    }
    // Bands of stages that never run keep their values; the units write the others.
    const size_t covered = std::min(bands, static_cast<size_t>(m_fast->runStages) * m_X);
    for (long b = 0; b < blocks && covered < bands; ++b)
        std::memcpy(out + b * bands + covered, m_results + covered,
                    (bands - covered) * sizeof(float));
    FeedBlocks(x, blockLen, blocks, out);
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
