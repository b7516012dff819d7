// IIR filter design (bilinear transform, cascade of sections) and filtering.
#include "SpectraCore.h"

#include <cmath>
#include <cstring>

namespace {
const double kPi = 3.14159265358979323846;
}

CFilter::CFilter() = default;

// Assignment begins with Release(), which deletes the four pointers, so this works only while the
// class gives them null initial values.
CFilter::CFilter(const CFilter& other) { *this = other; }

CFilter& CFilter::operator=(const CFilter& other)
{
    // Without this check Release() would free the arrays that are about to be copied.
    if (this == &other)
        return *this;
    Release();
    m_n = other.m_n;
    m_ns = other.m_ns;
    // The histories go along with the coefficients, so a copy carries on mid-signal and gives the
    // same next output as its source.
    if (other.m_b) {
        const size_t count = static_cast<size_t>(m_ns) * (m_n + 1);
        m_b = new double[count];
        m_a = new double[count];
        m_x = new double[count];
        m_y = new double[count];
        std::memcpy(m_b, other.m_b, count * sizeof(double));
        std::memcpy(m_a, other.m_a, count * sizeof(double));
        std::memcpy(m_x, other.m_x, count * sizeof(double));
        std::memcpy(m_y, other.m_y, count * sizeof(double));
    }
    return *this;
}

CFilter::~CFilter() { Release(); }

void CFilter::Release()
{
    delete[] m_b;
    delete[] m_a;
    delete[] m_x;
    delete[] m_y;
    m_b = m_a = m_x = m_y = nullptr;
    m_n = 0;
    m_ns = 0;
}

// Schur-Cohn step-down test: true when every root of 1 + a1 z^-1 + ... + an z^-n lies strictly
// inside the unit circle.
bool CFilter::SectionIsStable(const double* a, int n)
{
    double c[8];
    double next[8];
    if (n < 1)
        return true;
    if (n > 7)
        return false;
    for (int i = 0; i <= n; ++i) {
        if (!std::isfinite(a[i]))
            return false;
        // A zero a[0] makes c[n] infinite or NaN, and the magnitude test below then refuses the
        // section.
        c[i] = a[i] / a[0];
    }
    for (int m = n; m >= 1; --m) {
        const double k = c[m];
        // Written as a negated less-than so that NaN fails too; passing it keeps d above zero. For
        // {1, -1.5, 0.56}, k = 0.56 and d = 0.6864 leave c[1] = -0.9615, so the section passes;
        // {1, -2, 0.96} leaves -1.0204 and fails.
        if (!(std::fabs(k) < 1.0))
            return false;
        const double d = 1.0 - k * k;
        for (int i = 0; i <= m - 1; ++i)
            next[i] = (c[i] - k * c[m - i]) / d;
        for (int i = 0; i <= m - 1; ++i)
            c[i] = next[i];
    }
    return true;
}

