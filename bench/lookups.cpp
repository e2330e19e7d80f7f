// bench-lookups [--data DIR] [--registers N,N,...]: the returned-cheque window on registers of
// several sizes (default 100, 100000 and 1000000 returned cheques, each among as many issued
// cheques). Each register is a demo folder DIR/register-N, made by the demo builder when it is
// missing: a million takes minutes, so keep DIR to reuse it (without --data a temporary folder is
// made and removed). For each register, in a process of its own so that its peak memory is its
// own, it measures:
//   - the window's opening time (median of 5, after one opening that warms the cache);
//   - the last-record button's time, from the click to the last record shown (median of 3);
//   - the process's peak resident memory.
// On the largest register it also measures:
//   - the cheque lookup's time from the click to the search dialog showing its first rows;
//   - a "contains" search of one Chinese character in the supplier names through the dialog,
//     against the bare server LIKE query fetching the same rows;
//   - the F1 search of the register by cheque number through the dialog, exact, prefix and
//     contains, every matching row fetched, against the bare queries that fetch the same rows:
//     indexed (STARTING WITH) for exact and prefix, scanned (LIKE) for contains.
// Last lines: "f1 exact E ms prefix P ms contains C ms bare indexed I ms scanned S ms", then
// "open 100k/100 R1 open 1M S s last 1M T s peak MB A/B/C lookup first rows S s search/bare R2"
// (with the sizes measured in place of 100, 100k and 1M).
#include <stdlib.h>
#include <sys/resource.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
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

constexpr int kRounds = 5;
constexpr int kLastRounds = 3;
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

// The demo folder of a register of `cheques` returned cheques, made when missing.
Site registerSite(const fs::path& data, int cheques) {
    const fs::path folder = data / ("register-" + std::to_string(cheques));
    if (!fs::exists(folder / kel::demo::kDemoDatabaseName)) {
        say("Making a register of %d returned cheques in %s ...\n", cheques, folder.c_str());
        const auto start = Clock::now();
        kel::demo::DemoOptions options;
        options.folder = folder;
        options.cheques = options.returned = cheques;
        kel::demo::buildDemoFolder(options);
        say("  built in %.1f s\n", secondsSince(start));
    }
    return {folder, folder / "dbxconnections.ini"};
}

// The window over a site: `context` has the site's folder as program folder.
std::unique_ptr<TFormChkPayBk> openWindow(const kel::ui::ModuleContext& context, const Site& site) {
    setenv("DBXCONNECTIONS", site.connections.c_str(), 1);
    auto window = kel::ui::createForm<TFormChkPayBk>(context);
    window->show();
    QApplication::processEvents();
    return window;
}

double openingSeconds(const Site& site) {
    kel::ui::SystemServices services;
    const auto context = services.contextFor(site.folder);
    const auto start = Clock::now();
    auto window = openWindow(context, site);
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
        result->fetchMore(-1);  // every row, leaving the first current as the search does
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
// Opens the query and fetches and decodes every row, as a dataset would; the number of rows.
int fetchAll(kel::sql::Query& query, const kel::sql::TransactionRef& transaction) {
    query.open(transaction);
    int rows = 0;
    const int columns = static_cast<int>(query.columns().size());
    for (; !query.eof(); query.next()) {
        for (int column = 0; column < columns; ++column) query.value(column);
        ++rows;
    }
    return rows;
}

double bareSearchSeconds(kel::sql::Connection& connection, int& rows) {
    const auto start = Clock::now();
    kel::sql::Query query(connection);
    query.setSql("select * from PROVIDER where PROVIDER_NAME like :PATTERN ORDER BY PROVIDER_ID");
    query.bind("PATTERN", std::string("%") + kSearchCharacter + "%");
    rows = fetchAll(query, connection.readTransaction());
    return secondsSince(start);
}

// The F1 search through the dialog on the window's register: the cheque-number column, `mode`
// (0 exact, 1 prefix, 2 contains) and `text`, until every matching row is fetched.
double f1SearchSeconds(TFormChkPayBk& window, int mode, const std::string& text, int& rows) {
    double seconds = 0;
    whileDialogShows([&](kel::forms::TFrmgetdata& dialog) {
        dialog.ComboBox1->setCurrentIndex(dialog.ComboBox1->findText("支票號碼"));
        dialog.RadioGroup1Items->button(mode)->setChecked(true);
        dialog.Edit1->setText(QString::fromStdString(text));
        const auto start = Clock::now();
        dialog.SpeedButton1->performClick();
        kel::dataset::ClientDataset* result = window.DS_Search.dataset();
        result->fetchMore(-1);
        rows = result->recordCount();
        seconds = secondsSince(start);
        dialog.BDCMDNOT->click();
        return true;
    });
    window.SpeedButton1Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
}

// A bare query of the register by cheque number, every row fetched and decoded.
double bareRegisterSeconds(kel::sql::Connection& connection, const std::string& condition,
                           const std::string& value, int& rows) {
    const auto start = Clock::now();
    kel::sql::Query query(connection);
    query.setSql("select * from CHKPAYBK where ID " + condition + " :VALUE");
    query.bind("VALUE", value);
    rows = fetchAll(query, connection.readTransaction());
    return secondsSince(start);
}

// The median of `rounds` runs of `measure`, which also reports the rows it found.
double medianSeconds(int rounds, const std::function<double(int&)>& measure, int& rows) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) times.push_back(measure(rows));
    return median(times);
}

