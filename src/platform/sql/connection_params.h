#pragma once

#include <filesystem>
#include <string>

namespace kel::sql {

// Settings of one connection, as a named entry of the connections file gives them.
struct ConnectionParams {
    std::string database;  // a plain path: embedded engine; "host[/port]:path": a server
    std::string user = "SYSDBA";
    std::string password;  // never logged or shown
    std::string role;
    int dialect = 3;
    bool waitOnLocks = true;
    // How long a server may take to answer a connect ("ConnectTimeout", seconds): a server
    // that accepts and never answers would otherwise hold the start for minutes.
    int connectTimeoutSeconds = 15;
    // How long a statement may wait for a row another transaction holds ("LockTimeout",
    // seconds): past it the statement fails with a lock time-out instead of freezing the clerk.
    int lockTimeoutSeconds = 10;
    bool forcedWrites = true;                        // tests turn it off for speed
    std::string clientLibrary = "libfbclient.so.2";  // VendorLib of the driver settings
};

// The connections file: $DBXCONNECTIONS, else "dbxconnections.ini" in the program folder.
std::filesystem::path connectionsFile(const std::filesystem::path& programFolder);

// Reads the entry `name` afresh: "Driver/Connection Registry File '%s' not found" when the
// file is missing, "Missing DriverName property" when the entry is. The password comes from
// ISC_PASSWORD, or from a Password key only when the file is readable by its owner alone.
ConnectionParams loadNamedConnection(const std::string& name,
                                     const std::filesystem::path& programFolder);

}  // namespace kel::sql
