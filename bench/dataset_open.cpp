// bench-dataset-open [--rows N] [--database PATH]: loads the issued-cheque table into a client
// dataset and compares it, in one run on one database, with a raw Firebird fetch of the same
// statement that reads every byte of each row (a checksum): once into a single reused buffer
// (the time floor) and once keeping a copy of every row's message (the memory yardstick).
// Prints the median time of the rounds, rows per second and memory of each, then
// "dataset/raw time ratio R memory ratio M". With --database, an existing database file is
// used as it is; a missing one is built there first and kept for the next run.
#include <firebird/Interface.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/provider.h"
#include "platform/sql/attachment.h"
#include "platform/sql/client_library.h"
#include "platform/sql/connection.h"
#include "platform/sql/ref.h"
#include "platform/sql/status.h"
#include "platform/sql/transaction.h"
#include "programs/kelmora-demo/demo_builder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The statement the issued-cheque lookup list opens.
constexpr const char* kStatement = "select * from CHKPAY\norder by KEYINTIME";
constexpr int kRounds = 5;

// Bytes the allocator has handed out and not taken back, small blocks and mapped ones alike.
double heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The process's peak resident set since the last resetPeakRss(), in bytes.
double peakRss() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) * 1024;
    return 0;
}
void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// CPU time of the whole process (the embedded engine may work in threads of its own); on a
// busy machine it varies less than the elapsed time.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;
    double heapBytes = 0;
    double peakRssBytes = 0;
    size_t rows = 0;
};

using Load = std::function<std::shared_ptr<void>(size_t& rows)>;

// Runs one load and measures it while what it built is still alive (the load returns a holder).
Measure measureOnce(const Load& load) {
    malloc_trim(0);
    resetPeakRss();
    Measure m;
    double heapBefore = heapInUse();
    double cpuStart = processCpuSeconds();
    auto start = Clock::now();
    std::shared_ptr<void> kept = load(m.rows);
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.cpuSeconds = processCpuSeconds() - cpuStart;
    m.heapBytes = heapInUse() - heapBefore;
    m.peakRssBytes = peakRss();
    return m;
}

// Runs the loads in turn, kRounds rounds, so that a change in the machine's load touches them
// alike; keeps each one's median times and the memory of its first run.
std::vector<Measure> measure(const std::vector<Load>& loads) {
    std::vector<std::vector<Measure>> rounds(loads.size());
    for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < loads.size(); ++i) rounds[i].push_back(measureOnce(loads[i]));
    std::vector<Measure> medians;
    for (auto& measures : rounds) {
        Measure median = measures.front();
        auto middle = [&](double Measure::*time) {
            std::vector<double> times;
            for (const Measure& m : measures) times.push_back(m.*time);
            std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
            return times[times.size() / 2];
        };
        median.seconds = middle(&Measure::seconds);
        median.cpuSeconds = middle(&Measure::cpuSeconds);
        medians.push_back(median);
    }
    return medians;
}

void print(const char* what, const Measure& m) {
    std::printf(
        "%-30s time %7.3f s (cpu %7.3f s)  %8.0f rows/s  heap %7.1f MB  peak RSS %7.1f MB\n", what,
        m.seconds, m.cpuSeconds, m.rows / m.seconds, m.heapBytes / 1e6, m.peakRssBytes / 1e6);
    std::fflush(stdout);
}

// The raw fetch through the Firebird OO API on the same attachment the dataset uses.
class RawFetch {
public:
    explicit RawFetch(kel::sql::Attachment& attachment) : attachment_(attachment) {}

    // Fetches every row into one buffer; with keepRows, also copies each row's message.
    std::shared_ptr<void> run(bool keepRows, size_t& rows) {
        auto kept = std::make_shared<std::vector<std::unique_ptr<unsigned char[]>>>();
        kel::sql::Transaction transaction(attachment_, attachment_.transactionOptions());
        kel::sql::Status status(attachment_.library());
        kel::sql::Ref statement(attachment_.handle()->prepare(
            status.get(), transaction.handle().get(), 0, kStatement, attachment_.dialect(),
            Firebird::IStatement::PREPARE_PREFETCH_METADATA));
        status.check();
        kel::sql::Ref metadata(statement->getOutputMetadata(status.get()));
        status.check();
        const unsigned length = metadata->getMessageLength(status.get());
        status.check();
        std::vector<unsigned char> buffer(length);
        kel::sql::Ref cursor(statement->openCursor(status.get(), transaction.handle().get(),
                                                   nullptr, nullptr, metadata.get(), 0));
        status.check();
        while (cursor->fetchNext(status.get(), buffer.data()) == Firebird::IStatus::RESULT_OK) {
            // Every byte is read, as any use of the row would: a fetch that leaves the message
            // untouched would flatter the dataset, which converts each value.
            checksum_ =
                std::accumulate(buffer.begin(), buffer.end(), checksum_,
                                [](uint64_t sum, unsigned char byte) { return sum * 31 + byte; });
            if (keepRows) {
                auto copy = std::make_unique_for_overwrite<unsigned char[]>(length);
                std::copy(buffer.begin(), buffer.end(), copy.get());
                kept->push_back(std::move(copy));
            }
            ++rows;
        }
        status.check();
        cursor.end([](auto* open, auto* s) { open->close(s); }, status.get());
        status.check();
        statement.end([](auto* prepared, auto* s) { prepared->free(s); }, status.get());
        status.check();
        transaction.commit();
        return kept;
    }

