#include "platform/MappedFile.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <limits>
#include <mutex>
#include <sys/mman.h>

namespace tsr {
namespace {

// The copy a thread has under way, for the fault handler to jump out of.
struct GuardFrame {
    sigjmp_buf jump;
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

thread_local GuardFrame* tGuard = nullptr;
struct sigaction gPrevious {};
std::once_flag gInstalled;

void PassOn(int signal, siginfo_t* info, void* context) {
    if ((gPrevious.sa_flags & SA_SIGINFO) != 0) {
        if (gPrevious.sa_sigaction != nullptr) {
            gPrevious.sa_sigaction(signal, info, context);
            return;
        }
    } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(signal);
        return;
    }
    // The default action: the process ends as it would have without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
    raise(SIGBUS);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    GuardFrame* frame = tGuard;
    const auto* at = static_cast<const std::uint8_t*>(info->si_addr);
    if (frame != nullptr && info->si_code != SI_USER && at >= frame->begin && at < frame->end) {
        tGuard = nullptr;
        // No mask was saved and SA_NODEFER left SIGBUS unblocked, so the jump
        // leaves the thread's signal mask as it was.
        siglongjmp(frame->jump, 1);
    }
    PassOn(signal, info, context);
}

void InstallGuard() {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &gPrevious);
}

// Nothing with a destructor lives in this frame, so the jump out of memcpy
// skips no clean-up.
bool GuardedCopy(void* out, const std::uint8_t* from, std::size_t n, const std::uint8_t* begin,
                 const std::uint8_t* end) {
    GuardFrame frame;
    frame.begin = begin;
    frame.end = end;
    if (sigsetjmp(frame.jump, 0) != 0) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return false;
    }
    tGuard = &frame;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(out, from, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tGuard = nullptr;
    return true;
}

} // namespace

MappedFile::MappedFile(int fd, std::uint64_t size) {
    if (fd < 0 || size == 0 || size > std::numeric_limits<std::size_t>::max()) {
        return;
    }
    std::call_once(gInstalled, InstallGuard);
    void* base = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        return;
    }
    base_ = static_cast<const std::uint8_t*>(base);
    size_ = size;
}

MappedFile::~MappedFile() {
    if (base_ != nullptr) {
        munmap(const_cast<std::uint8_t*>(base_), static_cast<std::size_t>(size_));
    }
}

std::optional<std::size_t> MappedFile::CopyOut(std::uint64_t offset, void* out,
                                               std::size_t n) const {
    if (base_ == nullptr) {
        return std::nullopt;
    }
    if (offset >= size_) {
        return 0;
    }
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    if (count == 0) {
        return 0;
    }
    if (!GuardedCopy(out, base_ + offset, count, base_, base_ + size_)) {
        return std::nullopt;
    }
    return count;
}

} // namespace tsr
