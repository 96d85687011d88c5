#pragma once
// Reads a printer's PJL answers on the raw port's back-channel for one job:
// the ECHO of the job's token and the unsolicited USTATUS JOB messages.
// The job counts as printed when the printer reports END for the job's name
// with a page count. A message is "@PJL <kind>" followed by lines up to a
// form feed; only whole lines are looked at.
//
// Bounded: a line longer than kMaxLine is dropped up to its end, and after
// kMaxTotal bytes the reader stops looking (what it learnt stays). Anything
// it does not understand is skipped. Pure; not thread-safe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tsr {

// What the sender expects of one job: the name as the header carries it
// (inside its quotes) and the token of its ECHO line.
struct PjlJobWatch {
    std::string jobName;
    std::string echoToken;
};

class CPjlAnswerReader {
public:
    static constexpr std::size_t kMaxLine = 256;
    static constexpr std::size_t kMaxTotal = 64 * 1024;

    explicit CPjlAnswerReader(PjlJobWatch watch);

    void Feed(std::string_view bytes);
    // The printer has closed: a last message without its form feed counts.
    void End();

    bool echoed() const { return echoed_; }
    // The pages the printer reported at the job's end; empty until then, and
    // while the printer has not echoed the token (the answers may not be ours).
    std::optional<std::uint32_t> printedPages() const { return echoed_ ? pages_ : std::nullopt; }

private:
    enum class Message : std::uint8_t { None, Echo, JobStatus };

    void Line(std::string_view line);
    void EndMessage();

    PjlJobWatch watch_;
    std::size_t total_ = 0;
    std::string line_;
    bool overlong_ = false;
    Message message_ = Message::None;
    // Of the USTATUS JOB message in hand.
    bool end_ = false;
    bool ourName_ = false;
    std::optional<std::uint32_t> messagePages_;

    bool echoed_ = false;
    std::optional<std::uint32_t> pages_;
};

} // namespace tsr
