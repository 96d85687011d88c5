#pragma once
// The windows of a print run as the engine sees them: one result window for
// the run, and per sender a printer-error window (the sender's own, normally
// hidden) and a progress window. The windows talk back only by posting
// messages: the table's messages of PrintMessages.h, and the user actions
// below, which go to the sender's target.
//
// Threads: StartResultWindow is called on the print run's thread;
// CreateSenderWindow and StartProgressWindow on each sender's thread, by
// several senders at once, so an IPrintWindows must be safe for that. Each
// returned object is then used only on the thread that asked for it.

#include "platform/Clock.h"
#include "platform/Message.h"
#include "platform/MessageLoop.h"
#include "print/PrintMessages.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tsr {

// User actions in the printer-error window, posted to the sender.
inline constexpr MessageId WM_PRN_RETRY = WM_USER + 220;            // Retry
inline constexpr MessageId WM_PRN_CANCEL_REST = WM_USER + 221;      // Cancel, Enter, Esc, close
inline constexpr MessageId WM_PRN_NEXT_FILE_ANSWER = WM_USER + 222; // wParam 1 = Yes, 0 = No

// The message label of the printer-error window.
enum class SenderText { CommunicationError, PrinterBusy };

class ISenderWindow {
public:
    // Ends the window (the sender has ended).
    virtual ~ISenderWindow() = default;
    virtual void SetMessage(SenderText text) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Asks whether to go on with the next file; the answer comes back as
    // WM_PRN_NEXT_FILE_ANSWER.
    virtual void AskNextFile() = 0;
};

class IProgressWindow {
public:
    // The sender is done with the window. A window that has not announced
    // itself with WM_PRN_PROGRESS_READY yet is closed here.
    virtual ~IProgressWindow() = default;
    // Waits at most `timeout` for the window to close; true once it has.
    virtual bool WaitEnded(Clock::Duration timeout) = 0;
};

class IResultWindow {
public:
    // Closes the window if it is still open.
    virtual ~IResultWindow() = default;
    // Where senders post WM_PRN_RESULT and the run posts WM_PRN_ALL_DONE.
    virtual TargetHandle handle() const = 0;
    // Waits without a limit until the window has closed.
    virtual void WaitClosed() = 0;
};

struct SenderWindowStart {
    TargetHandle sender;
    std::string printerText; // PrinterDisplayText
};

struct ProgressStart {
    TargetHandle sender;
    std::string printerText;
    std::string filePath; // the sender's current file
    std::int32_t autoClose = 0;
    std::int32_t ordinal = 0;
    std::int32_t senderCount = 0;
};

class IPrintWindows {
public:
    virtual ~IPrintWindows() = default;
    // Returns once the window can take messages; null when it cannot be made.
    virtual std::unique_ptr<IResultWindow> StartResultWindow(std::int32_t autoClose) = 0;
    virtual std::unique_ptr<ISenderWindow> CreateSenderWindow(MessageLoop& senderLoop,
                                                              const SenderWindowStart& start) = 0;
    // The window posts WM_PRN_PROGRESS_READY with its handle in lParam to the
    // sender once it is set up.
    virtual std::unique_ptr<IProgressWindow> StartProgressWindow(MessageLoop& senderLoop,
                                                                 const ProgressStart& start) = 0;
};

} // namespace tsr
