// The two noy tables of the library (internal).
#pragma once

namespace flyover {

constexpr int kBandCount = 24;

// CAAC table: the certification standard's constants for formulated noy values, one column
// per band. Where the standard's SPLa is infinite the table holds 1000.
enum CaacRow { kSplA, kSplB, kSplC, kSplD, kSplE, kMB, kMC, kMD, kME, kCaacRows };
extern const float kCaacNoy[kCaacRows][kBandCount];

// GB table: five values per band, written once while the library is loaded.
struct GbNoyBand {
  float splA;
  float mB;
  float splB;
  float mC;
  float splC;
};
const GbNoyBand* GbNoyTable();

// First and last band (400 Hz and 6.3 kHz) that use only Mc and SPLc in the GB table.
constexpr int kGbMcOnlyFirst = 9;
constexpr int kGbMcOnlyLast = 21;

}  // namespace flyover
