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
// which caps the rate per printer; a pause of 0 lifts the cap.
//
// The printer's back-channel (status, PJL answers) is read and thrown away
// for the whole connection, on every readable notice and before the next
// block after one, a bounded amount at a time: a printer that talks a lot
// never fills the socket, and closing never meets unread data (which would
// turn the close into a reset and lose what was still in flight). A printer
// that says nothing costs no read per block.
//
// When the sender watches the job (proof of printing), what is read is also
// handed to a bounded PJL answer reader before it is thrown away.
//
// A job ends in order, never by a reset: after the last block the sending
// side is shut down and SendBlock reports busy, reading on, until the
// printer has taken the job; then WM_PRN_READY is posted and the last block,
// offered again, counts as handed over. The caller bounds the
// wait (its resend attempts). The printer has taken the job when it closes
// its side, when it reports the watched job's end, or when it resets the
// connection after its TCP stack acknowledged every byte (the send queue is
// empty: SIOCOUTQ); the last is an abrupt end, which JobReport() tells.
// A reset or a failed read before that, or a printer that closes before the
// last block, sets the error flag and posts WM_PRN_READY, so that a sender
// waiting on a block learns it at once.
//
// Threads: the owner thread of `loop` only (create, use and destroy there).

#include "platform/runtime/Message.h"
#include "platform/runtime/MessageLoop.h"
#include "platform/runtime/SocketWatch.h"
#include "print/JobReport.h"
#include "print/job/PjlAnswers.h"
#include "print/link/JobBlock.h"
#include "print/link/TransportSettings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
    // Once the last block has gone out, further calls send nothing and only
    // tell whether the printer has closed its side.
    bool SendBlock(const void* data, std::size_t length, JobBlock block);
    // Breaks the connection off with a reset, so that the printer throws the
    // unfinished job away instead of taking it as ended.
    void Abort();

    // Reads the printer's answers for this job on this connection.
    void WatchJob(const PjlJobWatch& watch);
    // What the printer made of the job so far (see JobReport).
    JobReport Report() const;

    void setFileIndex(int fileIndex) { fileIndex_ = fileIndex; }
    bool busy() const { return busy_; }
    bool error() const { return error_; }

private:
    enum class Drained : std::uint8_t { Idle, Ended, Failed };

    void Close();
    void OnMessage(const Message& message);
    bool Send(const std::uint8_t* bytes, std::size_t length);
    bool JobTaken();
    // Reads and drops what the printer sent, at most `limit` bytes.
    Drained Drain(std::size_t limit);
    void DrainAndSettle();
    void PeerEnded(int error);
    void Failed();
    // The last block went out and the printer's TCP stack acknowledged every byte.
    bool AllAcknowledged() const;

    TargetHandle notify_;
    int fileIndex_;
    std::chrono::milliseconds pause_;
    SleepFn sleep_;
    MessageTarget events_;
    SocketWatch watch_;
    int fd_ = -1;
    bool busy_ = false;
    bool error_ = false;
    bool lastSent_ = false;  // the last block went out
    bool endMarked_ = false; // ... and the sending side is shut down
    bool taken_ = false;     // the printer has the whole job (see above)
    bool abrupt_ = false;    // ... and reset the connection
    bool unread_ = false;    // the printer has talked since the last read
    // Part of the last block that the socket took before it would block.
    std::size_t carriedLength_ = 0;
    std::size_t carriedSent_ = 0;
    std::optional<CPjlAnswerReader> answers_;
};

} // namespace tsr
