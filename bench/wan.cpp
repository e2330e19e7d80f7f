// bench-wan [--cheques N | --register DIR]: the returned-cheque window as a clerk in a branch
// office meets it, against the loopback server that scripts/firebird-server starts (KEL_FB_SERVER
// and KEL_FB_SERVER_PASSWORD), through a proxy of its own that delays every packet and counts round
// trips. On a demo folder of N issued cheques (200 unless told) it runs each clerk action once
// with no delay and once at 20 ms round-trip time, and prints for each its round trips and both
// times. The save's transfer program is not started by the save (its start is recorded); it runs
// on its own as the action "transfer", which gives the cheque the voucher that the delete then
// removes. The save's connection attaches in the background as the window opens; its round trips
// meanwhile are shown on a line of their own, not charged to the opening, which does not wait for
// them. Before each run the window is also opened as a clerk opens it, through the host kelmora
// and its entry ShowForm, from the demo folder: the first such opening is the database's first,
// which registers the window (SYS_FORMDATA) once; later ones cost what the window built in-process
// costs, and a line says so when they do not. The report program then prints the saved cheque as
// PDF on its own. Last line: "wan open R1 host R2 new R3 accept R4
// save R5 delete R6 transfer R7 report R8 round trips".
// bench-wan --register DIR: the actions that only read (opening, last record, F1 search, cheque
// lookup) on the demo folder DIR as it stands, such as bench-lookups' register-1000000, whose
// database they only read. Last line: "wan register open R1 last R2 f1 R3 round trips".
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "delay_proxy.h"
#include "forms/returned_cheques/FrmChkPayBk.h"
#include "forms/search/Getdata.h"
#include "platform/core/error.h"
#include "platform/core/program_folder.h"
#include "platform/dbcontrols/db_grid.h"
#include "platform/dbcontrols/db_speed_button.h"
#include "platform/files/ini_file.h"
#include "platform/sql/connection.h"
#include "platform/sql/query.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/speed_button.h"
#include "programs/kelmora-demo/demo_builder.h"
#include "search_dialog_steps.h"
#include "support/test_doubles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kel::forms::TFormChkPayBk;

// The whole run ends by this time whatever hangs (the proxy, the server, a dialog).
constexpr unsigned kRunLimitSeconds = 900;
constexpr auto kTransferLimit = std::chrono::seconds(60);
constexpr std::chrono::milliseconds kOneWayDelays[] = {std::chrono::milliseconds(0),
                                                       std::chrono::milliseconds(10)};

void say(const char* format, auto... values) {
    std::printf(format, values...);
    std::fflush(stdout);
}

// Round trips and time of one action at each delay.
struct Measured {
    std::vector<int64_t> roundTrips;
    std::vector<std::optional<double>> seconds;
};

class Bench {
public:
    Bench(kel::bench::DelayProxy& proxy) : proxy_(proxy) {}

    // Runs the action and charges its round trips and time to `name` at the current delay.
    // With `aside`, the round trips of the connections the action opened after its first one
    // are charged to `aside` instead: work that runs meanwhile, which the action does not wait
    // for.
    void measure(const std::string& name, const std::function<void()>& action,
                 const std::string& aside = {}) {
        const int64_t before = proxy_.roundTrips();
        const size_t connectionsBefore = proxy_.connections();
        const auto start = Clock::now();
        action();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const int64_t trips = proxy_.roundTrips() - before;
        int64_t meanwhile = 0;
        if (!aside.empty())
            for (size_t i = connectionsBefore + 1; i < proxy_.connections(); ++i)
                meanwhile += proxy_.roundTripsOf(i);
        record(name, trips - meanwhile, seconds);
        if (!aside.empty()) record(aside, meanwhile, std::nullopt);
    }

    // No time for work that no one waits for.
    void record(const std::string& name, int64_t trips, std::optional<double> seconds) {
        auto& measured = results_[name];
        if (measured.roundTrips.empty()) order_.push_back(name);
        measured.roundTrips.push_back(trips);
        measured.seconds.push_back(seconds);
    }

    int64_t roundTrips(const std::string& name) const {
        return results_.at(name).roundTrips.back();
    }

