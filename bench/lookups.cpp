// bench-lookups [--folder DIR] [--cheques N]: the returned-cheque window's lists on a demo
// database with N issued cheques (default 1000000; DIR reuses a demo folder made earlier by
// kelmora-demo, else one is made in a temporary folder). In one run it measures:
//   - the window's opening time, against the same database trimmed to its first 1000 issued
//     cheques (the register, suppliers and everything else unchanged);
//   - the cheque lookup's time from the click to the search dialog showing its first rows;
//   - a "contains" search of one Chinese character in the supplier names through the dialog,
//     against the bare server LIKE query fetching the same rows.
// Last line: "open 1M/1k R1 lookup first rows S s search/bare R2".
#include <stdlib.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "forms/search/Getdata.h"
#include "platform/core/error.h"
#include "platform/dbcontrols/db_grid.h"
#include "platform/sql/connection.h"
#include "platform/sql/connection_params.h"
#include "platform/sql/query.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/module_context.h"
#include "platform/ui/speed_button.h"
#include "programs/kelmora-demo/demo_builder.h"
#include "search_dialog_steps.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kel::forms::TFormChkPayBk;

constexpr int kTrimmedCheques = 1000;
constexpr int kRounds = 5;
constexpr int kSearchRounds = 50;
// One character of many supplier names in the demo, so that the search finds rows.
constexpr const char* kSearchCharacter = "業";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void say(const char* format, auto... values) {
    std::printf(format, values...);
    std::fflush(stdout);
}

// A program folder the window opens on: its own folder and connections file.
struct Site {
    fs::path folder;
    fs::path connections;
};

