#pragma once
// The one way the program shows a message box. Core code calls
// MessageBox::Show; the window layer installs the backend that draws the box
// (a modal QMessageBox on the GUI thread). Without a backend nothing is shown
// and the default answer of the buttons is returned.
//
// Test seam: SetNextAnswer queues answers; while one is queued, Show takes it
// and returns at once without drawing anything. Every box that is answered
// this way, or that is shown with no backend installed, is recorded and can
// be taken with TakeShown, so tests see exactly what the user would have seen.
//
// Every box is also written to standard error (control bytes escaped), so a
// run without a display, or one whose boxes nobody sees, still says what
// happened. Unattended() is the backend for a program without a display: it
// shows nothing, says which answer it took, and returns the default answer.
//
// Thread-safe; the backend itself is called without the internal lock held.

#include <functional>
#include <string>
#include <vector>

namespace tsr {

class MessageBox {
public:
    enum class Icon { Error, Warning, Question, Information };
    enum class Buttons { Ok, YesNo, RetryCancel };
    // Values of the classic dialog results, so they can travel as integers.
    enum class Answer { Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

    struct Request {
        std::string text;
        std::string caption;
        Icon icon = Icon::Error;
        Buttons buttons = Buttons::Ok;
        friend bool operator==(const Request&, const Request&) = default;
    };

    using Backend = std::function<Answer(const Request&)>;

    static Answer Show(const std::string& text, const std::string& caption, Icon icon,
                       Buttons buttons = Buttons::Ok);

    // Installs the drawing backend; an empty function removes it.
    static void SetBackend(Backend backend);

    // The backend of a run without a display (see above).
    static Answer Unattended(const Request& request);

    // The next Show returns `answer` without drawing. Answers queue up.
    static void SetNextAnswer(Answer answer);

    // Boxes recorded since the last call (see above), oldest first.
    static std::vector<Request> TakeShown();

    // Forgets queued answers and recorded boxes.
    static void Reset();

    // Ok for Ok, No for YesNo, Cancel for RetryCancel: the answer of a box
    // that was closed without choosing.
    static Answer DefaultAnswer(Buttons buttons);
};

} // namespace tsr
