/*
 * Runs a throwaway PostgreSQL 15 cluster for tests: the constructor makes a temporary folder,
 * fills it with initdb, starts postgres as a child process and polls until a connection succeeds.
 * A step that fails leaves its reason in error_ and returns early, so error() has to be checked
 * before newDatabase() is used. The destructor stops the server before it deletes the folder.
 */
#include "postgres_server.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace nerim::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBin = "/usr/lib/postgresql/15/bin";
constexpr int kPort = 5432;  // names the socket file only: the server takes no TCP

}  // namespace

std::vector<std::string> PostgresServer::asOwner(std::vector<std::string> argv) const {
    // setpriv executes the command in its own process, so a signal sent to that process reaches
    // postgres itself.
    if (::geteuid() == 0) {
        argv.insert(argv.begin(),
                    {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    }
    return argv;
}

PostgresServer::PostgresServer() {
    char folder[] = "/tmp/nerim-postgres-XXXXXX";
    if (!::mkdtemp(folder)) {
        error_ = "no temporary folder";
        return;
    }
    dir_ = folder;
    // mkdtemp creates the folder with mode 0700 for the current user, so without the chown nobody
    // could not create the cluster in it.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(folder, nobody->pw_uid, nobody->pw_gid) != 0) {
            error_ = "the folder cannot be given to the user nobody";
            return;
        }
    }
    if (!fs::exists(kBin / "initdb")) {
        error_ = (kBin / "initdb").string() + " is missing (install postgresql-15)";
        return;
    }
    Process initdb;
    if (!initdb.start(asOwner({(kBin / "initdb").string(), "-D", (dir_ / "data").string(), "-A",
                               "trust", "-U", "nerim", "--no-sync", "-E", "UTF8"})) ||
        !initdb.wait(120s) || initdb.status().code != 0) {
        error_ = "initdb failed: " + initdb.startError() + initdb.output();
        return;
    }
    if (!server_.start(
            asOwner({(kBin / "postgres").string(), "-D", (dir_ / "data").string(), "-k",
                     dir_.string(), "-p", std::to_string(kPort), "-c", "listen_addresses=", "-c",
                     "fsync=off", "-c", "shared_buffers=16MB", "-c", "max_connections=20"}),
            {.output = OutputTo::Null, .errors = ErrorsTo::Capture})) {
        error_ = "postgres does not start: " + server_.startError();
        return;
    }
    // At least 30 s of waiting (600 pauses of 50 ms), cut short once the process has exited.
    for (int i = 0; i < 600; ++i) {
        PGconn* c = PQconnectdb(url("postgres").c_str());
        const bool up = PQstatus(c) == CONNECTION_OK;
        PQfinish(c);
        if (up) {
            return;
        }
        if (!server_.running()) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    error_ = "postgres did not come up: " + server_.errors();
}

PostgresServer::~PostgresServer() {
    if (server_.running()) {
        server_.signal(SIGINT);  // fast shutdown: sessions are ended
        if (!server_.wait(20s)) {
            server_.stop();
        }
    }
    std::error_code ec;
    // dir_ is empty when mkdtemp failed. The error_code overload keeps a failed removal from
    // throwing out of the destructor.
    if (!dir_.empty()) {
        fs::remove_all(dir_, ec);
    }
}

std::string PostgresServer::url(const std::string& database) const {
    // libpq takes a host that begins with a slash as a socket directory, and the port completes
    // the socket's file name.
    return "postgresql:///" + database + "?host=" + dir_.string() +
           "&port=" + std::to_string(kPort) + "&user=nerim";
}

std::string PostgresServer::newDatabase() {
    // The process id and a counter keep names distinct: process 4321 makes book4321_1, then
    // book4321_2.
    const std::string name =
        "book" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
    PGconn* c = PQconnectdb(url("postgres").c_str());
    PQclear(PQexec(c, ("CREATE DATABASE " + name).c_str()));
    PQfinish(c);
    return url(name);
}

PostgresServer& sharedPostgres() {
    static PostgresServer server;
    return server;
}

}  // namespace nerim::test
