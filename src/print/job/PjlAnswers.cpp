/*
 * Turns the bytes a printer sends back into a verdict on one watched job: ended or not, cancelled
 * or not, and its page count. Feed cuts the stream into lines, Line gathers the fields of a job
 * status message, and EndMessage judges them at a form feed, at the next @PJL line or in End. The
 * fields last for one message, while the echoed token and the verdict persist. JobPageLimit
 * separately computes an upper bound on a job's pages.
 */
#include "print/job/PjlAnswers.h"

#include <algorithm>
#include <charconv>

namespace tsr {
namespace {

constexpr char kFormFeed = '\f';

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "KEY=value" or "KEY = value": the value when the key matches.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view key) {
    if (line.substr(0, key.size()) != key) {
        return std::nullopt;
    }
    const std::string_view rest = Trim(line.substr(key.size()));
    // A longer key that merely starts with this one fails here: for PAGES, the line PAGESX=3
    // leaves X=3.
    if (rest.empty() || rest.front() != '=') {
        return std::nullopt;
    }
    return Trim(rest.substr(1));
}

std::optional<std::uint32_t> Count(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number that fits 32 bits: 12 passes, while 12x, -1 and an empty
    // text give no value.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::uint32_t JobPageLimit(std::uint16_t copies, bool singleImage, std::uint64_t dataSize) {
    // Data smaller than kMinPageBytes still counts as one image, and zero copies count as one
    // below.
    const std::uint64_t images =
        singleImage ? 1 : std::max<std::uint64_t>(dataSize / kMinPageBytes, 1);
    const std::uint64_t pages = images * std::max<std::uint16_t>(copies, 1);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(pages, kMaxJobPages));
}

CPjlAnswerReader::CPjlAnswerReader(PjlJobWatch watch) : watch_(std::move(watch)) {}

void CPjlAnswerReader::Feed(std::string_view bytes) {
    if (total_ >= kMaxTotal) {
        return;
    }
    bytes = bytes.substr(0, kMaxTotal - total_);
    total_ += bytes.size();
    for (const char c : bytes) {
        if (c == '\n' || c == kFormFeed) {
            if (!overlong_) {
                Line(Trim(line_));
            }
            line_.clear();
            overlong_ = false;
            if (c == kFormFeed) {
                EndMessage();
            }
        } else if (!overlong_) {
            // A line of exactly kMaxLine characters is kept; one more drops the whole line up to
            // its end, so no truncated value gets parsed.
            if (line_.size() == kMaxLine) {
                overlong_ = true;
                line_.clear();
            } else {
                line_ += c;
            }
        }
    }
}

void CPjlAnswerReader::End() {
    if (!overlong_) {
        Line(Trim(line_));
    }
    line_.clear();
    overlong_ = false;
    EndMessage();
}

void CPjlAnswerReader::Line(std::string_view line) {
    if (line.empty()) {
        return;
    }
    // Noise before a command (a stray exit sequence) does not hide it.
    if (const auto at = line.find("@PJL "); at != std::string_view::npos) {
        line.remove_prefix(at);
    }
    if (line.substr(0, 5) == "@PJL ") {
        // A new message without the form feed of the last one still starts afresh.
        EndMessage();
        const std::string_view command = Trim(line.substr(5));
        if (command.substr(0, 5) == "ECHO ") {
            // EndMessage has already judged the previous message, so a token arriving here counts
            // only for later ones.
            echoed_ = echoed_ || Trim(command.substr(5)) == watch_.echoToken;
        } else if (command == "USTATUS JOB") {
            message_ = Message::JobStatus;
        }
        return;
    }
    if (message_ != Message::JobStatus) {
        return;
    }
    if (line == "END") {
        end_ = true;
    } else if (line == "CANCELED" || line == "CANCELLED") {
        canceled_ = true;
    } else if (const auto result = ValueOf(line, "RESULT")) {
        resultOk_ = *result == "OK";
    } else if (const auto name = ValueOf(line, "NAME")) {
        ourName_ = *name == "\"" + watch_.jobName + "\"";
    } else if (const auto pages = ValueOf(line, "PAGES")) {
        messagePages_ = Count(*pages);
    }
}

// A job's end counts once, and only after the job's own token came back.
void CPjlAnswerReader::EndMessage() {
    if (message_ == Message::JobStatus && (end_ || canceled_) && ourName_ && echoed_ && !ended_) {
        ended_ = true;
        cancelled_ = canceled_ || !resultOk_;
        // A count of 0 or above maxPages is ignored, yet the job still counts as ended: with
        // maxPages 10, PAGES=12 leaves pages_ unchanged.
        if (!cancelled_ && messagePages_ && *messagePages_ > 0 &&
            *messagePages_ <= watch_.maxPages) {
            pages_ = messagePages_;
        }
    }
    message_ = Message::None;
    end_ = canceled_ = ourName_ = false;
    // A message without a RESULT line counts as successful.
    resultOk_ = true;
    messagePages_.reset();
}

} // namespace tsr
