// The scanners again, compiled for AVX2: twice the bytes an operation, and
// operations that take their bytes straight from memory.
#include "byte_run_kernels.h"

namespace fivesum {

extern const ByteRunKernels avx2_byte_run_kernels = kernels;

}  // namespace fivesum
