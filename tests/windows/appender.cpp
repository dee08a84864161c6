// A log writer, as a Windows program of the tests' own: appends numbered
// records ("a0000000" and CR LF) to the file named by its argument, through
// a handle opened for appending alone, as fast as it can, until its standard
// input ends; then prints how many it appended.

#include <cstdio>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

volatile LONG input_ended = 0;

DWORD WINAPI wait_for_the_end_of_input(void*)
{
    char byte = 0;
    DWORD count = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr) != 0 && count != 0) {
    }
    InterlockedExchange(&input_ended, 1);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: appender FILE\n");
        return 2;
    }
    const HANDLE file = CreateFileW(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "appender: cannot open the file: error %lu\n", GetLastError());
        return 1;
    }
    CloseHandle(CreateThread(nullptr, 0, wait_for_the_end_of_input, nullptr, 0, nullptr));
    unsigned long appended = 0;
    while (InterlockedCompareExchange(&input_ended, 0, 0) == 0) {
        char record[32];
        const int size = std::snprintf(record, sizeof record, "a%07lu\r\n", appended);
        DWORD written = 0;
        if (WriteFile(file, record, static_cast<DWORD>(size), &written, nullptr) == 0 || written != DWORD(size)) {
            std::fprintf(stderr, "appender: a write failed: error %lu\n", GetLastError());
            return 1;
        }
        ++appended;
    }
    std::printf("%lu\n", appended);
    return 0;
}