// Designs into local arrays and hands them to the object only after all sections pass the checks.
// Returns 1 on success and 0 on refusal; since Release() comes first, a refused design leaves a
// filter that passes its input through unchanged.
int CFilter::initFilter(int ifilt, int band, int ns, int n, double f1, double f2, double f3,
                        double f4, double db, float fs)
{
    Release();
    // The design accepts only the documented combinations; anything else is refused instead
    // of producing a filter that cannot work.
    if (ifilt < 1 || ifilt > 3 || band < 1 || band > 4 || ns < 1 || ns > 64 || !(fs > 0.0f))
        return 0;
    // n is the order of one section in z. Band-pass and band-stop need 4 because their
    // substitution turns a second-order prototype section into a fourth-order one.
    if ((band <= 2 && n != 2) || (band >= 3 && n != 4))
        return 0;
    const double nyq = 0.5 * fs;
    auto inside = [nyq](double f) { return f > 0.0 && f < nyq; };
    // Butterworth (3) uses neither the stop edges nor db, so those are checked only for the two
    // Chebyshev types.
    const bool cheb = ifilt != 3;
    switch (band) {
    case 1:  // pass edge f1, stop edge f2
        if (!inside(f1) || (cheb && !(inside(f2) && f2 > f1)))
            return 0;
        break;
    case 2:  // stop edge f1, pass edge f2
        if (!inside(f2) || (cheb && !(inside(f1) && f1 < f2)))
            return 0;
        break;
    case 3:  // stop f1, pass f2..f3, stop f4
        if (!inside(f2) || !inside(f3) || !(f2 < f3))
            return 0;
        if (cheb && !(inside(f1) && inside(f4) && f1 < f2 && f3 < f4))
            return 0;
        break;
    case 4:  // pass f1, stop f2..f3, pass f4
        if (!inside(f1) || !inside(f4) || !(f1 < f4))
            return 0;
        if (cheb && !(inside(f2) && inside(f3) && f1 < f2 && f2 < f3 && f3 < f4))
            return 0;
        break;
    }
    if (cheb && !(db > 0.0))
        return 0;

    const size_t count = static_cast<size_t>(ns) * (n + 1);
    double* b = new double[count];
    double* a = new double[count];
    std::memset(b, 0, count * sizeof(double));
    std::memset(a, 0, count * sizeof(double));
    iirbcf(ifilt, band, ns, n, f1 / fs, f2 / fs, f3 / fs, f4 / fs, db, b, a);

    bool ok = true;
    for (int k = 0; k < ns && ok; ++k) {
        const double* bk = b + k * (n + 1);
        const double* ak = a + k * (n + 1);
        for (int i = 0; i <= n; ++i)
            ok = ok && std::isfinite(bk[i]);
        ok = ok && SectionIsStable(ak, n);
    }
    if (!ok) {
        delete[] b;
        delete[] a;
        return 0;
    }
    m_b = b;
    m_a = a;
    m_x = new double[count];
    m_y = new double[count];
    std::memset(m_x, 0, count * sizeof(double));
    std::memset(m_y, 0, count * sizeof(double));
    m_n = n;
    m_ns = ns;
    return 1;
}

// Writes ns sections of n + 1 coefficients each into arrays the caller owns, lowest power of z^-1
// first. It checks no argument and touches no member, so it also works on a CFilter that was never
// initialised.
void CFilter::iirbcf(int ifilt, int band, int ns, int n, double f1, double f2, double f3,
                     double f4, double db, double* b, double* a)
{
    double fln = 0.0;
    double fhn = 0.0;
    switch (band) {
    case 1: fln = f1; break;
    case 2: fln = f2; break;
    case 3: fln = f2; fhn = f3; break;
    case 4: fln = f1; fhn = f4; break;
    default: break;
    }

    double omegas = 0.0;
    double att = 0.0;
    double eps = 0.0;
    if (ifilt == 1 || ifilt == 2) {
        const double w1 = warp(f1);
        const double w2 = warp(f2);
        const double w3 = warp(f3);
        const double w4 = warp(f4);
        // omegas is the stop edge on the prototype's axis, where the pass edge sits at 1. The edge
        // order enforced by initFilter puts it above 1, as cosh1 needs. With two stop edges, the
        // one nearer the pass band decides.
        switch (band) {
        case 1:
        case 2: omegas = w2 / w1; break;
        case 3: omegas = omin(bpsub(w1, f3, f2), bpsub(w4, f3, f2)); break;
        case 4: omegas = omin(1.0 / bpsub(w2, f4, f1), 1.0 / bpsub(w3, f4, f1)); break;
        default: break;
        }
        att = std::pow(10.0, 0.05 * db);
        eps = att / std::cosh(2.0 * ns * cosh1(omegas));
    }

    const int order = 2 * ns;
    for (int k = 0; k < ns; ++k) {
        double num[5] = {0, 0, 0, 0, 0};
        double den[5] = {0, 0, 0, 0, 0};
        if (ifilt == 1)
            chebyi(order, k, 4, eps, num, den);
        else if (ifilt == 2)
            chebyii(order, k, 4, omegas, att, num, den);
        else if (ifilt == 3)
            bwtf(order, k, 4, num, den);
        fblt(num, den, n, band, fln, fhn, b + k * (n + 1), a + k * (n + 1));
    }
}

