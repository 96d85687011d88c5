#pragma once
// Makes a Qt object a message target: messages posted to its TargetHandle
// from any thread arrive as QEvents on the thread the object lives in (the
// GUI thread for windows) and go to its handler, in the order they were
// posted. A window owns one (as a member or a child) and hands out handle().
//
// Threads: handle() and posting from any thread; construction, close() and
// destruction on the object's own thread, where the handler also runs.
// Handlers may open modal dialogs: messages posted meanwhile are delivered
// inside the nested event loop, still in order. A handler may close its own
// target; to delete it, use deleteLater() (as for any QObject).
//
// Ownership as for every target (platform/Message.h): close() hands back the
// messages not yet delivered so that the window can free what they carry.

#include "platform/runtime/Message.h"
#include "platform/runtime/MessageLoop.h"

#include <QObject>

#include <memory>
#include <vector>

namespace tsr {

namespace detail {
class QtSink;
}

class QtMessageTarget : public QObject {
    Q_OBJECT
public:
    explicit QtMessageTarget(MessageHandler handler, QObject* parent = nullptr);
    // Closes; undelivered messages are dropped.
    ~QtMessageTarget() override;

    TargetHandle handle() const { return handle_; }
    std::vector<Message> close();
    bool isClosed() const;

protected:
    void customEvent(QEvent* event) override;

private:
    std::shared_ptr<detail::QtSink> sink_;
    TargetHandle handle_;
};

} // namespace tsr
