// Waiting on the UI thread without freezing it: the event loop keeps running, so that the
// communication task's synchronous calls into the UI can complete meanwhile.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <functional>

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

// Lets the UI run for ms milliseconds.
inline void runUiFor(int ms) {
    waitProcessingEvents([] { return false; }, ms);
}

}  // namespace nerim::app
