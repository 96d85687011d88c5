#include "qt/QtMessageTarget.h"

#include <QCoreApplication>
#include <QEvent>

#include <deque>
#include <mutex>

namespace tsr {
namespace detail {

// One QEvent per message, each taking the oldest message: a handler that
// runs a nested event loop still sees the next messages, in order.
class QtSink final : public MessageSink {
public:
    QtSink(QObject* receiver, MessageHandler messageHandler)
        : receiver_(receiver), handler(std::move(messageHandler)) {}

    static QEvent::Type eventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    bool accept(const Message& message) override {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        pending_.push_back(message);
        // Under the lock: close() cannot let the receiver go meanwhile.
        QCoreApplication::postEvent(receiver_, new QEvent(eventType()));
        return true;
    }

    bool takeNext(Message& message) {
        std::lock_guard lock(mutex_);
        if (closed_ || pending_.empty())
            return false;
        message = pending_.front();
        pending_.pop_front();
        return true;
    }

    std::vector<Message> close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        std::vector<Message> undelivered(pending_.begin(), pending_.end());
        pending_.clear();
        return undelivered;
    }

    bool isClosed() {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    std::mutex mutex_;
    QObject* const receiver_;
    std::deque<Message> pending_;
    bool closed_ = false;

public:
    // Kept here, not in the QObject, so that a handler deleting its target
    // does not destroy the function it is running in.
    const MessageHandler handler;
};

} // namespace detail

QtMessageTarget::QtMessageTarget(MessageHandler handler, QObject* parent)
    : QObject(parent), sink_(std::make_shared<detail::QtSink>(this, std::move(handler))) {
    handle_ = TargetHandle::Register(sink_);
}

QtMessageTarget::~QtMessageTarget() {
    close();
}

std::vector<Message> QtMessageTarget::close() {
    TargetHandle::Unregister(handle_);
    return sink_->close();
}

bool QtMessageTarget::isClosed() const {
    return sink_->isClosed();
}

void QtMessageTarget::customEvent(QEvent* event) {
    if (event->type() != detail::QtSink::eventType()) {
        QObject::customEvent(event);
        return;
    }
    std::shared_ptr<detail::QtSink> sink = sink_;
    Message message;
    if (sink->takeNext(message))
        sink->handler(message);
}

} // namespace tsr
