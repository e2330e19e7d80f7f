/*
 * Runs the built module and its hosts as separate processes and judges them by exit code, standard
 * output and standard error. One test reads the module's symbol table with nm. The Entries tests
 * copy the driver and the module into a temporary program folder with its settings files, and
 * compare the lines the driver prints about message boxes, results and windows. SetUp leaves out
 * the rights file, so a test that needs it must call writePower before it starts the driver. The
 * Host tests start the host program from the folder it was built in.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "data/schema.h"
#include "declared_modules.h"
#include "platform/core/program_folder.h"
#include "platform/sql/query.h"
#include "support/fixtures.h"
#include "support/settings_files.h"

namespace kel {
namespace {

namespace fs = std::filesystem;

// The module libraries, the driver and the host are all looked up here, so they must be built into
// the same folder as this test.
const fs::path kBuiltPrograms = executableFolder();

// Comparing whole sets catches a missing entry as well as an extra export.
TEST(ModuleExports, EveryDeclaredModuleExportsExactlyShowFormAndShowForm2) {
    test::TempFolder folder;
    for (const modules::DeclaredModule& module : modules::kDeclaredModules) {
        const fs::path library = kBuiltPrograms / module.library;
        // Undefined symbols are left out because nm prints them without an address, which would
        // put the three-word reading below out of step.
        test::CommandRun symbols =
            test::runCommand(folder.path(), "nm -D --defined-only '" + library.string() + "'");
        ASSERT_EQ(symbols.exitCode, 0) << symbols.err;
        // "address type name" lines; a local symbol (a lower-case type, such as the sanitizers'
        // builds keep in the dynamic table) is not exported.
        std::set<std::string> names;
        std::istringstream lines(symbols.out);
        // A line such as "0000000000001139 T ShowForm" is kept, the same with "t" is not. The cast
        // is needed because isupper is undefined for a negative char.
        for (std::string address, type, name; lines >> address >> type >> name;)
            if (std::isupper(static_cast<unsigned char>(type[0]))) names.insert(name);
        EXPECT_EQ(names, (std::set<std::string>{"ShowForm", "ShowForm2"})) << symbols.out;
    }
}

// A program folder as a host has it: the driver host and the module side by side, the rights
// file, and the connections file reaching a database with one returned cheque.
class Entries : public ::testing::Test {
protected:
    // The programs are copied, not linked: the driver finds the module beside the file that
    // /proc/self/exe names, and a link would lead back to the build folder.
    void SetUp() override {
        for (const char* program : {"entry_driver", "libchkpaybk.so"})
            fs::copy_file(kBuiltPrograms / program, folder.path() / program);
        auto connection = database.connect();
        sql::Query insert(*connection);
        insert.setSql("insert into CHKPAYBK (ID, KEYINTIME) values ('C001', '20240101090000000')");
        insert.execute(connection->autocommit());
        folder.writeConnections(database.path().string());
        test::writeUserFile(folder.path() / "Kelmora.dat", {{"D01", "N", "1101"}});
    }

    // Kept apart from SetUp so that a test can run without the file. An empty optional writes the
    // right as no value, which is distinct from 0.
    void writePower(std::optional<int> browse) {
        test::writePowerFile(folder.path() / "Power.dat",
                             {test::powerRow("FormChkPayBk", {{"S_BROWSE", browse}})});
    }

    test::CommandRun drive(const std::string& arguments) {
        return test::runCommand(folder.path(),
                                "QT_QPA_PLATFORM=offscreen ./entry_driver " + arguments);
    }

    test::TempDatabase database{data::schemaDdl()};
    test::TempProgramFolder folder;
};

// The driver counts each window once, so "windows seen: 1" means one window per call, and "alive
// after call: 0" means it was destroyed before the entry returned, not just hidden.
TEST_F(Entries, BothEntriesShowTheWindowAndReturnZeroWhenItIsClosed) {
    writePower(1);
    for (const char* entry : {"ShowForm", "ShowForm2"}) {
        for (const char* close : {"button", "caption"}) {
            test::CommandRun driven = drive(std::string("--entry ") + entry + " --close " + close);
            EXPECT_EQ(driven.exitCode, 0) << driven.err;
            EXPECT_EQ(driven.out, "result: 0\nalive after call: 0\nwindows seen: 1\nlocale: C\n")
                << entry << " closed by the " << close << "\n"
                << driven.err;
        }
    }
}

// With "--close none" the driver presses only message boxes, so the run can end only if the window
// closes by itself. Two boxes and two windows seen show that the second call does not reuse the
// first window.
TEST_F(Entries, WithoutTheBrowseRightEachCallOpensAFreshWindowThatClosesItself) {
    writePower(0);
    for (const char* entry : {"ShowForm", "ShowForm2"}) {
        test::CommandRun driven =
            drive(std::string("--entry ") + entry + " --calls 2 --close none");
        EXPECT_EQ(driven.out,
                  "box: 權限不足\nresult: 0\nalive after call: 0\n"
                  "box: 權限不足\nresult: 0\nalive after call: 0\n"
                  "windows seen: 2\nlocale: C\n")
            << entry << "\n"
            << driven.err;
    }
}

TEST_F(Entries, MissingRightsFileIsReportedAndTheEntryReturnsZero) {
    test::CommandRun driven = drive("--close button");
    // Loading fails in the creation handler (reported, the window goes on), then the browse
    // check at showing fails on the closed rights table and leaves the entry.
    std::istringstream lines(driven.out);
    std::string first, second, rest;
    std::getline(lines, first);
    std::getline(lines, second);
    // The output holds no NUL character, so this takes all that is left, line ends included.
    std::getline(lines, rest, '\0');
    EXPECT_NE(first.find("Power.dat"), std::string::npos) << driven.out;
    // A search backwards from position 0 can match only there, so this tests how the line starts.
    EXPECT_EQ(second.rfind("box: ", 0), 0u) << driven.out;
    EXPECT_EQ(rest, "result: 0\nalive after call: 0\nwindows seen: 0\nlocale: C\n") << driven.out;
    EXPECT_NE(driven.err.find("ShowForm: "), std::string::npos) << "standard error has it too";
}

TEST_F(Entries, WindowThatCannotBeBuiltIsReportedAndTheEntryReturnsZero) {
    writePower(1);
    // SetUp wrote this file; without it the window cannot reach its database and is never shown,
    // hence no window seen.
    fs::remove(folder.path() / "dbxconnections.ini");
    test::CommandRun driven = drive("--entry ShowForm2");
    EXPECT_EQ(driven.exitCode, 0);
    EXPECT_NE(driven.out.find("box: "), std::string::npos) << driven.out;
    EXPECT_NE(driven.out.find("result: 0\nalive after call: 0\nwindows seen: 0\n"),
              std::string::npos)
        << driven.out;
    EXPECT_NE(driven.err.find("dbxconnections.ini"), std::string::npos) << driven.err;
}

// On Unix, Qt's application object sets the locale from the environment. The environment names
// C.UTF-8 and the driver sets C before the call, so a locale that was not put back would print as
// "C.UTF-8".
TEST_F(Entries, TheHostsLocaleSurvivesTheApplicationObject) {
    writePower(1);
    test::CommandRun driven = test::runCommand(
        folder.path(), "LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen ./entry_driver --c-locale");
    EXPECT_NE(driven.out.find("locale: C\n"), std::string::npos) << driven.out;
}

// The two seconds give the host time to open its window before the signal. The expected 143 is 128
// + 15, the shell's code for an end by SIGTERM; 137 is 128 + 9, for SIGKILL.
TEST_F(Entries, HostEndsOnTerminationWhileTheWindowIsOpen) {
    writePower(1);
    fs::copy_file(kBuiltPrograms / "kelmora", folder.path() / "kelmora");
    // `timeout` passes the termination on and kills outright after 20 s, so a host that
    // ignored it ends with 137 instead of hanging the test.
    test::CommandRun hosted = test::runCommand(
        folder.path(),
        "QT_QPA_PLATFORM=offscreen timeout -s KILL 20 ./kelmora & pid=$!; sleep 2; "
        "kill -TERM $pid; wait $pid; echo \"exit $?\"");
    EXPECT_EQ(hosted.out, "exit 143\n") << hosted.err;
}

class Host : public ::testing::Test {
protected:
    // The environment text is put before the quoted program path, so it may be assignments or, as
    // below, an "env -u" command.
    test::CommandRun host(const std::string& arguments, const std::string& environment = "") {
        return test::runCommand(
            folder.path(),
            environment + " '" + (kBuiltPrograms / "kelmora").string() + "' " + arguments);
    }
    test::TempFolder folder;
};

// With all three variables removed, Qt is given neither a display nor a platform to use instead.
// The host still prints the entry's result, 0, and the reason goes to standard error only.
TEST_F(Host, WithoutADisplayTheEntryReturnsZeroAndSaysWhy) {
    for (const char* entry : {"", "--entry ShowForm2"}) {
        test::CommandRun hosted =
            host(entry, "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
        EXPECT_EQ(hosted.exitCode, 0);
        EXPECT_EQ(hosted.out, "0\n");
        EXPECT_NE(hosted.err.find("No display available"), std::string::npos) << hosted.err;
    }
}

TEST_F(Host, ModuleThatCannotBeLoadedOrLacksTheEntryOrWrongArgumentsAreAnError) {
    struct Case {
        std::string arguments;
        std::string error;
        int exitCode;  // 2: the arguments are wrong
    };
    // The empty module loads but exports only OtherEntry, so it gets past loading and fails at the
    // entry lookup. Paths are quoted for the shell.
    const std::vector<Case> cases{
        {"'" + (folder.path() / "missing.so").string() + "'", "cannot load the module", 1},
        {"'" + (kBuiltPrograms / "libempty_module.so").string() + "'", "has no entry ShowForm", 1},
        {"--entry ShowForm3", "unknown entry 'ShowForm3'", 2},
        {"--entry", "Missing value after '--entry'", 2},
        {"--bogus", "Unknown option 'bogus'", 2},
        {"one.so two.so", "extra argument 'two.so'\nusage: kelmora", 2},
    };
    for (const auto& c : cases) {
        test::CommandRun hosted = host(c.arguments);
        EXPECT_EQ(hosted.exitCode, c.exitCode) << c.arguments;
        // No result may be printed when no entry was called; the usage text belongs to standard
        // error too.
        EXPECT_EQ(hosted.out, "") << c.arguments;
        EXPECT_NE(hosted.err.find(c.error), std::string::npos) << hosted.err;
    }
}

}  // namespace
}  // namespace kel
