// The back-channel reader on arbitrary printer answers. Input layout: first
// byte = how many chunk lengths follow (up to 15), then those lengths (one
// byte each, used in turn until the answers run out), then the answers.
//
// Whatever the chunks, the reader must end where one fed the answers whole
// ends, after every chunk as well as after the close. A job it calls printed
// must have its token's ECHO line in what was read, an END line after that
// and the reported page count, a believable one, written out in it. The
// reader's memory stays within a few lines whatever it is fed.

#include "print/job/PjlAnswers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sanitizer/allocator_interface.h>
#include <string>
#include <string_view>
#include <vector>

using namespace tsr;

namespace {

// Heap bytes in use, as the address sanitizer counts them; the fuzz build
// always has it, a build without it skips the memory check.
std::ptrdiff_t HeapInUse() {
#if defined(__has_feature) && __has_feature(address_sanitizer)
    return static_cast<std::ptrdiff_t>(__sanitizer_get_current_allocated_bytes());
#else
    return 0;
#endif
}

// What the reader may keep, however much it is fed: a line and a little.
constexpr std::ptrdiff_t kReaderHeap = 8 * CPjlAnswerReader::kMaxLine;

const PjlJobWatch kWatch{"report.pdf", "TSR00AB-1"};

struct State {
    bool echoed;
    std::optional<std::uint32_t> pages;
    bool operator==(const State&) const = default;
};

State StateOf(const CPjlAnswerReader& reader) {
    return {reader.echoed(), reader.printedPages()};
}

State Whole(std::string_view answers, bool closed) {
    CPjlAnswerReader reader(kWatch);
    reader.Feed(answers);
    if (closed) {
        reader.End();
    }
    return StateOf(reader);
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The lines of the answers, a line ending at a line feed or a form feed.
std::vector<std::string_view> Lines(std::string_view answers) {
    std::vector<std::string_view> lines;
    while (!answers.empty()) {
        const std::size_t end = answers.find_first_of("\n\f");
        lines.push_back(Trim(answers.substr(0, end)));
        answers = end == std::string_view::npos ? std::string_view() : answers.substr(end + 1);
    }
    return lines;
}

bool IsOurEcho(std::string_view line) {
    const std::string_view token = kWatch.echoToken;
    const std::size_t pjl = line.find("@PJL");
    if (pjl == std::string_view::npos || line.find("ECHO", pjl) == std::string_view::npos ||
        line.size() <= token.size() || line.substr(line.size() - token.size()) != token) {
        return false;
    }
    const char before = line[line.size() - token.size() - 1];
    return before == ' ' || before == '\t';
}

bool EvidenceOfPrinting(std::string_view answers, std::uint32_t pages) {
    bool echoed = false;
    for (const std::string_view line : Lines(answers)) {
        echoed = echoed || IsOurEcho(line);
        if (echoed && line == "END") {
            return answers.find(std::to_string(pages)) != std::string_view::npos;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::size_t lengthCount = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::uint8_t* lengths = data + 1;
    std::string_view answers(reinterpret_cast<const char*>(data + 1 + lengthCount),
                             size - 1 - lengthCount);
    // A length of 0 is an empty read; lengths that are all 0 mean one read.
    if (std::all_of(lengths, lengths + lengthCount, [](std::uint8_t n) { return n == 0; })) {
        lengthCount = 0;
    }

    CPjlAnswerReader chunked(kWatch);
    std::ptrdiff_t readerHeap = 0;
    std::size_t fed = 0;
    for (std::size_t i = 0; fed < answers.size(); ++i) {
        const std::size_t length = lengthCount == 0 ? answers.size() : lengths[i % lengthCount];
        const std::string_view chunk = answers.substr(fed, length);
        const std::ptrdiff_t before = HeapInUse();
        chunked.Feed(chunk);
        readerHeap += HeapInUse() - before;
        if (readerHeap > kReaderHeap) {
            std::abort();
        }
        fed += chunk.size();
        // A prefix fed whole is where the chunks so far must have led.
        if (i < 64 && !(StateOf(chunked) == Whole(answers.substr(0, fed), false))) {
            std::abort();
        }
    }
    if (!(StateOf(chunked) == Whole(answers, false))) {
        std::abort();
    }
    chunked.End();
    const State state = StateOf(chunked);
    if (!(state == Whole(answers, true))) {
        std::abort();
    }
    // A job that printed nothing, or more than any job holds, is not proof.
    if (state.pages && (!state.echoed || *state.pages == 0 || *state.pages == UINT32_MAX ||
                        !EvidenceOfPrinting(answers, *state.pages))) {
        std::abort();
    }
    return 0;
}
