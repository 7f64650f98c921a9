// A PostgreSQL server of the test's own: a new cluster in a temporary folder, reachable only
// through a socket there. initdb refuses to run as root, so as root the cluster belongs to
// and runs as the unprivileged user nobody.
#pragma once

#include <filesystem>
#include <string>

#include "os/process.h"

namespace nerim::test {

class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Empty when the server runs; else why it does not.
    const std::string& error() const { return error_; }
    // Makes a new, empty database and returns its URL.
    std::string newDatabase();

private:
    std::string url(const std::string& database) const;
    // argv run as the cluster's owner.
    std::vector<std::string> asOwner(std::vector<std::string> argv) const;

    std::filesystem::path dir_;
    std::string error_;
    Process server_;
    int databases_ = 0;
};

// One server for the whole test program, started on first use; each test makes a database.
PostgresServer& sharedPostgres();

}  // namespace nerim::test
