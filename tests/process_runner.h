#pragma once

// Runs the program as a child process with chosen standard streams, for the
// tests that must see what a user sees: the bytes out, the bytes on standard
// error, and how the process ended.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace fivesum::testing {

enum class InputKind { bytes, closed, directory };
enum class OutputKind { captured, closed, full_device, pipe_without_reader };

struct Run {
    std::string input;
    InputKind input_kind = InputKind::bytes;
    OutputKind output_kind = OutputKind::captured;
    const char* exponent_digits = nullptr;  // PRINTF_EXPONENT_DIGITS, or unset
};

struct Ended {
    std::string output;
    std::string error_output;
    int wait_status = 0;
    long peak_resident_kib = 0;

    bool exited_with_zero() const { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }
};

inline std::string contents(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    char chunk[4096];
    for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        text.append(chunk, count);
    }
    return text;
}

inline Ended run_program(const std::string& program, const Run& run)
{
    std::FILE* input = std::tmpfile();
    std::fwrite(run.input.data(), 1, run.input.size(), input);
    std::rewind(input);
    std::FILE* output = std::tmpfile();
    std::FILE* error_output = std::tmpfile();
    int output_pipe[2] = {-1, -1};
    if (run.output_kind == OutputKind::pipe_without_reader && pipe(output_pipe) != 0) {
        std::abort();
    }
    const int directory = open("/", O_RDONLY | O_DIRECTORY);
    const int full_device = open("/dev/full", O_WRONLY);

    std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    if (run.exponent_digits != nullptr) {
        environment.push_back(std::string("PRINTF_EXPONENT_DIGITS=") + run.exponent_digits);
    }
    std::vector<char*> environment_pointers;
    for (std::string& entry : environment) {
        environment_pointers.push_back(entry.data());
    }
    environment_pointers.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        switch (run.input_kind) {
        case InputKind::bytes: dup2(fileno(input), 0); break;
        case InputKind::closed: close(0); break;
        case InputKind::directory: dup2(directory, 0); break;
        }
        switch (run.output_kind) {
        case OutputKind::captured: dup2(fileno(output), 1); break;
        case OutputKind::closed: close(1); break;
        case OutputKind::full_device: dup2(full_device, 1); break;
        case OutputKind::pipe_without_reader:
            dup2(output_pipe[1], 1);
            close(output_pipe[0]);
            break;
        }
        dup2(fileno(error_output), 2);
        char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), arguments, environment_pointers.data());
        _exit(127);
    }
    if (run.output_kind == OutputKind::pipe_without_reader) {
        close(output_pipe[0]);  // the reader is gone before the program writes
        close(output_pipe[1]);
    }
    Ended ended;
    rusage usage{};
    wait4(child, &ended.wait_status, 0, &usage);
    ended.peak_resident_kib = usage.ru_maxrss;
    ended.output = contents(output);
    ended.error_output = contents(error_output);
    std::fclose(input);
    std::fclose(output);
    std::fclose(error_output);
    close(directory);
    close(full_device);
    return ended;
}

}  // namespace fivesum::testing