    void print() const {
        say("%-32s %12s %10s %10s\n", "action", "round trips", "0 ms RTT", "20 ms RTT");
        for (const auto& name : order_) {
            const Measured& m = results_.at(name);
            std::string trips = std::to_string(m.roundTrips.front());
            if (m.roundTrips.back() != m.roundTrips.front())
                trips += "/" + std::to_string(m.roundTrips.back());
            auto time = [](const std::optional<double>& seconds) {
                char text[16] = "-";
                if (seconds) std::snprintf(text, sizeof text, "%.3fs", *seconds);
                return std::string(text);
            };
            say("%-32s %12s %10s %10s\n", name.c_str(), trips.c_str(),
                time(m.seconds.front()).c_str(), time(m.seconds.back()).c_str());
        }
    }

private:
    kel::bench::DelayProxy& proxy_;
    std::map<std::string, Measured> results_;
    std::vector<std::string> order_;
};

// F1: the dialog over the register, an exact search of one cheque number, and its pick.
void searchAndPick(TFormChkPayBk& window, const std::string& id) {
    whileDialogShows([&](kel::forms::TFrmgetdata& dialog) {
        dialog.ComboBox1->setCurrentIndex(dialog.ComboBox2->findText("ID"));
        dialog.RadioGroup1Items->button(0)->setChecked(true);
        dialog.Edit1->setText(QString::fromStdString(id));
        dialog.SpeedButton1->performClick();
        dialog.BTCMDOK->click();
        return true;
    });
    window.SpeedButton1Click();
    if (window.CDS_ChkPay.fieldByName("ID").asString() != id)
        throw kel::Error("The search did not move to " + id);
}

// From the click of the cheque-number box's button to the first rows in the dialog's grid.
void chequeLookupFirstRows(TFormChkPayBk& window) {
    whileDialogShows([&](kel::forms::TFrmgetdata& dialog) {
        if (gridRows(dialog) == 0) return false;
        dialog.BDCMDNOT->click();
        return true;
    });
    window.bsSkinDBEdit4ButtonClick();
}

// A sibling program on its own, as the window starts it, bounded in time.
void runSibling(const std::string& name, std::vector<std::string> arguments) {
    const fs::path program = kel::executableFolder() / name;
    arguments.insert(arguments.begin(), program.string());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    const auto deadline = Clock::now() + kTransferLimit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            throw kel::Error(name + " did not end in time");
        }
        usleep(1000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw kel::Error(name + " failed for " + arguments.back());
}

std::unique_ptr<TFormChkPayBk> openWindow(const kel::ui::ModuleContext& context) {
    auto window = kel::ui::createForm<TFormChkPayBk>(context);
    window->show();
    QApplication::processEvents();
    return window;
}

// Issued cheques on a known bank account that are not returned yet, still uncashed.
std::vector<std::string> freshCheques(kel::sql::Connection& connection, int count) {
    kel::sql::Query query(connection);
    query.setSql(
        "select first " + std::to_string(count) +
        " c.ID from CHKPAY c join BANK_ACCOUNT a on a.ACNT_ID = c.ACNT_ID where c.CHK_TYPE = '0' "
        "and not exists (select 1 from CHKPAYBK b where b.ID = c.ID) order by c.ID");
    std::vector<std::string> ids;
    for (query.open(connection.readTransaction()); !query.eof(); query.next())
        ids.push_back(query.text(0));
    if (static_cast<int>(ids.size()) < count) throw kel::Error("Too few fresh issued cheques");
    return ids;
}

// The clerk's steps that only read: the opening, the last record, an F1 search of it from the
// first, and the cheque lookup.
std::unique_ptr<TFormChkPayBk> readingActions(Bench& bench, kel::test::TestContext& doubles) {
    std::unique_ptr<TFormChkPayBk> window;
    // The save's connection attaches in the background, on the connection after the window's
    // own: its round trips during the opening are counted apart, as no action's.
    bench.measure(
        "open", [&] { window = openWindow(doubles.context); }, "  save's connection, meanwhile");
    window->SQLConnection2.waitForBackgroundConnect();
    auto& data = window->CDS_ChkPay;

    data.first();
    bench.measure("last record", [&] { window->dbSBtnLast->click(); });
    const std::string searched = data.fieldByName("ID").asString();
    data.first();
    bench.measure("F1 search", [&] { searchAndPick(*window, searched); });
    bench.measure("cheque lookup, first rows", [&] { chequeLookupFirstRows(*window); });
    return window;
}

