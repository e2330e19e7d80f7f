// A program's log line reaches the system log always, standard error for a failure, and the log
// file when it can: a log that cannot be written loses nothing.

#include "platform/files/program_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/fixtures.h"
#include "support/service_doubles.h"

namespace kel::files {
namespace {

using ::testing::HasSubstr;
using Kind = SystemLog::Kind;

// Fixes the clock at 2027/01/04 09:05:07 for both tests, so an expected line can be spelled out
// whole, time stamp included.
class ProgramLogTest : public ::testing::Test {
protected:
    ProgramLogTest() { clock.fix({2027, 1, 4, 9, 5, 7, 0}); }

    test::TempFolder folder;
    test::RecordingSystemLog systemLog;
    test::TestClock clock;
};

TEST_F(ProgramLogTest, AChangeGoesToTheFileAndTheSystemLog) {
    const ProgramLog log(folder / "ChkPayBk.log", "FormChkPayBk", systemLog, clock);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(log.change("U01", "save A0001 voucher V2027010001"));
    // An empty user is written as "-", which keeps the user's place in the line: "2027/01/04
    // 09:05:07 - FormChkPayBk delete A0002 voucher -".
    EXPECT_TRUE(log.change("", "delete A0002 voucher -"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const std::string saved = "2027/01/04 09:05:07 U01 FormChkPayBk save A0001 voucher V2027010001";
    const std::string deleted = "2027/01/04 09:05:07 - FormChkPayBk delete A0002 voucher -";
    EXPECT_EQ(test::readBytes(folder / "ChkPayBk.log"), saved + "\n" + deleted + "\n");
    ASSERT_EQ(systemLog.lines().size(), 2u);
    EXPECT_EQ(systemLog.lines()[0].kind, Kind::Change);
    EXPECT_EQ(systemLog.lines()[0].text, saved);
    EXPECT_EQ(systemLog.lines()[1].text, deleted);
}

TEST_F(ProgramLogTest, AFailureTheFileCannotKeepStillReachesTheSystemLogAndStandardError) {
    const auto notAFile = folder / "ChkPayBk.log";
    // A folder under the log's name cannot be opened for writing even by root, so the failure does
    // not depend on who runs the test, as one made with permission bits would.
    std::filesystem::create_directory(notAFile);
    const ProgramLog log(notAFile, "FormChkPayBk", systemLog, clock);
    ::testing::internal::CaptureStderr();
    // The result tells whether the file kept the line; false does not mean the line is lost, as
    // the checks below show.
    EXPECT_FALSE(log.failure("U01", "save A0001: 交易失敗..! (lock conflict)"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line =
        "2027/01/04 09:05:07 U01 FormChkPayBk save A0001: 交易失敗..! (lock conflict)";
    // The reason carries the stamp and the program's name but no user, and is itself logged as a
    // failure, after the line it explains.
    const std::string why = "2027/01/04 09:05:07 FormChkPayBk: " + notAFile.string() +
                            ": not written: it is not a regular file";
    EXPECT_EQ(err, line + "\n" + why + "\n");
    ASSERT_EQ(systemLog.lines().size(), 2u);
    EXPECT_EQ(systemLog.lines()[0].kind, Kind::Failure);
    EXPECT_EQ(systemLog.lines()[0].text, line);
    EXPECT_EQ(systemLog.lines()[1].kind, Kind::Failure);
    EXPECT_EQ(systemLog.lines()[1].text, why);

    // A change the file cannot keep is on standard error too, after why.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(log.change("U01", "delete A0001 voucher -"));
    // The text searched for spans a line break, so it fixes the order too: for a change the reason
    // comes first, the reverse of the failure above.
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("not a regular file\n2027/01/04 09:05:07 U01 FormChkPayBk delete A0001 "
                          "voucher -\n"));
}

}  // namespace
}  // namespace kel::files
