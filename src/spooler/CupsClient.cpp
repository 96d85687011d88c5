/*
 * Talks IPP to a CUPS server to look up queues, count and control jobs, and feed raw data into a
 * held job. The calls that wait on the server after connecting run as a callback inside
 * Exchange::Run, which sets a fresh deadline, arms the watchdog on the socket and turns a failure
 * into the connection's problem text. Sending a document takes three steps in order:
 * CreateHeldRawJob opens it, WriteDocument passes the data in one or more calls, and
 * FinishDocument closes it. The job is created on hold, and ControlJob releases or cancels it.
 */
#include "spooler/CupsClient.h"

#include "spooler/CupsLibrary.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace tsr::cups {
namespace {

// Calls into the loaded library under the functions' own names (an object of
// that name hides the global declaration, so the calls below read as plain
// libcups calls). Without the library a call does nothing and gives zero;
// no connection is made then, so nothing depends on such a result.
template <auto Function> struct Call {
    // Arguments are taken by value, so arrays and string literals arrive as plain pointers. The
    // result type is worked out without making the call, which lets the path without a library
    // return a zero or null of the same type.
    template <typename... Args> auto operator()(Args... args) const {
        using Result = decltype((std::declval<const CupsApi&>().*Function)(args...));
        if (const CupsApi* api = Cups()) {
            return (api->*Function)(args...);
        }
        if constexpr (!std::is_void_v<Result>) {
            return Result{};
        }
    }
};
// A function missing from this list would resolve to the global declaration instead, and so bypass
// the loaded table.
#define TSR_CUPS_CALL(name) constexpr Call<&CupsApi::name> name{};
TSR_CUPS_FUNCTIONS(TSR_CUPS_CALL)
#undef TSR_CUPS_CALL

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kShippedTimeout{30000};
// Ten minutes. The limit also keeps the value well inside the int that httpConnect2 takes.
constexpr long kMaxTimeoutMs = 600000;
// How often libcups asks whether a silent server may still be waited for.
constexpr std::chrono::milliseconds kWaitStep{1000};

// ReadQueue matches these by name, so their order is free, but a name added here also needs a
// branch there.
constexpr std::array<const char*, 6> kQueueAttributes = {
    "printer-name",           "device-uri",   "printer-location",
    "printer-make-and-model", "port-monitor", "printer-type"};

// The queue on the server the connection reached ("localhost" over the
// local socket), so a remote server sees its own name in the request.
std::string QueueUri(const CupsConnection& cups, std::string_view queue) {
    char host[HTTP_MAX_HOST] = "localhost";
    int port = 0;
    if (cups.ok()) {
        httpGetHostname(cups.http(), host, sizeof(host));
        http_addr_t* peer = httpGetAddress(cups.http());
        if (peer != nullptr && httpAddrFamily(peer) != AF_LOCAL) {
            port = httpAddrPort(peer);
        }
    }
    char uri[HTTP_MAX_URI];
    const std::string name(queue);
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, host, port,
                     "/printers/%s", name.c_str());
    return uri;
}

ipp_t* NewQueueRequest(const CupsConnection& cups, ipp_op_t op, std::string_view queue) {
    ipp_t* request = ippNewRequest(op);
    // IPP wants the target printer right after the charset and language, which ippNewRequest has
    // already added, so this attribute goes in first.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 QueueUri(cups, queue).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

void RequestQueueAttributes(ipp_t* request) {
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(kQueueAttributes.size()), nullptr, kQueueAttributes.data());
}

// No exchange of this program asks for a password on the terminal.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
    // A null password makes libcups give up the authentication; WhyUnanswered recognises the
    // status that leaves behind.
    return nullptr;
}

// libcups' timeout callback: go on waiting while the exchange has time left.
int StillWaiting(http_t*, void* deadline) {
    // The pointer leads to the connection's own deadline_, so each new exchange moves the limit
    // without registering the callback again.
    return Clock::now() < *static_cast<const Clock::time_point*>(deadline) ? 1 : 0;
}

std::string LastError(std::string_view fallback) {
    const char* text = cupsLastErrorString();
    // strerror(0) says nothing about what went wrong.
    const bool says = text != nullptr && text[0] != '\0' && std::strcmp(text, "Success") != 0;
    return says ? std::string(text) : std::string(fallback);
}