// From the click of the last-record button to the last record shown.
double lastRecordSeconds(const Site& site) {
    kel::ui::SystemServices services;
    const auto context = services.contextFor(site.folder);
    auto window = openWindow(context, site);
    const auto start = Clock::now();
    window->dbSBtnLast->performClick();
    QApplication::processEvents();
    const double seconds = secondsSince(start);
    if (!window->CDS_ChkPay.eof()) throw kel::Error("The last-record button left the last record");
    window.reset();
    QApplication::processEvents();
    return seconds;
}

struct RegisterCosts {
    double open = 0;
    double last = 0;
    double peakMegabytes = 0;
};

// Run in a process of its own: one line "register open S last S peak-kb K".
int measureRegister(const fs::path& folder) {
    const Site site{folder, folder / "dbxconnections.ini"};
    kel::ui::ensureApplication();
    openingSeconds(site);
    std::vector<double> opens, lasts;
    for (int round = 0; round < kRounds; ++round) opens.push_back(openingSeconds(site));
    for (int round = 0; round < kLastRounds; ++round) lasts.push_back(lastRecordSeconds(site));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("register open %.6f last %.6f peak-kb %ld\n", median(opens), median(lasts),
                usage.ru_maxrss);
    return 0;
}

RegisterCosts registerCosts(const Site& site) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--measure-register", QString::fromStdString(site.folder.string())});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        throw kel::Error("Measuring " + site.folder.string() + " failed");
    RegisterCosts costs;
    long peakKb = 0;
    const std::string line = child.readAllStandardOutput().toStdString();
    if (std::sscanf(line.c_str(), "register open %lf last %lf peak-kb %ld", &costs.open,
                    &costs.last, &peakKb) != 3)
        throw kel::Error("Unexpected measurement: " + line);
    costs.peakMegabytes = peakKb / 1024.0;
    return costs;
}

std::string sizeLabel(int cheques) {
    if (cheques >= 1'000'000 && cheques % 1'000'000 == 0)
        return std::to_string(cheques / 1'000'000) + "M";
    if (cheques >= 1000 && cheques % 1000 == 0) return std::to_string(cheques / 1000) + "k";
    return std::to_string(cheques);
}

