#pragma once
// A TCP client for a printer's raw job port. The socket is non-blocking and
// watched by the calling thread's message loop: when the connection is
// established, and when it can take data again after a send would have
// blocked, WM_PRN_READY (wParam = file index) is posted to the notification
// target.
//
// A block is handed over whole or the call fails: would-block sets the busy
// flag (the sender keeps the block and offers it again later), any other
// failure sets the error flag (the connection is lost). When a block was
// partly accepted before the socket would block, the accepted part is not
// sent twice: the next SendBlock of the same length continues after it.
// After every block the thread pauses (TransportSettings::blockPause),
// which caps the rate per printer.
//
// Threads: the owner thread of `loop` only (create, use and destroy there).

#include "platform/Message.h"
#include "platform/MessageLoop.h"
#include "platform/SocketWatch.h"
#include "print/TransportSettings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tsr {

class CRawSocket {
public:
    CRawSocket(MessageLoop& loop, TargetHandle notify, int fileIndex,
               const TransportSettings& settings);
    ~CRawSocket(); // closes the connection
    CRawSocket(const CRawSocket&) = delete;
    CRawSocket& operator=(const CRawSocket&) = delete;

    // Starts connecting; true when the connection is made or still under way
    // after a short wait for its outcome (completion is announced by the
    // ready message; a later failure by a ready message whose next block
    // fails with the error flag), false when it failed.
    bool Connect(std::uint16_t port, std::string_view host);
    bool SendBlock(const void* data, std::size_t length);
    // Breaks the connection off with a reset, so that the printer throws the
    // unfinished job away instead of taking it as ended.
    void Abort();

    void setFileIndex(int fileIndex) { fileIndex_ = fileIndex; }
    bool busy() const { return busy_; }
    bool error() const { return error_; }

private:
    void Close();
    void OnMessage(const Message& message);

    TargetHandle notify_;
    int fileIndex_;
    std::chrono::milliseconds pause_;
    SleepFn sleep_;
    MessageTarget events_;
    SocketWatch watch_;
    int fd_ = -1;
    bool busy_ = false;
    bool error_ = false;
    bool connected_ = false; // announced as made
    // Part of the last block that the socket took before it would block.
    std::size_t carriedLength_ = 0;
    std::size_t carriedSent_ = 0;
};

} // namespace tsr
