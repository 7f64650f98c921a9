// The relay stand-in. Its inner working is ours; what binds it is what the program sees:
// the handshakes, the ports, the time-outs and the status lines.
#include "bridge.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "bridge_net.h"
#include "module_wire.h"

namespace nerim::emu {
namespace {

using std::chrono::milliseconds;

// Conn applies this to each byte, not to the whole read, so a 16-byte ID may trickle in for far
// longer than 4 seconds.
constexpr auto kReadTimeout = milliseconds(4000);
constexpr auto kDataGap = milliseconds(250);
// Sets how soon a listener loop notices a stop request while nobody connects.
constexpr auto kAcceptSlice = milliseconds(200);
// Counted over the three ports together, because serve() uses one active_ counter for them.
constexpr int kMaxConnections = 32;
constexpr std::size_t kMaxRequestBytes = 4096;
constexpr std::string_view kNerimTag = "0000000000000006";
constexpr std::string_view kQuadrimTag = "0000000000000008";

// What a hostile relay does to the operators it serves.
enum class RelayFault {
    None,
    Drip,     // every byte to an operator alone, a while after the one before
    Flood,    // a status line without end once the operator has proved itself
    Garbage,  // random bytes instead of the module's, once coupled
};

// One entry of online_, read and written under mutex_. The module's own thread creates it; the
// operator's thread sets coupled when it takes the connection over and done when it has finished
// with it.
struct OnlineModule {
    std::shared_ptr<Conn> conn;
    bool coupled = false;
    bool done = false;
};

// Holds the settings, the registry and the modules now online. serve() runs once per port and
// gives each accepted connection its own thread. A module's thread parks its connection in
// online_; an operator's thread finds it there by ID, marks it coupled and relays bytes until one
// side leaves. The settings carry no lock, so they must be complete before serve() starts.
class Bridge {
public:
    std::uint64_t proof = kDefaultProofConstant;
    std::string forcedStatus;
    std::string registryFile;
    // Filled by runBridge() before the threads start; after that it is touched only under mutex_.
    std::map<std::string, int> registry;  // ID -> model code
    RelayFault fault = RelayFault::None;
    milliseconds dripGap{3000};

    // Accepts until a stop is requested and runs handler on a new thread for each connection. The
    // three serve() loops share workers_, hence the lock around it.
    void serve(Listener& listener, void (Bridge::*handler)(std::shared_ptr<Conn>)) {
        while (!stopRequested()) {
            const int fd = listener.accept(kAcceptSlice);
            if (fd < 0) {
                continue;
            }
            auto conn = std::make_shared<Conn>(fd);
            if (active_ >= kMaxConnections) {
                continue;  // closed by conn going out of scope
            }
            ++active_;
            // Shared between the thread and its Worker entry, since an atomic cannot move along
            // when the vector grows or is compacted.
            auto done = std::make_shared<std::atomic<bool>>(false);
            std::lock_guard lock(workersMutex_);
            // Clears out ended threads at each new connection, so workers_ does not grow with the
            // number of connections ever served.
            joinFinishedWorkers();
            workers_.push_back({std::thread([this, handler, conn, done] {
                                    (this->*handler)(conn);
                                    --active_;
                                    *done = true;
                                }),
                                done});
        }
    }
    // After the listeners have stopped: every connection thread notices the stop within
    // its poll slices or read time-outs.
    void joinWorkers() {
        // Holding the lock while joining cannot deadlock, because no handler takes workersMutex_.
        std::lock_guard lock(workersMutex_);
        for (auto& w : workers_) {
            w.thread.join();
        }
        workers_.clear();
    }

