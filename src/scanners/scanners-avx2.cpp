// The scanners again, compiled for AVX2: twice the bytes an operation, and
// operations that take their bytes straight from memory.
#include <immintrin.h>

#include "instruction_sets.h"
#include "scanners.h"

namespace fivesum {
namespace {

// A byte is white space exactly when it equals the white-space byte that has
// its low four bits, and a shuffle looks that byte up for 32 bytes at once:
// three operations for 32 bytes where the fold of distances takes four.
bool white_space_block(const unsigned char* block)
{
    // By the low four bits: ' ' for 0, '\t' to '\r' for 9 to 13, and 0, which
    // no byte with those bits equals, for the rest. The shuffle gives 0 for
    // the bytes from 0x80 on, which are not white space either.
    const __m256i by_low_bits = _mm256_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0,  //
                                                 ' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0);
    __m256i front = _mm256_set1_epi8(-1);
    __m256i back = front;
    for (std::size_t i = 0; i < scan_block; i += 2 * sizeof(__m256i)) {
        const __m256i front_bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + i));
        const __m256i back_bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + i + sizeof(__m256i)));
        front = _mm256_and_si256(front, _mm256_cmpeq_epi8(_mm256_shuffle_epi8(by_low_bits, front_bytes), front_bytes));
        back = _mm256_and_si256(back, _mm256_cmpeq_epi8(_mm256_shuffle_epi8(by_low_bits, back_bytes), back_bytes));
    }
    return _mm256_movemask_epi8(_mm256_and_si256(front, back)) == -1;
}

}  // namespace

extern const Scanners avx2_scanners{scan::white_space_run<white_space_block>, scan::digit_run, scan::zero_run};

}  // namespace fivesum
