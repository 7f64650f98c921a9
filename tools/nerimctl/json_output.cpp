/*
 * Turns decoded module data, settings files, comparisons and simulator runs into JSON text. The
 * string functions build a Json tree with the small helpers above them, pass it to documentText
 * and add the line end. What cannot be given as a proper value goes out as null, so the member
 * itself is still there. LogicRunJson works differently: it writes to a stream piece by piece,
 * with the constructor opening the document, pass() adding an array element and end() closing it,
 * and it needs them in that order.
 */
#include "json_output.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "common/bytes.h"
#include "common/cp1250.h"
#include "common/crc16.h"
#include "configuration/settings_json.h"
#include "link/status_rows.h"
#include "logic/simulator.h"
#include "settings/device_model.h"
#include "settings/json_text.h"
#include "settings/number_list.h"
#include "text/text_format.h"

namespace nerim::ctl {
namespace {

// Bytes from a module or a file may be anything: bad UTF-8 becomes U+FFFD instead of an
// exception, control characters are escaped by the library.
std::string documentText(const Json& doc) {
    return writeJson(doc, Json::error_handler_t::replace);
}

// The same on one line, for the passes of a run, one a line.
std::string lineText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Local time of the module or the record, without an offset: the module keeps none. Null
// when the fields do not form a real date and time.
Json isoTime(int year, int month, int day, int hour, int minute, int second) {
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(unsigned(month)),
                                           std::chrono::day(unsigned(day))};
    // date.ok() knows month lengths and leap years: 2023-02-29 gives null, 2024-02-29 passes. The
    // lower bounds are tested on the ints because the casts to unsigned above lose the sign.
    if (month < 1 || day < 1 || !date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        return nullptr;
    }
    // Six ints of at most 11 characters, five separators and the terminator come to 72 bytes, so
    // the text fits whatever the fields hold.
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    return text;
}

// A measured value rounded as the window shows it; null for what is no number.
Json measured(double value) {
    // The test comes after the rounding, so it covers the value that is really written. JSON has
    // no notation for NaN or infinity.
    const double shown = roundOneDecimal(value, 3);
    return std::isfinite(shown) ? Json(shown) : Json(nullptr);
}

// Lowest bit first, so element 0 is bit 0: bits 0x05 with count 4 gives [true, false, true,
// false].
Json bitList(std::uint8_t bits, int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back(((bits >> i) & 1) != 0);
    }
    return list;
}

// The byte counts tenths: 23 gives 2.3. It stays a number in the document, so 30 is the number 3,
// not a text.
double version(std::uint8_t timesTen) {
    return timesTen / 10.0;
}

// Shared by the identify and status documents, so a member added or renamed here changes both.
Json identity(const ModuleIdentity& id) {
    return {{"moduleId", id.moduleId},
            {"model", std::string(modelName(id.model))},
            {"firmwareVersion", version(id.firmwareVersion)},
            {"hardwareVersion", version(id.hardwareVersion)},
            {"layoutVersion", id.layoutVersion}};
}

// -999 means no sensor, 85 a sensor without supply: neither is a temperature.
Json temperature(const ModuleStatus& s) {
    // Both markers are exact in a float, so == finds them; a neighbouring reading such as 84.5
    // goes on to measured().
    const float t = s.temperature();
    return t == -999.0f || t == 85.0f ? Json(nullptr) : measured(t);
}

// The state and modem state are picked out of the same rows that are listed in full, so the two
// cannot disagree. Each stays an empty text when statusLines gives no such row.
Json statusMembers(const ModuleStatus& s, DeviceModel model, Language lang) {
    const auto c = s.clock();
    Json rows = Json::array();
    std::string state, modemState;
    for (const StatusLine& line : statusLines(s, model, lang)) {
        rows.push_back({{"label", line.label}, {"value", line.value}});
        if (line.row == StatusRow::Status) {
            state = line.value;
        } else if (line.row == StatusRow::ModemState) {
            modemState = line.value;
        }
    }
    Json failures = Json::array();
    for (std::string& text : failureTexts(s, lang)) {
        failures.push_back(std::move(text));
    }
    // Null stands where a reading has no meaning: signal without a login, a clock that is not set,
    // a door phone on a model other than Quadrim. The supply is converted from millivolts, 12600
    // giving 12.6. The clock's first field goes to isoTime as the full year, unlike the year of an
    // event record.
    return {
        {"loggedIn", s.loggedIn()},
        {"state", state},
        {"operator", s.operatorName()},
        {"signalLevel", s.loggedIn() ? Json(s.signalLevel()) : Json(nullptr)},
        {"rssiDbm", s.loggedIn() ? Json(s.rssiDbm()) : Json(nullptr)},
        {"dcSupplyVolts", s.dcMillivolts() / 1000.0},
        {"acSupply", !s.acMissing()},
        {"gprs", s.bit(49, 4)},
        {"temperature", temperature(s)},
        {"modemState", modemState},
        {"clock", s.clockSet() ? isoTime(c[0], c[1], c[2], c[3], c[4], c[5]) : Json(nullptr)},
        {"armed", s.armed()},
        {"alarm", s.alarm()},
        {"doorPhone", model == DeviceModel::Quadrim ? Json(s.doorPhoneDetected()) : Json(nullptr)},
        {"inputs", bitList(s.inputStates(), 8)},
        {"inputAlarms", bitList(s.inputAlarms(), 8)},
        {"outputs", bitList(s.outputStates(), 4)},
        {"analog", Json::array({measured(s.analog(0)), measured(s.analog(1))})},
        {"failures", std::move(failures)},
        {"rows", std::move(rows)},
    };
}

