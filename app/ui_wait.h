// Waiting on the UI thread without freezing it: the event loop keeps running, so that the
// communication task's synchronous calls into the UI can complete meanwhile.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <type_traits>

namespace nerim::app {

// Processes events until done() holds or timeoutMs have passed; true when done.
inline bool waitProcessingEvents(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs work on a pool thread and returns its result, the events flowing meanwhile so that
// the calls it makes into this thread are answered. The work bounds its own time.
template <class F>
auto runResponsive(F work) -> std::invoke_result_t<F> {
    using Result = std::invoke_result_t<F>;
    QFutureWatcher<Result> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(std::move(work)));
    if (!watcher.isFinished()) {
        loop.exec();
    }
    if constexpr (!std::is_void_v<Result>) {
        return watcher.result();
    }
}

// Lets the UI run for ms milliseconds.
inline void runUiFor(int ms) {
    waitProcessingEvents([] { return false; }, ms);
}

}  // namespace nerim::app
