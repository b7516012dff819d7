#pragma once
// Where the precise method finds the 24 one-third-octave bands (50 Hz to 10 kHz) of a sample.

namespace precise {

constexpr int kBands = 24;

// The value column of each band, rising from 50 Hz, for file-type code `code`; false for a
// code that carries no spectrum.
bool SpectrumColumns(int code, int (&columns)[kBands]);

}  // namespace precise
