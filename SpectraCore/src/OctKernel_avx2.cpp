// Block kernels of the 1/X-octave analyser, compiled for one instruction set.
#include "OctKernel.h"

spectra_detail::OctKernelFns spectra_detail::OctKernelAvx2()
{
    return {&OctKernel<4>::RunBands, &OctKernel<4>::RunLow, &OctKernel<4>::RunFused};
}