void CFilter::bwtf(int n, int k, int m, double* num, double* den)
{
    num[0] = 1.0;
    den[0] = 1.0;
    for (int i = 1; i <= m; ++i) {
        num[i] = 0.0;
        den[i] = 0.0;
    }
    // For odd n the middle pole is real and gets s + 1; for even n the right side ends in .5 and
    // never matches. With n = 4 the two den[1] values are 0.765 and 1.848.
    if (static_cast<double>(k + 1) != (n + 1) / 2.0) {
        den[1] = -2.0 * std::cos((n + 2.0 * k + 1.0) * kPi / (2.0 * n));
        den[2] = 1.0;
    } else {
        den[1] = 1.0;
    }
}

void CFilter::chebyi(int n, int k, int m, double eps, double* num, double* den)
{
    const double gam = std::pow((1.0 + std::sqrt(1.0 + eps * eps)) / eps, 1.0 / n);
    const double phi = (2.0 * k + 1.0) * kPi / (2.0 * n);
    // gam exceeds 1, so sigma is negative and the pole lies in the left half-plane.
    const double sigma = 0.5 * (1.0 / gam - gam) * std::sin(phi);
    const double omega = 0.5 * (gam + 1.0 / gam) * std::cos(phi);
    for (int i = 0; i <= m; ++i) {
        num[i] = 0.0;
        den[i] = 0.0;
    }
    if (n % 2 == 1 && k + 1 == (n + 1) / 2) {
        num[0] = -sigma;
        den[0] = -sigma;
        den[1] = 1.0;
    } else {
        den[0] = sigma * sigma + omega * omega;
        num[0] = den[0];
        den[1] = -2.0 * sigma;
        den[2] = 1.0;
        // At zero frequency an even-order Chebyshev response sits at the bottom of its ripple;
        // scaling this one section brings the peak gain of the whole cascade to 1.
        if (n % 2 == 0 && k == 0)
            num[0] /= std::sqrt(1.0 + eps * eps);
    }
}

void CFilter::chebyii(int n, int k, int m, double ws, double att, double* num, double* den)
{
    const double gam = std::pow(att + std::sqrt(att * att - 1.0), 1.0 / n);
    const double phi = (2.0 * k + 1.0) * kPi / (2.0 * n);
    const double sigma = 0.5 * (1.0 / gam - gam) * std::sin(phi);
    const double omega = 0.5 * (gam + 1.0 / gam) * std::cos(phi);
    const double r0 = sigma * sigma + omega * omega;
    const double sigmaP = ws * sigma / r0;
    const double omegaP = -ws * omega / r0;
    for (int i = 0; i <= m; ++i) {
        num[i] = 0.0;
        den[i] = 0.0;
    }
    if (n % 2 == 1 && k + 1 == (n + 1) / 2) {
        num[0] = -sigmaP;
        den[0] = -sigmaP;
        den[1] = 1.0;
    } else {
        const double r = sigmaP * sigmaP + omegaP * omegaP;
        // Squared frequency of the zero pair on the imaginary axis. num[0] equals den[0], so the
        // gain at zero frequency is 1. cos(phi) vanishes only for the middle section of odd n,
        // which takes the other branch.
        const double z = (ws / std::cos(phi)) * (ws / std::cos(phi));
        num[0] = z * r;
        num[1] = 0.0;
        num[2] = r;
        den[0] = z * r;
        den[1] = -2.0 * sigmaP * z;
        den[2] = z;
    }
}

