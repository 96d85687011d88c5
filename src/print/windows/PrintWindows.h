#pragma once
// The windows of a print run as the engine sees them: one result window for
// the run, and per sender a printer-error window and a progress window. The
// engine never holds or calls a window: it posts requests to the run's window
// host, learns each window's TargetHandle from a posted answer, and from then
// on only posts messages to it. Windows answer by posting to the sender's or
// the run's target. Every post may fail (the other side is gone); neither
// side waits for the other.
//
// The host and every window live on one thread, the windows' thread: the GUI
// thread in the program (Qt windows through QtMessageTarget), a runtime loop
// of their own for the headless windows and the test doubles (CWindowHostThread).
// The run and its senders work on worker threads.
//
// The conversation, in order:
//   run    -> host    WM_PRN_OPEN_RESULT_WINDOW   lParam: the run's target
//   window -> run     WM_PRN_RESULT_READY         lParam: the result window
//   sender -> host    WM_PRN_OPEN_SENDER_WINDOW   wParam: SenderWindowStart (owned)
//   window -> sender  WM_PRN_SENDER_WINDOW_READY  lParam: the printer-error window,
//                     wParam: 0 when a user can answer it; else nobody can, and
//                     the sender gives up by itself this many milliseconds
//                     after a fault began that has lasted since
//   sender -> host    WM_PRN_OPEN_PROGRESS_WINDOW wParam: ProgressStart (owned)
//   window -> sender  WM_PRN_PROGRESS_READY       lParam: the progress window
//   ... WM_PRN_RESULT, the progress messages, the printer-error window's
//   messages below, the user's answers ...
//   run    -> window  WM_PRN_ALL_DONE (or WM_PRN_CLOSE_WINDOW: nothing to print)
//   window -> run     WM_PRN_RESULT_CLOSED        when it has closed, whatever closed it
//   run    -> caller  WM_PRN_RUN_DONE
// A window whose ready message cannot be posted (its asker has ended)
// closes again at once. A sender posts WM_PRN_CLOSE_WINDOW to its
// printer-error window when it ends; the progress window closes itself
// after WM_PRN_FINISHED or WM_PRN_CANCEL as the user and the auto-close flag say.

#include "app/Records.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Message.h"
#include "platform/runtime/MessageLoop.h"
#include "platform/runtime/WorkerThread.h"
#include "print/PrintMessages.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tsr {

// User actions in the printer-error window, posted to the sender.
inline constexpr MessageId WM_PRN_RETRY = WM_USER + 220;            // Retry
inline constexpr MessageId WM_PRN_CANCEL_REST = WM_USER + 221;      // Cancel, Enter, Esc, close
inline constexpr MessageId WM_PRN_NEXT_FILE_ANSWER = WM_USER + 222; // wParam 1 = Yes, 0 = No

// Asking for windows, and their answers (see above).
inline constexpr MessageId WM_PRN_OPEN_RESULT_WINDOW = WM_USER + 230;
inline constexpr MessageId WM_PRN_RESULT_READY = WM_USER + 231;
inline constexpr MessageId WM_PRN_RESULT_CLOSED = WM_USER + 232;
inline constexpr MessageId WM_PRN_OPEN_SENDER_WINDOW = WM_USER + 233;
inline constexpr MessageId WM_PRN_SENDER_WINDOW_READY = WM_USER + 234;
inline constexpr MessageId WM_PRN_OPEN_PROGRESS_WINDOW = WM_USER + 235;
inline constexpr MessageId WM_PRN_CLOSE_WINDOW = WM_USER + 236;
inline constexpr MessageId WM_PRN_RUN_DONE = WM_USER + 237;

// The printer-error window, from its sender.
inline constexpr MessageId WM_PRN_SENDER_TEXT = WM_USER + 240; // wParam: SenderText
// wParam: milliseconds until the sender gives up by itself (0: it does not).
inline constexpr MessageId WM_PRN_SENDER_SHOW = WM_USER + 241;
inline constexpr MessageId WM_PRN_SENDER_HIDE = WM_USER + 242;
// Ask whether to go on with the next file; the answer comes back as
// WM_PRN_NEXT_FILE_ANSWER.
inline constexpr MessageId WM_PRN_ASK_NEXT_FILE = WM_USER + 243;
// The fault lasted past the give-up time: the sender cancels what is left.
inline constexpr MessageId WM_PRN_SENDER_GAVE_UP = WM_USER + 244;

// The message label of the printer-error window.
enum class SenderText : WParam { CommunicationError, PrinterBusy };

struct SenderWindowStart {
    TargetHandle sender;
    std::string printerText; // PrinterDisplayText
    // The sender's place among the run's senders, for a window that shows it
    // is trying to reach its printer.
    std::int32_t ordinal = 0;
    std::int32_t senderCount = 0;
};

struct ProgressStart {
    TargetHandle sender;
    std::string printerText;
    std::string filePath; // the sender's current file
    std::int32_t autoClose = 0;
    std::int32_t ordinal = 0;
    std::int32_t senderCount = 0;
};

// Size, place and column widths of the result window; -1 where nothing is stored.
struct ResultLayout {
    int left = -1;
    int top = -1;
    int width = -1;
    int height = -1;
    std::array<int, 4> columnWidths{-1, -1, -1, -1};
    friend bool operator==(const ResultLayout&, const ResultLayout&) = default;
};

// What the windows of one run need from the program. Everything outlives
// the run; the windows' thread reads the settings and the flag while the
// run goes on, and calls the callbacks.
struct PrintWindowKit {
    std::string languageFile;                // texts, layouts and fonts of every window
    const PrintSettings* settings = nullptr; // read only
    std::atomic<int>* progressAutoClose =
        nullptr; // live: the result window writes, progress windows read
    std::function<void(bool on)> saveProgressAutoClose;
    // The stored layout with `defaults` where nothing usable is stored.
    std::function<ResultLayout(const ResultLayout& defaults)> loadResultLayout;
    std::function<void(const ResultLayout&)> storeResultLayout;
};

// The windows of one run: made for the run, destroyed after it.
class IPrintWindows {
public:
    virtual ~IPrintWindows() = default;
    // Where the run and its senders post their requests; any thread.
    virtual TargetHandle handle() const = 0;
};

using PrintWindowsFactory = std::function<std::unique_ptr<IPrintWindows>(const PrintWindowKit&)>;

// Frees what the undelivered messages of a closed window or host carry.
void FreeWindowMessages(const std::vector<Message>& undelivered);

// A window host on a runtime loop of its own, for windows without a display
// (the headless windows) and for test doubles: the loop plays the GUI thread.
//
// Threads: construct, Start, Settle and destroy on one thread, never on the
// host's own; handle() from any thread. The host is made and destroyed on
// its thread.
class CWindowHostThread {
public:
    // The host: its target takes the requests; it owns its windows.
    class Host {
    public:
        virtual ~Host() = default;
        virtual TargetHandle handle() const = 0;
    };
    using MakeHost = std::function<std::unique_ptr<Host>(MessageLoop& loop)>;

    // The host's timers run on `clock`.
    explicit CWindowHostThread(Clock& clock = Clock::steady());
    ~CWindowHostThread();
    CWindowHostThread(const CWindowHostThread&) = delete;
    CWindowHostThread& operator=(const CWindowHostThread&) = delete;

    // Returns once the host exists; false when the thread cannot be made.
    bool Start(MakeHost make);
    TargetHandle handle() const { return handle_; }
    // Returns once the thread has handled everything posted to it before the
    // call, and the timers that were due then.
    void Settle();

private:
    WorkerThread thread_;
    TargetHandle handle_;
};

} // namespace tsr
