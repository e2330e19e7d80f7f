// A log line stays one readable line of bounded size, and the log is written only when it is a
// regular file: never a hang on a FIFO.

#include "platform/files/log_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/core/error.h"
#include "support/fixtures.h"

namespace kel::files {
namespace {

using ::testing::HasSubstr;

TEST(LogLine, IsOneLineOfUtf8WithinAKilobyte) {
    const std::string longLine(5000, 'x');
    const std::string longChinese = std::string(1019, 'x') + "退票退票";
    struct Case {
        std::string line, logged;
    } cases[] = {
        {"plain", "plain"},
        {"支票 A0001", "支票 A0001"},
        {"two\nlines\r\tand tab", "two lines  and tab"},
        {"bad \xB0\xFF byte", "bad \\xB0\\xFF byte"},
        {"cut \xE9\x80", "cut \\xE9\\x80"},  // a character's first bytes only
        {std::string(1023, 'x'), std::string(1023, 'x')},
        {longLine, std::string(1020, 'x') + "…"},
        // Never half a character before the mark.
        {longChinese, std::string(1019, 'x') + "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        const std::string logged = logLineText(c.line);
        EXPECT_EQ(logged, c.logged);
        EXPECT_LE(logged.size() + 1, kMaxLogLine);
    }
}

TEST(LogFile, AppendsToARegularFileOnlyAndNeverBlocks) {
    test::TempFolder folder;
    const auto log = folder / "test.log";
    appendLogLine(log, "first");
    appendLogLine(log, "second\nline");
    EXPECT_EQ(test::readBytes(log), "first\nsecond line\n");

    const auto fifo = folder / "fifo.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto dir = folder / "dir.log";
    std::filesystem::create_directory(dir);
    for (const auto& file : {fifo, dir, std::filesystem::path("/dev/null")}) {
        SCOPED_TRACE(file);
        try {
            appendLogLine(file, "line");
            ADD_FAILURE() << "written";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(file.string() + ": not written"));
        }
    }
}

TEST(LogFile, IsTheGroupsAndALinkIsWrittenAtItsTarget) {
    test::TempFolder folder;
    std::filesystem::create_directory(folder / "shared");
    const auto link = folder / "ChkPayBk.log";
    std::filesystem::create_symlink(folder / "shared" / "ChkPayBk.log", link);
    const mode_t umaskBefore = ::umask(022);
    appendLogLine(link, "first");
    appendLogLine(link, "second");
    ::umask(umaskBefore);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::readBytes(folder / "shared" / "ChkPayBk.log"), "first\nsecond\n");
    struct stat info;
    ASSERT_EQ(::stat(link.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
}

// The line that would take a log past its bound starts a new file; the full one is kept as
// "NAME.1", in place of the one before it.
TEST(LogFile, KeepsTheLatestLinesWithinItsBound) {
    test::TempFolder folder;
    const auto log = folder / "Vorpane.log";
    const auto older = folder / "Vorpane.log.1";
    const std::string nearlyFull(kMaxLogFile - 10, 'a');
    test::writeBytes(log, nearlyFull);
    appendLogLine(log, "fits");
    EXPECT_EQ(test::readBytes(log), nearlyFull + "fits\n");
    appendLogLine(log, "does not fit");
    EXPECT_EQ(test::readBytes(log), "does not fit\n");
    EXPECT_EQ(test::readBytes(older), nearlyFull + "fits\n");

    test::writeBytes(log, std::string(kMaxLogFile, 'b'));
    appendLogLine(log, "next");
    EXPECT_EQ(test::readBytes(log), "next\n");
    EXPECT_EQ(test::readBytes(older), std::string(kMaxLogFile, 'b'));
}

TEST(LogFile, ALineIsWrittenWholeOrNotAtAllOnAFullDisk) {
    test::SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const auto log = disk.path() / "ChkPayBk.log";
    // Most of a page: the next line fits only in part.
    const std::string before(3500, 'a');
    test::writeBytes(log, before);
    disk.fill();
    try {
        appendLogLine(log, std::string(1000, 'x'));
        ADD_FAILURE() << "written";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr(log.string() + ": write failed: No space left on device"));
    }
    EXPECT_EQ(test::readBytes(log), before);
}

}  // namespace
}  // namespace kel::files
