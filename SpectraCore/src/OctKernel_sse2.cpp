// Block kernel of the 1/X-octave analyser, compiled for one instruction set.
#include "OctKernel.h"

void spectra_detail::OctStageSse2(const spectra_detail::OctStageArgs& a) { OctKernel<2>::Run(a); }
