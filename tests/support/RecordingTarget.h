#pragma once
// A message target for tests that keeps every message posted to it, from any
// thread, without a loop. Stands in for a sender's window.

#include "platform/runtime/Message.h"

#include <memory>
#include <mutex>
#include <vector>

namespace tsr::test {

class RecordingTarget {
public:
    RecordingTarget() : sink_(std::make_shared<Sink>()), handle_(TargetHandle::Register(sink_)) {}
    ~RecordingTarget() { TargetHandle::Unregister(handle_); }
    RecordingTarget(const RecordingTarget&) = delete;
    RecordingTarget& operator=(const RecordingTarget&) = delete;

    TargetHandle handle() const { return handle_; }

    std::vector<Message> messages() const {
        std::lock_guard lock(sink_->mutex);
        return sink_->messages;
    }
    // wParam of every message with `id`, in order.
    std::vector<WParam> params(MessageId id) const {
        std::vector<WParam> out;
        for (const auto& m : messages()) {
            if (m.id == id) {
                out.push_back(m.wParam);
            }
        }
        return out;
    }
    void clear() {
        std::lock_guard lock(sink_->mutex);
        sink_->messages.clear();
    }

private:
    struct Sink : MessageSink {
        bool accept(const Message& message) override {
            std::lock_guard lock(mutex);
            messages.push_back(message);
            return true;
        }
        std::mutex mutex;
        std::vector<Message> messages;
    };
    std::shared_ptr<Sink> sink_;
    TargetHandle handle_;
};

} // namespace tsr::test
