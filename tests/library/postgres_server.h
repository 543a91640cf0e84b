#pragma once
// A PostgreSQL server of the test program's own: a cluster made with initdb in a scratch folder,
// started by pg_ctl on a free loopback port, stopped and removed at the end. The server refuses to
// run as root, so as root the cluster belongs to the unprivileged user "postgres" that Debian's
// package makes. Host connections need the password; each test takes a database of its own.

#include "test_support.h"

#include <libpq-fe.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace testsupport {

class PostgresServer {
public:
    static constexpr const char* Password = "s3cret-pw";

    // Starts the server; when it cannot, why in skipReason().
    PostgresServer() {
        bin_ = findBin();
        if (bin_.empty()) {
            reason_ = "PostgreSQL is not installed (apt-get install postgresql)";
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "originality-pg-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            reason_ = "cannot make a scratch folder for PostgreSQL";
            return;
        }
        dir_ = pattern;
        std::string as;
        if (::geteuid() == 0) {
            const passwd* user = ::getpwnam("postgres");
            if (!user) {
                reason_ = "no unprivileged user \"postgres\" to run the server as";
                return;
            }
            if (::chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
                reason_ = "cannot give the scratch folder to \"postgres\"";
                return;
            }
            as = "runuser -u postgres -- ";
        }
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        const std::string data = dir_ + "/data";
        const std::string pwfile = dir_ + "/pw";
        {
            std::ofstream(pwfile) << Password << "\n";
        }
        if (::geteuid() == 0) {
            const passwd* user = ::getpwnam("postgres");
            [[maybe_unused]] const int ignored = ::chown(pwfile.c_str(), user->pw_uid, user->pw_gid);
        }
        port_ = refusedPort();
        const std::string init = as + bin_ + "/initdb -D " + data + " -U postgres -E UTF8 --locale=C.UTF-8 " +
                                 "--auth-local=trust --auth-host=scram-sha-256 --pwfile=" + pwfile + " > " + dir_ +
                                 "/initdb.log 2>&1";
        if (std::system(init.c_str()) != 0) {
            reason_ = "initdb failed (see " + dir_ + "/initdb.log)";
            return;
        }
        const std::string start = as + bin_ + "/pg_ctl -D " + data + " -l " + dir_ + "/server.log -o \"-p " +
                                  std::to_string(port_) + " -k " + dir_ + " -c listen_addresses=127.0.0.1 -c fsync=off\" -w start > /dev/null 2>&1";
        if (std::system(start.c_str()) != 0) {
            reason_ = "the server did not start (see " + dir_ + "/server.log)";
            return;
        }
        stop_ = as + bin_ + "/pg_ctl -D " + data + " -m fast -w stop > /dev/null 2>&1";
    }
    ~PostgresServer() {
        if (!stop_.empty()) {
            [[maybe_unused]] const int ignored = std::system(stop_.c_str());
        }
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool running() const { return !stop_.empty(); }
    const std::string& skipReason() const { return reason_; }
    int port() const { return port_; }

    // The address of a database, with the password and the port of this server.
    std::string address(const std::string& database, const std::string& password = Password) const {
        return "postgresql://postgres:" + password + "@127.0.0.1:" + std::to_string(port_) + "/" + database;
    }

    // Runs one statement as the superuser in a database; the error's words, empty when it went.
    std::string execute(const std::string& database, const std::string& sql) const {
        PGconn* conn = PQconnectdb(address(database).c_str());
        std::string error;
        if (PQstatus(conn) != CONNECTION_OK) {
            error = PQerrorMessage(conn);
        } else {
            PGresult* result = PQexec(conn, sql.c_str());
            const ExecStatusType status = PQresultStatus(result);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                error = PQerrorMessage(conn);
            }
            PQclear(result);
        }
        PQfinish(conn);
        return error;
    }

    // A new, empty database's address; `options` are CREATE DATABASE's (e.g. another encoding).
    std::string freshDatabase(const std::string& options = {}) {
        const std::string name = "library_" + std::to_string(++databases_);
        const std::string error = execute("postgres", "CREATE DATABASE " + name + " " + options);
        return error.empty() ? address(name) : std::string();
    }

private:
    static std::string findBin() {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
            if (std::filesystem::exists(entry.path() / "bin/initdb")) {
                return (entry.path() / "bin").string();
            }
        }
        return {};
    }

    std::string bin_;
    std::string dir_;
    std::string reason_;
    std::string stop_;
    int port_ = 0;
    int databases_ = 0;
};

// The test program's one server, started when a test first asks for it and stopped at exit.
inline PostgresServer& sharedPostgresServer() {
    static PostgresServer server;
    return server;
}

} // namespace testsupport