// The clerk's steps in a window whose sibling programs are recorded, not started, and whose
// questions are answered by script.
void clerkActions(Bench& bench, const fs::path& folder, const std::string& newCheque) {
    kel::test::TestContext doubles{folder};
    std::unique_ptr<TFormChkPayBk> window = readingActions(bench, doubles);
    auto& data = window->CDS_ChkPay;

    bench.measure("F5", [&] { window->ActionNewExecute(); });
    bench.measure("accept a cheque number", [&] { data.fieldByName("ID").setAsString(newCheque); });
    window->CheckBox1->setChecked(true);
    bench.measure("save with the link on", [&] { window->ActionPostExecute(); });
    if (data.editing() || doubles.programs.started().size() != 1)
        throw kel::Error("The save did not go through with its transfer");
    bench.measure("transfer (Vorpane.exe alone)", [&] {
        runSibling("Vorpane.exe", {newCheque, "Y"});
    });
    const fs::path pdf = folder / "report.pdf";
    bench.measure("report (Lisquet.exe --pdf)", [&] {
        runSibling("Lisquet.exe", {"--pdf", pdf.string(), "FormChkPayBk", newCheque});
    });

    for (int i = 0; i < 3; ++i) doubles.boxes.answer(kel::ui::DialogButton::Yes);
    bench.measure("delete with a voucher", [&] { window->ActionDeleteExecute(); });
    if (data.locate("ID", kel::Value{newCheque}))
        throw kel::Error("The delete left " + newCheque + " in the register");
    window.reset();
    QApplication::processEvents();
}