int run(fs::path data, std::vector<int> registers) {
    const bool madeHere = data.empty();
    if (madeHere) {
        char pattern[] = "/tmp/bench-lookups-XXXXXX";
        if (!mkdtemp(pattern)) throw kel::Error("Cannot make a temporary folder");
        data = pattern;
    }
    std::sort(registers.begin(), registers.end());
    std::vector<Site> sites;
    for (int cheques : registers) sites.push_back(registerSite(data, cheques));

    kel::ui::ensureApplication();
    std::vector<RegisterCosts> costs;
    say("%-10s %10s %12s %14s\n", "register", "open", "last record", "peak memory");
    for (size_t i = 0; i < sites.size(); ++i) {
        costs.push_back(registerCosts(sites[i]));
        say("%-10s %9.3fs %11.3fs %11.1f MB\n", sizeLabel(registers[i]).c_str(), costs[i].open,
            costs[i].last, costs[i].peakMegabytes);
    }

    const Site& largest = sites.back();
    kel::ui::SystemServices services;
    const auto context = services.contextFor(largest.folder);
    auto window = openWindow(context, largest);
    std::vector<double> firstRows;
    for (int round = 0; round < kRounds; ++round)
        firstRows.push_back(lookupFirstRowsSeconds(*window));
    say("cheque lookup, first rows: %.3f s (median of %d, first %.3f s)\n", median(firstRows),
        kRounds, firstRows.front());

    kel::sql::ConnectionParams params;
    params.database = (largest.folder / kel::demo::kDemoDatabaseName).string();
    kel::sql::Connection bare;
    bare.connect(params);
    std::vector<double> dialogTimes, gridTimes, bareTimes;
    int dialogRows = 0, bareRows = 0;
    for (int round = 0; round < kSearchRounds; ++round) {
        const DialogSearch search = dialogSearch(*window);
        // The dialog goes once the window's own event loop runs again, long before a clerk's
        // next search: its deletion belongs to neither search measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

    // A cheque of the register, a prefix that a few share and a part inside it.
    const std::string cheque = window->CDS_ChkPay.fieldByName("ID").asString();
    const std::string prefix = cheque.substr(0, cheque.size() - 2);
    const std::string inside = cheque.substr(2, cheque.size() - 4);
    int rows[5] = {};
    const double f1Exact = medianSeconds(
        kRounds, [&](int& n) { return f1SearchSeconds(*window, 0, cheque, n); }, rows[0]);
    const double f1Prefix = medianSeconds(
        kRounds, [&](int& n) { return f1SearchSeconds(*window, 1, prefix, n); }, rows[1]);
    const double f1Contains = medianSeconds(
        kRounds, [&](int& n) { return f1SearchSeconds(*window, 2, inside, n); }, rows[2]);
    const double bareIndexed = medianSeconds(
        kRounds, [&](int& n) { return bareRegisterSeconds(bare, "starting with", prefix, n); },
        rows[3]);
    const double bareScanned = medianSeconds(
        kRounds, [&](int& n) { return bareRegisterSeconds(bare, "like", "%" + inside + "%", n); },
        rows[4]);
    say("F1 search of %s (median of %d): exact \"%s\" %.2f ms, %d rows; prefix \"%s\" %.2f ms, "
        "%d rows; contains \"%s\" %.2f ms, %d rows; bare STARTING WITH %.2f ms, %d rows; bare "
        "LIKE %.2f ms, %d rows\n",
        sizeLabel(registers.back()).c_str(), kRounds, cheque.c_str(), f1Exact * 1e3, rows[0],
        prefix.c_str(), f1Prefix * 1e3, rows[1], inside.c_str(), f1Contains * 1e3, rows[2],
        bareIndexed * 1e3, rows[3], bareScanned * 1e3, rows[4]);
    window.reset();

    std::printf(
        "f1 exact %.3f ms prefix %.3f ms contains %.3f ms bare indexed %.3f ms scanned "
        "%.3f ms\n",
        f1Exact * 1e3, f1Prefix * 1e3, f1Contains * 1e3, bareIndexed * 1e3, bareScanned * 1e3);

    // The open of the second largest of three or more registers against the smallest, then the
    // largest's costs.
    const size_t middle = sites.size() >= 3 ? sites.size() - 2 : sites.size() - 1;
    std::string peaks;
    for (const RegisterCosts& c : costs)
        peaks += (peaks.empty() ? "" : "/") + std::to_string(std::lround(c.peakMegabytes));
    std::printf(
        "open %s/%s %.2f open %s %.3f s last %s %.3f s peak MB %s lookup first rows %.3f s "
        "search/bare %.2f\n",
        sizeLabel(registers[middle]).c_str(), sizeLabel(registers.front()).c_str(),
        costs[middle].open / costs.front().open, sizeLabel(registers.back()).c_str(),
        costs.back().open, sizeLabel(registers.back()).c_str(), costs.back().last, peaks.c_str(),
        median(firstRows), searchRatio);
    if (madeHere) fs::remove_all(data);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    fs::path data;
    std::vector<int> registers{100, 100'000, 1'000'000};
    auto usage = [] {
        std::fprintf(stderr, "usage: bench-lookups [--data DIR] [--registers N,N,...]\n");
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage();
        if (arg == "--measure-register") return measureRegister(argv[++i]);
        if (arg == "--data") {
            data = argv[++i];
            continue;
        }
        if (arg != "--registers") return usage();
        registers.clear();
        std::stringstream list(argv[++i]);
        for (std::string item; std::getline(list, item, ',');) {
            int cheques = 0;
            auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), cheques);
            if (error != std::errc() || end != item.data() + item.size() || cheques < 1)
                return usage();
            registers.push_back(cheques);
        }
        if (registers.empty()) return usage();
    }
    try {
        return run(data, registers);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-lookups: %s\n", e.what());
        return 1;
    }
}