// What was wrong with the answer to a request that got none usable.
std::string WhyUnanswered(http_t* http) {
    const http_status_t status = httpGetStatus(http);
    // Tested first because libcups' cancelled-authorization status is a number above 400 and would
    // otherwise be reported as an HTTP error. HTTP_STATUS_ERROR is negative and passes both status
    // tests.
    if (status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED) {
        return "it asks for a password";
    }
    if (status >= HTTP_STATUS_BAD_REQUEST) {
        return "it answered HTTP " + std::to_string(static_cast<int>(status)) + " " +
               httpStatus(status);
    }
    const int error = httpError(http);
    if (error == EPIPE) {
        return "it closed the connection without an answer";
    }
    // libcups leaves the error unset for an answer it cannot parse.
    if (status == HTTP_STATUS_ERROR && (error == 0 || error == EINVAL)) {
        return "its answer is not IPP over HTTP";
    }
    if (error != 0) {
        return std::string("no usable answer (") + std::strerror(error) + ")";
    }
    return LastError("no usable answer");
}

std::string SecondsText(std::chrono::milliseconds time) {
    const auto ms = time.count();
    // 30000 ms reads "30 s", 1500 ms reads "1500 ms".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

} // namespace

// Shuts the socket of an exchange down when its deadline passes. It holds a
// duplicate of the descriptor while armed, so it never touches a descriptor
// number that libcups has closed and the process reused.
class CupsConnection::Watchdog {
public:
    // stop_ is set under the mutex so that Run cannot test it and then miss the wake-up. After the
    // join no other thread uses the members, and the duplicate can be closed without the lock.
    ~Watchdog() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        CloseDuplicate();
    }

    void Arm(int fd, Clock::time_point deadline) {
        const std::lock_guard lock(mutex_);
        CloseDuplicate();
        fired_ = false;
        // With no descriptor, or when duplicating fails, this stays -1: the thread sleeps and
        // fired_ remains false for the exchange.
        duplicate_ = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
        deadline_ = deadline;
        if (!thread_.joinable()) {
            try {
                // Started on the first Arm and reused afterwards. The new thread waits at the
                // mutex until Arm has returned, and a failed start is tried again on the next Arm.
                thread_ = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                // Without a thread, libcups' timeout callback alone ends the waits.
            }
        }
        wake_.notify_all();
    }

    // True when the deadline cut the exchange off.
    bool Disarm() {
        // Under the lock the deadline has either fired already or can no longer fire for this
        // exchange. The thread needs no wake-up: at the old deadline it finds no duplicate and
        // goes back to sleep.
        const std::lock_guard lock(mutex_);
        CloseDuplicate();
        return fired_;
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            // The waits give up the lock, so the state is judged afresh after every wake-up,
            // whether it came from Arm, the destructor, the deadline or nothing at all.
            if (duplicate_ < 0) {
                wake_.wait(lock);
            } else if (Clock::now() >= deadline_) {
                // shutdown acts on the connection itself, so a read blocked on libcups' own
                // descriptor ends too; closing the duplicate alone would not do that.
                shutdown(duplicate_, SHUT_RDWR);
                fired_ = true;
                CloseDuplicate();
            } else {
                wake_.wait_until(lock, deadline_);
            }
        }
    }

    void CloseDuplicate() {
        if (duplicate_ >= 0) {
            close(duplicate_);
            duplicate_ = -1;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stop_ = false;
    bool fired_ = false;
    int duplicate_ = -1;
    Clock::time_point deadline_{};
};

// One exchange within the connection's time limit.
class CupsConnection::Exchange {
public:
    // `work` returns whether the server gave a usable answer.
    static bool Run(CupsConnection& cups, const std::function<bool()>& work) {
        // An earlier explanation, such as a failed connect, is kept rather than overwritten.
        if (!cups.ok()) {
            if (cups.problem_.empty()) {
                cups.problem_ = "not connected";
            }
            return false;
        }
        // An empty text after a failed Ask therefore means that the server answered and refused,
        // which ListQueues relies on.
        cups.problem_.clear();
        cups.deadline_ = Clock::now() + cups.limit_;
        if (!cups.watchdog_) {
            cups.watchdog_ = std::make_unique<Watchdog>();
        }
        cups.watchdog_->Arm(httpGetFd(cups.http_), cups.deadline_);
        const bool answered = work();
        const bool cut = cups.watchdog_->Disarm();
        // A cut counts as a time-out even if the work reported an answer. The second test covers
        // libcups giving up through StillWaiting before the watchdog has fired.
        if (cut || (!answered && Clock::now() >= cups.deadline_)) {
            cups.expired_ = true;
            cups.problem_ = "no complete answer within " + SecondsText(cups.limit_);
            return false;
        }
        if (!answered) {
            cups.problem_ = WhyUnanswered(cups.http_);
        }
        return answered;
    }

    // The server answered, but refused what was asked.
    static void Refused(CupsConnection& cups) {
        cups.problem_ = "refused the request: " + LastError("no reason given");
    }
};

namespace {

// Sends the request (consumed) and returns the answer when it succeeded.
ipp_t* Ask(CupsConnection& cups, ipp_t* request) {
    ipp_t* response = nullptr;
    bool sent = false;
    CupsConnection::Exchange::Run(cups, [&] {
        sent = true;
        response = cupsDoRequest(cups.http(), request, "/");
        return response != nullptr;
    });
    // cupsDoRequest frees the request whatever its outcome. If Run never got as far as calling the
    // work, the request is still ours to free.
    if (!sent) {
        ippDelete(request);
    }
    if (!cups.ok()) {
        ippDelete(response);
        response = nullptr;
    }
    // Status codes up to this one are IPP's success range. Run has counted a refusal as an answer,
    // so no problem text is set here.
    if (response != nullptr && ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ippDelete(response);
        return nullptr;
    }
    return response;
}

std::string Text(ipp_attribute_t* attr) {
    const char* s = attr ? ippGetString(attr, 0, nullptr) : nullptr;
    return s ? s : "";
}

// Reads one printer's attributes starting at `attr`; stops at the group's end.
// Returns the attribute after the group.
ipp_attribute_t* ReadQueue(ipp_t* response, ipp_attribute_t* attr, QueueInfo& info,
                           int& printerType) {
    // A printer sent without a type thus counts as an ordinary queue, not a class.
    printerType = 0;
    // ippNextAttribute steps the response's own cursor, so `attr` must be the attribute that
    // cursor stands on. Printers are separated by an attribute outside the printer group, which
    // ends the loop.
    for (; attr != nullptr && ippGetGroupTag(attr) == IPP_TAG_PRINTER;
         attr = ippNextAttribute(response)) {
        const std::string_view name = ippGetName(attr) ? ippGetName(attr) : "";
        if (name == "printer-name") {
            info.name = Text(attr);
        } else if (name == "device-uri") {
            info.deviceUri = Text(attr);
        } else if (name == "printer-location") {
            info.location = Text(attr);
        } else if (name == "printer-make-and-model") {
            info.makeAndModel = Text(attr);
        } else if (name == "port-monitor") {
            info.portMonitor = Text(attr);
        } else if (name == "printer-type") {
            printerType = ippGetInteger(attr, 0);
        }
    }
    return attr;
}

} // namespace

std::chrono::milliseconds RequestTimeout() {
    const char* text = std::getenv("TSR_CUPS_TIMEOUT_MS");
    long ms = 0;
    if (text != nullptr) {
        const char* end = text + std::strlen(text);
        const auto [at, ec] = std::from_chars(text, end, ms);
        // The whole text must be a number in range: "2500" is taken, while "2500ms", " 2500", "0"
        // and "600001" fall back to 30 s.
        if (ec == std::errc() && at == end && ms >= 1 && ms <= kMaxTimeoutMs) {
            return std::chrono::milliseconds(ms);
        }
    }
    return kShippedTimeout;
}

CupsConnection::CupsConnection() : limit_(RequestTimeout()) {
    if (Cups() == nullptr) {
        problem_ = CupsProblem();
        return;
    }
    cupsSetPasswordCB2(NoPassword, nullptr);
    const std::string host = cupsServer();
    // A host starting with a slash is a socket path and gets no port; "localhost" with port 631
    // becomes "localhost:631".
    server_ = host.empty() || host[0] == '/' ? host : host + ":" + std::to_string(ippPort());
    // Cleared so that an old error is not mistaken for the connection's; if it is still 0 after a
    // failure, name resolution gets the blame.
    errno = 0;
    http_ = httpConnect2(host.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         static_cast<int>(limit_.count()), nullptr);
    if (http_ == nullptr) {
        problem_ = "cannot connect: " +
                   LastError(errno != 0 ? std::strerror(errno) : "the name does not resolve");
        return;
    }
    // A limit below the usual step shortens the step: 300 ms gives 0.3 s, so the callback is not
    // first asked after the limit has long passed.
    const double step = std::chrono::duration<double>(std::min(limit_, kWaitStep)).count();
    // libcups keeps this pointer, so the object must stay at its address for as long as the
    // connection is open.
    httpSetTimeout(http_, step, StillWaiting, &deadline_);
}

CupsConnection::~CupsConnection() {
    watchdog_.reset();
    if (http_ != nullptr) {
        httpClose(http_);
    }
}

std::string CupsConnection::Describe() const {
    return "the CUPS server " + server_ + ": " + (problem_.empty() ? "no answer" : problem_);
}

std::optional<QueueInfo> GetQueue(CupsConnection& cups, std::string_view name) {
    ipp_t* request = NewQueueRequest(cups, IPP_OP_GET_PRINTER_ATTRIBUTES, name);
    RequestQueueAttributes(request);
    ipp_t* response = Ask(cups, request);
    if (response == nullptr) {
        return std::nullopt;
    }
    ipp_attribute_t* attr = ippFirstAttribute(response);
    // Skips the operation attributes. If no printer group follows, ReadQueue gets null, the name
    // stays empty and the result is nothing.
    while (attr != nullptr && ippGetGroupTag(attr) != IPP_TAG_PRINTER) {
        attr = ippNextAttribute(response);
    }
    QueueInfo info;
    int type = 0;
    ReadQueue(response, attr, info, type);
    ippDelete(response);
    if (info.name.empty()) {
        return std::nullopt;
    }
    return info;
}

std::optional<std::vector<QueueInfo>> ListQueues(CupsConnection& cups) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    RequestQueueAttributes(request);
    ipp_t* response = Ask(cups, request);
    if (response == nullptr) {
        // Ask leaves the text empty just for a refusal; a time-out or broken connection has
        // already been described.
        if (cups.problem().empty()) {
            CupsConnection::Exchange::Refused(cups);
        }
        return std::nullopt;
    }
    std::vector<QueueInfo> queues;
    ipp_attribute_t* attr = ippFirstAttribute(response);
    while (attr != nullptr) {
        if (ippGetGroupTag(attr) != IPP_TAG_PRINTER) {
            attr = ippNextAttribute(response);
            continue;
        }
        QueueInfo info;
        int type = 0;
        attr = ReadQueue(response, attr, info, type);
        // Classes come back from the same operation and are told apart by this type bit.
        if (!info.name.empty() && (type & CUPS_PRINTER_CLASS) == 0) {
            queues.push_back(std::move(info));
        }
    }
    ippDelete(response);
    return queues;
}