// The window as a clerk opens it: the host kelmora calls ShowForm from a program folder of its
// own (the demo's, with the host, the module and their settings copied in), until every
// connection it opened has been quiet for a while; then the host is ended. Its first connection
// is the window's own, charged to `name`; the save's connection, attaching meanwhile, to `aside`.
// The time is from the host's start to the last packet of the window's connection.
void openThroughHost(Bench& bench, kel::bench::DelayProxy& proxy, const fs::path& folder,
                     const std::string& name, const std::string& aside) {
    const fs::path programs = kel::executableFolder();
    if (!fs::exists(folder / "kelmora")) {
        for (const char* file : {"kelmora", "libchkpaybk.so", "kelmora-fonts.conf"})
            fs::copy_file(programs / file, folder / file);
        fs::copy(programs / "firebird", folder / "firebird",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    const size_t connectionsBefore = proxy.connections();
    const fs::path host = folder / "kelmora";
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl(host.c_str(), host.c_str(), nullptr);
        _exit(127);
    }
    // Quiet: no round trip on any connection for this long, well beyond one at 20 ms RTT.
    constexpr auto kQuiet = std::chrono::milliseconds(700);
    const auto deadline = start + kTransferLimit;
    int64_t seen = proxy.roundTrips();
    auto lastTrip = Clock::now();
    auto windowsLastTrip = lastTrip;
    int64_t windowsTrips = 0;
    int status = 0;
    while (Clock::now() - lastTrip < kQuiet || proxy.connections() == connectionsBefore) {
        if (waitpid(child, &status, WNOHANG) == child)
            throw kel::Error("kelmora ended before its window opened");
        if (Clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            throw kel::Error("kelmora's window did not open in time");
        }
        if (const int64_t now = proxy.roundTrips(); now != seen) {
            seen = now;
            lastTrip = Clock::now();
            if (proxy.connections() > connectionsBefore &&
                proxy.roundTripsOf(connectionsBefore) != windowsTrips) {
                windowsTrips = proxy.roundTripsOf(connectionsBefore);
                windowsLastTrip = lastTrip;
            }
        }
        usleep(500);
    }
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
    int64_t meanwhile = 0;
    for (size_t i = connectionsBefore + 1; i < proxy.connections(); ++i)
        meanwhile += proxy.roundTripsOf(i);
    bench.record(name, windowsTrips,
                 std::chrono::duration<double>(windowsLastTrip - start).count());
    bench.record(aside, meanwhile, std::nullopt);
}

// The demo's connections file, written to `into`, naming the database through the proxy on the
// server.
void reachThroughProxy(const fs::path& folder, uint16_t proxyPort, const fs::path& into) {
    const fs::path file = into / "dbxconnections.ini";
    if (into != folder) fs::copy_file(folder / "dbxconnections.ini", file);
    kel::files::IniFile(file).writeString("Tavrel", "Database",
                                          "127.0.0.1/" + std::to_string(proxyPort) + ":" +
                                              (folder / kel::demo::kDemoDatabaseName).string());
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    setenv("DBXCONNECTIONS", file.c_str(), 1);
}

// The reading actions on a register as it stands, at each delay.
void runOnRegister(kel::bench::DelayProxy& proxy, const fs::path& folder) {
    Bench bench(proxy);
    for (auto delay : kOneWayDelays) {
        proxy.setOneWayDelay(delay);
        kel::test::TestContext doubles{folder};
        readingActions(bench, doubles).reset();
        QApplication::processEvents();
    }
    bench.print();
    std::printf("wan register open %lld last %lld f1 %lld round trips\n",
                static_cast<long long>(bench.roundTrips("open")),
                static_cast<long long>(bench.roundTrips("last record")),
                static_cast<long long>(bench.roundTrips("F1 search")));
}

int run(int cheques, const fs::path& registerFolder) {
    const char* server = std::getenv("KEL_FB_SERVER");
    const char* password = std::getenv("KEL_FB_SERVER_PASSWORD");
    if (!server || !*server || !password || !*password)
        throw kel::Error(
            "start the loopback server first: eval \"$(scripts/firebird-server start DIR)\"");
    const std::string address = server;
    const size_t slash = address.find('/');
    uint16_t serverPort = 0;
    if (slash == std::string::npos ||
        std::from_chars(address.data() + slash + 1, address.data() + address.size(), serverPort)
                .ec != std::errc())
        throw kel::Error("KEL_FB_SERVER is not host/port: " + address);
    // The named connection takes the password from the environment (the server's SYSDBA).
    setenv("ISC_PASSWORD", password, 1);

    char pattern[] = "/tmp/bench-wan-XXXXXX";
    if (!mkdtemp(pattern)) throw kel::Error("Cannot make a temporary folder");
    kel::bench::DelayProxy proxy(serverPort);
    kel::ui::ensureApplication();
    if (!registerFolder.empty()) {
        reachThroughProxy(registerFolder, proxy.port(), pattern);
        runOnRegister(proxy, registerFolder);
        fs::remove_all(pattern);
        return 0;
    }
    const fs::path folder = pattern;
    say("Making a demo folder of %d issued cheques in %s ...\n", cheques, folder.c_str());
    kel::demo::buildDemoFolder({folder, cheques});
    reachThroughProxy(folder, proxy.port(), folder);
    std::vector<std::string> fresh;
    {
        kel::sql::Connection connection("Tavrel", folder);
        connection.connect();
        fresh = freshCheques(connection, std::size(kOneWayDelays));
    }

    Bench bench(proxy);
    for (size_t i = 0; i < std::size(kOneWayDelays); ++i) {
        proxy.setOneWayDelay(kOneWayDelays[i]);
        openThroughHost(bench, proxy, folder, "open through kelmora", "  its save's, meanwhile");
        clerkActions(bench, folder, fresh[i]);
    }
    bench.print();
    // Both ways run the same opening, so they cost the same; the first opening of a database
    // also registers the window in SYS_FORMDATA, as the host's first one here does.
    const int64_t inProcess = bench.roundTrips("open");
    const int64_t throughHost = bench.roundTrips("open through kelmora");
    if (throughHost != inProcess)
        say("The opening through kelmora and in-process differ: %lld and %lld round trips\n",
            static_cast<long long>(throughHost), static_cast<long long>(inProcess));
    std::printf(
        "wan open %lld host %lld new %lld accept %lld save %lld delete %lld transfer %lld report "
        "%lld round "
        "trips\n",
        static_cast<long long>(inProcess), static_cast<long long>(throughHost),
        static_cast<long long>(bench.roundTrips("F5")),
        static_cast<long long>(bench.roundTrips("accept a cheque number")),
        static_cast<long long>(bench.roundTrips("save with the link on")),
        static_cast<long long>(bench.roundTrips("delete with a voucher")),
        static_cast<long long>(bench.roundTrips("transfer (Vorpane.exe alone)")),
        static_cast<long long>(bench.roundTrips("report (Lisquet.exe --pdf)")));
    fs::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    alarm(kRunLimitSeconds);
    int cheques = 200;
    fs::path registerFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--register" && i + 1 < argc) {
            registerFolder = argv[++i];
            continue;
        }
        if (arg == "--cheques" && i + 1 < argc) {
            const std::string_view number = argv[++i];
            auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), cheques);
            if (error == std::errc() && end == number.data() + number.size() && cheques > 0)
                continue;
        }
        std::fprintf(stderr, "usage: bench-wan [--cheques N | --register DIR]\n");
        return 2;
    }
    try {
        return run(cheques, registerFolder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-wan: %s\n", e.what());
        return 1;
    }
}
