#include "NoyTables.h"

namespace flyover {

// Where SPLa is infinite (400 Hz to 6.3 kHz) the Mc segment is never reached below 1000 dB;
// Mc holds the Mb value there (SPLc equals SPLb in those bands), so the curve stays continuous.
const float kCaacNoy[kCaacRows][kBandCount] = {
    // SPLa
    {91.0f, 85.9f, 87.3f, 79.9f, 79.8f, 76.0f, 74.0f, 74.9f, 94.6f, 1000.0f, 1000.0f, 1000.0f,
     1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f,
     44.3f, 50.7f},
    // SPLb
    {64, 60, 56, 53, 51, 48, 46, 44, 42, 40, 40, 40, 40, 40, 38, 34, 32, 30, 29, 29, 30, 31,
     37, 41},
    // SPLc
    {52, 51, 49, 47, 46, 45, 43, 42, 41, 40, 40, 40, 40, 40, 38, 34, 32, 30, 29, 29, 30, 31,
     34, 37},
    // SPLd
    {49, 44, 39, 34, 30, 27, 24, 21, 18, 16, 16, 16, 16, 16, 15, 12, 9, 5, 4, 5, 6, 10, 17, 21},
    // SPLe
    {55, 51, 46, 42, 39, 36, 33, 30, 27, 25, 25, 25, 25, 25, 23, 21, 18, 15, 14, 14, 15, 17,
     23, 29},
    // Mb
    {0.043478f, 0.040570f, 0.036831f, 0.036831f, 0.035336f, 0.033333f, 0.033333f, 0.032051f,
     0.030675f, 0.030103f, 0.030103f, 0.030103f, 0.030103f, 0.030103f, 0.030103f, 0.029960f,
     0.029960f, 0.029960f, 0.029960f, 0.029960f, 0.029960f, 0.029960f, 0.042285f, 0.042285f},
    // Mc
    {0.030103f, 0.030103f, 0.030103f, 0.030103f, 0.030103f, 0.030103f, 0.030103f, 0.030103f,
     0.030103f, 0.030103f, 0.030103f, 0.030103f, 0.030103f, 0.030103f, 0.030103f, 0.029960f,
     0.029960f, 0.029960f, 0.029960f, 0.029960f, 0.029960f, 0.029960f, 0.029960f, 0.029960f},
    // Md
    {0.079520f, 0.068160f, 0.068160f, 0.059640f, 0.053013f, 0.053013f, 0.053013f, 0.053013f,
     0.053013f, 0.053013f, 0.053013f, 0.053013f, 0.053013f, 0.053013f, 0.059640f, 0.053013f,
     0.053013f, 0.047712f, 0.047712f, 0.053013f, 0.053013f, 0.068160f, 0.079520f, 0.059640f},
    // Me
    {0.058098f, 0.058098f, 0.052288f, 0.047534f, 0.043573f, 0.043573f, 0.040221f, 0.037349f,
     0.034859f, 0.034859f, 0.034859f, 0.034859f, 0.034859f, 0.034859f, 0.034859f, 0.040221f,
     0.037349f, 0.034859f, 0.034859f, 0.034859f, 0.034859f, 0.037349f, 0.037349f, 0.043573f},
};

namespace {

GbNoyBand g_gbNoy[kBandCount];

// The library's one load-time object: fills the GB table before any export can run.
struct GbNoyTableBuilder {
  GbNoyTableBuilder() {
    // SPLa, Mb, SPLb of the bands below 400 Hz and above 6.3 kHz.
    static const float kLowHigh[][3] = {
        {92, 0.04348f, 64}, {86, 0.04057f, 60}, {86, 0.03683f, 56}, {80, 0.03683f, 53},
        {80, 0.03534f, 51}, {76, 0.03333f, 48}, {74, 0.03333f, 46}, {75, 0.03205f, 44},
        {95, 0.03068f, 42}, {48, 0.04229f, 37}, {51, 0.04229f, 41},
    };
    static const float kSplC[kBandCount] = {52, 51, 49, 47, 46, 45, 43, 42, 41, 40, 40, 40,
                                            40, 40, 38, 34, 32, 30, 29, 29, 30, 31, 34, 37};
    int lowHigh = 0;
    for (int i = 0; i < kBandCount; ++i) {
      GbNoyBand& band = g_gbNoy[i];
      band.mC = i < 15 ? 0.0301f : 0.02996f;
      band.splC = kSplC[i];
      if (i >= kGbMcOnlyFirst && i <= kGbMcOnlyLast) {
        band.splA = band.mB = band.splB = 0.0f;  // not used by these bands
      } else {
        band.splA = kLowHigh[lowHigh][0];
        band.mB = kLowHigh[lowHigh][1];
        band.splB = kLowHigh[lowHigh][2];
        ++lowHigh;
      }
    }
  }
};

const GbNoyTableBuilder g_gbNoyBuilder;

}  // namespace

const GbNoyBand* GbNoyTable() { return g_gbNoy; }

}  // namespace flyover
