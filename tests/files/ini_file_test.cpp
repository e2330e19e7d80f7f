/*
 * Checks how settings files are read and written, mostly by comparing the whole file byte for
 * byte. Reading finds sections and keys without regard to case, lets the first of two equal names
 * win and turns CP950 bytes into UTF-8 text. Writing changes one key and must leave the other
 * lines as they were. A refused or failed write must throw an Error and keep the old content.
 * Where a test reads back through a second IniFile, it checks what reached the disk and not what
 * the first object remembers.
 */
#include "platform/files/ini_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <iterator>

#include "platform/core/error.h"
#include "support/fixtures.h"

namespace kel::files {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

class IniFileTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Only a path: the file does not exist until a test writes it. It is built from folder, which
    // therefore has to be declared first.
    std::filesystem::path file = folder / "Kelmora.ini";
};

TEST_F(IniFileTest, ReadsWithWindowsRules) {
    // "客戶" and "許" in CP950; 許 ends with 0x5C, the backslash byte.
    writeBytes(file,
               "; comment=ignored\r\n"
               "[Main]\r\n"
               "  Name =  \xAB\xC8\xA4\xE1  \r\n"
               "Path=C:\\\xB3\\\r\n"
               "Quoted=\"  padded  \"\r\n"
               "name=second occurrence loses\r\n"
               "[Empty]\r\n"
               "[main]\r\n"
               "Late=in a duplicate section, never seen\r\n");
    IniFile ini(file);
    EXPECT_EQ(ini.readString("MAIN", "name"), "客戶");
    // The last byte of the value is half of a character and not a path separator, so the text has
    // to be decoded as CP950 and not handled byte by byte.
    EXPECT_EQ(ini.readString("Main", "Path"), "C:\\許");
    // Blanks around a bare value are dropped, as for Name; quotes keep them and are themselves
    // removed.
    EXPECT_EQ(ini.readString("Main", "Quoted"), "  padded  ");
    // Only the first [Main] is searched, so a key that stands in the second one counts as missing.
    EXPECT_EQ(ini.readString("Main", "Late", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("Main", "comment", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("Missing", "Name", "dflt"), "dflt");
    EXPECT_EQ(IniFile(folder / "none.ini").readString("Main", "Name", "dflt"), "dflt");
    EXPECT_TRUE(ini.sectionExists("empty"));
    EXPECT_FALSE(ini.valueExists("Empty", "Name"));
    EXPECT_THAT(ini.sectionNames(), ElementsAre("Main", "Empty"));
    // The second "name" is left out of the list, and keys keep the case they have in the file.
    EXPECT_THAT(ini.readSection("main"), ElementsAre(Pair("Name", "客戶"), Pair("Path", "C:\\許"),
                                                     Pair("Quoted", "  padded  ")));
}

TEST_F(IniFileTest, ReadsIntegersOrGivesTheDefault) {
    // A value counts only if all of it is a number in range: "12abc" is not read as 12, and
    // 2147483648, one above the largest int, gives the default. Hexadecimal is taken in either
    // case: 0x1F is 16 + 15 = 31.
    const std::pair<const char*, int> cases[] = {
        {"42", 42},         {" -7 ", -7},
        {"0x1F", 31},       {"0XfF", 255},
        {"0x", -1},         {"12abc", -1},
        {"", -1},           {"abc", -1},
        {"1.5", -1},        {"2147483647", 2147483647},
        {"2147483648", -1}, {"-2147483648", INT32_MIN},
        {"0xFFFFFFFF", -1}, {"0x100000000", -1},
    };
    std::string text = "[N]\n";
    // Case i is stored under the key k<i> and read below as K<i>, so that one file holds them all.
    for (size_t i = 0; i < std::size(cases); ++i)
        text += "k" + std::to_string(i) + "=" + cases[i].first + "\n";
    writeBytes(file, text);
    IniFile ini(file);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.readInteger("n", "K" + std::to_string(i), -1), cases[i].second)
            << cases[i].first;
    EXPECT_EQ(ini.readInteger("N", "missing", 9), 9);
}

TEST_F(IniFileTest, WritingOneKeyKeepsEveryOtherLine) {
    const std::string original = "; keep me\n[A]\nx = 1\n\n[B]\ny=2\nz=3\n\n[C]\nw=\xAB\xC8\n";
    writeBytes(file, original);
    IniFile ini(file);
    // The key is found as "y" and keeps that spelling; only its value changes.
    ini.writeString("b", "Y", "客戶");
    // A new key goes after the last key of its section, before the blank line that separates it
    // from [C].
    ini.writeString("B", "new", "n");
    ini.writeString("D", "k", "v");
    ini.writeInteger("A", "x", 5);
    // A new section goes to the end, "x = " keeps its blanks, and added lines end in a bare line
    // feed like the rest of this file.
    EXPECT_EQ(readBytes(file),
              "; keep me\n[A]\nx = 5\n\n[B]\ny=\xAB\xC8\xA4\xE1\nz=3\nnew=n\n\n[C]\nw=\xAB\xC8\n"
              "[D]\nk=v\n");
    EXPECT_EQ(IniFile(file).readString("B", "y"), "客戶");
}

TEST_F(IniFileTest, CreatesTheFileWithWindowsLineEnds) {
    IniFile ini(folder / "new.ini");
    ini.writeString("S", "k", "v");
    EXPECT_EQ(readBytes(folder / "new.ini"), "[S]\r\nk=v\r\n");
}

TEST_F(IniFileTest, RefusedWritesChangeNothing) {
    writeBytes(file, "[S]\nk=v\n");
    IniFile ini(file);
    // The file is CP950, which cannot hold all of this text, so the write is refused instead of
    // storing substitutes.
    EXPECT_THROW(ini.writeString("S", "k", "日本語のテキスト"), Error);
    // Written as it is, the line break would make a second key b.
    EXPECT_THROW(ini.writeString("S", "k", "a\nb=c"), Error);
    EXPECT_THROW(ini.writeString("S]x", "k", "v"), Error);
    // The line "a=b=v" would read back as key a with the value "b=v".
    EXPECT_THROW(ini.writeString("S", "a=b", "v"), Error);
    EXPECT_EQ(readBytes(file), "[S]\nk=v\n");
}

TEST_F(IniFileTest, FailedWriteNamesTheFile) {
    // Built outside the try block: a missing folder must not matter until something is written.
    IniFile ini(folder / "no-such-folder" / "x.ini");
    try {
        ini.writeString("S", "k", "v");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("x.ini"));
    }
}

