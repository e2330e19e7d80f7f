// A log line stays one readable line of bounded size, and the log is written only when it is a
// regular file: never a hang on a FIFO.

#include "platform/files/log_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace kel::files
