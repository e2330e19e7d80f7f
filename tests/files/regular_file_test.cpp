// Settings and data-packet files are read only when they are regular files of a sane size:
// anything else in their place is an error naming the file and what it is, never a hang.

#include "platform/files/regular_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "platform/core/error.h"
#include "platform/files/data_packet.h"
#include "platform/files/ini_file.h"
#include "support/fixtures.h"

namespace kel::files {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;

std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(RegularFiles, AnythingElseIsRefusedWithItsKindAndLeftInPlace) {
    struct Case {
        const char* kind;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        // Read as a file, it would never end.
        {"a character device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        test::TempFolder folder;
        for (const char* name : {"Bill.ini", "Power.dat"}) {
            const fs::path file = folder / name;
            c.make(file);
            const fs::file_type before = fs::status(file).type();
            const auto refused = AllOf(HasSubstr(file.string()), HasSubstr(c.kind));
            if (file.extension() == ".ini") {
                EXPECT_THAT(errorOf([&] { IniFile(file).readString("S", "k"); }), refused);
                EXPECT_THAT(errorOf([&] { IniFile(file).writeString("S", "k", "1"); }), refused);
            } else {
                EXPECT_THAT(errorOf([&] { readDataPacket(file); }), refused);
            }
            EXPECT_EQ(fs::status(file).type(), before);
        }
    }
}

TEST(RegularFiles, SizeLimitAndMissingFile) {
    test::TempFolder folder;
    const fs::path file = folder / "Kelmora.ini";
    EXPECT_EQ(readRegularFileIfPresent(file, 10), std::nullopt);
    EXPECT_THAT(errorOf([&] { readRegularFile(file, 10); }), HasSubstr("Kelmora.ini: cannot open"));

    test::writeBytes(file, "0123456789");
    EXPECT_EQ(readRegularFile(file, 10), "0123456789");
    EXPECT_THAT(errorOf([&] { readRegularFile(file, 9); }),
                AllOf(HasSubstr("Kelmora.ini"), HasSubstr("10 bytes")));
    // A huge sparse file costs no disk, and is refused before anything is read.
    fs::resize_file(file, std::uintmax_t(1) << 40);
    EXPECT_THAT(errorOf([&] { IniFile(file).readString("S", "k"); }), HasSubstr("Kelmora.ini"));
}

}  // namespace
}  // namespace kel::files
