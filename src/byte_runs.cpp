/*
 * Picks scanning kernels by input size, then by the first usable path.
 */
#include "byte_runs.h"

#include "byte_run_kernels.h"

namespace fivesum {

const ByteRunKernels portable_byte_run_kernels = kernels;

bool runs_anywhere()
{
    return true;
}

const ByteRunKernels& byte_run_kernels(std::size_t size)
{
    if (size < scan_block) {
        return portable_byte_run_kernels;
    }
    // Chosen once, at the first call with 512 bytes or more; faster paths must be listed first.
    static const ByteRunKernels* const fastest = [] {
        for (const ByteRunPath& path : byte_run_paths()) {
            if (path.usable()) {
                return path.kernels;
            }
        }
        return &portable_byte_run_kernels;
    }();
    return *fastest;
}

}  // namespace fivesum
