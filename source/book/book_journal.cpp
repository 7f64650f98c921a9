/*
 * Passes what a session meets to the module book, stamped with the time of recording. Each
 * override ends in one book call run through guarded, so a BookError goes to onError_ and the
 * session carries on. The three image events share addHistory and differ only in the kind they
 * pass.
 */
#include "book_journal.h"

namespace nerim {

template <class Step>
void BookJournal::guarded(Step step) {
    // Only BookError stops here; another exception, such as std::bad_alloc, passes on to the
    // session.
    try {
        step();
    } catch (const BookError& e) {
        if (onError_) {
            onError_(e);
        }
    }
}

void BookJournal::identified(const ModuleIdentity& module) {
    guarded([&] {
        book_.recordContact({module.moduleId, module.model, module.firmwareVersion,
                             module.hardwareVersion, transport_, relayId_, bookNow()});
    });
}

void BookJournal::addHistory(const ModuleIdentity& module, HistoryKind kind,
                             const SettingsImage::Bytes& image) {
    guarded([&] { book_.addHistory(module.moduleId, kind, module.model, image, "", bookNow()); });
}

void BookJournal::settingsRead(const ModuleIdentity& module, const SettingsImage::Bytes& image) {
    addHistory(module, HistoryKind::Read, image);
}

void BookJournal::beforeWrite(const ModuleIdentity& module, const SettingsImage::Bytes& image) {
    addHistory(module, HistoryKind::BeforeWrite, image);
}

void BookJournal::written(const ModuleIdentity& module, const SettingsImage::Bytes& image) {
    addHistory(module, HistoryKind::Written, image);
}

void BookJournal::eventsRead(const ModuleIdentity& module, std::int32_t count,
                             std::span<const std::uint8_t> records) {
    // The records are copied out of the span, so the caller's buffer need not outlive the call.
    guarded([&] {
        book_.keepRecords(module.moduleId, RecordKind::Events,
                          {bookNow(), count, {records.begin(), records.end()}});
    });
}

void BookJournal::logsRead(const ModuleIdentity& module, std::int32_t count,
                           std::span<const std::uint8_t> records) {
    guarded([&] {
        book_.keepRecords(module.moduleId, RecordKind::Logs,
                          {bookNow(), count, {records.begin(), records.end()}});
    });
}

}  // namespace nerim
