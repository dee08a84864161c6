/*
 * Lists the portable kernels as the sole path, usable on any machine.
 */
#include <array>

#include "byte_runs.h"

namespace fivesum {
namespace {

constexpr std::array paths{ByteRunPath{"portable", runs_anywhere, &portable_byte_run_kernels}};

}  // namespace

std::span<const ByteRunPath> byte_run_paths()
{
    return paths;
}

}  // namespace fivesum