int PendingJobCount(CupsConnection& cups, std::string_view queue) {
    ipp_t* request = NewQueueRequest(cups, IPP_OP_GET_JOBS, queue);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                 "not-completed");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-id");
    ipp_t* response = Ask(cups, request);
    if (response == nullptr) {
        // -1 marks a failed query, so 0 can mean an empty queue.
        return -1;
    }
    int count = 0;
    // Each job carries one job-id, so counting these attributes counts the jobs.
    for (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER); a != nullptr;
         a = ippFindNextAttribute(response, "job-id", IPP_TAG_INTEGER)) {
        ++count;
    }
    ippDelete(response);
    return count;
}

bool ControlJob(CupsConnection& cups, std::string_view queue, int jobId, JobAction action) {
    // Every action other than Release cancels the job.
    ipp_t* request = NewQueueRequest(
        cups, action == JobAction::Release ? IPP_OP_RELEASE_JOB : IPP_OP_CANCEL_JOB, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ipp_t* response = Ask(cups, request);
    ippDelete(response);
    return response != nullptr;
}

int CreateHeldRawJob(CupsConnection& cups, std::string_view queue, std::string_view title,
                     bool& documentOpen) {
    documentOpen = false;
    if (!cups.ok()) {
        return 0;
    }
    const std::string name(queue);
    const std::string jobTitle(title);
    cups_option_t* options = nullptr;
    // The hold keeps the job from printing while its data is still arriving.
    int count = cupsAddOption("job-hold-until", "indefinite", 0, &options);
    int jobId = 0;
    CupsConnection::Exchange::Run(cups, [&] {
        jobId = cupsCreateJob(cups.http(), name.c_str(), jobTitle.c_str(), count, options);
        // Anything but HTTP_STATUS_ERROR counts as an answer, so a refused job returns 0 without
        // being described as a connection failure.
        return jobId > 0 || httpGetStatus(cups.http()) != HTTP_STATUS_ERROR;
    });
    cupsFreeOptions(count, options);
    if (jobId > 0 && cups.ok()) {
        // A second exchange with a time limit of its own. If it fails, the job id is still
        // returned with documentOpen false, leaving the caller a held job without an open
        // document.
        CupsConnection::Exchange::Run(cups, [&] {
            documentOpen = cupsStartDocument(cups.http(), name.c_str(), jobId, jobTitle.c_str(),
                                             CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE;
            return documentOpen;
        });
    }
    return jobId > 0 ? jobId : 0;
}

bool WriteDocument(CupsConnection& cups, const void* data, std::size_t length) {
    // The limit applies to each call, so a document sent in many pieces may take longer than that
    // in total.
    return CupsConnection::Exchange::Run(cups, [&] {
        return cupsWriteRequestData(cups.http(), static_cast<const char*>(data), length) ==
               HTTP_STATUS_CONTINUE;
    });
}

bool FinishDocument(CupsConnection& cups, std::string_view queue) {
    // The view need not end in a NUL, which the C call requires.
    const std::string name(queue);
    return CupsConnection::Exchange::Run(
        cups, [&] { return cupsFinishDocument(cups.http(), name.c_str()) == IPP_STATUS_OK; });
}

} // namespace tsr::cups
