// Eight clerks work the same twenty returned cheques on the loopback server at once, through
// their windows (saves, new records, deletions with voucher and issued cheque) and transfers:
// afterwards the register holds, for every cheque, what the last save of it wrote, nothing that
// a deletion took came back, and every voucher is whole.
//
// KEL_CLERKS_SECONDS sets how long the clerks work (a few seconds in ./test; minutes for the
// long run, e.g. KEL_CLERKS_SECONDS=240 ctest -R EightClerks); KEL_CLERKS_SEED replays a run,
// whose seed every run prints with its figures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "save_processes.h"

namespace kel::test {
namespace {

constexpr int kClerks = 8;
constexpr int kCheques = 20;
constexpr int kLockTimeoutSeconds = 10;  // the default of the connections file

struct Work {
    std::string kind, cheque, read, written;
};

TEST(EightClerks, NoClerkUndoesAnothersWorkAndEveryWaitEndsInTime) {
    const char* wanted = std::getenv("KEL_CLERKS_SECONDS");
    const char* seedText = std::getenv("KEL_CLERKS_SEED");
    const std::string seconds = wanted ? wanted : "5";
    const uint32_t seed = seedText ? std::stoul(seedText) : std::random_device{}();
    std::printf("KEL_CLERKS_SEED=%u KEL_CLERKS_SECONDS=%s\n", seed, seconds.c_str());
    SCOPED_TRACE("KEL_CLERKS_SEED=" + std::to_string(seed));

    TempDatabase database(data::schemaDdl(), Engine::Server);
    TempProgramFolder folder;
    TempFolder locks;
    prepareForWorkers(database, folder);
    std::vector<pid_t> clerks;
    for (int i = 0; i < kClerks; ++i)
        clerks.push_back(startWorker(
            folder, locks / std::to_string(i),
            {"C" + std::to_string(i), seconds, std::to_string(seed + i), std::to_string(kCheques)},
            "kel_clerk_worker"));
    for (pid_t clerk : clerks) {
        ASSERT_GT(clerk, 0) << "a clerk did not start";
        int status = 0;
        waitpid(clerk, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    // What the clerks' windows told them the database took.
    std::vector<Work> work;
    long longest = 0;
    int saved = 0, saves = 0, deleted = 0, deletions = 0, transferred = 0, transfers = 0;
    for (int i = 0; i < kClerks; ++i) {
        std::ifstream log(folder.path() / ("clerk-C" + std::to_string(i) + ".log"));
        std::string line;
        while (std::getline(log, line)) {
            std::istringstream words(line);
            Work piece;
            words >> piece.kind;
            if (piece.kind == "longest") {
                long ms = 0;
                char slash;
                int done[3], tried[3];
                words >> ms;
                for (int k = 0; k < 3; ++k) words >> done[k] >> slash >> tried[k];
                longest = std::max(longest, ms);
                saved += done[0], saves += tried[0], deleted += done[1], deletions += tried[1];
                transferred += done[2], transfers += tried[2];
                continue;
            }
            words >> piece.cheque >> piece.read >> piece.written;
            work.push_back(piece);
        }
    }
    std::printf(
        "%d clerks, %d cheques, %s s: saves %d of %d, deletions %d of %d, transfers %d of %d; "
        "longest wait %ld ms\n",
        kClerks, kCheques, seconds.c_str(), saved, saves, deleted, deletions, transferred,
        transfers, longest);

    // Every memo a save wrote is read by at most one later save or deletion that the database
    // took: two would mean one of them undid the other (a lost update, or a record brought
    // back). What is left unread is what the register holds: one memo per cheque it holds,
    // none for a cheque it does not.
    std::map<std::string, int> readBy;
    std::map<std::string, std::string> chequeOf;
    for (const Work& piece : work) {
        if (piece.read != "-") ++readBy[piece.read];
        if (piece.kind == "save") chequeOf[piece.written] = piece.cheque;
    }
    for (const auto& [memo, readers] : readBy) {
        EXPECT_EQ(readers, 1) << memo << " was the ground of " << readers << " changes";
        EXPECT_TRUE(chequeOf.contains(memo)) << memo << " was read but never saved";
    }
    std::map<std::string, std::set<std::string>> unread;
    for (const auto& [memo, cheque] : chequeOf)
        if (!readBy.contains(memo)) unread[cheque].insert(memo);
    auto connection = database.connect();
    std::map<std::string, std::string> stored;
    for (const std::string& row : rows(*connection, "select ID, MEMO from CHKPAYBK")) {
        const auto bar = row.find('|');
        stored[row.substr(0, bar)] = row.substr(bar + 1);
    }
    for (int i = 1; i <= kCheques; ++i) {
        const std::string cheque = "W" + std::to_string(i);
        const std::set<std::string> expected = stored.contains(cheque)
                                                   ? std::set<std::string>{stored[cheque]}
                                                   : std::set<std::string>{};
        EXPECT_EQ(unread[cheque], expected) << cheque;
    }

    expectNone(*connection, kBrokenBooks);
    const BrokenBooks broken[] = {
        {"cheque with more than one voucher",
         "select count(*) from (select SOURCE_ID from ACC_MAIN group by SOURCE_ID having "
         "count(distinct MASTERBILLID) > 1)"},
        {"voucher out of balance",
         "select count(*) from (select MASTERBILLID from ACC_MAIN group by MASTERBILLID having "
         "sum(DEBIT_AMT) <> sum(CREDIT_AMT))"},
    };
    expectNone(*connection, broken);
    std::printf("vouchers of cheques without a record: %lld\n",
                static_cast<long long>(countOf(
                    *connection,
                    "select count(distinct SOURCE_ID) from ACC_MAIN a where not exists (select 1 "
                    "from CHKPAYBK b where b.ID = a.SOURCE_ID)")));
    EXPECT_LE(longest, (kLockTimeoutSeconds + 1) * 1000);
    EXPECT_GT(saved, 0);
    EXPECT_GT(deleted, 0);
}

}  // namespace
}  // namespace kel::test
