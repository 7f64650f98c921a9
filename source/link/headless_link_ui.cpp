/*
 * Serves as a front end without a screen: calls from the communication task become recorded
 * strings, flags and counters, and the questions it asks get answers set beforehand. Another
 * thread follows the session through the wait methods, which sleep on changed_ until the recorded
 * state fits or the time runs out. That state is guarded by mutex_, and a change is made under the
 * lock before the waiters are woken.
 */
#include "headless_link_ui.h"

#include <algorithm>

namespace nerim {

// Takes mutex_ itself, so callers must have let go of it. The lock ends before the notification,
// so a woken waiter need not wait for it again.
void HeadlessLinkUi::record(std::string entry) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(entry));
    }
    changed_.notify_all();
}

std::vector<std::string> HeadlessLinkUi::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::size_t HeadlessLinkUi::messageCount() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

// Matches a whole key, with or without a suffix: "IDS_56" does not find "IDS_560 12", but
// "IDS_560" does. A messageCount() taken earlier and passed as from leaves out older entries; a
// value past the end is cut to the end and finds nothing until more arrive.
bool HeadlessLinkUi::waitForMessage(const std::string& key, std::chrono::milliseconds timeout,
                                    std::size_t from) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return std::any_of(
            messages_.begin() + static_cast<std::ptrdiff_t>(std::min(from, messages_.size())),
            messages_.end(),
            [&](const std::string& m) { return m == key || m.starts_with(key + " "); });
    });
}

// Returns at once if the module is identified already.
bool HeadlessLinkUi::waitForIdentified(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return identified_; });
}

bool HeadlessLinkUi::waitForStatus(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Only a status arriving after the call counts: with 3 seen so far, the wait ends at the
    // fourth.
    const int seen = statuses_;
    return changed_.wait_for(lock, timeout, [&] { return statuses_ > seen; });
}

// An earlier successful applyImage satisfies this at once; a failed one sets the flag back to
// false, and the wait goes on.
bool HeadlessLinkUi::waitForApplied(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return applied_; });
}

// The task asks for the text when the command runs, so it must be set before the command is
// queued.
void HeadlessLinkUi::setRequestText(RequestField field, std::string text) {
    std::lock_guard lock(mutex_);
    texts_[field] = std::move(text);
}

std::vector<std::string> HeadlessLinkUi::virtualSmsAnswers() const {
    std::lock_guard lock(mutex_);
    return smsAnswers_;
}

std::vector<std::string> HeadlessLinkUi::netMonitorLines() const {
    std::lock_guard lock(mutex_);
    return netMonitor_;
}

int HeadlessLinkUi::statusCount() const {
    std::lock_guard lock(mutex_);
    return statuses_;
}

ModuleStatus HeadlessLinkUi::lastStatus() const {
    std::lock_guard lock(mutex_);
    return lastStatus_;
}

bool HeadlessLinkUi::identifiedNow() const {
    std::lock_guard lock(mutex_);
    return identified_;
}

bool HeadlessLinkUi::applied() const {
    std::lock_guard lock(mutex_);
    return applied_;
}

void HeadlessLinkUi::showMessage(const LinkMessage& message, bool) {
    // Called without holding mutex_, so the sink may use the getters here. It sees the message
    // before the waiters do.
    if (sink_) {
        sink_(message);
    }
    // {"IDS_569", "3/8)"} is recorded as "IDS_569 3/8)", the form waitForMessage looks for.
    record(message.suffix.empty() ? message.key : message.key + " " + message.suffix);
}

bool HeadlessLinkUi::askYesNo(const LinkMessage& caption, const LinkMessage& text) {
    // The suffixes are left out, and the caption comes first, so waitForMessage finds the question
    // by its caption key.
    record(caption.key + " " + text.key);
    return yes_;
}

