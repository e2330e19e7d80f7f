// bench-save [--folder DIR] [--cheques N] [--saves N]: saves one returned cheque over and over
// from the returned-cheque window, on a demo database with N issued cheques (1,000,000 unless
// told; DIR is reused when it already holds a demo database), and runs the save's statement
// and commit bare, prepared once, on the same database in the same run. Then counts
// the server round trips of one save in a second process of its own whose engine writes an
// audit trace. The saved cheque comes from another document, so the accounting link does not
// run (neither the unlink look-ups nor a transfer), as in the bare run. Last line: "save/bare time
// ratio R round trips N".
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/core/error.h"
#include "platform/core/program_folder.h"
#include "platform/sql/connection.h"
#include "platform/sql/query.h"
#include "platform/sql/transaction_scope.h"
#include "platform/ui/application.h"
#include "platform/ui/module_context.h"
#include "programs/kelmora-demo/demo_builder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kel::forms::TFormChkPayBk;

constexpr int kRounds = 3;

struct Options {
    fs::path folder;
    int cheques = 1000000;
    int saves = 200;
    bool countOnly = false;
};

// The window on the demo folder, positioned on a returned cheque that comes from another
// document, so a save is the save alone (the accounting link leaves such a cheque alone).
std::unique_ptr<TFormChkPayBk> openWindow(const kel::ui::ModuleContext& context) {
    auto window = kel::ui::createForm<TFormChkPayBk>(context);
    auto& data = window->CDS_ChkPay;
    if (data.isEmpty()) throw kel::Error("The demo database has no returned cheque");
    data.first();
    data.edit();
    data.fieldByName("SOURCEID").setAsString("BENCH");
    data.post();
    return window;
}

// The KIND a round saves: each save changes the row.
std::string kindOf(int round) {
    return round % 2 ? "01" : "02";
}

void saveFromWindow(TFormChkPayBk& window, int round) {
    auto& data = window.CDS_ChkPay;
    data.edit();
    data.fieldByName("KIND").setAsString(kindOf(round));
    data.post();
}

// The same statement with the same values, prepared once, on a connection of its own. Its
// rounds end with the row as the window's rounds leave it, so that neither finds the row
// changed by the other.
class BareSave {
public:
    explicit BareSave(TFormChkPayBk& window)
        : window_(window), connection_("Tavrel", window.context().programFolder) {
        connection_.connect();
        read_ = window.rowAsRead();
        const std::string statement = window.saveStatement();
        save_.setSql(statement);
        const auto& data = window.CDS_ChkPay;
        for (const auto& field : data.fields()) {
            if (field->name() == "RATE" || field->name() == "AMOUNT" || field->name() == "CURRAMT")
                values_.emplace_back(field->name(), field->asFloat());
            else if (statement.find(":" + field->name() + ",") != std::string::npos ||
                     statement.find(":" + field->name() + ")") != std::string::npos)
                values_.emplace_back(field->name(), field->asString());
        }
        id_ = data.fieldByName("ID").asString();
    }
    void save(int round) {
        kel::sql::TransactionScope transaction(connection_);
        save_.bind("LOADED_ID", id_);
        // The row as the round before left it: the window's last save, at a round's start.
        const std::string readKind =
            round == 0 ? window_.CDS_ChkPay.fieldByName("KIND").asString() : kindOf(round - 1);
        for (const auto& [name, value] : read_)
            save_.bind("READ_" + name, name == "KIND" ? kel::Value(readKind) : value);
        for (const auto& [name, value] : values_)
            save_.bind(name, name == "KIND" ? kel::Value(kindOf(round)) : value);
        save_.open(transaction);
        save_.close();
        transaction.commit();
    }

private:
    TFormChkPayBk& window_;
    kel::sql::Connection connection_;
    kel::sql::Query save_{connection_};
    std::vector<std::pair<std::string, kel::Value>> read_;
    std::vector<std::pair<std::string, kel::Value>> values_;
    std::string id_;
};

template <typename Save>
double secondsPerSave(int saves, Save save) {
    const auto start = Clock::now();
    for (int i = 0; i < saves; ++i) save(i);
    return std::chrono::duration<double>(Clock::now() - start).count() / saves;
}

// Events of the audit trace that each cost the client a round trip to the engine.
const char* const kRoundTripEvents[] = {"START_TRANSACTION", "PREPARE_STATEMENT",
                                        "EXECUTE_STATEMENT_START", "COMMIT_TRANSACTION",
                                        "ROLLBACK_TRANSACTION"};

// The audit trace is shared by every process of the engine on this machine: only the events
// of this process count. Each event opens with "TIMESTAMP (PID:ADDRESS) EVENT"; a statement's
// text follows its "Statement N:" line.
struct TracedEvents {
    std::map<std::string, int> perEvent;
    std::map<std::string, int> executedStatements;
};

