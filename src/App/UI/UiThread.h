#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>
#include <utility>

namespace quorvane::ui {

// A callback that runs on `receiver`'s thread: at once when called there, else queued onto
// it; dropped once the receiver is gone. Results of the core's operations come back this way.
template <class... Args, class F> std::function<void(Args...)> onThreadOf(QObject* receiver, F f) {
    QPointer<QObject> guard(receiver);
    return [guard, f = std::move(f)](Args... args) {
        if (guard.isNull()) {
            return;
        }
        if (QThread::currentThread() == guard->thread()) {
            f(args...);
            return;
        }
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, f, args...] {
                if (!guard.isNull()) {
                    f(args...);
                }
            },
            Qt::QueuedConnection);
    };
}

} // namespace quorvane::ui
