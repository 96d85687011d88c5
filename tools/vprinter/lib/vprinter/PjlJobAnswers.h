#pragma once
// How a virtual printer answers a job that asks for its progress: it reads
// the PJL header (up to the language switch, or the first kHeadBytes), and
// when the header turns job status on it echoes the job's ECHO text and
// reports START, then END with the page count when the job's data ends.
// A job that asks nothing is answered with nothing. Pure.
//
// It can answer wrongly on purpose: report the job's END before echoing
// (and none after), or report the job CANCELED instead of its END.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tsr::vprinter {

enum class PjlAnswerMode : std::uint8_t { Normal, EndBeforeEcho, Cancel };

class PjlJobAnswers {
public:
    static constexpr std::size_t kHeadBytes = 4096;

    explicit PjlJobAnswers(std::uint32_t pages = 1, PjlAnswerMode mode = PjlAnswerMode::Normal)
        : pages_(pages), mode_(mode) {}

    // The job's bytes as they arrive; returns what to send back now.
    std::string Received(std::string_view bytes);
    // The job's data has ended; returns what to send back before closing.
    std::string Ended();

private:
    std::string ReadHead();

    std::string EndMessage() const;

    std::uint32_t pages_;
    PjlAnswerMode mode_;
    std::string head_;
    bool headDone_ = false;
    bool asked_ = false;
    std::string name_; // as the header quotes it, quotes included
};

} // namespace tsr::vprinter
