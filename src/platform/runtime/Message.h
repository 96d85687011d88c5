#pragma once
// Posted messages and the handles they are posted to.
//
// A TargetHandle plays the part of a window handle: a plain value (it fits in
// an LParam and in a record) that names one message target. Posting never
// blocks and keeps the order of the messages per target; it fails once the
// target is closed, and a handle is never reused, so a stale one only fails.
//
// Threads: everything here may be called from any thread. Messages are
// delivered on the thread that owns the target (its MessageLoop, or the GUI
// thread for a QtMessageTarget).
//
// Ownership of what a message carries: when post() returns true the receiver
// owns whatever wParam/lParam point to (a target that closes before the
// message is dispatched hands it back from close()); when it returns false
// the sender still owns it. PostOwned/TakeOwned do this for one record.

#include <cstdint>
#include <memory>
#include <string_view>

namespace tsr {

using MessageId = std::uint32_t;
// Wide enough to carry a pointer: a record posted by address passes its owner.
using WParam = std::uintptr_t;
using LParam = std::intptr_t;

inline constexpr MessageId WM_QUIT = 0x0012;          // ends the MessageLoop that dispatches it
inline constexpr MessageId WM_TIMER = 0x0113;         // wParam: timer id
inline constexpr MessageId WM_SOCKET_NOTIFY = 0x0373; // see SocketWatch.h
inline constexpr MessageId WM_USER = 0x0400;          // first id free for the application
inline constexpr MessageId kFirstRegisteredMessage = 0xC000;

struct Message {
    MessageId id = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

// The id registered for `name` (ASCII case ignored): the same id for the same
// name for the whole run, from kFirstRegisteredMessage up; 0 when the name is
// empty or all 16384 ids are taken.
MessageId RegisterMessage(std::string_view name);

// What delivers the messages of one target: a MessageTarget on a loop, or the
// Qt adapter. Only implementers of new kinds of target need this.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Any thread; must not block. Queues the message behind the earlier ones,
    // or returns false once the target is closed.
    virtual bool accept(const Message& message) = 0;
};

class TargetHandle {
public:
    TargetHandle() = default; // the null handle: every post fails

    // Any thread, never blocks. False when the target is closed or the handle null.
    bool post(MessageId id, WParam wParam = 0, LParam lParam = 0) const;

    bool isNull() const { return value_ == 0; }
    std::uint64_t value() const { return value_; }
    // To pass a handle inside a message (e.g. "sender window" in lParam).
    LParam toLParam() const { return static_cast<LParam>(value_); }
    static TargetHandle fromLParam(LParam lParam) {
        return TargetHandle(static_cast<std::uint64_t>(lParam));
    }

    friend bool operator==(TargetHandle, TargetHandle) = default;

    // For implementers of MessageSink: a new handle whose posts go to `sink`
    // until Unregister.
    static TargetHandle Register(std::shared_ptr<MessageSink> sink);
    // After this returns, posts through the handle fail (a post racing with it
    // may still reach the sink, which must refuse it once closed).
    static void Unregister(TargetHandle handle);

private:
    explicit TargetHandle(std::uint64_t value) : value_(value) {}
    std::uint64_t value_ = 0;
};

// Posts `record` by address in wParam. On success the receiver owns it and
// `record` is released; on failure `record` keeps it (and frees it when it
// goes out of scope).
template <class T>
bool PostOwned(TargetHandle to, MessageId id, std::unique_ptr<T>& record, LParam lParam = 0) {
    if (!to.post(id, reinterpret_cast<WParam>(record.get()), lParam))
        return false;
    record.release();
    return true;
}

// The receiving side of PostOwned: takes the record back from the message.
template <class T> std::unique_ptr<T> TakeOwned(const Message& message) {
    return std::unique_ptr<T>(reinterpret_cast<T*>(message.wParam));
}

} // namespace tsr
