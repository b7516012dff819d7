// FlyoverNoise: perceived-noise metrics of aircraft flyovers.
//
// A plain C interface so that any program can load the library and find the functions by
// name. Spectra are arrays of one-third-octave band levels in dB, index 0 to 23 for the
// centre frequencies 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000,
// 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000 and 10000 Hz. Every array belongs to
// the caller and must hold at least the number of values the call names (24 for the tone
// correction). No function reports errors, keeps state between calls or starts threads; all
// may be called from any thread once the library is loaded.
#ifndef FLYOVERNOISE_H
#define FLYOVERNOISE_H

#if defined(FLYOVERNOISE_BUILD)
#define FLYOVERNOISE_API __attribute__((visibility("default")))
#else
#define FLYOVERNOISE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Replaces the first `count` levels by their noy values from the GB table and returns the
// largest noy value (0 when count < 1).
FLYOVERNOISE_API float GetRodiN(float* levels, int count);

// The same with the CAAC table (the certification standard's formulated noy values).
FLYOVERNOISE_API float GetRodiN_CAAC(float* levels, int count);

// Total perceived noisiness N = nmax + 0.15 * (sum of the `count` noy values - nmax).
FLYOVERNOISE_API float GetRodiTotalN(const float* noys, int count, float nmax);

// Perceived noise level PNL = 40 + 10 * log2(N) in dB.
FLYOVERNOISE_API float GetRodiLpn(float n);

// Tone correction in dB over all 24 bands; `count` is not used. The levels are not changed.
FLYOVERNOISE_API float GetRodiC(const float* levels, int count);

// Tone correction in dB over the first `count` bands (at most 24). The levels are not changed.
FLYOVERNOISE_API float GetRodiC_N(const float* levels, int count);

// PNLT = pnl + tone; raises *pnltMax and lowers *pnltMin to it. Returns PNLT.
FLYOVERNOISE_API float GetRodiLtpn(float pnl, float tone, float* pnltMax, float* pnltMin);

// Effective perceived noise level of an event from its PNLT series (n samples) and the time
// text of each sample ("YYYY-MM-DD HH:MM:SS..." - only the first 19 characters are used;
// samples of one whole second form one group that stands for one second). `pnltm` is the
// largest PNLT of the series, bit-identical to one of its elements. Writes the effective
// duration in seconds; returns EPNL in dB, 0 when the energy sum is 0.
FLYOVERNOISE_API float GetRodiLepn(const float* pnlt, const char* const* times, float pnltm,
                                   float* duration, int n);

// As GetRodiLepn, over the 10-dB-down interval around the maximum, and also writes the first
// and last index of that interval and, when an element equals pnltm, the index of the maximum.
FLYOVERNOISE_API float GetRodiLepnEX(const float* pnlt, const char* const* times, float pnltm,
                                     float* duration, int n, int* first, int* last,
                                     int* maxIndex);

#ifdef __cplusplus
}
#endif

#endif
