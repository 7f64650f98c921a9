/*
 * Turns raw 64-byte records into the date, name, source and information texts of their grid rows.
 * EventList::fromBytes cuts the module's buffer into records, EventNameTable::build prepares the
 * names in one language, and decodeEvent combines a record with that table. It settles date and
 * name itself and leaves the other two texts to Decoder, whose switch on the event code decides
 * how the bytes from 9 on are read. Depending on that code the same bytes hold a detail number, a
 * phone number, an IP address or a float.
 */
#include "event_record.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/cp1250.h"
#include "logic/script_errors.h"
#include "text/text_format.h"

namespace nerim {
namespace {

constexpr EventNameTable::Entry kEntries[] = {
    {1, "IDS_9"},    {2, "IDS_70"},   {3, "IDS_11a"},  {4, "IDS_12"},   {5, "IDS_42"},
    {6, "IDS_534a"}, {7, "IDS_43"},   {8, "IDS_1"},    {9, "IDS_48"},   {10, "IDS_13"},
    {11, "IDS_14"},  {12, "IDS_15"},  {13, "IDS_16"},  {14, "IDS_17"},  {15, "IDS_52"},
    {16, "IDS_20"},  {17, "IDS_21"},  {18, "IDS_176"}, {19, "IDS_53"},  {20, "IDS_25"},
    {21, "IDS_26"},  {22, "IDS_27"},  {23, "IDS_28"},  {24, "IDS_24e"}, {25, "IDS_55e"},
    {26, "IDS_56"},  {27, "IDS_58"},  {28, "IDS_47"},  {29, "IDS_195"}, {30, "IDS_59"},
    {31, "IDS_60"},  {32, "IDS_22e"}, {33, "IDS_23"},  {34, "IDS_30"},  {35, "IDS_211"},
    {36, "IDS_162"}, {37, "IDS_37e"}, {39, "IDS_29"},  {40, "IDS_33e"}, {41, "IDS_118"},
    {42, "IDS_119"}, {43, "IDS_79"},  {44, "IDS_208"}, {45, "IDS_120"}, {46, "IDS_18"},
    {47, "IDS_199"}, {48, "IDS_200"}, {49, "IDS_204"}, {50, "IDS_320"}, {51, "IDS_131"},
    {52, "IDS_166"}, {53, "IDS_192"}, {54, "IDS_46"},  {55, "IDS_41"},  {56, "IDS_62"},
    {58, "IDS_280"}, {59, "IDS_311"}, {60, "IDS_163"}, {61, "IDS_312"}, {62, "IDS_317"},
    {63, "IDS_320"}, {64, "IDS_321"}, {65, "IDS_228"}, {66, "IDS_322"}, {67, "IDS_91"},
    {68, "IDS_129"}, {69, "IDS_80"},  {70, "IDS_92"},  {71, "IDS_908"}, {72, "IDS_909"},
    {73, "IDS_324"}, {74, "IDS_820"}, {75, "IDS_821"}, {76, "IDS_822"}, {77, "IDS_383"},
    {78, ""},        {79, "IDS_132"}, {80, "IDS_147"}, {81, "IDS_40"},  {82, "IDS_39"},
    {83, "IDS_177"}, {84, "IDS_179"}, {85, "IDS_188"}, {0, ""},         {0, ""},
    {0, ""},
};
// Codes 1 to 85 without 38 and 57 give 83 entries, and the three closing ones make 86.
static_assert(std::size(kEntries) == 86);

// A NUL-terminated Windows-1250 text from `from` to the first NUL or the record's end.
std::string recordText(const EventRecord& r, std::size_t from) {
    // The search stops at byte 64, so a text that fills the record without a NUL is still bounded.
    // From offset 11 that leaves at most 53 bytes.
    const auto* begin = reinterpret_cast<const char*>(r.bytes.data()) + from;
    const auto* end = reinterpret_cast<const char*>(r.bytes.data()) + r.bytes.size();
    return cp1250ToUtf8(
        std::string_view(begin, static_cast<std::size_t>(std::find(begin, end, '\0') - begin)));
}

// Reads bytes 10 to 13 as a little-endian IEEE float: 00 00 C0 41 gives 0x41C00000, which is 24.0.
// Copying the bits with memcpy avoids the undefined behaviour of a pointer cast.
float recordFloat(const EventRecord& r) {
    const std::uint32_t bits = readLe32(r.bytes, 10);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Lives for one decodeEvent call. It keeps a reference to the record, so the record must outlive
// it, and reads the detail byte once because nearly every case depends on it.
class Decoder {
public:
    Decoder(const EventRecord& r, DeviceModel model, Language lang)
        : r_(r), model_(model), lang_(lang), detail_(r.detail()) {}

    void decode(DecodedEvent& out) const;

private:
    std::string text(std::string_view key) const { return uiTextTable().text(key, lang_); }
    std::string format(std::string_view key, const std::vector<FormatArg>& args) const {
        return formatText(text(key), args, lang_);
    }
    std::string phone(std::size_t from = 11) const { return recordText(r_, from); }
    std::string phoneSource() const { return text("IDS_236") + phone(); }
    // The key chosen by `detail` from (value, key) pairs; empty when none matches.
    std::string byDetail(std::initializer_list<std::pair<int, std::string_view>> choices) const {
        // The first matching pair wins, and its key is looked up only then. Cases that need a text
        // for unlisted values use a conditional expression or add their own fallback instead.
        for (const auto& [value, key] : choices) {
            if (value == detail_) {
                return text(key);
            }
        }
        return {};
    }
    std::string ipText() const {
        return std::to_string(r_.bytes[14]) + "." + std::to_string(r_.bytes[13]) + "." +
               std::to_string(r_.bytes[12]) + "." + std::to_string(r_.bytes[11]);
    }

    const EventRecord& r_;
    DeviceModel model_;
    Language lang_;
    int detail_;
};

void Decoder::decode(DecodedEvent& out) const {
    using A = std::vector<FormatArg>;
    std::string& source = out.source;
    std::string& info = out.info;
    // EventCode has a fixed underlying type, so a code without an enumerator is still a valid
    // value. Code 0, which has a table entry, ends in the default case and leaves source and info
    // empty.
    const auto code = static_cast<EventCode>(r_.code());
    switch (code) {
        case EventCode::ZoneAlarm:
        case EventCode::ZoneRestored:
        case EventCode::Zone24hAlarm:
        case EventCode::QuietZoneAlarm:
        case EventCode::InfoZoneViolated:
            // Zones are stored from 0 and shown from 1: detail 4 ends in " 5".
            source = text("IDS_66") + " " + std::to_string(detail_ + 1);
            break;
        case EventCode::Armed:
        case EventCode::Disarmed:
            source = byDetail({{0, "IDS_67"}, {1, "IDS_66"}, {2, "IDS_230"}, {4, "IDS_226"}});
            // Only detail 0 carries a phone number here, and it starts at byte 12, one later than
            // in the other events. A detail outside the four pairs, such as 3, leaves the source
            // empty.
            if (detail_ == 0) {
                info = text("IDS_222") + phone(12);
            }
            break;
        case EventCode::ZonesLocked:
            source = byDetail({{0, "IDS_72"}, {2, "IDS_404"}});
            break;
        case EventCode::RemoteOutputSet:
        case EventCode::RemoteOutputCleared:
            // Detail 1 is handled apart because its source also includes the phone number, which
            // byDetail cannot add. The info is filled for each detail; detail2 counts from 0, so 0
            // is shown as 1.
            source =
                detail_ == 1
                    ? text("IDS_72") + text("IDS_222") + phone()
                    : byDetail({{0, "IDS_238"}, {2, "IDS_402"}, {4, "IDS_404"}, {5, "IDS_405"}});
            info = format("IDS_409", A{std::int64_t{r_.detail2() + 1}});
            break;
        case EventCode::NotificationNumberChanged:
        case EventCode::VoiceConnectionError:
        case EventCode::SmsSending:
        case EventCode::PhoneNumberDeleted:
        case EventCode::PhoneNumberAdded:
            source = phoneSource();
            break;
        case EventCode::TransmissionTest:
            source = byDetail({{0, "IDS_83"}, {1, "IDS_84"}, {2, "IDS_85"}, {3, "IDS_86"}});
            break;
        case EventCode::Programming:
            // Detail 0 and 1 have texts of their own; each other value falls to the last key, so
            // the source is not left without a choice.
            source = text(detail_ == 0 ? "IDS_76" : detail_ == 1 ? "IDS_273" : "IDS_77");
            break;
        case EventCode::LowNetworkLevel:
        case EventCode::NetworkLevelOk:
            source = format("IDS_430", A{std::int64_t{detail_}});
            break;
        case EventCode::GprsService:
        case EventCode::TemperatureSensor:
            source = text(detail_ == 0 ? "IDS_103" : "IDS_102");
            break;
        case EventCode::GsmJamming:
        case EventCode::SmsLock:
        case EventCode::EmailLock:
        case EventCode::CallLock:
            source = text(detail_ == 1 ? "IDS_823" : "IDS_824");
            break;
        case EventCode::ModuleRestart:
            source = byDetail({{1, "IDS_410"},
                               {2, "IDS_411"},
                               {3, "IDS_426"},
                               {4, "IDS_427"},
                               {5, "IDS_428"},
                               {6, "IDS_429"}});
            // byDetail has returned an empty text for these values, so the number itself is shown:
            // detail 7 gives the IDS_82 text followed by "7".
            if (detail_ == 0 || detail_ > 6) {
                source = text("IDS_82") + std::to_string(detail_);
            }
            break;
        case EventCode::ClockError:
            source = text(detail_ == 1 ? "IDS_87" : "IDS_88");
            break;
        case EventCode::AcSupply:
            source = byDetail({{1, "IDS_186"}, {0, "IDS_102"}});
            break;
        case EventCode::Battery:
            // Any other report than the failure means the battery is fine again.
            source = text(detail_ == 1 ? "IDS_438" : "IDS_102");
            break;
        case EventCode::AuxOverload:
        case EventCode::SensorSupplyOverload:
            source = text(detail_ == 0 ? "IDS_902" : "IDS_901");
            break;
        case EventCode::EmailError:
            // The error code is a signed 16-bit number in bytes 9 and 10, so detail_ alone would
            // be only its low byte. Bytes FE FF give -2.
            source = format("IDS_248", A{std::int64_t{readLeI16(r_.bytes, 9)}});
            break;
        case EventCode::VoiceCallStarted:
        case EventCode::AlarmCallAnswered:
        case EventCode::IncomingCall:
        case EventCode::IncomingCallReceived:
        case EventCode::IncomingCallCancelled:
        case EventCode::Callback:
            source = phoneSource();
            // Detail 9 is tested before the event code, so an IncomingCall with it gets the fixed
            // text and not a number. The other calls of this group have an info text only for
            // detail 9.
            if (detail_ == 9) {
                info = text("IDS_237");
            } else if (code == EventCode::IncomingCall) {
                // Quadrim gets the code of a letter, the other model a number counted from 1:
                // detail 2 passes 99, which is 'c', or 3.
                info = model_ == DeviceModel::Quadrim
                           ? format("IDS_239", A{std::int64_t{'a' + detail_}})
                           : format("IDS_243", A{std::int64_t{detail_ + 1}});
            }
            break;
        case EventCode::NotificationEndedByHash:
            source = format("IDS_259", A{std::int64_t{detail_}});
            break;
        case EventCode::SensorHighA:
        case EventCode::SensorLowA:
        case EventCode::SensorHighB:
        case EventCode::SensorLowB:
        case EventCode::Temperature:
        case EventCode::ThresholdAlarm: {
            const float value = recordFloat(r_);
            // -999 is a marker that replaces the reading by a text; a float holds it exactly, so
            // the equality test is reliable. The format literal is split after the degree sign
            // because "C" is a hex digit and would otherwise be taken into the escape.
            source = value == -999.0f ? text("IDS_433")
                                      : formatText(
                                            "%1.1f\xC2\xB0"
                                            "C",
                                            A{double{value}}, lang_);
            break;
        }
        case EventCode::AnalogHighA:
        case EventCode::AnalogHighB:
        case EventCode::AnalogLowA:
        case EventCode::AnalogLowB:
        case EventCode::GradientAlarm:
        case EventCode::AnalogValue:
            // The detail is passed as an integer and the reading as a double, in the order the
            // IDS_258 text must use them.
            source = format("IDS_258", A{std::int64_t{detail_}, double{recordFloat(r_)}});
            break;
        case EventCode::ServerConnectionError:
        case EventCode::PacketSendError:
        case EventCode::ServerConnected:
        case EventCode::ServerConnectionFailure:
            source = text(detail_ == 1 ? "IDS_435" : "IDS_436");
            break;
        case EventCode::ScriptError:
            // The detail byte can reach 255, so it is checked against the message list before it
            // is used as an index. Both texts become "?" for a number beyond the list.
            if (detail_ < static_cast<int>(ScriptErrorMessages.size())) {
                source = format("IDS_434", A{std::int64_t{r_.detail2()}});
                info = std::string(ScriptErrorMessages[static_cast<std::size_t>(detail_)]);
            } else {
                source = "?";
                info = "?";
            }
            break;
        case EventCode::RemoteLogin:
            source = byDetail({{0, "IDS_260"}, {3, "IDS_261"}, {4, "IDS_262"}});
            // Only detail 3 shows a plain address. Other values pass five numbers to IDS_265:
            // detail2 counted from 1, then bytes 14 down to 11, the same order as in ipText.
            info = detail_ == 3 ? "IP:" + ipText()
                                : format("IDS_265",
                                         A{std::int64_t{r_.detail2() + 1},
                                           std::int64_t{r_.bytes[14]}, std::int64_t{r_.bytes[13]},
                                           std::int64_t{r_.bytes[12]}, std::int64_t{r_.bytes[11]}});
            break;
        case EventCode::SmsError:
            source = phoneSource();
            info = format("IDS_248", A{std::int64_t{detail_}});
            break;
        default:
            break;
    }
}

std::string dateText(const EventRecord& r, Language lang) {
    // The marker is tested before the year, so a list-begin record gets its own text whatever its
    // date bytes hold.
    if (r.marker() == 255) {
        return uiTextTable().text("IDS_388", lang);
    }
    // A year byte of 0 or 255 means there is no date to show; other years count from 2000, so 24
    // prints as 2024.
    if (r.year() == 0 || r.year() == 255) {
        return uiTextTable().text("IDS_210", lang);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04i.%02i.%02i %02i:%02i:%02i", r.year() + 2000, r.month(),
                  r.day(), r.hour(), r.minute(), r.second());
    return buf;
}

}  // namespace

EventList EventList::fromBytes(std::span<const std::uint8_t> raw, std::int32_t count) {
    EventList list;
    const std::size_t available = raw.size() / EventRecord::kSize;
    // The smallest of three limits wins: 200 bytes with a count of 5 give 3 records, and the 8
    // bytes left over are dropped. A negative count is raised to 0 before the cast, which would
    // otherwise turn it into a huge size.
    const std::size_t n =
        std::min({available, kCapacity, static_cast<std::size_t>(std::max(count, 0))});
    list.records.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(list.records[i].bytes.data(), raw.data() + i * EventRecord::kSize,
                    EventRecord::kSize);
    }
    return list;
}

std::span<const EventNameTable::Entry> EventNameTable::entries() {
    return kEntries;
}

EventNameTable EventNameTable::build(Language lang) {
    EventNameTable table;
    table.names_.reserve(std::size(kEntries));
    for (const Entry& e : kEntries) {
        // An entry without a key still gets a row with an empty name, so find returns a pointer
        // for codes 78 and 0 and decodeEvent treats them as named.
        table.names_.emplace_back(e.code,
                                  e.key.empty() ? std::string() : uiTextTable().text(e.key, lang));
    }
    return table;
}

// Codes are compared as signed bytes: a stored 200 arrives as -56 and matches no entry. The
// pointer refers into names_ and is valid only while the table lives.
const std::string* EventNameTable::find(std::int8_t code) const {
    for (const auto& [entryCode, name] : names_) {
        if (entryCode == code) {
            return &name;
        }
    }
    return nullptr;
}

DecodedEvent decodeEvent(const EventRecord& record, const EventNameTable& names, DeviceModel model,
                         Language lang) {
    DecodedEvent out;
    out.date = dateText(record, lang);
    const std::string* name = names.find(record.code());
    if (!name) {
        // The date was built first, so for an unknown code it has to be removed again unless it is
        // the list-begin text.
        if (record.marker() != 255) {
            out.date.clear();
        }
        return out;
    }
    out.named = true;
    // Code 78 takes its name from byte 9 on, the place where other events keep their details.
    // Decoder has no case for it, so those bytes are not read a second time as a source.
    out.name = record.code() == static_cast<std::int8_t>(EventCode::SelfNamed)
                   ? recordText(record, 9)
                   : *name;
    Decoder(record, model, lang).decode(out);
    return out;
}

}  // namespace nerim
