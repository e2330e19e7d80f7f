// A site where the clerks are ordinary users: the program folder is root's and read-only to
// them, and the files the programs write there are links into a folder of the clerks' group
// (setgid, group-writable). Every clerk of the group writes them; nobody else can.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files/ini_file.h"
#include "platform/files/log_file.h"
#include "support/fixtures.h"

namespace kel::files {
namespace {

namespace fs = std::filesystem;

constexpr gid_t kClerks = 64000;
constexpr uid_t kFirstClerk = 64001, kSecondClerk = 64002, kOutsider = 64003;

struct Site {
    Site() {
        fs::permissions(root.path(), fs::perms(0755));
        fs::create_directory(program);
        fs::permissions(program, fs::perms(0755));
        fs::create_directory(shared);
        EXPECT_EQ(::chown(shared.c_str(), 0, kClerks), 0);
        EXPECT_EQ(::chmod(shared.c_str(), 02775), 0);
        for (const char* name : {"Bill.ini", "ChkPayBk.log"})
            fs::create_symlink(shared / name, program / name);
    }

    test::TempFolder root;
    fs::path program = root / "opt", shared = root / "var";
};

mode_t modeOf(const fs::path& file) {
    struct stat info;
    return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

gid_t groupOf(const fs::path& file) {
    struct stat info;
    return ::stat(file.c_str(), &info) == 0 ? info.st_gid : gid_t(-1);
}

TEST(SiteLayout, EveryClerkOfTheGroupWritesTheSettingsAndLogsBesideTheProgram) {
    if (!test::runsAsAnyUser()) GTEST_SKIP() << "acting as other users needs root";
    const Site site;
    auto work = [&](const char* switchState, const char* line) {
        return [&site, switchState, line] {
            IniFile(site.program / "Bill.ini")
                .writeString("FormChkPayBk", "acc_check", switchState);
            appendLogLine(site.program / "ChkPayBk.log", line);
            return true;
        };
    };
    EXPECT_TRUE(test::runAs(kFirstClerk, kClerks, work("1", "first clerk")));
    EXPECT_TRUE(test::runAs(kSecondClerk, kClerks, work("0", "second clerk")));
    // Outside the group, or beside the program itself, nothing can be written.
    EXPECT_FALSE(test::runAs(kOutsider, kOutsider, work("1", "outsider")));
    EXPECT_FALSE(test::runAs(kFirstClerk, kClerks, [&] {
        IniFile(site.program / "Search.ini").writeString("Search", "Edit", "x");
        return true;
    }));

    EXPECT_EQ(IniFile(site.program / "Bill.ini").readString("FormChkPayBk", "acc_check"), "0");
    EXPECT_EQ(test::readBytes(site.shared / "ChkPayBk.log"), "first clerk\nsecond clerk\n");
    for (const char* name : {"Bill.ini", "ChkPayBk.log"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_symlink(site.program / name));
        EXPECT_EQ(modeOf(site.shared / name), 0660u);
        EXPECT_EQ(groupOf(site.shared / name), kClerks);
    }
    EXPECT_FALSE(fs::exists(site.program / "Search.ini"));
}

}  // namespace
}  // namespace kel::files
