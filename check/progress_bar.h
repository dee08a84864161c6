/*
 * Turns a count of finished items into a redrawn status line. The object keeps just the total, the
 * switch and its start time, so calls to show may come at any interval.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace fivesum::check {

// A one-line progress display on standard error, redrawn in place: share
// done, rate and time left. Only worth drawing on a terminal.
class ProgressBar {
public:
    ProgressBar(std::uint64_t total, bool enabled) : total_(total), enabled_(enabled) {}

    void show(std::uint64_t done) const
    {
        if (!enabled_ || total_ == 0) {
            return;
        }
        constexpr int width = 40;
        const double share = static_cast<double>(done) / static_cast<double>(total_);
        const double seconds = elapsed_seconds();
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
        // Assumes the mean rate so far holds. done must not exceed total_, as the unsigned
        // difference would wrap to a huge number.
        const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0;
        char bar[width + 1];
        // Rounds down, so the last cell fills only at the full total: a share of 0.99 gives 39 of
        // 40.
        const int filled = static_cast<int>(share * width);
        for (int i = 0; i < width; ++i) {
            bar[i] = i < filled ? '#' : '.';
        }
        bar[width] = '\0';
        const auto whole_left = static_cast<long long>(left);
        // The carriage return overwrites the previous line; 754 seconds left print as 12m34s.
        std::fprintf(stderr, "\r[%s] %5.1f%%  %8.3g values/s  %lldm%02llds left ", bar, 100 * share, rate,
                     whole_left / 60, whole_left % 60);
        std::fflush(stderr);
    }

    void finish(std::uint64_t done) const
    {
        show(done);
        if (enabled_) {
            std::fputc('\n', stderr);
        }
    }

    double elapsed_seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::uint64_t total_;
    bool enabled_;
    // Set at construction, so setup done after that lowers the rate.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace fivesum::check
