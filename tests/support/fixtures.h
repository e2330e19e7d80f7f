#pragma once

#include <sys/types.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/value.h"
#include "platform/sql/connection.h"
#include "platform/sql/connection_params.h"

namespace kel::test {

// Splits a DDL text into statements. A statement ends at a ';' that is the last non-blank
// character of its line (outside quotes); text after the last such ';' is a statement too.
// Lines whose first non-blank characters are "--" are comments. Statements with ';' inside
// their body (procedures, triggers) are therefore not supported.
std::vector<std::string> splitDdl(std::string_view ddl);

// A unique empty folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The text of a failure kept to be rethrown, for a test's message; empty for none.
std::string whatOf(const std::exception_ptr& failure);

// A file's bytes as they are; empty when it cannot be read.
std::string readBytes(const std::filesystem::path& file);
// Writes a file with exactly these bytes, replacing what it held.
void writeBytes(const std::filesystem::path& file, std::string_view bytes);

// A folder on a file system of a few kilobytes, mounted in a mount namespace of the test's own
// process (ctest runs each test in a process of its own); `why` says why there is none where
// the test may not mount (not root, no namespaces). fill() takes all the space that is left.
class SmallDisk {
public:
    SmallDisk();
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    const std::filesystem::path& path() const { return folder_.path(); }
    void fill() const;

private:
    TempFolder folder_;
    std::string why_;
};

// Runs `work` in a child process as another Unix user (uid, gid, no other groups) and returns
// whether it ended with 0; only root can do it (tests skip elsewhere: runsAsAnyUser()).
bool runsAsAnyUser();
bool runAs(uid_t uid, gid_t gid, const std::function<bool()>& work);

// What a command printed, and its exit code (-1 when it did not exit normally).
struct CommandRun {
    int exitCode = -1;
    std::string out, err;
};
// Runs a shell command line in `folder` (paths made by the tests, no user text) and captures
// what it prints through files of that folder.
CommandRun runCommand(const std::filesystem::path& folder, const std::string& commandLine);

// The private Firebird server that scripts/firebird-server starts for the tests labelled
// "server": KEL_FB_SERVER ("127.0.0.1/port") and KEL_FB_SERVER_PASSWORD (SYSDBA's). Missing
// settings are an Error saying how to start the server.
struct ServerAccess {
    std::string address;
    std::string password;
};
ServerAccess serverAccess();

// A Firebird server of the test's own on loopback (scripts/firebird-server), for tests that kill
// and restart it: while it lives, the databases made for Engine::Server are made on it.
class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Kills the server as a crash would and leaves it down.
    void crash() const;
    // Kills the server as a crash would, if it is up, and starts it again on the same port.
    void restart() const;

private:
    TempFolder folder_;
    std::string previousAddress_, previousPassword_;
};

// How a test reaches its database: the embedded engine opening the file itself, or the private
// server on loopback (for what crosses a connection).
enum class Engine { Embedded, Server };

// A fresh database file for one test, made from a DDL text with forced writes off (for speed)
// and dropped at teardown. Every connection to it is SYSDBA's, through the engine it was made
// with.
class TempDatabase {
public:
    explicit TempDatabase(std::string_view ddl = {}, Engine engine = Engine::Embedded);
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    // The file on this machine.
    const std::filesystem::path& path() const { return file_; }
    // The database as a connections file names it: the file's path, or
    // "127.0.0.1/port:/path/test.fdb" on the server.
    const std::string& database() const { return database_; }
    // SYSDBA's password on the server; empty for the embedded engine.
    const std::string& password() const { return password_; }
    sql::ConnectionParams params() const;
    std::unique_ptr<sql::Connection> connect() const;
    // Runs more DDL (or simple statements), each committed on its own.
    void execute(std::string_view ddl) const;

private:
    TempFolder folder_;
    std::filesystem::path file_;
    std::string database_;
    std::string password_;
};

// A temporary program folder, for a module context or a connection to find its files in.
class TempProgramFolder {
public:
    const std::filesystem::path& path() const { return folder_.path(); }

    // Writes "dbxconnections.ini" with one entry `section` reaching `database` with the usual
    // settings; `extra` lines ("Key=Value") are added to the entry. The file is readable by its
    // owner alone.
    std::filesystem::path writeConnections(const std::string& database,
                                           const std::vector<std::string>& extra = {},
                                           const std::string& section = "Tavrel") const;
    // Writes a file of the folder with exactly these bytes.
    std::filesystem::path writeFile(const std::string& name, std::string_view bytes) const;

private:
    TempFolder folder_;
};

// Committed rows of a statement (read in the connection's read transaction), each as its
// columns' texts joined by "|" ("<null>" for null).
std::vector<std::string> rows(sql::Connection& connection, const std::string& statement);

// One row of a table: the columns it gives, with their values.
using TableRow = std::vector<std::pair<const char*, Value>>;
// Inserts the row, its values bound as parameters; the statement commits on its own.
void insertRow(sql::Connection& connection, std::string_view table, const TableRow& row);

}  // namespace kel::test