void CFilter::fblt(double* num, double* den, int n, int band, double fln, double fhn, double* b,
                   double* a)
{
    const double w1 = std::tan(kPi * fln);
    int m = n;
    // Finds the real degree shared by both polynomials; reversing over the padding zeros would
    // shift the powers of s.
    while (m > 0 && num[m] == 0.0 && den[m] == 0.0)
        --m;

    auto reverse = [m](double* p) {
        for (int i = 0, j = m; i < j; ++i, --j) {
            const double t = p[i];
            p[i] = p[j];
            p[j] = t;
        }
    };

    if (band == 1 || band == 2) {
        // Reversing the coefficients replaces s by 1/s and turns the low-pass into a high-pass;
        // the scaling below then moves the edge from 1 to w1.
        if (band == 2) {
            reverse(num);
            reverse(den);
        }
        double w = 1.0;
        for (int i = 0; i <= m; ++i) {
            num[i] /= w;
            den[i] /= w;
            w *= w1;
        }
    } else if (band == 3 || band == 4) {
        const double w2 = std::tan(kPi * fhn);
        const double bw = w2 - w1;
        const double w0sq = w1 * w2;
        if (band == 4) {
            reverse(num);
            reverse(den);
        }
        double tnum[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        double tden[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        // Puts (s^2 + w0sq) / (bw s) in place of s and clears the fraction with (bw s)^m, so term
        // i expands binomially into the powers m + i - 2j. With m = 2 the highest is 4, the last
        // that num and den can hold.
        for (int i = 0; i <= m; ++i) {
            const double bpow = std::pow(bw, m - i);
            for (int j = 0; j <= i; ++j) {
                const double c = combin(i, i) / (combin(j, j) * combin(i - j, i - j));
                const double w0pow = std::pow(w0sq, j);
                const int idx = m + i - 2 * j;
                tnum[idx] += num[i] * bpow * c * w0pow;
                tden[idx] += den[i] * bpow * c * w0pow;
            }
        }
        for (int i = 0; i <= 4; ++i) {
            num[i] = tnum[i];
            den[i] = tden[i];
        }
    }
    bilinear(num, den, b, a, n);
}

// Substitutes s = (1 - z^-1) / (1 + z^-1). Row i of p holds the coefficients of (1 - z^-1)^i (1 +
// z^-1)^(n - i); for n = 2 the rows are {1, 2, 1}, {1, 0, -1} and {1, -2, 1}. The table limits n
// to 8.
void CFilter::bilinear(double* num, double* den, double* b, double* a, int n)
{
    double p[9][9];
    for (int i = 0; i <= n; ++i)
        p[i][0] = 1.0;
    for (int j = 0; j <= n; ++j)
        p[0][j] = combin(n, j) / combin(j, j);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            p[i][j] = p[i - 1][j] - p[i][j - 1] - p[i - 1][j - 1];

    for (int j = n; j >= 0; --j) {
        double sb = 0.0;
        double sa = 0.0;
        for (int i = 0; i <= n; ++i) {
            sb += num[i] * p[i][j];
            sa += den[i] * p[i][j];
        }
        b[j] = sb;
        a[j] = sa;
    }
    // Saved first because the loop overwrites a[0] with 1; filter() relies on that 1 and does not
    // read a[0].
    const double a0 = a[0];
    for (int j = 0; j <= n; ++j) {
        b[j] /= a0;
        a[j] /= a0;
    }
}

double CFilter::warp(double f) { return std::tan(kPi * f); }

// w is already warped, while fa and fb are plain fractions of the rate. The result is 1 at fa, -1
// at fb and 0 at their geometric centre on the warped axis.
double CFilter::bpsub(double w, double fa, double fb)
{
    const double wa = warp(fa);
    const double wb = warp(fb);
    return (w * w - wa * wb) / (w * (wa - wb));
}

double CFilter::omin(double x, double y)
{
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    return ax < ay ? ax : ay;
}

// A falling factorial, not a binomial: combin(4, 2) is 12, and callers divide by combin(2, 2) = 2
// to get 6.
double CFilter::combin(int n, int k)
{
    double r = 1.0;
    for (int i = 0; i < k; ++i)
        r *= static_cast<double>(n - i);
    return r;
}

double CFilter::cosh1(double x) { return std::log(x + std::sqrt(x * x - 1.0)); }

double CFilter::filter(double x)
{
    if (m_ns < 1)
        return x;
    const int len = m_n + 1;
    double u = x;
    for (int k = 0; k < m_ns; ++k) {
        const double* b = m_b + k * len;
        const double* a = m_a + k * len;
        double* xs = m_x + k * len;
        double* ys = m_y + k * len;
        xs[0] = u;
        double y = b[0] * xs[0];
        for (int i = 1; i <= m_n; ++i)
            y += b[i] * xs[i] - a[i] * ys[i];
        // Runs from the oldest slot down, so that each value is moved before its slot is
        // overwritten.
        for (int i = m_n; i >= 2; --i) {
            xs[i] = xs[i - 1];
            ys[i] = ys[i - 1];
        }
        xs[1] = xs[0];
        ys[1] = y;
        u = y;
    }
    return u;
}

// Works in place and keeps the histories between calls, so splitting a signal into blocks does not
// change the output.
bool CFilter::filter(double* x, int len)
{
    for (int i = 0; i < len; ++i)
        x[i] = filter(x[i]);
    return true;
}