// The connections file of a copy of the demo database: the demo's, naming the copy.
fs::path writeConnections(const fs::path& demoFolder, const fs::path& database,
                          const fs::path& file) {
    std::ifstream in(demoFolder / "dbxconnections.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string ini = text.str();
    const std::string original = (demoFolder / kel::demo::kDemoDatabaseName).string();
    const size_t at = ini.find(original);
    if (at == std::string::npos) throw kel::Error("The demo's connections file names no database");
    ini.replace(at, original.size(), database.string());
    std::ofstream(file, std::ios::binary) << ini;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    return file;
}

// A copy of the demo folder whose database keeps only the first issued cheques.
Site trimmedCopy(const Site& demo, const fs::path& folder) {
    fs::remove_all(folder);
    fs::copy(demo.folder, folder);
    const fs::path database = folder / kel::demo::kDemoDatabaseName;
    kel::sql::ConnectionParams params;
    params.database = database.string();
    params.forcedWrites = false;  // a scratch copy: a million deletions without a sync each
    kel::sql::Connection connection;
    connection.connect(params);
    kel::sql::Query last(connection);
    last.setSql("select first 1 skip " + std::to_string(kTrimmedCheques - 1) +
                " KEYINTIME from CHKPAY order by KEYINTIME");
    last.open();
    if (last.eof()) throw kel::Error("The demo database has too few issued cheques");
    kel::sql::Query trim(connection);
    trim.setSql("delete from CHKPAY where KEYINTIME > :KEYINTIME");
    trim.bind("KEYINTIME", last.value(0));
    trim.execute();
    kel::sql::Query sweep(connection);  // reads past the deleted rows once, collecting them
    sweep.setSql("select count(*) from CHKPAY");
    sweep.open();
    say("  trimmed copy holds %lld issued cheques\n", static_cast<long long>(sweep.integer(0)));
    return {folder, writeConnections(demo.folder, database, folder / "connections-1k.ini")};
}

// The window over a site, with the real services and the site's folder as program folder.
std::unique_ptr<TFormChkPayBk> openWindow(const kel::ui::ModuleContext& site,
                                          const fs::path& connections) {
    setenv("DBXCONNECTIONS", connections.c_str(), 1);
    auto window = kel::ui::createForm<TFormChkPayBk>(site);
    window->show();
    QApplication::processEvents();
    return window;
}

double openingSeconds(kel::ui::SystemServices& services, const Site& site) {
    const auto context = services.contextFor(site.folder);
    const auto start = Clock::now();
    auto window = openWindow(context, site.connections);
    const double seconds = secondsSince(start);
    window.reset();
    QApplication::processEvents();
    return seconds;
}

// From the click of the cheque-number box's button to the first rows in the dialog's grid.
double lookupFirstRowsSeconds(TFormChkPayBk& window) {
    double seconds = 0;
    const auto start = Clock::now();
    whileDialogShows([&](kel::forms::TFrmgetdata& dialog) {
        if (gridRows(dialog) == 0) return false;
        seconds = secondsSince(start);
        dialog.BDCMDNOT->click();
        return true;
    });
    window.bsSkinDBEdit4ButtonClick();
    return seconds;
}

// The dialog's "contains" search of the supplier names, until every matching row is fetched;
// also how much of it the grid took to show the result (the result shown again after a reset).
struct DialogSearch {
    double seconds = 0;
    double gridSeconds = 0;
    int rows = 0;
};
DialogSearch dialogSearch(TFormChkPayBk& window) {
    DialogSearch measured;
    whileDialogShows([&](kel::forms::TFrmgetdata& dialog) {
        dialog.ComboBox1->setCurrentIndex(dialog.ComboBox1->findText("廠商名稱"));
        dialog.RadioGroup1Items->button(2)->setChecked(true);
        dialog.Edit1->setText(QString::fromUtf8(kSearchCharacter));
        auto start = Clock::now();
        dialog.SpeedButton1->performClick();
        kel::dataset::ClientDataset* result = window.DS_Search.dataset();
        result->last();
        measured.rows = result->recordCount();
        measured.seconds = secondsSince(start);
        window.DS_Search.setDataset(&window.CDS_Fac);
        start = Clock::now();
        window.DS_Search.setDataset(result);
        measured.gridSeconds = secondsSince(start);
        dialog.BDCMDNOT->click();
        return true;
    });
    window.bsSkinDBEdit5ButtonClick();
    return measured;
}

// The same search as the bare server query: LIKE on the bytes in a read-only transaction, as the
// dialog reads, every row fetched and each of its values decoded.
double bareSearchSeconds(kel::sql::Connection& connection, int& rows) {
    const auto start = Clock::now();
    kel::sql::Query query(connection);
    query.setSql("select * from PROVIDER where PROVIDER_NAME like :PATTERN ORDER BY PROVIDER_ID");
    query.setReadOnly(true);
    query.bind("PATTERN", std::string("%") + kSearchCharacter + "%");
    query.open();
    rows = 0;
    const int columns = static_cast<int>(query.columns().size());
    for (; !query.eof(); query.next()) {
        for (int column = 0; column < columns; ++column) query.value(column);
        ++rows;
    }
    return secondsSince(start);
}

int run(fs::path folder, int cheques) {
    const bool madeHere = folder.empty();
    if (madeHere) {
        char pattern[] = "/tmp/bench-lookups-XXXXXX";
        if (!mkdtemp(pattern)) throw kel::Error("Cannot make a temporary folder");
        folder = pattern;
        say("Making %d issued cheques in %s ...\n", cheques, folder.c_str());
        const auto start = Clock::now();
        kel::demo::buildDemoFolder({folder, cheques});
        say("  built in %.1f s\n", secondsSince(start));
    }
    const Site full{folder, folder / "dbxconnections.ini"};
    const Site trimmed = trimmedCopy(full, folder.string() + "-1k");

    kel::ui::ensureApplication();
    kel::ui::SystemServices services;
    // One opening each before measuring, so that both databases start from a warm cache.
    openingSeconds(services, full);
    openingSeconds(services, trimmed);
    std::vector<double> openFull, openTrimmed;
    for (int round = 0; round < kRounds; ++round) {
        openFull.push_back(openingSeconds(services, full));
        openTrimmed.push_back(openingSeconds(services, trimmed));
    }
    const double openRatio = median(openFull) / median(openTrimmed);
    say("window opening: %.3f s with all issued cheques, %.3f s with %d (median of %d)\n",
        median(openFull), median(openTrimmed), kTrimmedCheques, kRounds);

    const auto fullContext = services.contextFor(full.folder);
    auto window = openWindow(fullContext, full.connections);
    std::vector<double> firstRows;
    for (int round = 0; round < kRounds; ++round)
        firstRows.push_back(lookupFirstRowsSeconds(*window));
    say("cheque lookup, first rows: %.3f s (median of %d, first %.3f s)\n", median(firstRows),
        kRounds, firstRows.front());

    kel::sql::ConnectionParams params;
    params.database = (folder / kel::demo::kDemoDatabaseName).string();
    kel::sql::Connection bare;
    bare.connect(params);
    std::vector<double> dialogTimes, gridTimes, bareTimes;
    int dialogRows = 0, bareRows = 0;
    for (int round = 0; round < kSearchRounds; ++round) {
        const DialogSearch search = dialogSearch(*window);
        dialogTimes.push_back(search.seconds);
        gridTimes.push_back(search.gridSeconds);
        dialogRows = search.rows;
        bareTimes.push_back(bareSearchSeconds(bare, bareRows));
    }
    const double searchRatio = median(dialogTimes) / median(bareTimes);
    say("supplier search \"%s\": dialog %.2f ms (the grid showing the result %.2f ms), %d rows; "
        "bare LIKE %.2f ms, %d rows (median of %d)\n",
        kSearchCharacter, median(dialogTimes) * 1e3, median(gridTimes) * 1e3, dialogRows,
        median(bareTimes) * 1e3, bareRows, kSearchRounds);
    window.reset();

    std::printf("open 1M/1k %.2f lookup first rows %.3f s search/bare %.2f\n", openRatio,
                median(firstRows), searchRatio);
    if (madeHere) fs::remove_all(folder);
    fs::remove_all(trimmed.folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    fs::path folder;
    int cheques = 1'000'000;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--folder" && i + 1 < argc) {
            folder = argv[++i];
            continue;
        }
        if (arg == "--cheques" && i + 1 < argc) {
            const std::string_view number = argv[++i];
            auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), cheques);
            if (error == std::errc() && end == number.data() + number.size() &&
                cheques >= kTrimmedCheques)
                continue;
        }
        std::fprintf(stderr, "usage: bench-lookups [--folder DIR] [--cheques N]  (N >= %d)\n",
                     kTrimmedCheques);
        return 2;
    }
    try {
        return run(folder, cheques);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-lookups: %s\n", e.what());
        return 1;
    }
}
