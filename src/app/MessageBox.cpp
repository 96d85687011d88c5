/*
 * Answers message box requests from a queue of prepared answers, an installed backend or the
 * default answer, in that order. Show writes the text to standard error first, then picks the
 * source under the lock; the other calls change or take the same shared state.
 */
#include "app/MessageBox.h"

#include "platform/PrintableText.h"

#include <deque>
#include <mutex>
#include <utility>

namespace tsr {
namespace {

// The mutex guards the three members after it.
struct State {
    std::mutex mutex;
    MessageBox::Backend backend;
    std::deque<MessageBox::Answer> nextAnswers;
    std::vector<MessageBox::Request> shown;
};

State& GetState() {
    // Built on first use, which C++ makes thread-safe, so the state exists even for a call made
    // during static initialization.
    static State state;
    return state;
}

} // namespace

MessageBox::Answer MessageBox::Show(const std::string& text, const std::string& caption, Icon icon,
                                    Buttons buttons) {
    WriteErrorLines(caption + ": " + text);
    Request request{text, caption, icon, buttons};
    Backend backend;
    {
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        // A queued answer wins over an installed backend and is returned without a check against
        // the buttons.
        if (!state.nextAnswers.empty()) {
            const Answer answer = state.nextAnswers.front();
            state.nextAnswers.pop_front();
            state.shown.push_back(std::move(request));
            return answer;
        }
        if (!state.backend) {
            state.shown.push_back(std::move(request));
            return DefaultAnswer(buttons);
        }
        // Copied so that it can run after the lock is released. A backend may wait for the user or
        // call Show itself, which would deadlock on this non-recursive mutex, and SetBackend may
        // replace the stored one meanwhile.
        backend = state.backend;
    }
    return backend(request);
}

void MessageBox::SetBackend(Backend backend) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.backend = std::move(backend);
}

MessageBox::Answer MessageBox::Unattended(const Request& request) {
    const Answer answer = DefaultAnswer(request.buttons);
    // An Ok box offers no choice, so no answer is noted for it.
    if (request.buttons != Buttons::Ok) {
        const char* name = answer == Answer::No ? "No" : "Cancel";
        WriteErrorLines(std::string("(no display: answered ") + name + ")");
    }
    return answer;
}

void MessageBox::SetNextAnswer(Answer answer) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.nextAnswers.push_back(answer);
}

std::vector<MessageBox::Request> MessageBox::TakeShown() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    return std::exchange(state.shown, {});
}

void MessageBox::Reset() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    // The installed backend stays in place.
    state.nextAnswers.clear();
    state.shown.clear();
}

MessageBox::Answer MessageBox::DefaultAnswer(Buttons buttons) {
    switch (buttons) {
    case Buttons::YesNo:
        return Answer::No;
    case Buttons::RetryCancel:
        return Answer::Cancel;
    case Buttons::Ok:
        break;
    }
    return Answer::Ok;
}

} // namespace tsr