void HeadlessLinkUi::backupSaved(const std::filesystem::path& file) {
    {
        // Stored before the entry is recorded, so a thread woken by "backup" finds the path in
        // place.
        std::lock_guard lock(mutex_);
        lastBackup_ = file;
    }
    record("backup " + file.string());
}

bool HeadlessLinkUi::writeWithoutBackup(const std::string& why) {
    {
        std::lock_guard lock(mutex_);
        backupFailure_ = why;
    }
    record("no backup: " + why);
    return writeWithoutBackup_;
}

bool HeadlessLinkUi::writeOtherModulesSettings(const std::string& settingsId,
                                               const std::string& moduleId) {
    // The suffix brings its own space, so the entry has two after the key; a wait for the key
    // still matches.
    showMessage({"Komunikacja.other_module_settings", " " + settingsId + ", " + moduleId}, false);
    return writeOtherModules_;
}

bool HeadlessLinkUi::writeOverInvalidSettings(const std::string& why) {
    record("write over invalid settings: " + why);
    return writeOverInvalid_;
}

std::filesystem::path HeadlessLinkUi::lastBackup() const {
    std::lock_guard lock(mutex_);
    return lastBackup_;
}

std::string HeadlessLinkUi::backupFailure() const {
    std::lock_guard lock(mutex_);
    return backupFailure_;
}

void HeadlessLinkUi::messageBox(const LinkMessage& caption, const LinkMessage& text) {
    // Makes two entries, the caption and then the text, so either key can be waited for; the
    // caption's suffix is dropped.
    showMessage({caption.key, {}}, false);
    showMessage(text, false);
}

void HeadlessLinkUi::onIdentified(const ModuleIdentity& identity) {
    // Set before identified_, so whoever waitForIdentified lets through finds the model in the
    // store.
    store_.model = identity.model;
    {
        std::lock_guard lock(mutex_);
        identified_ = true;
    }
    changed_.notify_all();
}

void HeadlessLinkUi::onConnectionLost() {
    {
        std::lock_guard lock(mutex_);
        identified_ = false;
    }
    changed_.notify_all();
}

void HeadlessLinkUi::setPortCheck(bool on) {
    if (ports_) {
        ports_->setEnabled(on);
    }
}

std::string HeadlessLinkUi::modulePortName() {
    return ports_ ? ports_->portName() : std::string();
}

int HeadlessLinkUi::buildImage() {
    return image_.buildFromSettings(store_);
}

bool HeadlessLinkUi::applyImage() {
    const bool ok = image_.applyToSettings(store_);
    {
        std::lock_guard lock(mutex_);
        applied_ = ok;
    }
    changed_.notify_all();
    return ok;
}

void HeadlessLinkUi::applyStatus() {
    {
        std::lock_guard lock(mutex_);
        ++statuses_;
        lastStatus_ = data_.status.get();
        // The text is added with each status for as long as it is not empty.
        if (!data_.netMonitorText.empty()) {
            netMonitor_.push_back(data_.netMonitorText);
        }
    }
    changed_.notify_all();
}

std::string HeadlessLinkUi::requestText(RequestField field) {
    std::lock_guard lock(mutex_);
    const auto it = texts_.find(field);
    // A field never set reads as empty text, and the lookup adds no entry.
    return it == texts_.end() ? std::string() : it->second;
}

void HeadlessLinkUi::addVirtualSmsAnswer(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        smsAnswers_.push_back(text);
    }
    changed_.notify_all();
}

void HeadlessLinkUi::addNetMonitorLine(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        netMonitor_.push_back(text);
    }
    changed_.notify_all();
}

void HeadlessLinkUi::showEvents() {
    record("showEvents");
}

void HeadlessLinkUi::showLogs() {
    record("showLogs");
}

void HeadlessLinkUi::showNumberList() {
    // Goes into the store before the entry is recorded, so a wait for "showNumberList" ends with
    // the number in place.
    setServiceNumberField(store_, data_.serviceNumber);
    record("showNumberList");
}

}  // namespace nerim
