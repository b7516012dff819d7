// Block kernels of the 1/X-octave analyser, compiled for one instruction set.
#include "OctKernel.h"

spectra_detail::OctKernelFns spectra_detail::OctKernelSse2()
{
    return {&OctKernel<2>::RunBands, &OctKernel<2>::RunLow};
}