// Years 0 and 255 are caught before 2000 is added, since 2000 and 2255 would pass as real years. A
// stored 24 becomes 2024.
Json eventTime(const EventRecord& r) {
    if (r.year() == 0 || r.year() == 255) {
        return nullptr;
    }
    return isoTime(2000 + r.year(), r.month(), r.day(), r.hour(), r.minute(), r.second());
}

// The number counts from 1 while index counts from 0. Only hour and minute are taken from logTime,
// so the seconds are written as 00.
Json logRecord(const LogRecord& r, std::size_t index) {
    const auto t = logTime(r);
    return {
        {"number", index + 1},
        {"time", t ? isoTime(t->year, t->month, t->day, t->hour, t->minute, 0) : Json(nullptr)},
        {"temperature", measured(r.temperature())},
        {"analog1", measured(r.analog1())},
        {"analog2", measured(r.analog2())},
        {"inputs", bitList(r.inputs(), 8)},
        {"alarmA", r.alarmA()},
        {"alarmB", r.alarmB()},
        {"acSupply", r.acSupply()},
        {"networkLevel", r.networkLevel()},
    };
}

// The CRC stored in the image header and the one its bytes give; the latter is null when
// the header holds no size to compute it over.
Json crcCheck(const SettingsImage::Bytes& image) {
    const FileResult check = checkImage(image);
    const std::uint32_t size = readLe32(image, 0);
    // The CRC runs from the start of the image over size - 4 bytes: a size of 1000 covers the
    // first 996. size is unsigned and would wrap below 4, so the ReadError test has to come before
    // the subtraction is used.
    return {
        {"valid", check == FileResult::Ok},
        {"stored", readLe16(image, kImageCrcOffset)},
        {"computed", check == FileResult::ReadError ? Json(nullptr)
                                                    : Json(crc16Xmodem(image.data(), size - 4))}};
}

// A changed value as the export types it; the diff's text where the path names no one field
// (runs of unused bytes, a section present in one file only, the image header).
Json changedValue(const SettingsFile& file, const std::string& path, const std::string& shown) {
    // Each side of a change is looked up in its own file, so one side can be typed while the other
    // falls back to the text.
    const auto value = settingsValueAt(file, path);
    return value ? *value : Json(shown);
}

// Passes and the end state are both written through here and so have the same shape. Ten ticks
// make a second: 25 ticks give 2.5.
Json simulatorState(const SimulatorState& s) {
    Json outputs = Json::array(), markers = Json::array(), integers = Json::array();
    for (const auto o : s.outputStates) {
        outputs.push_back(o != 0);
    }
    for (const bool m : s.markers) {
        markers.push_back(m);
    }
    for (const auto i : s.integers) {
        integers.push_back(i);
    }
    return {{"elapsedSeconds", s.simulationTicks / 10.0},
            {"outputs", std::move(outputs)},
            {"markers", std::move(markers)},
            {"integers", std::move(integers)},
            {"sms", s.smsText}};
}

}  // namespace

void addJsonFlag(cli::Command command, bool& json) {
    command.flag("--json", json,
                 "print one JSON document instead of text (its shape: nerimctl(1), JSON OUTPUT)");
}

std::string identifyJson(const ModuleIdentity& id) {
    return documentText(identity(id)) + '\n';
}

std::string statusJson(const ModuleIdentity& id, const ModuleStatus& status, Language lang) {
    // update merges the status members into the identity object, giving one flat object. Should
    // both hold the same name, the status value wins.
    Json doc = identity(id);
    doc.update(statusMembers(status, id.model, lang));
    return documentText(doc) + '\n';
}

