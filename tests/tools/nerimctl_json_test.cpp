// nerimctl --json of every verb that prints data, checked against the shapes nerimctl(1)
// documents: the shape tables are read from the man page itself, so the page and the output
// cannot drift apart. Values are checked against what nerim-emu, a file or a script holds.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../link/emulator_process.h"
#include "../remote/stand_in_process.h"
#include "configuration/new_configuration.h"
#include "configuration/settings_file.h"
#include "configuration/settings_json.h"
#include "os/process.h"
#include "settings/json_text.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Member path ("events[].time") -> documented type ("string|null").
using Shape = std::map<std::string, std::string>;

// The blocks after a `.\" shape: VERB` line: one "PATH TYPE description" line each.
std::map<std::string, Shape> manPageShapes() {
    // A man page that can't be opened makes the first getline fail, so the map comes back empty
    // and the test that lists the data verbs reports each of them.
    std::ifstream in(NERIM_SOURCE_DIR "/packaging/man/nerimctl.1");
    std::map<std::string, Shape> shapes;
    // The marker ends in a space, and what follows it is the key as it stands, inner spaces
    // included: "events read" is one key.
    const std::string marker = ".\\\" shape: ";
    Shape* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(marker)) {
            // The pointer may be kept across lines because std::map never moves its nodes when
            // others are inserted. A second block for the same verb would add to the first.
            current = &shapes[line.substr(marker.size())];
        } else if (line == ".fi") {
            // Closing the block here keeps the prose that follows from being read as member lines.
            current = nullptr;
        } else if (current && !line.starts_with('.')) {
            // Only the first two words count; the description is dropped. Lines starting with a
            // dot are formatting requests and were skipped above. A block must have no blank
            // lines: one would record an empty path, which collectFaults then reports as missing.
            std::istringstream words(line);
            std::string path, type;
            words >> path >> type;
            (*current)[path] = type;
        }
    }
    return shapes;
}

// One match among the alternatives is enough: "string|null" is split at the bar and each part is
// tried. "number" also accepts integers, while "integer" rejects 1.5. An empty or misspelt type
// matches nothing, so a slip in the man page shows up as a fault instead of passing.
bool hasType(const Json& value, const std::string& types) {
    std::istringstream alternatives(types);
    for (std::string type; std::getline(alternatives, type, '|');) {
        if (type == "any" || (type == "null" && value.is_null()) ||
            (type == "string" && value.is_string()) ||
            (type == "integer" && value.is_number_integer()) ||
            (type == "number" && value.is_number()) || (type == "boolean" && value.is_boolean()) ||
            (type == "array" && value.is_array()) || (type == "object" && value.is_object())) {
            return true;
        }
    }
    return false;
}

// Walks the document and the shape together, appending to faults and never stopping at the first
// one. It compares in both directions: members the shape lacks, and documented members the object
// lacks. The type of value itself is the caller's to check, since the root has no path of its own.
void collectFaults(const Json& value, const std::string& path, const Shape& shape,
                   std::vector<std::string>& faults) {
    // Goes deeper only when the value is documented and of the right type. An undocumented object
    // therefore gives one fault, not one for each member inside it.
    const auto checkOne = [&](const Json& v, const std::string& p) {
        const auto documented = shape.find(p);
        if (documented == shape.end()) {
            faults.push_back(p + ": not documented");
        } else if (!hasType(v, documented->second)) {
            faults.push_back(p + ": " + v.type_name() + ", documented as " + documented->second);
        } else {
            collectFaults(v, p, shape, faults);
        }
    };
    if (value.is_object()) {
        // The root has no leading dot: its member is "id", while inside a row the prefix is
        // "rows[]." and the member "rows[].value".
        const std::string prefix = path.empty() ? "" : path + ".";
        for (const auto& [key, member] : value.items()) {
            checkOne(member, prefix + key);
        }
        // Every documented member is always there.
        for (const auto& [documented, type] : shape) {
            // The min keeps substr from throwing when the documented path is shorter than the
            // prefix. For prefix "rows[]." the path "rows" gives an empty rest and is then
            // rejected by starts_with; "rows[].value" gives "value".
            const std::string rest = documented.substr(std::min(prefix.size(), documented.size()));
            // Only direct members are looked for here. A rest with a dot or bracket, such as
            // "rows[].value" seen from the root, lies deeper and is checked once the recursion
            // gets there. So an empty array, or a null where an object may stand, raises no fault
            // for what would be inside.
            if (documented.starts_with(prefix) && rest.find_first_of(".[") == std::string::npos &&
                !value.contains(rest)) {
                faults.push_back(documented + ": missing");
            }
        }
    } else if (value.is_array()) {
        // All elements share the path "[]", without an index, so the same fault in two rows is
        // listed twice.
        for (const Json& element : value) {
            checkOne(element, path + "[]");
        }
    }
}

