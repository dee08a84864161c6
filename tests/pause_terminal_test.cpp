// The pause at a terminal, through a pseudo-terminal: the line comes first,
// then the prompt; the program waits for one key; the terminal is left as it
// was found, whether a key or Ctrl-C ends the wait.

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace {

const std::string program = FIVESUM_PROGRAM;
const std::string prompt = "Press any key to continue . . . ";

bool same_settings(const termios& a, const termios& b)
{
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag) {
        return false;
    }
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (a.c_cc[i] != b.c_cc[i]) {
            return false;
        }
    }
    return true;
}

class PauseAtATerminal : public ::testing::Test {
protected:
    // Starts the program on a new terminal of its own; standard output goes to
    // the terminal too, or to `output_file`.
    void start(std::FILE* output_file = nullptr)
    {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave_, &settings_before_), 0);
        child_ = fork();
        if (child_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, 0);
            dup2(output_file != nullptr ? fileno(output_file) : slave_, 1);
            dup2(slave_, 2);
            close(master_);
            char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
            char* environment[] = {nullptr};
            execve(program.c_str(), arguments, environment);
            _exit(127);
        }
    }

    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

    // What the terminal shows, read until `wanted` appears or time runs out.
    std::string screen_until(const std::string& wanted)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (screen_.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 100) == 1) {
                char chunk[256];
                const ssize_t count = read(master_, chunk, sizeof chunk);
                if (count <= 0) {
                    break;
                }
                screen_.append(chunk, static_cast<std::size_t>(count));
            }
        }
        return screen_;
    }

    bool still_running()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return waitpid(child_, &wait_status_, WNOHANG) == 0;
    }

    int wait_status()
    {
        waitpid(child_, &wait_status_, 0);
        return wait_status_;
    }

    bool settings_as_before()
    {
        termios after{};
        return tcgetattr(slave_, &after) == 0 && same_settings(settings_before_, after);
    }

    void TearDown() override
    {
        if (child_ > 0 && waitpid(child_, &wait_status_, WNOHANG) == 0) {
            kill(child_, SIGKILL);
            waitpid(child_, &wait_status_, 0);
        }
        close(master_);
        close(slave_);
    }

private:
    int master_ = -1;
    int slave_ = -1;
    pid_t child_ = -1;
    int wait_status_ = 0;
    termios settings_before_{};
    std::string screen_;
};

TEST_F(PauseAtATerminal, ShowsThePromptAfterTheLineAndEndsAtOneKey)
{
    start();
    type("1 2 3 4 5\n");
    const std::string shown = screen_until(prompt);
    const std::size_t line = shown.find("3+,-4.39557\r\n");
    ASSERT_NE(line, std::string::npos) << shown;
    EXPECT_EQ(shown.find(prompt), line + 13) << shown;
    EXPECT_TRUE(still_running()) << "returned without a key";

    type("x");  // no Enter needed
    const int status = wait_status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_TRUE(screen_until(prompt + "\r\n").ends_with(prompt + "\r\n")) << "the key was echoed or the line not ended";
    EXPECT_TRUE(settings_as_before());
}

TEST_F(PauseAtATerminal, CtrlCEndsTheWaitAndLeavesTheTerminalAsFound)
{
    start();
    type("1 2 3 4 5\n");
    screen_until(prompt);
    ASSERT_TRUE(still_running());

    type("\x03");
    const int status = wait_status();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "wait status " << status;
    EXPECT_TRUE(settings_as_before());
}

TEST_F(PauseAtATerminal, KeepsThePromptOutOfARedirectedOutput)
{
    std::FILE* output = std::tmpfile();
    start(output);
    type("1 2 3 4 5\n");
    EXPECT_NE(screen_until(prompt).find(prompt), std::string::npos);
    type("\n");
    EXPECT_TRUE(WIFEXITED(wait_status()));

    std::rewind(output);
    char text[64] = {};
    const std::size_t count = std::fread(text, 1, sizeof text - 1, output);
    EXPECT_EQ(std::string(text, count), "3+,-4.39557\n");
    std::fclose(output);
}

}  // namespace
