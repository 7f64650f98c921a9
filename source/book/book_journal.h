// The module book as a session's journal: the module met is added or updated, every image
// read or written becomes a history entry, the last events and log are kept.
#pragma once

#include <functional>
#include <string>

#include "link/session_journal.h"
#include "module_book.h"

namespace nerim {

class BookJournal final : public SessionJournal {
public:
    // onError hears why the book could not record; the session goes on without it.
    BookJournal(ModuleBook& book, BookTransport transport, std::string relayId,
                std::function<void(const BookError&)> onError)
        : book_(book),
          transport_(transport),
          relayId_(std::move(relayId)),
          onError_(std::move(onError)) {}

    // How the next session reaches its module; set before the session starts.
    void setTransport(BookTransport transport, std::string relayId) {
        transport_ = transport;
        relayId_ = std::move(relayId);
    }

    void identified(const ModuleIdentity& module) override;
    void settingsRead(const ModuleIdentity& module, const SettingsImage::Bytes& image) override;
    void beforeWrite(const ModuleIdentity& module, const SettingsImage::Bytes& image) override;
    void written(const ModuleIdentity& module, const SettingsImage::Bytes& image) override;
    void eventsRead(const ModuleIdentity& module, std::int32_t count,
                    std::span<const std::uint8_t> records) override;
    void logsRead(const ModuleIdentity& module, std::int32_t count,
                  std::span<const std::uint8_t> records) override;

private:
    template <class Step>
    void guarded(Step step);
    void addHistory(const ModuleIdentity& module, HistoryKind kind,
                    const SettingsImage::Bytes& image);

    ModuleBook& book_;
    BookTransport transport_;
    std::string relayId_;
    std::function<void(const BookError&)> onError_;
};

}  // namespace nerim
