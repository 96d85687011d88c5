#pragma once
// The raw job port of a virtual printer: a TCP listener that takes one job
// per connection and saves each job's bytes to its own file in an output
// folder ("<name>-job-0001.prn", numbered in the order connections arrive).
//
// When the sender ends its data (its side of the connection closes), the
// port finishes what it has to say, waits the close delay (none by default)
// and then closes its side: a job counts as finished only at that close.
//
// It can misbehave on purpose: stop reading after N bytes of a connection
// (the sender's socket fills and reports would-block) until Resume(), reset
// a connection after N bytes, refuse connections (nothing listens), talk
// back (send N bytes of status text on every connection while receiving, as
// printers with a back-channel do), close late or never after the end of
// a job, or end a job's connection with a reset instead of a close.
//
// One thread per port serves every connection. All public calls are
// thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vprinter/PjlJobAnswers.h"

namespace tsr::vprinter {

struct RawPortConfig {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0; // 0 picks a free port
    std::filesystem::path outputDir;
    std::string name = "printer";
    int receiveBuffer = 0; // SO_RCVBUF of the connections; 0 keeps the system's
};

struct JobRecord {
    std::filesystem::path file;
    std::uint64_t bytes = 0;
    bool complete = false;        // ended by the sender closing, not by a reset
    std::uint64_t talkedBack = 0; // bytes the port sent back on the connection
};

class RawPort {
public:
    explicit RawPort(RawPortConfig config);
    ~RawPort();
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    // Binds and starts serving; on failure `error` says why.
    bool Start(std::string* error = nullptr);
    void Stop();

    std::uint16_t port() const { return port_; }
    const RawPortConfig& config() const { return config_; }

    // Switches. An empty value turns the behaviour off.
    void StallAfter(std::optional<std::uint64_t> bytes);
    void Resume(); // reads again (keeps no stall limit)
    void ResetAfter(std::optional<std::uint64_t> bytes);
    // Closes (or reopens) the job port; returns once that has happened.
    void Refuse(bool refuse);
    // Bytes of status text sent back on each connection from its start.
    void TalkBack(std::optional<std::uint64_t> bytes);
    // Answers jobs that ask for their status (on by default), reporting
    // `pages` at each job's end.
    void AnswerPjl(bool answer, std::uint32_t pages = 1,
                   PjlAnswerMode mode = PjlAnswerMode::Normal);
    // How long a connection stays open after the sender's end of data (and
    // after the port has talked back in full); empty: until Stop().
    void CloseAfterEnd(std::optional<std::chrono::milliseconds> delay);
    // Ends each job's connection, when it would close it, with a reset: the
    // printer has taken the whole job, and then breaks the connection off.
    void ResetAfterJob(bool reset);

    // Finished jobs, in the order the port closed them (Stop() closes the
    // connections still open).
    std::vector<JobRecord> jobs() const;
    // Bytes received on all connections, finished or not.
    std::uint64_t bytesReceived() const;
    // Waits until at least `count` jobs have finished.
    bool WaitForJobs(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until at least `bytes` have been received in all.
    bool WaitForBytes(std::uint64_t bytes, std::chrono::milliseconds timeout) const;

    struct Connection; // one served job, private to the serving thread

private:
    void Run();
    void Receive(Connection& c, std::vector<char>& buffer, std::optional<std::uint64_t> stall,
                 std::optional<std::uint64_t> reset);
    void Finish(Connection& c, bool reset); // closes and records the job
    int BindSocket(std::string* error);     // bound to our port, not listening
    bool Listen(std::string* error);
    void Wake();

    RawPortConfig config_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    int reserve_ = -1; // bound, not listening, while refusing
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    bool refuse_ = false;
    bool listening_ = false; // the thread's listener state, for Refuse
    std::optional<std::uint64_t> stallAfter_;
    std::optional<std::uint64_t> resetAfter_;
    std::optional<std::uint64_t> talkBack_;
    bool answerPjl_ = true;
    std::uint32_t answerPages_ = 1;
    PjlAnswerMode answerMode_ = PjlAnswerMode::Normal;
    bool resetAfterJob_ = false;
    std::optional<std::chrono::milliseconds> closeAfterEnd_{std::chrono::milliseconds(0)};
    std::vector<JobRecord> jobs_;
    std::uint64_t received_ = 0;
    int nextJob_ = 1;
};

} // namespace tsr::vprinter
