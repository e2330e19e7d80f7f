#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kel::demo {

struct DemoOptions {
    std::filesystem::path folder;
    int cheques = 200;  // issued cheques; a few of them come back as returned cheques
    // How many of them came back, spread evenly over the issued ones (at most all of them);
    // negative: about one in sixteen of those whose due date has passed.
    int returned = -1;
    // Told after each issued cheque is written, with how many are written of how many.
    std::function<void(int written, int cheques)> progress = nullptr;
    // Whether a folder that already holds a database or settings files may have them replaced.
    bool replace = false;
};

// What the builder made, for the summary it prints and for tests.
struct DemoReport {
    std::filesystem::path database;
    std::map<std::string, int> rowsPerTable;
    std::map<std::string, int> chequesPerStatus;  // CHKPAY.CHK_TYPE -> count
    std::vector<std::filesystem::path> files;     // settings and data files written
};

// Makes a program folder for the module: the folder (created if missing), a database
// "KELMORA.FDB" made afresh with the embedded engine and filled with the demo data, and the
// files the module reads beside the host program: "Power.dat", "Kelmora.ini", "Kelmora.dat",
// "Bill.ini" and "dbxconnections.ini" naming the database under "Tavrel". A folder that already
// holds a database (any "*.fdb" or "*.gdb") or one of those files, or "Search.ini", may be a
// site's program folder: it is refused with an Error naming what it holds, and replaced only
// with `replace`. The data are the same for the same number of cheques.
DemoReport buildDemoFolder(const DemoOptions& options);

// The user, department, accounting-link and contra account the demo files name.
inline constexpr const char* kDemoUserId = "A0012";
inline constexpr const char* kDemoDepNo = "B02";
inline constexpr const char* kDemoAccId1 = "2102";
inline constexpr const char* kDemoDatabaseName = "KELMORA.FDB";

}  // namespace kel::demo
