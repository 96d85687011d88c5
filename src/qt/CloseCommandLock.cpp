#include "qt/CloseCommandLock.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace tsr::qt {
namespace {

const QString kLockName = QStringLiteral("tsr_close_command_lock");

// Lives as a child of the locked window; its presence is the lock.
class CloseLock final : public QObject {
public:
    explicit CloseLock(QWidget* window) : QObject(window), unlockedFlags_(window->windowFlags()) {
        setObjectName(kLockName);
        window->installEventFilter(this);
    }

    static CloseLock* of(const QWidget* window) {
        return window->findChild<CloseLock*>(kLockName, Qt::FindDirectChildrenOnly);
    }

    // The flags to put back on unlocking.
    Qt::WindowFlags unlockedFlags() const { return unlockedFlags_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Spontaneous close events come from the window manager, that is the user.
        if (watched == parent() && event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            return true;
        }
        return false;
    }

private:
    const Qt::WindowFlags unlockedFlags_;
};

// Changing the flags of a shown widget would hide it (QWidget::setWindowFlags);
// a created window takes them on its native handle instead.
void SetWindowFlags(QWidget* window, Qt::WindowFlags flags) {
    if (window->isVisible() && window->windowHandle() != nullptr) {
        window->overrideWindowFlags(flags);
        window->windowHandle()->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}

} // namespace

void LockCloseCommand(QWidget* window) {
    if (window == nullptr || CloseLock::of(window) != nullptr)
        return;
    new CloseLock(window);
    // Without the customize hint the window manager adds the button anyway.
    SetWindowFlags(window, (window->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                               ~Qt::WindowCloseButtonHint);
}

void UnlockCloseCommand(QWidget* window) {
    if (window == nullptr)
        return;
    CloseLock* lock = CloseLock::of(window);
    if (lock == nullptr)
        return;
    const Qt::WindowFlags flags = lock->unlockedFlags();
    delete lock;
    SetWindowFlags(window, flags);
}

bool IsCloseCommandLocked(const QWidget* window) {
    return window != nullptr && CloseLock::of(window) != nullptr;
}

} // namespace tsr::qt
