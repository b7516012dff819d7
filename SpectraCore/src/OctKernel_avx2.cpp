// Block kernel of the 1/X-octave analyser, compiled for one instruction set.
#include "OctKernel.h"

void spectra_detail::OctStageAvx2(const spectra_detail::OctStageArgs& a) { OctKernel<4>::Run(a); }