    void onOperator(std::shared_ptr<Conn> conn);
    void onModule(std::shared_ptr<Conn> conn);
    void onRegistry(std::shared_ptr<Conn> conn);

private:
    // Reads the answer to a fresh challenge for id; true when it proves the constant.
    bool prove(Conn& conn, const Id16& id, bool toOperator = false) {
        // A fresh challenge for each connection means that an answer seen earlier does not fit
        // this one.
        const Challenge8 challenge = randomChallenge();
        Id16 answer{};
        return (toOperator ? sendOperator(conn, challenge) : conn.write(challenge)) &&
               conn.readExact(answer, kReadTimeout) && proofMatches(id, challenge, answer, proof);
    }
    // What goes to an operator, dripped when asked to.
    bool sendOperator(Conn& conn, std::span<const std::uint8_t> bytes) {
        if (fault != RelayFault::Drip) {
            return conn.write(bytes);
        }
        for (const std::uint8_t b : bytes) {
            // The stop is checked once per byte, so a stop can take up to one dripGap to be
            // noticed here.
            if (stopRequested() || !conn.write(std::span<const std::uint8_t>(&b, 1))) {
                return false;
            }
            // The pause follows the last byte too: "OK\r\n" at the default 3000 ms takes 12
            // seconds.
            std::this_thread::sleep_for(dripGap);
        }
        return true;
    }
    bool sendOperator(Conn& conn, std::string_view text) {
        return sendOperator(
            conn, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                text.size()));
    }
    // Handlers call this with mutex_ held, so outMutex_ is the inner lock: nothing in here may
    // take mutex_.
    void say(const std::string& line) {
        std::lock_guard lock(outMutex_);
        std::cout << line << std::endl;
    }
    // The label does more than name the log line: one that starts with "operator" sends the status
    // through sendOperator(), where it can be dripped. Changing the wording of the labels would
    // change that.
    void reply(Conn& conn, const std::string& who, const std::string& status) {
        if (who.starts_with("operator")) {
            sendOperator(conn, status + "\r\n");
        } else {
            conn.write(status + "\r\n");
        }
        say(who + ": " + status);
    }
    // Bytes without end, and never a line end, until the operator goes.
    static void flood(Conn& conn) {
        const std::vector<std::uint8_t> bytes(4096, 'F');
        while (!stopRequested() && conn.write(bytes)) {
        }
    }
    // Random bytes to the operator for as long as it stays; what it sends is dropped.
    static void garble(Conn& conn) {
        std::vector<std::uint8_t> bytes(512);
        for (;;) {
            // Fills the block 8 bytes at a time, 64 challenges for 512 bytes; the block size must
            // stay a multiple of 8 or the last copy would run past its end.
            for (std::size_t i = 0; i < bytes.size(); i += 8) {
                const Challenge8 noise = randomChallenge();
                std::copy(noise.begin(), noise.end(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (stopRequested() || !conn.write(bytes)) {
                return;
            }
            // Keeps the operator's own sends from filling the socket buffers and blocking it.
            conn.dropInput();
            std::this_thread::sleep_for(milliseconds(20));
        }
    }
    // Rewrites the whole file from the map, as the "ID MODEL" pairs that runBridge() reads back.
    // Callers hold mutex_, which also keeps two writers apart.
    void saveRegistry() {
        if (registryFile.empty()) {
            return;
        }
        std::ofstream out(registryFile, std::ios::trunc);
        for (const auto& [id, model] : registry) {
            out << id << ' ' << model << '\n';
        }
    }
    void pipe(Conn& op, Conn& module);

    // Guards registry and online_, with the flags inside its entries.
    std::mutex mutex_;
    // Signalled when a coupling ends; the threads of coupled modules wait on it.
    std::condition_variable changed_;
    std::map<std::string, OnlineModule> online_;
    std::mutex outMutex_;
    std::atomic<int> active_{0};

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // The caller holds workersMutex_. Only threads that have set their flag are joined, so this
    // does not wait for a live connection.
    void joinFinishedWorkers() {
        std::erase_if(workers_, [](Worker& w) {
            if (!*w.done) {
                return false;
            }
            w.thread.join();
            return true;
        });
    }
    std::mutex workersMutex_;
    std::vector<Worker> workers_;
};

// Gives 16 characters in every case, zero bytes included, so a registry key matches only if it has
// that length too.
std::string text(const Id16& id) {
    return std::string(reinterpret_cast<const char*>(id.data()), id.size());
}

// Relays both ways on the operator's thread, with index 0 the operator and 1 the module. It reads
// the sockets directly, past Conn's own buffer. It returns when either side closes, a write fails
// or a stop is requested; the 200 ms poll bounds the wait for the stop.
void Bridge::pipe(Conn& op, Conn& module) {
    std::uint8_t buf[4096];
    for (;;) {
        pollfd p[2] = {{op.fd(), POLLIN, 0}, {module.fd(), POLLIN, 0}};
        if (stopRequested() || ::poll(p, 2, 200) < 0) {
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // Hang-ups and errors go on to recv as well, whose result of 0 or less then ends the
            // coupling.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) {
                return;  // one side has gone: the coupling ends
            }
            const std::span<const std::uint8_t> bytes(buf, static_cast<std::size_t>(n));
            // Only the direction towards the operator can drip. While a block drips out, this loop
            // forwards nothing the other way.
            if (!(i == 0 ? module.write(bytes) : sendOperator(op, bytes))) {
                return;
            }
        }
    }
}

// Checks the module's ID and proof, enters it in online_, then watches the idle connection until
// an operator takes it, the module goes or a stop comes. The thread stays alive during a coupling
// but leaves the socket alone.
void Bridge::onModule(std::shared_ptr<Conn> conn) {
    Id16 id{};
    if (!conn->readExact(id, kReadTimeout)) {
        return;
    }
    const std::string name = text(id);
    if (!prove(*conn, id)) {
        reply(*conn, "module " + name, "ACCESS_DENIED");
        return;
    }
    {
        // The registry check and the entry in online_ happen under one lock, so a REMOVE_DEVICE
        // cannot slip in between.
        std::lock_guard lock(mutex_);
        if (!registry.count(name)) {
            reply(*conn, "module " + name, "NOT_REGISTERED");
            return;
        }
        // Replaces an older entry of the same ID and clears its flags. The older connection's
        // thread then finds a different conn in the entry and returns.
        online_[name] = OnlineModule{conn};
    }
    reply(*conn, "module " + name, "OK");
    // Idle: what the module sends while no operator is coupled is dropped.
    std::unique_lock lock(mutex_);
    for (;;) {
        // Looked up afresh on every round, because the lock is released in between and the entry
        // may have been replaced or erased.
        auto it = online_.find(name);
        if (it == online_.end() || it->second.conn != conn) {
            return;  // replaced by a newer connection of the same module
        }
        // While coupled, the socket belongs to pipe(); reading it here would take bytes meant for
        // the operator.
        if (it->second.coupled) {
            // The time-out lets a stop be noticed even when nobody signals.
            changed_.wait_for(lock, milliseconds(200));
            if (it->second.done || stopRequested()) {
                online_.erase(it);
                return;
            }
            continue;
        }
        // The poll runs without the lock, so that operators and registry requests are not held up
        // for its 100 ms.
        lock.unlock();
        pollfd p{conn->fd(), POLLIN, 0};
        ::poll(&p, 1, 100);
        lock.lock();
        it = online_.find(name);
        // An operator may have coupled during the poll; the waiting bytes are then pipe()'s to
        // read.
        if (it == online_.end() || it->second.conn != conn || it->second.coupled) {
            continue;
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            std::uint8_t buf[512];
            // Done with the lock held, so no coupling can begin between the check above and this
            // read.
            const ssize_t n = ::recv(conn->fd(), buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN)) {
                online_.erase(it);
                say("module " + name + ": gone");
                return;
            }
        }
        if (stopRequested()) {
            return;
        }
    }
}

// Reads a 19-byte head (16 of tag, 3 of version) and the ID of the wanted module, has the operator
// prove itself, then couples it with that module or answers with a status that says why not.
void Bridge::onOperator(std::shared_ptr<Conn> conn) {
    std::array<std::uint8_t, 19> head{};
    Id16 id{};
    if (!conn->readExact(head, kReadTimeout) || !conn->readExact(id, kReadTimeout)) {
        return;
    }
    const std::string who = "operator " + text(id);
    const std::string_view tag(reinterpret_cast<const char*>(head.data()), 16);
    const std::string_view version(reinterpret_cast<const char*>(head.data()) + 16, 3);
    // The proof comes before the other checks, so an operator that fails it gets ACCESS_DENIED
    // whatever its tag, version or module.
    if (!prove(*conn, id, true)) {
        reply(*conn, who, "ACCESS_DENIED");
        return;
    }
    if (fault == RelayFault::Flood) {
        flood(*conn);
        return;
    }
    if ((tag != kNerimTag && tag != kQuadrimTag) || version != "1.1") {
        reply(*conn, who, "UNSUPPORTED_CLIENT");
        return;
    }
    // Takes precedence over the registry and online_, so the module need not exist.
    if (!forcedStatus.empty()) {
        reply(*conn, who, forcedStatus);
        return;
    }
    std::shared_ptr<Conn> module;
    {
        // Looking up the module and setting coupled under one lock ensures that of two operators
        // arriving together one gets the module and the other LIMIT.
        std::lock_guard lock(mutex_);
        const std::string name = text(id);
        auto it = online_.find(name);
        if (!registry.count(name)) {
            reply(*conn, who, "NOT_REGISTERED");
            return;
        }
        if (it == online_.end()) {
            reply(*conn, who, "DEVICE_NOT_FOUND");
            return;
        }
        if (it->second.coupled) {
            reply(*conn, who, "LIMIT");
            return;
        }
        it->second.coupled = true;
        module = it->second.conn;
    }
    reply(*conn, who, "OK");
    // Discards what the module sent before the coupling, so the operator does not receive stale
    // bytes.
    module->dropInput();
    if (fault == RelayFault::Garbage) {
        garble(*conn);
    } else {
        pipe(*conn, *module);
    }
    module->shutdown();  // the module starts afresh for the next operator
    say(who + ": uncoupled");
    std::lock_guard lock(mutex_);
    // Compares the connection as well as the ID: if the module has reconnected meanwhile, the new
    // entry must not be marked done.
    if (auto it = online_.find(text(id)); it != online_.end() && it->second.conn == module) {
        it->second.done = true;
    }
    // All coupled modules wait on the same condition, so each one has to wake and check its own
    // entry.
    changed_.notify_all();
}

// Serves one request per connection: ID and proof, "OK", a command line, then the data and a model
// code, answered with a status line.
void Bridge::onRegistry(std::shared_ptr<Conn> conn) {
    Id16 id{};
    if (!conn->readExact(id, kReadTimeout)) {
        return;
    }
    if (!prove(*conn, id)) {
        reply(*conn, "registry", "ACCESS_DENIED");
        return;
    }
    conn->write(std::string_view("OK\r\n"));
    const auto command = conn->readLine(kReadTimeout);
    if (!command) {
        return;
    }
    // The data has no terminator: it ends where the program pauses, with the model code
    // as its last 4 bytes.
    std::string rest;
    while (rest.size() < kMaxRequestBytes) {
        // The first 4 bytes may each take the full read time-out; after that a 250 ms pause ends
        // the data. A 16-byte ID with its model code is complete at 20 bytes, and the pause then
        // closes it.
        const auto b = conn->readByte(rest.size() < 4 ? kReadTimeout : kDataGap);
        if (!b) {
            break;
        }
        rest.push_back(static_cast<char>(*b));
    }
    if (rest.size() < 4) {
        return;
    }
    const auto* m = reinterpret_cast<const std::uint8_t*>(rest.data() + rest.size() - 4);
    // Most significant byte first: 00 00 00 05 gives 5.
    const int model = (m[0] << 24) | (m[1] << 16) | (m[2] << 8) | m[3];
    const std::string data = rest.substr(0, rest.size() - 4);
    std::string status;
    {
        std::lock_guard lock(mutex_);
        const bool known = registry.count(data) != 0;
        if (*command == "ADD_DEVICE") {
            // Data is empty when only the 4 model bytes came. Adding a known ID leaves its stored
            // model unchanged.
            status = data.empty() ? "BAD_ID" : known ? "ALREADY_REGISTERED" : "OK";
            if (status == "OK") {
                registry[data] = model;
                saveRegistry();
            }
        } else if (*command == "REMOVE_DEVICE") {
            status = known ? "OK" : "NOT_REGISTERED";
            if (known) {
                // A module already in online_ stays there, but new operators asking for it get
                // NOT_REGISTERED, since onOperator() checks the registry first.
                registry.erase(data);
                saveRegistry();
            }
        } else if (*command == "CHECK_DEVICE") {
            status = !known                ? "NOT_REGISTERED"
                     : online_.count(data) ? "REGISTERED ONLINE"
                                           : "REGISTERED OFFLINE";
        } else {
            status = "UNKNOWN_COMMAND";
        }
    }
    reply(*conn, "registry " + *command + " " + data, status);
}

// Changes bridge only when the text is valid. "drip" keeps 3000 ms and "drip:50" gives 50, while
// "drip:", "drip:0" and "drip:5x" are refused.
bool parseRelayFault(const std::string& text, Bridge& bridge) {
    if (text == "flood" || text == "garbage") {
        bridge.fault = text == "flood" ? RelayFault::Flood : RelayFault::Garbage;
        return true;
    }
    if (text != "drip" && !text.starts_with("drip:")) {
        return false;
    }
    int ms = 3000;
    if (text != "drip") {
        const std::string digits = text.substr(5);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
        if (ec != std::errc() || end != digits.data() + digits.size() || ms < 1) {
            return false;
        }
    }
    bridge.fault = RelayFault::Drip;
    bridge.dripGap = milliseconds(ms);
    return true;
}

// What the command line gives the relay stand-in besides the bridge's own settings.
struct BridgeStart {
    int portBase = 8080;
    std::vector<std::string> registered;
};

// Loads the registry, opens the three ports, prints them and serves until a stop is requested.
// Returns 1 if a port cannot be opened.
int runBridge(Bridge& bridge, const BridgeStart& start) {
    if (!bridge.registryFile.empty()) {
        std::ifstream in(bridge.registryFile);
        std::string id;
        int model = 0;
        // Ends at the first pair that does not parse; what follows it in the file is not loaded.
        while (in >> id >> model) {
            bridge.registry[id] = model;
        }
    }
    for (const std::string& id : start.registered) {
        // Overrides the model read from the file for the same ID. The file itself changes only
        // when a later add or remove saves the registry.
        bridge.registry[id] = 5;
    }
    const int base = start.portBase;
    installStopHandler();
    Listener operators, modules, registry;
    // With base 0 each listener gets its own free port, so the three need not be consecutive.
    if (!operators.listen(base) || !modules.listen(base == 0 ? 0 : base + 1) ||
        !registry.listen(base == 0 ? 0 : base + 2)) {
        std::cerr << "nerim-emu bridge: cannot listen on the ports from " << base << "\n";
        return 1;
    }
    // Printed only once all three ports listen, and flushed, so a program waiting for this line
    // can connect straight away.
    std::cout << "operator " << operators.port() << " module " << modules.port() << " registry "
              << registry.port() << std::endl;
    std::thread m([&] { bridge.serve(modules, &Bridge::onModule); });
    std::thread r([&] { bridge.serve(registry, &Bridge::onRegistry); });
    bridge.serve(operators, &Bridge::onOperator);
    // The loops must have ended before joinWorkers(), because they are what adds workers.
    m.join();
    r.join();
    bridge.joinWorkers();
    return 0;
}

}  // namespace

StandInRun defineBridge(cli::Command command) {
    command.footer(
        "The relay service on 127.0.0.1. The first line on stdout names the ports: "
        "\"operator P module P+1 registry P+2\".");
    // Shared with the option callbacks and the returned function, which run after defineBridge()
    // has returned.
    auto bridge = std::make_shared<Bridge>();
    auto start = std::make_shared<BridgeStart>();
    command
        .option("--port-base", start->portBase,
                "operator port P, module port P+1, registry port P+2 (0 takes three free "
                "ports)")
        .typeName("P")
        .range(0, 65533)
        .showDefault();
    command.option("--register", start->registered, "an ID known from the start (repeatable)")
        .typeName("ID")
        .oneValueEach();
    command
        .option("--registry", bridge->registryFile,
                "keep the registry in FILE (one \"ID MODEL\" a line)")
        .typeName("FILE");
    addHex64Option(
        command, "--proof", [bridge](std::uint64_t proof) { bridge->proof = proof; },
        "the shared handshake constant (default: the program's)");
    command
        .option<std::string>(
            "--fault", [bridge](const std::string& text) { parseRelayFault(text, *bridge); },
            "drip[:MS] (every byte to an operator alone, MS apart, default 3000) | flood (a "
            "status line without end) | garbage (random bytes instead of the module's)")
        .typeName("F")
        .expect("drip[:MS], flood or garbage", [](const std::string& text) {
            // The check parses into a throwaway Bridge, so testing the text leaves the real
            // settings untouched.
            Bridge scratch;
            return parseRelayFault(text, scratch);
        });
    command
        .option("--force-status", bridge->forcedStatus,
                "answer every proven operator with LINE instead of coupling")
        .typeName("LINE");
    return [bridge, start] { return runBridge(*bridge, *start); };
}

}  // namespace nerim::emu
