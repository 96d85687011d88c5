/*
 * Scans the opening bytes of a print job for PJL commands and builds the status text to send back.
 * Received gathers the head over several calls and has ReadHead parse it once; Ended parses it
 * when the job stopped sooner. The asked_ flag and the job name found there decide what Ended
 * reports.
 */
#include "vprinter/PjlJobAnswers.h"

#include <algorithm>

namespace tsr::vprinter {
namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string JobMessage(std::string_view state, std::string_view name, std::string_view extra) {
    return "@PJL USTATUS JOB\r\n" + std::string(state) + "\r\nNAME=" + std::string(name) + "\r\n" +
           std::string(extra) + "\f";
}

} // namespace

std::string PjlJobAnswers::Received(std::string_view bytes) {
    if (headDone_) {
        return {};
    }
    // Takes only what still fits: with 4000 bytes held, 96 of a 500-byte chunk are kept. The
    // search runs over the whole head, so a command split between two calls is still found.
    head_.append(bytes.substr(0, kHeadBytes - std::min(kHeadBytes, head_.size())));
    const bool complete = head_.find("@PJL ENTER LANGUAGE") != std::string::npos;
    if (!complete && head_.size() < kHeadBytes) {
        return {};
    }
    return ReadHead();
}

std::string PjlJobAnswers::ReadHead() {
    headDone_ = true;
    std::string reply;
    std::string_view rest(head_);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = Trim(rest.substr(0, end));
        // The job's first command follows its exit sequence on the same line.
        if (const auto at = line.find("@PJL "); at != std::string_view::npos) {
            line.remove_prefix(at);
        }
        // A last line without a newline has `end` equal to the size, so the step past the newline
        // must be capped.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line == "@PJL USTATUS JOB = ON" || line == "@PJL USTATUS JOB=ON") {
            asked_ = true;
        } else if (StartsWith(line, "@PJL ECHO ")) {
            reply += std::string(line) + "\r\n\f";
        } else if (StartsWith(line, "@PJL JOB NAME=")) {
            name_ = std::string(Trim(line.substr(14)));
        }
    }
    // Echoes gathered above are dropped too when job status was not turned on.
    if (!asked_) {
        return {};
    }
    if (mode_ == PjlAnswerMode::EndBeforeEcho) {
        reply = EndMessage() + reply;
    }
    return reply + JobMessage("START", name_, "");
}

std::string PjlJobAnswers::EndMessage() const {
    return JobMessage("END", name_, "PAGES=" + std::to_string(pages_) + "\r\n");
}

std::string PjlJobAnswers::Ended() {
    // A job shorter than the head limit and without a language switch is parsed only here, so its
    // echo and START go out together with the final message.
    std::string early = headDone_ ? std::string() : ReadHead();
    if (!asked_) {
        return {};
    }
    switch (mode_) {
    case PjlAnswerMode::EndBeforeEcho:
        return early;
    case PjlAnswerMode::Cancel:
        return early + JobMessage("CANCELED", name_, "RESULT=USER_CANCELED\r\n");
    case PjlAnswerMode::Normal:
        break;
    }
    return early + EndMessage();
}

} // namespace tsr::vprinter