TEST_F(IniFileTest, KeepsOwnerOnlyPermissions) {
    writeBytes(file, "[S]\nk=v\n");
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The write puts a new file in the old one's place, so the mode has to be carried over to it.
    IniFile(file).writeString("S", "k", "w");
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A settings file beside the program may be a link into the clerks' group folder: the new
// file takes the target's place, made there, so the program folder needs no write access, and
// a new file is the group's whatever the umask.
TEST_F(IniFileTest, ALinkIsWrittenAtItsTargetAndANewFileIsTheGroups) {
    const auto shared = folder / "shared";
    std::filesystem::create_directory(shared);
    const auto link = folder / "Bill.ini";
    std::filesystem::create_symlink("shared/Bill.ini", link);  // relative, and nothing there yet
    // The umask belongs to the whole process, so it is set back after the writes. Left to apply,
    // 022 would turn 0660 into 0640 and take the group's right to write.
    const mode_t umaskBefore = ::umask(022);
    IniFile(link).writeString("FormChkPayBk", "acc_check", "1");
    // The first write creates the target through the dangling link, the second replaces an
    // existing target. The link has to survive both.
    IniFile(link).writeString("FormChkPayBk", "acc_check", "0");
    ::umask(umaskBefore);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readBytes(shared / "Bill.ini"), "[FormChkPayBk]\r\nacc_check=0\r\n");
    struct stat info;
    ASSERT_EQ(::stat((shared / "Bill.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    // One entry means that no temporary file was left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared), {}), 1);
}

TEST_F(IniFileTest, AFullDiskLeavesTheFileAsItWas) {
    test::SmallDisk disk;
    // The small disk may not be available where the tests run; the test is then skipped, not
    // failed.
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const auto onDisk = disk.path() / "Search.ini";
    writeBytes(onDisk, "[Search]\nEdit=old\n");
    disk.fill();
    try {
        IniFile(onDisk).writeString("Search", "Edit", std::string(8000, 'x'));
        // Unlike FAIL, this does not leave the test, so the state of the disk is still checked.
        ADD_FAILURE() << "written";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Cannot write settings file " + onDisk.string() +
                                        ": No space left on device"));
    }
    EXPECT_EQ(readBytes(onDisk), "[Search]\nEdit=old\n");
    // Search.ini is one of the two entries; a leftover of the failed write would be a third.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 2);
}

TEST_F(IniFileTest, WritingKeepsLineEndsBlanksAndAMissingFinalLineEnd) {
    writeBytes(file, "[S]\r\nk  =  old  \r\nother=1\n[T]\nlast=x");
    IniFile ini(file);
    ini.writeString("S", "K", "new");
    ini.writeString("T", "added", "y");
    // The blanks around "=" stay, while those after the old value go with it. The last line had no
    // line end and gets one before the new key is added, or the two would run together.
    EXPECT_EQ(readBytes(file), "[S]\r\nk  =  new\r\nother=1\n[T]\nlast=x\r\nadded=y\r\n");
}

TEST_F(IniFileTest, AByteOrderMarkIsSkippedAndKeptAndTheTextIsUtf8) {
    // As a Windows editor saves it: the mark, then UTF-8 text.
    writeBytes(file, "\xEF\xBB\xBF[privite]\r\nUSERID=客戶\r\n");
    IniFile ini(file);
    EXPECT_EQ(ini.readString("privite", "USERID"), "客戶");
    // Were the mark taken as text, the first line would not start with "[" and the section would
    // be lost.
    EXPECT_THAT(ini.sectionNames(), ElementsAre("privite"));
    // With the mark in place the new text is written as UTF-8, not as CP950.
    ini.writeString("privite", "USERID", "許");
    ini.writeString("FormChkPayBk", "acc_check", "1");
    EXPECT_EQ(readBytes(file),
              "\xEF\xBB\xBF[privite]\r\nUSERID=許\r\n[FormChkPayBk]\r\nacc_check=1\r\n");
}

TEST_F(IniFileTest, AByteThatIsNotTextSpoilsOnlyItsOwnValue) {
    // 0xFF is no CP950 byte: in a value, a key and a section name.
    const std::string original =
        "[S]\nbad=a\xFF\nk=v\n\xFFkey=hidden\nn=0x1\n[\xFFsection]\nk=hidden\n[T]\nk=w\n";
    writeBytes(file, original);
    IniFile ini(file);
    EXPECT_EQ(ini.readString("S", "k"), "v");
    EXPECT_EQ(ini.readInteger("S", "n", 0), 1);
    EXPECT_EQ(ini.readString("T", "k"), "w");
    EXPECT_TRUE(ini.valueExists("S", "bad"));
    // A section whose name cannot be decoded is left out, and its keys do not fall to the section
    // before it.
    EXPECT_THAT(ini.sectionNames(), ElementsAre("S", "T"));
    for (const auto& read : std::vector<std::function<void()>>{
             [&] { ini.readString("S", "bad"); },
             [&] { ini.readInteger("S", "bad", 0); },
             [&] { ini.readSection("S"); },
         }) {
        try {
            read();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr("Kelmora.ini"));
            EXPECT_THAT(e.what(), HasSubstr("line 2"));
        }
    }

    // Writing another key must carry the undecodable lines over byte for byte.
    ini.writeString("S", "k", "x");
    std::string expected = original;
    expected.replace(expected.find("k=v"), 3, "k=x");
    EXPECT_EQ(readBytes(file), expected);
    // Finding the key does not need its old value, so a write can replace one that cannot be read.
    ini.writeString("S", "bad", "fixed");
    EXPECT_EQ(ini.readString("S", "bad"), "fixed");
}

}  // namespace
}  // namespace kel::files
