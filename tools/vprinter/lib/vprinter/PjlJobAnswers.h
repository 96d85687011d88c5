#pragma once
// How a virtual printer answers a job that asks for its progress: it reads
// the PJL header (up to the language switch, or the first kHeadBytes), and
// when the header turns job status on it echoes the job's ECHO text and
// reports START, then END with the page count when the job's data ends.
// A job that asks nothing is answered with nothing. Pure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tsr::vprinter {

class PjlJobAnswers {
public:
    static constexpr std::size_t kHeadBytes = 4096;

    explicit PjlJobAnswers(std::uint32_t pages = 1) : pages_(pages) {}

    // The job's bytes as they arrive; returns what to send back now.
    std::string Received(std::string_view bytes);
    // The job's data has ended; returns what to send back before closing.
    std::string Ended();

private:
    std::string ReadHead();

    std::uint32_t pages_;
    std::string head_;
    bool headDone_ = false;
    bool asked_ = false;
    std::string name_; // as the header quotes it, quotes included
};

} // namespace tsr::vprinter
