// A process saving, unlinking and deleting through the window, killed at random moments: the
// database holds each piece of work whole or not at all. The database is on the loopback
// server, and each worker's client keeps its shared-memory files in a folder of its own.
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "save_processes.h"

namespace kel::test {
namespace {

TEST(SaveCrashSafety, AKillAtAnyMomentLeavesWholeStates) {
    // KEL_SAVE_KILLS raises the number of kills for a long run; CI runs a few.
    const char* wanted = std::getenv("KEL_SAVE_KILLS");
    const int kills = wanted ? std::atoi(wanted) : 6;
    TempDatabase database(data::schemaDdl(), Engine::Server);
    TempProgramFolder folder;
    prepareForWorkers(database, folder);
    TempFolder locks;
    auto connection = database.connect();
    std::mt19937 random(std::random_device{}());
    // The window takes about a second to open; the rounds run from there.
    std::uniform_int_distribution<int> moment(800, 3500);
    int records = 0;
    for (int kill = 0; kill < kills; ++kill) {
        const pid_t worker = startWorker(folder, locks / std::to_string(kill), {"2"});
        ASSERT_GT(worker, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        ::kill(worker, SIGKILL);
        int status = 0;
        waitpid(worker, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the worker ended on its own: " << status;
        SCOPED_TRACE("kill " + std::to_string(kill + 1));
        expectWholeStates(*connection);
        records += countOf(*connection, "select count(*) from CHKPAY");
        if (HasFailure()) break;
    }
    std::printf("%d kills, every state whole; %d issued cheques seen in all\n", kills, records);
    EXPECT_GT(records, 0) << "the worker never got as far as a cheque";
}

}  // namespace
}  // namespace kel::test
