/*
 * Starts a small shell script through DetachedProcessStarter and watches it from outside, by the
 * report it writes and by its entry in /proc. The script stays alive until a test creates the file
 * "release", so a test waits for the report, checks the running process, then releases it and
 * waits for its end. These waits poll with a time limit, since the script runs at its own pace.
 */
#include "platform/core/process_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/error.h"
#include "support/fixtures.h"

namespace kel {
namespace {

using namespace std::chrono_literals;

// A program that writes its pid and arguments to the file named by its first argument, then
// stays until the file "release" appears beside it.
std::filesystem::path writeProbe(const test::TempFolder& folder) {
    auto probe = folder / "probe";
    // The report is written under a temporary name and then renamed, so once a test sees the file
    // it can read it whole. Each argument is put in brackets, which keeps an empty one visible as
    // [].
    test::writeBytes(
        probe,
        "#!/bin/sh\n"
        "out=\"$1\"; shift\n"
        "{ echo $$; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$out.tmp\"\n"
        "mv \"$out.tmp\" \"$out\"\n"
        "while [ ! -e \"$(dirname \"$out\")/release\" ]; do sleep 0.02; done\n");
    // Without execute permission the start would fail, as it must for the plain file in the last
    // test.
    std::filesystem::permissions(probe, std::filesystem::perms::owner_all);
    return probe;
}

template <class Ready>
bool waitFor(Ready ready) {
    // Checks every 10 ms and gives up after 10 s, so a condition that never comes true fails the
    // test instead of hanging it.
    for (auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms))
        if (ready()) return true;
    return false;
}

// Field n (1-based) of /proc/PID/stat, counted after the command name.
long statField(const std::string& pid, int n) {
    std::string stat = test::readBytes("/proc/" + pid + "/stat");
    // The command name stands in parentheses and may hold blanks or parentheses itself, hence the
    // search for the last one. Skipping it and the blank after it leads to field 3, where the loop
    // begins counting.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= n; ++i) rest >> field;
    return std::stol(field);
}

TEST(ProcessStart, ArgumentsArriveUnchangedAndTheProgramRunsDetachedUntilItEnds) {
    test::TempFolder folder;
    auto report = folder / "report";
    DetachedProcessStarter starter;
    auto program =
        starter.start(writeProbe(folder), {report.string(), "A 12 34", "Y", "$HOME;'x'\"", ""});
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(report); }));

    std::istringstream lines(test::readBytes(report));
    std::string pid, line, args;
    std::getline(lines, pid);
    while (std::getline(lines, line)) args += line;
    EXPECT_EQ(args, "[A 12 34][Y][$HOME;'x'\"][]");
    // Field 4 is the parent's process id and field 6, read next, the session id.
    EXPECT_NE(statField(pid, 4), getpid()) << "not a child left to reap";
    EXPECT_NE(statField(pid, 6), getsid(0)) << "a session of its own";

    EXPECT_FALSE(program->hasEnded());
    test::writeBytes(folder / "release", "");
    EXPECT_TRUE(waitFor([&] { return program->hasEnded(); }));
    // Asked again after the end, the handle must give the same answer.
    EXPECT_TRUE(program->hasEnded());
}

TEST(ProcessStart, TheProgramOutlivesItsHandle) {
    test::TempFolder folder;
    auto report = folder / "report";
    // The handle is dropped at once, while the script still waits for its release.
    DetachedProcessStarter().start(writeProbe(folder), {report.string()}).reset();
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(report); }));
    std::string pid = test::readBytes(report).substr(0, test::readBytes(report).find('\n'));
    EXPECT_TRUE(std::filesystem::exists("/proc/" + pid));
    test::writeBytes(folder / "release", "");
    // An ended process keeps its /proc entry until it is reaped, so the entry's disappearance
    // shows that this has happened too.
    EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists("/proc/" + pid); }));
}

TEST(ProcessStart, AMissingOrNonExecutableProgramIsAnErrorNamingIt) {
    test::TempFolder folder;
    test::writeBytes(folder / "plain", "#!/bin/sh\n");
    for (auto program : {folder / "Missing.exe", folder / "plain"}) {
        try {
            DetachedProcessStarter().start(program, {});
            ADD_FAILURE() << program << " started";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(program.string()), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace kel