TracedEvents eventsIn(const std::string& log) {
    TracedEvents events;
    const std::string mine = " (" + std::to_string(getpid()) + ":";
    std::istringstream lines(log);
    std::string line, event;
    bool inMine = false, wantText = false;
    while (std::getline(lines, line)) {
        if (line.size() > 20 && std::isdigit(static_cast<unsigned char>(line[0])) &&
            line.find(" (") != std::string::npos) {
            inMine = line.find(mine) != std::string::npos;
            event = line.substr(line.rfind(' ') + 1);
            wantText = false;
            if (!inMine) continue;
            for (const char* counted : kRoundTripEvents)
                if (event == counted) ++events.perEvent[event];
            continue;
        }
        if (!inMine || event != "EXECUTE_STATEMENT_START") continue;
        if (line.starts_with("Statement ")) {
            wantText = true;
        } else if (wantText && !line.empty() && !line.starts_with("---")) {
            ++events.executedStatements[line.substr(0, 60)];
            wantText = false;
        }
    }
    return events;
}

std::string readFrom(const fs::path& file, std::uintmax_t offset) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// In the counting process: one warm save, then one save whose trace is read back.
int countRoundTrips(const kel::ui::ModuleContext& context, const fs::path& log) {
    auto window = openWindow(context);
    saveFromWindow(*window, 0);
    const auto before = fs::exists(log) ? fs::file_size(log) : 0;
    saveFromWindow(*window, 1);
    const TracedEvents events = eventsIn(readFrom(log, before));
    int total = 0;
    for (const auto& [event, count] : events.perEvent) {
        std::printf("  %-24s %d\n", event.c_str(), count);
        total += count;
    }
    std::printf("  statements executed:\n");
    for (const auto& [text, count] : events.executedStatements)
        std::printf("    %d x %s\n", count, text.c_str());
    return total;
}

// A copy of the engine's configuration folder whose firebird.conf turns the audit trace on.
fs::path tracingConfiguration(const fs::path& under) {
    const fs::path engine = kel::executableFolder() / "firebird";
    const fs::path folder = under / "firebird-trace";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(engine))
        if (entry.path().filename() != "firebird.conf" &&
            !fs::exists(folder / entry.path().filename()))
            fs::create_symlink(entry.path(), folder / entry.path().filename());
    std::ofstream(folder / "trace.conf")
        << "database\n{\n  enabled = true\n  log_filename = " << (folder / "trace.log").string()
        << "\n  log_transactions = true\n  log_statement_prepare = true\n"
           "  log_statement_start = true\n  log_statement_finish = true\n  time_threshold = 0\n}\n";
    std::ifstream original(engine / "firebird.conf");
    std::ofstream conf(folder / "firebird.conf");
    conf << original.rdbuf() << "\nAuditTraceConfigFile = " << (folder / "trace.conf").string()
         << "\n";
    fs::remove(folder / "trace.log");
    return folder;
}

// Runs this program again with the tracing configuration; returns the round trips it counted.
int roundTripsInTracedProcess(const Options& options) {
    const fs::path configuration = tracingConfiguration(options.folder);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        setenv("FIREBIRD", configuration.c_str(), 1);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        execl(self.c_str(), self.c_str(), "--count", options.folder.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--folder" && hasValue)
            options.folder = argv[++i];
        else if (arg == "--cheques" && hasValue)
            options.cheques = std::stoi(argv[++i]);
        else if (arg == "--saves" && hasValue)
            options.saves = std::stoi(argv[++i]);
        else if (arg == "--count" && hasValue) {
            options.countOnly = true;
            options.folder = argv[++i];
        } else
            throw kel::Error("usage: bench-save [--folder DIR] [--cheques N] [--saves N]");
    }
    if (options.folder.empty()) options.folder = fs::temp_directory_path() / "kel-bench-save";
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse(argc, argv);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        kel::ui::ensureApplication();
        kel::ui::SystemServices services;
        const auto context = services.contextFor(options.folder);
        if (options.countOnly)
            return countRoundTrips(context, options.folder / "firebird-trace" / "trace.log");

        if (!fs::exists(options.folder / kel::demo::kDemoDatabaseName)) {
            std::printf("building a demo database with %d issued cheques in %s\n", options.cheques,
                        options.folder.c_str());
            std::fflush(stdout);
            kel::demo::buildDemoFolder({options.folder, options.cheques});
        }
        auto window = openWindow(context);
        BareSave bare(*window);
        double fromWindow = 1e9, alone = 1e9;
        // Rounds in turn, so a change in the machine's load touches both alike; fastest kept.
        for (int round = 0; round < kRounds; ++round) {
            fromWindow =
                std::min(fromWindow,
                         secondsPerSave(options.saves, [&](int i) { saveFromWindow(*window, i); }));
            alone = std::min(alone, secondsPerSave(options.saves, [&](int i) { bare.save(i); }));
        }
        // The save alone is set against its statements run bare: the cheque saved comes from
        // another document, so the accounting link returns before its look-ups or transfer.
        std::printf(
            "accounting link: not run (the cheque comes from another document; switch %s)\n",
            window->CheckBox1->isChecked() ? "on" : "off");
        window.reset();
        std::printf("save from the window  %8.3f ms\n", fromWindow * 1e3);
        std::printf("bare statements       %8.3f ms\n", alone * 1e3);
        std::printf("round trips of one save from the window (audit trace):\n");
        const int roundTrips = roundTripsInTracedProcess(options);
        std::printf("save/bare time ratio %.2f round trips %d\n", fromWindow / alone, roundTrips);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-save: %s\n", e.what());
        return 1;
    }
}
