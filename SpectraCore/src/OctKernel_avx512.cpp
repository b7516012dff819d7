// Block kernel of the 1/X-octave analyser, compiled for one instruction set.
#include "OctKernel.h"

void spectra_detail::OctStageAvx512(const spectra_detail::OctStageArgs& a) { OctKernel<8>::Run(a); }

void spectra_detail::OctStageAvx512Quad(const spectra_detail::OctStageArgs& a)
{
    OctKernel<4>::Run(a);
}
