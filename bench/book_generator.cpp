/*
 * Fills a module book with invented modules, each with a contact, a description and a dated
 * history. One random generator, seeded from the shape, is handed through all the steps, so the
 * same shape gives the same book again with the same build. For each module a settings store is
 * created and then edited a little at a time, and images of it become the history entries. The
 * order of the random draws matters: adding one changes what follows it.
 */
#include "book_generator.h"

#include <array>
#include <cstdio>
#include <random>

#include "configuration/new_configuration.h"
#include "configuration/settings_image.h"
#include "settings/communication.h"

namespace nerim::bench {
namespace {

constexpr std::array kPlaces = {"Magazyn", "Sklep",     "Apteka",       "Warsztat", "Biuro",
                                "Szkoła",  "Piekarnia", "Stacja paliw", "Hala",     "Kotłownia"};
constexpr std::array kStreets = {"Długa",      "Polna",        "Leśna",      "Wawelska",
                                 "Kwiatowa",   "Ogrodowa",     "Warszawska", "Mickiewicza",
                                 "Kościuszki", "Sienkiewicza", "Wąska",      "Żeromskiego"};
constexpr std::array kTowns = {"Warszawa", "Kraków",   "Wrocław", "Poznań", "Gdańsk",
                               "Łódź",     "Wadowice", "Warka",   "Lublin", "Katowice"};
constexpr std::array kApns = {"internet", "m2m.plus.pl", "iot.orange.pl", "data.play.pl"};

constexpr BookTime kFirstDay = 1704067200;  // 2024-01-01
constexpr BookTime kHour = 3600;

// The list must not be empty, since size() - 1 would wrap round to a huge index.
template <class List>
const char* pick(const List& list, std::mt19937& rng) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng)];
}

int between(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

// What an installer changes between two visits: one to three fields of mail and GPRS.
void editALittle(SettingsStore& store, std::mt19937& rng) {
    const int edits = between(rng, 1, 3);
    for (int e = 0; e < edits; ++e) {
        // Both sections are read again in each round, so a later edit builds on the earlier ones.
        // A draw may repeat the value already there, so an edit can leave the settings unchanged.
        SmtpEditor smtp = showSmtp(store.bytes(SectionId::Smtp));
        GprsEditor gprs = showGprsCfg(store.bytes(SectionId::GprsCfg));
        switch (between(rng, 0, 4)) {
            case 0:
                smtp.port = std::array{25, 465, 587}[static_cast<std::size_t>(between(rng, 0, 2))];
                break;
            case 1:
                smtp.user = "alarm" + std::to_string(between(rng, 1, 999));
                break;
            case 2:
                smtp.objectName =
                    std::string(pick(kPlaces, rng)) + " " + std::to_string(between(rng, 1, 99));
                break;
            case 3:
                gprs.apnName = pick(kApns, rng);
                break;
            default:
                // From 300 to 14400 in steps of 300.
                gprs.testPeriod = between(rng, 1, 48) * 300;
                break;
        }
        collectSmtp(smtp, store.model, store.bytes(SectionId::Smtp));
        collectGprsCfg(gprs, store.bytes(SectionId::GprsCfg));
    }
}

// Returns the bytes by value, so an image kept by the caller does not follow later edits of the
// store.
SettingsImage::Bytes imageOf(SettingsStore& store, int firmware, int hardware) {
    SettingsImage image;
    image.reset(static_cast<std::uint8_t>(firmware), static_cast<std::uint8_t>(hardware));
    image.buildFromSettings(store);
    return image.bytes();
}

void generateModule(ModuleBook& book, std::size_t index, const BookShape& shape,
                    std::mt19937& rng) {
    // Three letters, thirteen hex digits and the terminating zero. Index 0 gives NRM00000051F0000
    // and index 1 NRM00000051F1EEF, so ids do not repeat within a book.
    char id[17];
    std::snprintf(id, sizeof id, "NRM%013zX", 0x51F0000 + index * 7919);
    // One module in three, on average, is a Quadrim.
    const DeviceModel model = between(rng, 0, 2) == 0 ? DeviceModel::Quadrim : DeviceModel::Nerim;
    const int firmware = between(rng, 23, 31);
    const int hardware = between(rng, 10, 13);
    const auto transport = static_cast<BookTransport>(between(rng, 0, 2));
    const std::string relayId =
        transport == BookTransport::Relay ? "R-" + std::to_string(between(rng, 1000, 9999)) : "";

    // The first contact falls on a full hour within 200 days of the first day.
    BookTime when = kFirstDay + between(rng, 0, 24 * 200) * kHour;
    book.recordContact({id, model, firmware, hardware, transport, relayId, when});
    book.describe(id, std::string(pick(kPlaces, rng)) + " " + std::to_string(between(rng, 1, 60)),
                  "ul. " + std::string(pick(kStreets, rng)) + " " +
                      std::to_string(between(rng, 1, 150)) + ", " + pick(kTowns, rng));

    SettingsStore store;
    newConfiguration(store, model);
    SmtpEditor smtp = showSmtp(store.bytes(SectionId::Smtp));
    // The number repeats after 37 modules, so modules 0 and 37 share a mail server and a sender.
    smtp.server = "smtp.firma" + std::to_string(index % 37) + ".pl";
    smtp.sender = "alarm@firma" + std::to_string(index % 37) + ".pl";
    collectSmtp(smtp, model, store.bytes(SectionId::Smtp));

    SettingsImage::Bytes current = imageOf(store, firmware, hardware);
    for (std::size_t e = 0; e < shape.entriesPerModule; ++e) {
        // Time only moves forward, by 2 hours to 30 days. The lower bound also keeps the second
        // entry of a write, 40 seconds after the first, ahead of the next step.
        when += between(rng, 2, 24 * 30) * kHour;
        const int roll = between(rng, 0, 9);
        // Rolls 0 to 2 are a write, 3 a saved file and the rest a read. A write needs two entries,
        // so in the last place it turns into a read.
        if (roll < 3 && e + 1 < shape.entriesPerModule) {
            // A write: the module as it was, then what the write left.
            book.addHistory(id, HistoryKind::BeforeWrite, model, current, "", when);
            editALittle(store, rng);
            current = imageOf(store, firmware, hardware);
            book.addHistory(id, HistoryKind::Written, model, current, "", when + 40);
            // Counts the second entry of the write, so the module ends with exactly
            // entriesPerModule entries.
            ++e;
        } else if (roll == 3) {
            editALittle(store, rng);
            current = imageOf(store, firmware, hardware);
            book.addHistory(id, HistoryKind::Saved, model, current,
                            std::string(id) + "-" + std::to_string(e) + ".nmc", when);
        } else {
            // A read finds what someone changed at the keypad or by SMS since.
            editALittle(store, rng);
            current = imageOf(store, firmware, hardware);
            book.addHistory(id, HistoryKind::Read, model, current, "", when);
        }
    }
    // Recorded again with the time of the last step, so that the contact is not older than the
    // history.
    book.recordContact({id, model, firmware, hardware, transport, relayId, when});
}

}  // namespace

void generateBook(ModuleBook& book, const BookShape& shape) {
    std::mt19937 rng(shape.seed);
    // The modules share one generator, so each depends on those before it. With the same seed and
    // entriesPerModule, a larger book starts with the modules of a smaller one.
    for (std::size_t m = 0; m < shape.modules; ++m) {
        generateModule(book, m, shape, rng);
    }
}

}  // namespace nerim::bench
