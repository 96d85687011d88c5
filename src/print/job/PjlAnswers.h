#pragma once
// Reads a printer's PJL answers on the raw port's back-channel for one job:
// the ECHO of the job's token and the unsolicited USTATUS JOB messages.
// A message is "@PJL <kind>" followed by lines up to a form feed; only whole
// lines are looked at.
//
// Only what follows the job's own ECHO is about this job (whatever came
// before may be left over from another): the job has ended when the printer
// then reports END or CANCELED for the job's name. It counts as printed only
// for an END with a page count above 0 and at most what the job can hold,
// and without a cancel (a CANCELED message, or a RESULT other than OK).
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

// No job of an office printer prints more pages than this.
inline constexpr std::uint32_t kMaxJobPages = 1'000'000;

// What the sender expects of one job: the name as the header carries it
// (inside its quotes), the token of its ECHO line, and the most pages the
// job can print.
struct PjlJobWatch {
    std::string jobName;
    std::string echoToken;
    std::uint32_t maxPages = kMaxJobPages;
};

// The most pages a job can print: `copies` of a single image, or of data
// of `dataSize` bytes (no page of these formats takes fewer than
// kMinPageBytes), and never more than kMaxJobPages.
inline constexpr std::uint64_t kMinPageBytes = 16;
std::uint32_t JobPageLimit(std::uint16_t copies, bool singleImage, std::uint64_t dataSize);

class CPjlAnswerReader {
public:
    static constexpr std::size_t kMaxLine = 256;
    static constexpr std::size_t kMaxTotal = 64 * 1024;

    explicit CPjlAnswerReader(PjlJobWatch watch);

    void Feed(std::string_view bytes);
    // The printer has closed: a last message without its form feed counts.
    void End();

    bool echoed() const { return echoed_; }
    // The printer has reported the end of this job (END or CANCELED).
    bool ended() const { return ended_; }
    // ... as cancelled.
    bool cancelled() const { return cancelled_; }
    // The pages the printer reported printed at the job's end; empty unless
    // the job counts as printed.
    std::optional<std::uint32_t> printedPages() const { return pages_; }

private:
    enum class Message : std::uint8_t { None, JobStatus };

    void Line(std::string_view line);
    void EndMessage();

    PjlJobWatch watch_;
    std::size_t total_ = 0;
    std::string line_;
    bool overlong_ = false;
    Message message_ = Message::None;
    // Of the USTATUS JOB message in hand.
    bool end_ = false;
    bool canceled_ = false;
    bool resultOk_ = true;
    bool ourName_ = false;
    std::optional<std::uint32_t> messagePages_;

    bool echoed_ = false;
    bool ended_ = false;
    bool cancelled_ = false;
    std::optional<std::uint32_t> pages_;
};

} // namespace tsr
