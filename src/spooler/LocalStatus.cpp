/*
 * Turns a queue name into the shared-memory block of its status monitor and reads the printer's
 * status from it. The CLocalStatus constructor asks the scheduler for the queue, derives the
 * block's name once and tries a first read. Refresh sends the queue name to the service and, after
 * an answer, reads the block again under that same name. Both reads go through ReadBlock, which
 * keeps the block mapped just while ParseStatusBlock runs.
 */
#include "spooler/LocalStatus.h"

#include "spooler/CupsClient.h"
#include "spooler/LocalQueues.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tsr {
namespace {

constexpr std::size_t kFieldLength = 32;
constexpr std::size_t kCommandLength = 256;
constexpr std::string_view kStatusTag = "VSTATUS:";
// The status tag and 170 bytes of status data must lie inside the identifier.
constexpr std::size_t kStatusReach = 178;
constexpr std::size_t kServiceAnswer = 256;
constexpr std::size_t kMaxShmName = 255;

std::string_view Find(std::string_view text, std::string_view tag, std::size_t maxLength) {
    const std::size_t at = text.find(tag);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view value = text.substr(at + tag.size(), maxLength);
    // The explicit length 2 keeps the zero byte among the terminators. With neither found, npos
    // keeps the whole value, already cut to maxLength.
    return value.substr(0, value.find_first_of(std::string_view(";\0", 2)));
}

} // namespace

bool ParseStatusBlock(std::span<const std::uint8_t> block, LocalStatusData& data) {
    data.valid = false;
    if (block.size() < 2) {
        return false;
    }
    const std::size_t declared = (std::size_t{block[0]} << 8) | block[1];
    // The smaller of declared and real size bounds every read below: bytes 01 20 declare 288, but
    // a block of 200 bytes ends at 200. An end of 2 or less gives an empty text, as end - 2 could
    // wrap.
    const std::size_t end = std::min(declared, block.size());
    const std::string_view text =
        end > 2 ? std::string_view(reinterpret_cast<const char*>(block.data()) + 2, end - 2)
                : std::string_view();

    data.manufacturer = Find(text, "MFG:", kFieldLength);
    data.model = Find(text, "MDL:", kFieldLength);
    const std::string_view commands = Find(text, "CMD:", kCommandLength);
    data.commandSet = 0;
    if (commands.find("PCL") != std::string_view::npos) {
        data.commandSet |= CMD_PCL;
    }
    if (commands.find("POSTSCRIPT") != std::string_view::npos) {
        data.commandSet |= CMD_POSTSCRIPT;
    }

    const std::size_t tag = text.find(kStatusTag);
    // The 2 turns an offset in the text into one in the block. With the tag at text offset 20, end
    // must be at least 200: the status starts at byte 30 and its 170 bytes run to byte 199.
    if (tag == std::string_view::npos || 2 + tag + kStatusReach > end) {
        return false;
    }
    const std::uint8_t* status = block.data() + 2 + tag + kStatusTag.size();
    data.firstFlags = status[0];
    data.secondFlags = status[1];
    data.statusCode = static_cast<std::uint16_t>((status[43] << 8) | status[44]);
    data.deviceStatus = status[167];
    data.printerStatus = status[168];
    data.valid = true;
    return true;
}

std::string StatusBlockName(std::string_view monitor, std::string_view port) {
    if (monitor.empty() || monitor == "none") {
        return {};
    }
    std::string name = "/";
    for (const std::string_view part : {monitor, port}) {
        for (const char c : part) {
            if (c == '%') {
                // The escape sign is escaped too, so a port holding the text %2F stays apart from
                // one holding a slash: they give %252F and %2F.
                name += "%25";
            } else if (c == '/') {
                name += "%2F";
            } else if (c == '\0') {
                return {};
            } else {
                name += c;
            }
        }
    }
    // "." and ".." would name the shared-memory folder and its parent.
    if (name == "/." || name == "/.." || name.size() - 1 > kMaxShmName) {
        return {};
    }
    return name;
}

CLocalStatus::CLocalStatus(std::string_view queueName, std::string serviceSocket)
    : queueName_(queueName), serviceSocket_(std::move(serviceSocket)) {
    cups::CupsConnection cups;
    // When the queue is missing but no problem is reported, block name and problem text both stay
    // empty, and ReadBlock returns before opening anything.
    if (const auto queue = cups::GetQueue(cups, queueName_)) {
        blockName_ = StatusBlockName(queue->portMonitor, queue->deviceUri);
    } else if (!cups.problem().empty()) {
        serverProblem_ = cups.Describe();
    }
    // Opening the block also tells whether it exists.
    ReadBlock();
}

bool CLocalStatus::ReadBlock() {
    data_.valid = false;
    if (blockName_.empty()) {
        return false;
    }
    const int fd = shm_open(blockName_.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (view != MAP_FAILED) {
            ParseStatusBlock({static_cast<const std::uint8_t*>(view), size}, data_);
            munmap(view, size);
        }
    }
    close(fd);
    return data_.valid;
}

bool CLocalStatus::Refresh() {
    // Dropped first, so that a failed renewal does not leave the earlier status looking current.
    data_.valid = false;
    sockaddr_un addr{};
    // The path must leave one byte of sun_path free for the closing zero that addr's
    // initialisation supplies.
    if (serviceSocket_.empty() || serviceSocket_.size() >= sizeof(addr.sun_path)) {
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, serviceSocket_.data(), serviceSocket_.size());
    bool answered = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 &&
        send(fd, queueName_.data(), queueName_.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(queueName_.size())) {
        char answer[kServiceAnswer];
        // The answer's bytes are not looked at: a nonempty message is the signal to read the
        // block, and an error or a closed connection counts as no answer.
        answered = recv(fd, answer, sizeof(answer), 0) > 0;
    }
    close(fd);
    return answered && ReadBlock();
}

bool PortHasPendingJob(std::string_view portName) {
    cups::CupsConnection cups;
    const auto queues = cups::ListQueues(cups);
    if (!queues) {
        return false;
    }
    for (const auto& queue : *queues) {
        // Several queues may share a port, so an idle match does not end the search. A count of
        // -1, for a scheduler that cannot say, is treated like 0.
        if (SamePort(queue.deviceUri, portName) && cups::PendingJobCount(cups, queue.name) > 0) {
            return true;
        }
    }
    return false;
}

} // namespace tsr