// Every difference between a document and its shape, one line each.
std::vector<std::string> shapeFaults(const Json& doc, const Shape& shape) {
    std::vector<std::string> faults;
    // Needed because collectFaults does nothing for a root that is a scalar, and would look up the
    // undocumented path "[]" for an array.
    if (!doc.is_object()) {
        return {"the document is no object"};
    }
    collectFaults(doc, "", shape, faults);
    return faults;
}

const std::map<std::string, Shape>& shapes() {
    // Read once, on the first call, and shared by all tests of the process.
    static const auto read = manPageShapes();
    return read;
}

// Checks the checker, as the other tests trust an empty fault list. The first two cases must pass,
// null and string both being allowed for clock; each of the others departs in one way.
TEST(NerimctlJsonShapes, TheCheckerFindsEveryKindOfDeparture) {
    const Shape shape = {{"id", "string"},
                         {"clock", "string|null"},
                         {"rows", "array"},
                         {"rows[]", "object"},
                         {"rows[].value", "integer"}};
    // The faults say "number" for both 1 and 1.5 because type_name() does not tell integers from
    // fractions.
    const struct {
        const char* doc;
        std::vector<std::string> faults;
    } cases[] = {
        {R"({"id":"A","clock":null,"rows":[{"value":1}]})", {}},
        {R"({"id":"A","clock":"2024-01-01T00:00:00","rows":[]})", {}},
        {R"({"id":"A","rows":[]})", {"clock: missing"}},
        {R"({"id":"A","clock":null,"rows":[],"extra":1})", {"extra: not documented"}},
        {R"({"id":1,"clock":null,"rows":[]})", {"id: number, documented as string"}},
        {R"({"id":"A","clock":null,"rows":[{"value":1.5}]})",
         {"rows[].value: number, documented as integer"}},
        {R"({"id":"A","clock":null,"rows":[{}]})", {"rows[].value: missing"}},
        {R"([])", {"the document is no object"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shapeFaults(Json::parse(c.doc), shape), c.faults) << c.doc;
    }
}

TEST(NerimctlJsonShapes, TheManPageDocumentsEveryDataVerb) {
    // These are the keys that document() looks up. A verb without a block is named here, where
    // document() would only throw out_of_range.
    for (const char* verb : {"identify", "status", "events read", "logs read", "numbers read",
                             "file info", "settings diff", "registry check", "logic run"}) {
        EXPECT_TRUE(shapes().contains(verb)) << verb;
    }
}

// Runs the real nerimctl against files and settings in a temporary folder. A test calls run() and
// passes the result to document(), or has moduleJson() do both; add new data verbs the same way so
// that their shape is checked too.
class NerimctlJson : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own: other checkouts may run the same tests at the same time.
        std::string pattern = (fs::temp_directory_path() / "nerimctl-json-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer, and dir_
        // can be set only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "config" / "NerimManager");
    }
    // The test's local objects, such as the emulator linked into this folder, are already
    // destroyed when this runs.
    void TearDown() override { fs::remove_all(dir_); }

    ProcessResult run(std::vector<std::string> args, const std::string& lang = "en") {
        // args is taken by value so that the program and the language can be put in front of the
        // verb.
        args.insert(args.begin(), {std::string(NERIM_BIN_DIR) + "/nerimctl", "--lang", lang});
        const ProcessResult r =
            runProcess(args, 60s,
                       {.errors = ErrorsTo::Capture,
                        .environment = {"XDG_CONFIG_HOME=" + (dir_ / "config").string()},
                        .keptOutput = 16 << 20});
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. The caller gets the result even after a timeout.
        EXPECT_TRUE(r.finished) << r.errors;
        return r;
    }

    // The verb's document, after checking that it parses and has its documented shape.
    Json document(const std::string& verb, const ProcessResult& r) {
        Json doc;
        try {
            doc = Json::parse(r.output);  // strict: bad UTF-8 or a raw control character throw
        } catch (const Json::exception& e) {
            // The failure is recorded but the test goes on, with a null document in the caller's
            // hands.
            ADD_FAILURE() << verb << ": not JSON: " << e.what() << "\n" << r.output;
            return doc;
        }
        // Comparing with an empty list, instead of testing empty(), makes a failure print all the
        // faults at once. The verb must have a block in the man page, or at() throws.
        EXPECT_EQ(shapeFaults(doc, shapes().at(verb)), std::vector<std::string>{}) << verb;
        return doc;
    }

    // A module verb with --json against the emulator at tty; it must succeed.
    Json moduleJson(const std::string& verb, const std::string& tty, const std::string& lang = "en",
                    std::vector<std::string> more = {}) {
        // The verb serves twice: split into words for the command line, and whole as the key of
        // its shape.
        std::istringstream words(verb);
        std::vector<std::string> args;
        for (std::string w; words >> w;) {
            args.push_back(w);
        }
        args.insert(args.end(), {"--json", "--port", tty});
        args.insert(args.end(), more.begin(), more.end());
        const ProcessResult r = run(args, lang);
        // Not fatal, so that the shape of whatever was printed is still checked.
        EXPECT_EQ(r.exitStatus, 0) << verb << ": " << r.errors;
        return document(verb, r);
    }

    // Only builds the path and creates nothing, which is why tests can also use it for files that
    // must not exist.
    std::string file(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// The image of a new Quadrim configuration, firmware 2.3, hardware 1.0, with its CRC.
SettingsImage::Bytes validImage() {
    SettingsStore store;
    newConfiguration(store, DeviceModel::Quadrim);
    SettingsImage image;
    // Versions are given in tenths: 23 is the 2.3 that the file info test expects back.
    image.reset(23, 10);
    image.buildFromSettings(store);
    return image.bytes();
}

const std::string kEmulator = std::string(NERIM_BIN_DIR) + "/nerim-emu";

TEST_F(NerimctlJson, ModuleVerbsGiveWhatTheModuleHolds) {
    const std::string tty = file("tty");
    test::EmulatorProcess emu(
        kEmulator, {"--model", "quadrim", "--id", "QDR0000000004711", "--firmware", "2.7",
                    "--events", "7", "--logs", "4", "--numbers", "2", "--link", tty});
    ASSERT_TRUE(emu.running());

    const Json id = moduleJson("identify", tty);
    // The second argument of value() is what a missing member yields. Here and below it differs
    // from the expected value, so that an absent member can't pass; it also sets the type the
    // value is converted to.
    EXPECT_EQ(id.value("moduleId", ""), "QDR0000000004711");
    EXPECT_EQ(id.value("model", ""), "Quadrim");
    EXPECT_EQ(id.value("firmwareVersion", 0.0), 2.7);
    EXPECT_EQ(id.value("layoutVersion", 0), 14);

    const Json status = moduleJson("status", tty);
    EXPECT_EQ(status.value("moduleId", ""), "QDR0000000004711");
    // The expected text comes from the text table, not from a literal, and must be in the language
    // moduleJson uses by default.
    EXPECT_EQ(status.value("state", ""), uiTextTable().text("IDS_532", Language::English));
    EXPECT_EQ(status["inputs"].size(), 8u);
    EXPECT_EQ(status["outputs"].size(), 4u);
    EXPECT_TRUE(status["doorPhone"].is_boolean());  // a Quadrim has the row
    // The window's rows: eleven of the grid and the door phone's.
    EXPECT_EQ(status["rows"].size(), 12u);

    const Json events = moduleJson("events read", tty);
    // Fatal, because the next lines index elements 0 and 6, and operator[] on a const Json does
    // not check its bounds.
    ASSERT_EQ(events["events"].size(), 7u);
    EXPECT_EQ(events["events"][0].value("number", 0), 1);
    EXPECT_EQ(events["events"][6].value("number", 0), 7);

    const Json logs = moduleJson("logs read", tty);
    EXPECT_EQ(logs["logs"].size(), 4u);

    const Json numbers = moduleJson("numbers read", tty);
    EXPECT_EQ(numbers["numbers"].size(), 2u);
}

// Times are ISO 8601, the texts those of the plain output in the same language.
TEST_F(NerimctlJson, EventsCarryTheTableTextsOfTheLanguageAndIsoTimes) {
    const std::string tty = file("tty");
    test::EmulatorProcess emu(kEmulator, {"--events", "12", "--link", tty});
    ASSERT_TRUE(emu.running());
    for (const std::string lang : {"de", "pl"}) {
        SCOPED_TRACE(lang);
        // Both reads go to the same running emulator, so event n of the document belongs to row n
        // of the plain text.
        const Json events = moduleJson("events read", tty, lang);
        const ProcessResult text = run({"events", "read", "--port", tty}, lang);
        ASSERT_EQ(text.exitStatus, 0) << text.errors;
        // Tab-separated rows after the header: ID, date, name, source, information.
        std::istringstream rows(text.output);
        std::string row;
        // Drops the header, so that the first event meets the first data row.
        std::getline(rows, row);
        for (const Json& e : events["events"]) {
            // Stops the test if the plain output has fewer rows than the document has events.
            ASSERT_TRUE(std::getline(rows, row));
            std::vector<std::string> cells;
            std::istringstream cellStream(row);
            for (std::string cell; std::getline(cellStream, cell, '\t');) {
                cells.push_back(cell);
            }
            // getline yields no cell for an empty last column, so a row can come out short.
            // Padding to five keeps the indexes below in range.
            cells.resize(5);
            EXPECT_EQ(e.value("name", ""), cells[2]) << row;
            EXPECT_EQ(e.value("source", ""), cells[3]) << row;
            // "2024.03.01 08:17:17" in the grid is "2024-03-01T08:17:17" here; the grid shows
            // the mark of the list's beginning instead of its time.
            if (!e.value("listStart", true)) {
                std::string iso = cells[1];
                std::replace(iso.begin(), iso.end(), '.', '-');
                std::replace(iso.begin(), iso.end(), ' ', 'T');
                // get<std::string> throws on null, so an event that is not the list's beginning
                // must have a time.
                EXPECT_EQ(e["time"].get<std::string>(), iso) << row;
            }
        }
    }
}

// An empty list must still be there as [], neither null nor left out, so that a script can loop
// over it without a special case. The verbs must also succeed, which moduleJson checks.
TEST_F(NerimctlJson, EmptyListsAreEmptyArrays) {
    const std::string tty = file("tty");
    test::EmulatorProcess emu(kEmulator, {"--model", "quadrim", "--events", "0", "--logs", "0",
                                          "--numbers", "0", "--link", tty});
    ASSERT_TRUE(emu.running());
    const struct {
        const char* verb;
        const char* list;
    } cases[] = {{"events read", "events"}, {"logs read", "logs"}, {"numbers read", "numbers"}};
    for (const auto& c : cases) {
        const Json doc = moduleJson(c.verb, tty);
        // Fatal, because operator[] on a const Json with a missing key is undefined behaviour.
        ASSERT_TRUE(doc.contains(c.list)) << c.verb;
        EXPECT_TRUE(doc[c.list].is_array() && doc[c.list].empty()) << doc.dump();
    }
}

// Control characters and bytes that are not UTF-8 reach the output from a module's number
// list and from a file's notes; the document stays valid JSON and keeps what it can.
TEST_F(NerimctlJson, ControlCharactersAndBadBytesGiveValidJson) {
    const std::string tty = file("tty");
    test::EmulatorProcess emu(kEmulator, {"--model", "quadrim", "--link", tty});
    ASSERT_TRUE(emu.running());
    // A quoted field, its quotes doubled, as numbers read writes it.
    std::ofstream(file("numbers.txt")) << "\"Tab\there \x1b[1m\"\"q\"\"\\\",+48600100200,b\n";
    // The stream that wrote the file was a temporary, closed at the end of its statement, so the
    // file is complete before nerimctl opens it.
    const ProcessResult write = run({"numbers", "write", file("numbers.txt"), "--port", tty});
    ASSERT_EQ(write.exitStatus, 0) << write.errors;
    const Json numbers = moduleJson("numbers read", tty);
    ASSERT_EQ(numbers["numbers"].size(), 1u);
    // The doubled quotes come back single, and the backslash before the closing quote is an
    // ordinary character, not an escape. Tab and ESC survive the way through the module and JSON.
    EXPECT_EQ(numbers["numbers"][0].value("name", ""), "Tab\there \x1b[1m\"q\"\\");

    SettingsFile f;
    f.model = DeviceModel::Quadrim;
    f.image = validImage();
    // The spaces after \xfe and \x1f also end the escapes: the b of "bytes" and the e of "end" are
    // hex digits and would otherwise be drawn into them.
    f.notes = "bad \xff\xfe bytes\x01\x1f end";
    const auto bytes = encodeSettingsFile(f, defaultFileSecrets());
    std::ofstream(file("notes.nmc"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const ProcessResult info = run({"file", "info", file("notes.nmc"), "--json"});
    EXPECT_EQ(info.exitStatus, 0) << info.errors;
    const Json doc = document("file info", info);
    // Each byte that can't be UTF-8 becomes one U+FFFD, EF BF BD, so two bad bytes give two marks.
    // 0x01 and 0x1F are valid UTF-8; JSON carries them escaped, and parsing restores them.
    EXPECT_EQ(doc.value("notes", ""), "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes\x01\x1f end");
    EXPECT_TRUE(doc["moduleId"].is_null());  // a file of no module
}

TEST_F(NerimctlJson, FileInfoGivesTheFileAndItsChecksumVerdict) {
    SettingsFile f;
    f.model = DeviceModel::Quadrim;
    f.image = validImage();
    const std::string id = "QDR0000000004711";
    std::copy(id.begin(), id.end(), f.moduleId.begin());
    f.numberCount = 12;
    f.notes = "line 1\nline 2";
    auto bytes = encodeSettingsFile(f, defaultFileSecrets());
    // Captures bytes by reference, so a later call writes the contents as changed by then.
    const auto save = [&](const std::string& name) {
        std::ofstream(file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return file(name);
    };
    const std::string good = save("good.nmc");
    ProcessResult r = run({"file", "info", good, "--json"});
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    Json doc = document("file info", r);
    EXPECT_EQ(doc.value("file", ""), good);
    EXPECT_EQ(doc.value("fileSize", 0u), bytes.size());
    EXPECT_EQ(doc.value("moduleId", ""), id);
    EXPECT_EQ(doc.value("model", ""), "Quadrim");
    EXPECT_EQ(doc.value("firmwareVersion", 0.0), 2.3);
    EXPECT_EQ(doc.value("numberCount", 0), 12);
    EXPECT_EQ(doc.value("notes", ""), "line 1\nline 2");
    EXPECT_TRUE(doc["crc"].value("valid", false));
    EXPECT_EQ(doc["crc"]["stored"], doc["crc"]["computed"]);

    // Flipping a bit changes the byte whatever it held. The CRC stored in the file stays as it
    // was, so only the computed one moves.
    bytes[22 + 500] ^= 1;  // a byte of the image
    const std::string bad = save("bad.nmc");
    r = run({"file", "info", bad, "--json"});
    // A wrong checksum is a verdict, not a failure to read: the exit status is 1 and the error
    // names the file, yet the whole document is printed. The missing file further down gives exit
    // 1 and no output at all.
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.errors.find(bad), std::string::npos) << r.errors;
    doc = document("file info", r);
    EXPECT_FALSE(doc["crc"].value("valid", true));
    EXPECT_NE(doc["crc"]["stored"], doc["crc"]["computed"]);

    r = run({"file", "info", file("missing.nmc"), "--json"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(r.output.empty()) << r.output;
    EXPECT_NE(r.errors.find("missing.nmc"), std::string::npos) << r.errors;
}

TEST_F(NerimctlJson, SettingsDiffGivesTypedValuesAndHidesSecrets) {
    SettingsFile a;
    a.model = DeviceModel::Quadrim;
    a.image = validImage();
    // The second file is made by editing the first as JSON and converting it back. Secrets are
    // included so that the password can be set along with the rest.
    Json changed = settingsFileToJson(a, SecretFields::Included);
    // The JSON index counts from 0 and the paths of the diff from 1: inputs[1] here is
    // "INPUT.inputs[2]" below.
    Json& input = changed["sections"]["INPUT"]["inputs"][1];
    // A copy, not a reference, as the member is overwritten two lines on.
    const Json delayBefore = input["delayTime"];
    ASSERT_TRUE(delayBefore.is_number_integer()) << input.dump();
    input["delayTime"] = 30;
    input["name"] = "Drzwi";
    changed["sections"]["COMM"]["commPassword"] = "4321";
    std::string why;
    const auto b = settingsFileFromJson(changed, &why);
    ASSERT_TRUE(b) << why;
    for (const auto& [name, settings] : {std::pair{"a.nmc", a}, std::pair{"b.nmc", *b}}) {
        const auto bytes = encodeSettingsFile(settings, defaultFileSecrets());
        std::ofstream(file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    ProcessResult r = run({"settings", "diff", file("a.nmc"), file("b.nmc"), "--json"});
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    const Json doc = document("settings diff", r);
    std::map<std::string, Json> byPath;
    for (const Json& c : doc["changes"]) {
        byPath[c.value("path", "")] = c;
    }
    // Exactly the three edits: delayTime, name and commPassword. Anything else would mean that the
    // trip through JSON changed a setting by itself.
    ASSERT_EQ(byPath.size(), 3u) << doc.dump(2);
    EXPECT_EQ(byPath["INPUT.inputs[2].delayTime"]["before"], delayBefore);
    EXPECT_EQ(byPath["INPUT.inputs[2].delayTime"]["after"], 30);
    EXPECT_EQ(byPath["INPUT.inputs[2].name"]["after"], "Drzwi");
    // A secret is reported as changed, with both values null, and the search below makes sure the
    // password appears nowhere else in the output either.
    const Json& secret = byPath["COMM.commPassword"];
    EXPECT_TRUE(secret.value("secret", false));
    EXPECT_TRUE(secret["before"].is_null() && secret["after"].is_null());
    EXPECT_EQ(r.output.find("4321"), std::string::npos);

    // A file compared with itself gives an empty array and the same exit status 0 as above: the
    // status tells that the comparison ran, not whether it found differences.
    r = run({"settings", "diff", file("a.nmc"), file("a.nmc"), "--json"});
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(document("settings diff", r)["changes"], Json::array());
}

TEST_F(NerimctlJson, RegistryCheckGivesTheServicesReply) {
    test::StandInProcess bridge({"bridge", "--port-base", "0", "--register", "NRM0001A2B3C4D5E"});
    const auto ports = test::bridgePorts(bridge, 10s);
    // The ports are known only once the bridge reports them, so the settings file has to be
    // written after this point.
    ASSERT_GT(ports.registryPort, 0);
    // nerimctl finds this file through the XDG_CONFIG_HOME that run() sets; the command line names
    // no host or port.
    std::ofstream(dir_ / "config" / "NerimManager" / "config.ini")
        << "[Remote]\nBridgeHost=127.0.0.1\nOperatorPort=" << ports.operatorPort
        << "\nRegistryPort=" << ports.registryPort << "\n";
    // Both replies are answers, so even NOT_REGISTERED exits with 0.
    const struct {
        const char* id;
        const char* reply;
    } cases[] = {{"NRM0001A2B3C4D5E", "REGISTERED OFFLINE"}, {"NRM0009", "NOT_REGISTERED"}};
    for (const auto& c : cases) {
        const ProcessResult r = run({"registry", "check", c.id, "--json"});
        EXPECT_EQ(r.exitStatus, 0) << r.errors;
        const Json doc = document("registry check", r);
        EXPECT_EQ(doc.value("id", ""), c.id);
        EXPECT_EQ(doc.value("reply", ""), c.reply);
    }
    // A service that cannot be reached is no answer: the failure's name, and exit 1.
    bridge.stop();
    // The settings still name the port of the stopped bridge. With and without --json the
    // failure's name goes to standard output, so the output is searched as text and not parsed.
    for (const bool json : {false, true}) {
        std::vector<std::string> args{"registry", "check", "NRM0009"};
        if (json) {
            args.push_back("--json");
        }
        const ProcessResult r = run(args);
        EXPECT_EQ(r.exitStatus, 1) << r.output << r.errors;
        EXPECT_NE(r.output.find("CONNECTION_REFUSE"), std::string::npos) << r.output;
    }
}

TEST_F(NerimctlJson, LogicRunGivesEveryPassAndTheEnd) {
    const std::string script = file("count.txt");
    // The script's lines end in a bare carriage return, and binary mode writes them unchanged.
    // Each turn of the loop adds 1 to l1 and ends its pass with gbenv; the second turn also
    // switches output 2 on.
    std::ofstream(script, std::ios::binary)
        << "int l1;\rmain(){\rwhile(1){\rl1=l1+1;\rif(l1==2){ seto(2,1); }\rgbenv();\r}\r}\r";
    ProcessResult r = run({"logic", "run", script, "--ticks", "3", "--json"});
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    Json doc = document("logic run", r);
    const ProcessResult text = run({"logic", "run", script, "--ticks", "3"});
    // The plain output has one "pass" line per pass.
    std::size_t passLines = 0;
    for (std::size_t at = 0; (at = text.output.find("pass ", at)) != std::string::npos; ++at) {
        ++passLines;
    }
    // Guards the index 1 used below, and makes sure that the second turn, which sets the output,
    // was reached.
    ASSERT_GT(passLines, 1u);
    ASSERT_EQ(doc["passes"].size(), passLines);
    // Pass k starts with l1 = k - 1: the counter runs before each gbenv.
    EXPECT_EQ(doc["passes"][1]["integers"][0], 1);
    // l1 grows by one per pass, so at the end it equals the number of passes.
    EXPECT_EQ(doc["end"]["integers"][0], passLines);
    // seto counts outputs from 1, so output 2 is the second element. It was set in one pass only
    // and is still on at the end.
    EXPECT_EQ(doc["end"]["outputs"], Json::parse("[false, true, false, false]"));
    // Three ticks of 0.1 s. The comparison is exact: 3 * 0.1 in doubles is 0.30000000000000004,
    // which would not match if printed in full.
    EXPECT_EQ(doc["end"].value("elapsedSeconds", 0.0), 0.3);

    // A script that never reaches gbenv has no passes; one with an error still gives the
    // whole document, then fails.
    std::ofstream(file("plain.txt"), std::ios::binary) << "main(){\r}\r";
    r = run({"logic", "run", file("plain.txt"), "--json"});
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(document("logic run", r)["passes"], Json::array());
    std::ofstream(file("error.txt"), std::ios::binary) << "int l1;\rmain(){\rl1 = 1\r}\r";
    r = run({"logic", "run", file("error.txt"), "--json"});
    EXPECT_EQ(r.exitStatus, 1);
    // The assignment without its semicolon has already taken effect when the error is raised, so
    // l1 is 1 in the end state.
    EXPECT_EQ(document("logic run", r)["end"]["integers"][0], 1);
    EXPECT_NE(r.errors.find("semicolon expected"), std::string::npos) << r.errors;
}

// The counterpart of the checksum and script errors above, which come with a document: with no
// data to give, standard output stays empty and only the error output names the port.
TEST_F(NerimctlJson, AVerbThatFailsBeforeItsDataPrintsNoDocument) {
    const ProcessResult r = run({"identify", "--json", "--port", file("no-such-tty")});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(r.output.empty()) << r.output;
    EXPECT_NE(r.errors.find("no-such-tty"), std::string::npos) << r.errors;
}

}  // namespace
}  // namespace nerim
