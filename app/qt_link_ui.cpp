/*
 * Forwards the calls of the link interface to a target that lives on the UI thread. Each
 * forwarding method wraps its call in a lambda and hands it to onUi, which picks the thread and
 * brings back the result. The caller waits until the target has finished, so calls from one thread
 * reach it in the order they were made. The UI thread must keep processing events while a caller
 * waits, or neither gets further.
 */
#include "qt_link_ui.h"

#include <QMetaObject>
#include <QThread>

#include <type_traits>

namespace nerim::app {

// Result has to be default constructible when it is not void, because a value-initialized one
// stands in when f cannot run.
template <class F>
auto QtLinkUi::onUi(F f) -> decltype(f()) {
    using Result = decltype(f());
    // A blocking queued call to the caller's own thread would deadlock, so f runs directly there.
    // A context that has been destroyed also ends up here, since the QPointer is then null.
    if (!context_ || QThread::currentThread() == context_->thread()) {
        if constexpr (std::is_void_v<Result>) {
            if (context_) {
                f();
            }
            return;
        } else {
            // With no context the target is not touched: askYesNo then returns false, buildImage
            // 0, modulePortName an empty string and backupPlace an empty optional.
            return context_ ? f() : Result{};
        }
    }
    if constexpr (std::is_void_v<Result>) {
        // The forwarding lambdas capture their arguments by reference. That holds only because
        // this connection type blocks until f has returned; a plain queued call would leave f with
        // dangling references.
        QMetaObject::invokeMethod(context_, f, Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        // The wrapper writes into this stack frame, which outlives the call for the same reason.
        QMetaObject::invokeMethod(
            context_, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

void QtLinkUi::showMessage(const LinkMessage& message, bool keep) {
    onUi([&] { target_.showMessage(message, keep); });
}
void QtLinkUi::showPopup(const LinkMessage& message) {
    onUi([&] { target_.showPopup(message); });
}
void QtLinkUi::beep(Beep kind) {
    onUi([&] { target_.beep(kind); });
}
// The calling thread stands still until the question is answered, however long that takes.
bool QtLinkUi::askYesNo(const LinkMessage& caption, const LinkMessage& text) {
    return onUi([&] { return target_.askYesNo(caption, text); });
}
void QtLinkUi::messageBox(const LinkMessage& caption, const LinkMessage& text) {
    onUi([&] { target_.messageBox(caption, text); });
}
void QtLinkUi::showReadProgress() {
    onUi([&] { target_.showReadProgress(); });
}
void QtLinkUi::showWriteProgress() {
    onUi([&] { target_.showWriteProgress(); });
}
void QtLinkUi::hideProgress() {
    onUi([&] { target_.hideProgress(); });
}
void QtLinkUi::setBusy(bool busy) {
    onUi([&] { target_.setBusy(busy); });
}
void QtLinkUi::setActivity(Activity activity) {
    onUi([&] { target_.setActivity(activity); });
}
void QtLinkUi::onIdentified(const ModuleIdentity& identity) {
    onUi([&] { target_.onIdentified(identity); });
}
void QtLinkUi::onConnectionLost() {
    onUi([&] { target_.onConnectionLost(); });
}
void QtLinkUi::setPortCheck(bool on) {
    onUi([&] { target_.setPortCheck(on); });
}
std::string QtLinkUi::modulePortName() {
    return onUi([&] { return target_.modulePortName(); });
}
int QtLinkUi::buildImage() {
    return onUi([&] { return target_.buildImage(); });
}
bool QtLinkUi::applyImage() {
    return onUi([&] { return target_.applyImage(); });
}
void QtLinkUi::compareModuleSettings() {
    onUi([&] { target_.compareModuleSettings(); });
}
void QtLinkUi::applyStatus() {
    onUi([&] { target_.applyStatus(); });
}
std::string QtLinkUi::requestText(RequestField field) {
    return onUi([&] { return target_.requestText(field); });
}
void QtLinkUi::addVirtualSmsAnswer(const std::string& text) {
    onUi([&] { target_.addVirtualSmsAnswer(text); });
}
void QtLinkUi::addNetMonitorLine(const std::string& text) {
    onUi([&] { target_.addNetMonitorLine(text); });
}
void QtLinkUi::showEvents() {
    onUi([&] { target_.showEvents(); });
}
void QtLinkUi::showLogs() {
    onUi([&] { target_.showLogs(); });
}
void QtLinkUi::collectNumberList() {
    onUi([&] { target_.collectNumberList(); });
}
void QtLinkUi::showNumberList() {
    onUi([&] { target_.showNumberList(); });
}

std::optional<BackupPlace> QtLinkUi::backupPlace() {
    return onUi([&] { return target_.backupPlace(); });
}
void QtLinkUi::backupSaved(const std::filesystem::path& file) {
    onUi([&] { target_.backupSaved(file); });
}
bool QtLinkUi::writeWithoutBackup(const std::string& why) {
    return onUi([&] { return target_.writeWithoutBackup(why); });
}
ModuleId QtLinkUi::settingsModuleId() {
    return onUi([&] { return target_.settingsModuleId(); });
}
bool QtLinkUi::writeOtherModulesSettings(const std::string& settingsId,
                                         const std::string& moduleId) {
    return onUi([&] { return target_.writeOtherModulesSettings(settingsId, moduleId); });
}
bool QtLinkUi::writeOverInvalidSettings(const std::string& why) {
    return onUi([&] { return target_.writeOverInvalidSettings(why); });
}
bool QtLinkUi::retryRefusedChangesInFull() {
    return onUi([&] { return target_.retryRefusedChangesInFull(); });
}

}  // namespace nerim::app