std::string eventsJson(const EventList& events, DeviceModel model, Language lang) {
    // Built once for the language and used for every record of the list.
    const EventNameTable names = EventNameTable::build(lang);
    Json list = Json::array();
    for (std::size_t i = 0; i < events.records.size(); ++i) {
        const EventRecord& r = events.records[i];
        const DecodedEvent e = decodeEvent(r, names, model, lang);
        // The number is the position in the list, from 1, and is not read from the record. A
        // marker of 255 sets listStart.
        list.push_back({{"number", i + 1},
                        {"code", r.code()},
                        {"listStart", r.marker() == 255},
                        {"time", eventTime(r)},
                        {"name", e.name},
                        {"source", e.source},
                        {"info", e.info}});
    }
    return documentText({{"events", std::move(list)}}) + '\n';
}

std::string logsJson(const LogList& logs) {
    // Starting from an explicit array makes an empty log come out as [] and not as null.
    Json list = Json::array();
    for (std::size_t i = 0; i < logs.records.size(); ++i) {
        list.push_back(logRecord(logs.records[i], i));
    }
    return documentText({{"logs", std::move(list)}}) + '\n';
}

std::string numbersJson(const LinkData& data) {
    Json list = Json::array();
    // numberCount says how many entries are in use and must stay within numberEntries.
    for (int i = 0; i < data.numberCount; ++i) {
        const NumberEntry e = numberEntry(data.numberEntries[static_cast<std::size_t>(i)]);
        // The group is a single char, which the library would write as a number; the one-character
        // string keeps it a letter.
        list.push_back({{"name", e.name}, {"phone", e.phone}, {"group", std::string(1, e.group)}});
    }
    // The view takes its length from the field, so no terminator is needed. The text is converted
    // from code page 1250 because JSON needs UTF-8; unconverted letters could end up as U+FFFD.
    const std::string_view service(reinterpret_cast<const char*>(data.serviceNumber.data()),
                                   data.serviceNumber.size());
    return documentText({{"serviceNumber", cp1250ToUtf8(fieldText(service))},
                         {"numbers", std::move(list)}}) +
           '\n';
}

std::string fileInfoJson(const std::string& name, const DecodedFile& decoded) {
    const SettingsFile& f = decoded.file;
    const std::string id = moduleIdText(f.moduleId);
    // The versions are read straight from the image: byte 4 is the layout, bytes 5 and 9 are
    // firmware and hardware in tenths.
    const Json doc = {
        {"file", name},
        {"fileSize", decoded.fileSize},
        {"layout", f.layout == FileLayout::Earlier ? "earlier" : "current"},
        {"model", std::string(modelName(f.model))},
        {"moduleId", id.empty() ? Json(nullptr) : Json(id)},
        {"firmwareVersion", version(f.image[5])},
        {"hardwareVersion", version(f.image[9])},
        {"layoutVersion", f.image[4]},
        {"crc", crcCheck(f.image)},
        {"numberCount", f.numberCount},
        {"notes", f.notes},
    };
    return documentText(doc) + '\n';
}

std::string diffJson(const SettingsFile& before, const SettingsFile& after,
                     std::span<const FieldChange> changes) {
    Json list = Json::array();
    for (const FieldChange& c : changes) {
        // A secret field keeps its path but has null on both sides, so the document tells that it
        // changed without showing its content.
        list.push_back(
            {{"path", c.path},
             {"secret", c.secret},
             {"before", c.secret ? Json(nullptr) : changedValue(before, c.path, c.before)},
             {"after", c.secret ? Json(nullptr) : changedValue(after, c.path, c.after)}});
    }
    return documentText({{"changes", std::move(list)}}) + '\n';
}

std::string registryCheckJson(const RegistryResult& result) {
    return documentText({{"id", result.id}, {"reply", result.reply}}) + '\n';
}

LogicRunJson::LogicRunJson(std::ostream& out, const std::string& script) : out_(out) {
    // Braces, commas and indents are written by hand, values by the library. lineText adds the
    // quotes and escapes, so a backslash or quote in the script text cannot break the document.
    // The array is left open here.
    out_ << "{\n  \"script\": " << lineText(script) << ",\n  \"passes\": [";
}

void LogicRunJson::pass(const SimulatorState& state) {
    // The comma goes before an element, because a pass cannot know whether another follows. Passes
    // A and B give A, then a comma and a new line, then B.
    out_ << (firstPass_ ? "\n    " : ",\n    ") << lineText(simulatorState(state));
    firstPass_ = false;
}

void LogicRunJson::end(const SimulatorState& state) {
    // Without passes the bracket closes on the same line as [], otherwise on a line of its own.
    // Nothing may be written after this, as the outer object is closed too.
    out_ << (firstPass_ ? "],\n" : "\n  ],\n") << "  \"end\": " << lineText(simulatorState(state))
         << "\n}\n";
}

}  // namespace nerim::ctl
