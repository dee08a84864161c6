// The calls under the rule for the input's own file keep their promises on
// Windows too (shared_file.h), with the input and the output two files of
// different sizes, named by the arguments: each asks the file it names, and
// both stay where they stand. Says on standard error what did not hold.

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <io.h>

#include "shared_file.h"

namespace {

int failures = 0;

void expect(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "does not hold: %s\n", what);
        ++failures;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    using namespace fivesum::console;
    if (argc != 3) {
        std::fprintf(stderr, "usage: shared_file_contracts INPUT OUTPUT\n");
        return 2;
    }
    const int input = _wopen(argv[1], _O_RDONLY | _O_BINARY);
    const int output = _wopen(argv[2], _O_WRONLY | _O_BINARY);
    if (input < 0 || output < 0 || _dup2(input, 0) != 0 || _dup2(output, 1) != 0) {
        std::fprintf(stderr, "cannot open the files as input and output\n");
        return 2;
    }
    _lseeki64(0, 3, SEEK_SET);
    _lseeki64(1, 2, SEEK_SET);
    expect(end_of_output() == 4, "end_of_output() is the size of the output's file");
    expect(_telli64(0) == 3 && _telli64(1) == 2, "end_of_output() leaves both where they stand");
    unsigned char bytes[8] = {};
    expect(read_input_at(7, bytes) == 3 && std::memcmp(bytes, "789", 3) == 0, "read_input_at(7) reads the last 3");
    expect(read_input_at(10, bytes) == 0, "read_input_at(10) is at the end");
    expect(input_offset() == 3 && _telli64(1) == 2, "read_input_at() leaves both where they stand");
    return failures == 0 ? 0 : 1;
}