    // Printed, so that the reading cannot be optimised away.
    uint64_t checksum() const { return checksum_; }

private:
    kel::sql::Attachment& attachment_;
    uint64_t checksum_ = 0;
};

std::shared_ptr<void> openDataset(kel::sql::Connection& connection, size_t& rows) {
    struct Loaded {
        explicit Loaded(kel::sql::Connection& connection)
            : provider(connection, kStatement, "CHKPAY") {}
        kel::dataset::Provider provider;
        kel::dataset::ClientDataset dataset{"CDS_ChkPaySearch"};
    };
    auto loaded = std::make_shared<Loaded>(connection);
    loaded->dataset.setProvider(&loaded->provider);
    loaded->dataset.open();
    rows = static_cast<size_t>(loaded->dataset.recordCount());
    return loaded;
}

struct Options {
    int rows = 100'000;
    fs::path database;  // empty: a fresh one in a temporary folder
};

// A demo database of `rows` issued cheques in a temporary folder, copied to `keepAs` when given.
fs::path buildDatabase(const fs::path& folder, int rows, const fs::path& keepAs) {
    std::printf("Making %d issued cheques in %s ...\n", rows, folder.c_str());
    std::fflush(stdout);
    auto buildStart = Clock::now();
    kel::demo::DemoReport report = kel::demo::buildDemoFolder({folder, rows});
    std::printf("  built in %.1f s\n",
                std::chrono::duration<double>(Clock::now() - buildStart).count());
    if (keepAs.empty()) return report.database;
    fs::copy_file(report.database, keepAs);
    std::printf("  kept as %s\n", keepAs.c_str());
    return keepAs;
}

int run(const Options& options) {
    char pattern[] = "/tmp/bench-dataset-open-XXXXXX";
    if (!mkdtemp(pattern)) throw kel::Error("Cannot make a temporary folder");
    fs::path folder = pattern;
    struct RemoveFolder {
        fs::path folder;
        ~RemoveFolder() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{folder};

    fs::path database = options.database;
    if (database.empty() || !fs::exists(database))
        database = buildDatabase(folder, options.rows, options.database);
    else
        std::printf("Using the database %s\n", database.c_str());

    kel::sql::ConnectionParams params;
    params.database = database.string();
    kel::sql::Connection connection;
    connection.connect(params);
    RawFetch raw(connection.attachment());

    std::printf("Statement: %s (35 columns), median of %d rounds\n",
                "select * from CHKPAY order by KEYINTIME", kRounds);
    size_t warmRows = 0;
    raw.run(false, warmRows);  // fills the engine's page cache for every measure alike

    std::vector<Measure> measures =
        measure({[&](size_t& rows) { return raw.run(false, rows); },
                 [&](size_t& rows) { return raw.run(true, rows); },
                 [&](size_t& rows) { return openDataset(connection, rows); }});
    const Measure& floor = measures[0];
    const Measure& kept = measures[1];
    const Measure& dataset = measures[2];
    print("raw fetch, one reused buffer", floor);
    print("raw fetch, every message kept", kept);
    print("client dataset open", dataset);

    if (dataset.rows != floor.rows)
        throw kel::Error("The dataset loaded " + std::to_string(dataset.rows) +
                         " rows, the fetch " + std::to_string(floor.rows));
    std::printf(
        "per row: raw %.2f us, dataset %.2f us; dataset %.0f bytes, kept messages %.0f "
        "bytes; cpu time ratio %.2f\n",
        floor.seconds / floor.rows * 1e6, dataset.seconds / dataset.rows * 1e6,
        dataset.heapBytes / dataset.rows, kept.heapBytes / kept.rows,
        dataset.cpuSeconds / floor.cpuSeconds);
    std::printf("dataset/raw time ratio %.2f memory ratio %.2f (rows %zu, checksum %016llx)\n",
                dataset.seconds / floor.seconds, dataset.heapBytes / kept.heapBytes, dataset.rows,
                static_cast<unsigned long long>(raw.checksum()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--rows" && i + 1 < argc) {
            std::string_view number = argv[++i];
            auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), options.rows);
            if (error == std::errc() && end == number.data() + number.size() && options.rows > 0)
                continue;
        } else if (arg == "--database" && i + 1 < argc) {
            options.database = fs::absolute(argv[++i]);
            continue;
        }
        std::fprintf(
            stderr,
            "usage: bench-dataset-open [--rows N] [--database PATH]\n"
            "  N > 0, default 100000; PATH: a database to reuse, built there if missing\n");
        return 2;
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-dataset-open: %s\n", e.what());
        return 1;
    }
}
