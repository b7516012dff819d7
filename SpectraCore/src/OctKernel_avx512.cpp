// Block kernels of the 1/X-octave analyser, compiled for one instruction set.
#include "OctKernel.h"

spectra_detail::OctKernelFns spectra_detail::OctKernelAvx512()
{
    return {&OctKernel<8>::RunBands, &OctKernel<8>::RunLow};
}

spectra_detail::OctKernelFns spectra_detail::OctKernelAvx512Quad()
{
    return {&OctKernel<4>::RunBands, &OctKernel<4>::RunLow, &OctKernel<4>::RunFused,
            &OctKernel<4>::RunPair, &OctKernel<4>::RunFusedPair};
}
