/*
 * Runs the demo builder as a separate process and checks the database and settings files it leaves
 * in a folder. DemoFolder builds one folder of 96 cheques for its suite; its tests only read from
 * it, each over a fresh connection. The free-standing tests make their own folders, because they
 * rerun the builder, edit its files or give it bad arguments. runDemo yields just the exit status,
 * and test::runCommand serves where the printed text matters too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <map>
#include <string>
#include <vector>

#include "platform/core/program_folder.h"
#include "platform/files/data_packet.h"
#include "platform/files/ini_file.h"
#include "platform/sql/connection.h"
#include "platform/sql/query.h"
#include "support/fixtures.h"

// POSIX leaves this declaration to the program; passing it on gives the child the same environment
// as the test.
extern char** environ;

namespace kel::data {
namespace {

namespace fs = std::filesystem;
using test::rows;
using ::testing::ElementsAre;

// Runs the built demo builder with the arguments; returns its exit status.
int runDemo(std::vector<std::string> arguments) {
    std::string program = (executableFolder() / "kelmora-demo").string();
    arguments.insert(arguments.begin(), program);
    // These pointers lead into the strings of arguments, so that vector must not change from here
    // until the child is started. The program path is inserted beforehand for this reason, and the
    // list ends with a null pointer as posix_spawn requires.
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1, as does one that could not be
    // started, so a crash is not mistaken for the refusals 1 and 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string single(sql::Connection& connection, const std::string& statement) {
    auto all = rows(connection, statement);
    return all.empty() ? "<none>" : all.front();
}

// One demo folder, built once for the suite through the named connection it writes.
class DemoFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new test::TempFolder;
        // The first test expects this same 96 in CHKPAY, so the two change together.
        ASSERT_EQ(runDemo({folder_->path().string(), "--cheques", "96"}), 0);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        connection_ = std::make_unique<sql::Connection>("Tavrel", folder_->path());
        connection_->connect();
    }
    // The connection goes after each test, and therefore before the suite's folder is deleted.
    void TearDown() override { connection_.reset(); }
    static fs::path file(const char* name) { return folder_->path() / name; }

    static test::TempFolder* folder_;
    std::unique_ptr<sql::Connection> connection_;
};
test::TempFolder* DemoFolder::folder_ = nullptr;

TEST_F(DemoFolder, NamedConnectionReachesTheDemoDatabase) {
    files::IniFile connections(file("dbxconnections.ini"));
    // canonical resolves links, so the stored path has to be absolute and fully resolved even when
    // the temporary folder is reached through a link.
    EXPECT_EQ(connections.readString("Tavrel", "Database"),
              fs::canonical(folder_->path() / "KELMORA.FDB").string());
    EXPECT_EQ(connections.readString("Tavrel", "DriverName"), "Interbase");
    EXPECT_FALSE(connections.valueExists("Tavrel", "Password"));
    EXPECT_EQ(single(*connection_, "select count(*) from CHKPAY"), "96");
    // Loaded without synchronous writes, the finished database writes its pages synchronously.
    EXPECT_EQ(single(*connection_, "select MON$FORCED_WRITES from MON$DATABASE"), "1");
}

TEST_F(DemoFolder, IssuedChequesInEveryStatusAndReturnedOnesWithVouchers) {
    std::map<std::string, int> perStatus;
    // A row such as "0|60" is split at the bar into status "0" and count 60.
    for (const auto& row : rows(*connection_, "select CHK_TYPE, count(*) from CHKPAY group by 1")) {
        auto bar = row.find('|');
        perStatus[row.substr(0, bar)] = std::stoi(row.substr(bar + 1));
    }
    // The size is checked before the lookups, because operator[] would add a missing status with
    // count 0.
    EXPECT_EQ(perStatus.size(), 3u);
    EXPECT_GT(perStatus["0"], 0);
    EXPECT_GT(perStatus["2"], 0);
    // At least three are needed: two returned records come from another document, which leaves one
    // or more that can have a voucher.
    ASSERT_GT(perStatus["5"], 2);

    // Each returned cheque has its returned record, with the issued cheque's time stamp.
    EXPECT_EQ(single(*connection_,
                     "select count(*) from CHKPAYBK b join CHKPAY p on p.ID = b.ID "
                     "and p.KEYINTIME = b.KEYINTIME and p.CHK_TYPE = '5'"),
              std::to_string(perStatus["5"]));
    // The join above passes over a returned record that has no matching cheque; comparing the
    // plain count as well rules such records out.
    EXPECT_EQ(single(*connection_, "select count(*) from CHKPAYBK"),
              std::to_string(perStatus["5"]));
    EXPECT_EQ(single(*connection_, "select count(*) from CHKPAYBK where SOURCEID is not null"),
              "2");
    // Records from another document have no voucher; most others have one, headed in ACC_MAST.
    EXPECT_EQ(single(*connection_,
                     "select count(*) from CHKPAYBK b join ACC_MAIN m on m.SOURCE_ID = b.ID "
                     "where b.SOURCEID is not null"),
              "0");
    // Also keeps the two checks below from passing merely because there are no vouchers.
    EXPECT_NE(single(*connection_, "select count(*) from ACC_MAIN where SOURCE_FLAG = 'Y'"), "0");
    // Counts voucher lines lacking either their heading or their returned cheque.
    EXPECT_EQ(single(*connection_,
                     "select count(*) from ACC_MAIN m where not exists (select 1 from ACC_MAST h "
                     "where h.MASTERBILLID = m.MASTERBILLID) or not exists (select 1 from "
                     "CHKPAYBK b where b.ID = m.SOURCE_ID)"),
              "0");
    // Each voucher reverses the cheque's payment: the bank account's ledger account debited,
    // the contra account credited, for the local amount.
    EXPECT_EQ(single(*connection_,
                     "select count(*) from ACC_MAIN m join CHKPAYBK b on b.ID = m.SOURCE_ID "
                     "join BANK_ACCOUNT a on a.ACNT_ID = b.ACNT_ID where not (m.ITEM_NO = 1 and "
                     "m.ACC_NO = a.BANKSUB and m.DEBIT_AMT = b.CURRAMT and m.CREDIT_AMT = 0 or "
                     "m.ITEM_NO = 2 and m.ACC_NO = b.TAR_ACCNO and m.DEBIT_AMT = 0 and "
                     "m.CREDIT_AMT = b.CURRAMT)"),
              "0");
}

TEST_F(DemoFolder, ValuesHaveTheirTextForms) {
    // Counts the rows that break any one of the forms, so zero clears them all.
    EXPECT_EQ(single(*connection_,
                     "select count(*) from CHKPAY where KEYINTIME not similar to '[0-9]{16,17}' "
                     "or RCVDATE not similar to '[0-9]{4}/[0-9]{2}/[0-9]{2}' "
                     "or EXPDATE not similar to '[0-9]{4}/[0-9]{2}/[0-9]{2}' "
                     "or MONEY_ID <> '$NTD' or TITLE not in ('Y', 'N')"),
              "0");
    // Both lengths of the time stamp occur.
    EXPECT_EQ(single(*connection_, "select count(distinct char_length(KEYINTIME)) from CHKPAY"),
              "2");
    EXPECT_EQ(single(*connection_, "select count(*) from ACC_KIND where ACC_NAME is null"), "2");
    EXPECT_EQ(single(*connection_,
                     "select PROVIDER_NAME, PAGE_TITLE1 from PROVIDER where PROVIDER_ID = 'F0001'"),
              "永信五金股份有限公司|永信五金股份有限公司");
    EXPECT_EQ(
        single(*connection_, "select count(*) from SYS_FORMDATA where FORM_NAME = 'FormChkPayBk'"),
        "0");
}

TEST_F(DemoFolder, SettingsFilesReadBack) {
    auto power = files::readDataPacket(file("Power.dat"));
    ASSERT_EQ(power.fields.size(), 8u);
    EXPECT_EQ(power.fields[0].name, "Form_name");
    // Name and type are joined, as in "S_EDIT:i4", so one comparison covers both and the order
    // too.
    std::vector<std::string> rights;
    for (const auto& f : power.fields) rights.push_back(f.name + ":" + f.type);
    EXPECT_THAT(rights, ElementsAre("Form_name:string", "S_INSERT:i4", "S_DELETE:i4", "S_EDIT:i4",
                                    "S_POST:i4", "S_BROWSE:i4", "S_PRINT:i4", "S_AGREE:i4"));
    ASSERT_GE(power.rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(power.rows[0][0]), "FormChkPayBk");
    // Starts at 1 because field 0 is the window's name. std::get throws if a right is not held as
    // an integer.
    for (size_t i = 1; i < 8; ++i) EXPECT_EQ(std::get<int64_t>(power.rows[0][i]), 1) << i;

    auto user = files::readDataPacket(file("Kelmora.dat"));
    ASSERT_EQ(user.rows.size(), 1u);
    std::map<std::string, std::string> values;
    for (size_t i = 0; i < user.fields.size(); ++i)
        values[user.fields[i].name] = std::get<std::string>(user.rows[0][i]);
    EXPECT_EQ(values["ACC_LINK"], "Y");
    // The department number from the settings file is looked up in the database, so the two must
    // agree; the ledger account below is checked in the same way.
    EXPECT_EQ(single(*connection_,
                     "select DEP_NAME from ACC_DEPART where DEP_NO = '" + values["DEP_NO"] + "'"),
              "會計部");
    EXPECT_EQ(single(*connection_,
                     "select ACC_NAME from ACC_KIND where ACC_NO = '" + values["ACC_ID1"] + "'"),
              "應付帳款");

    EXPECT_EQ(files::IniFile(file("Kelmora.ini")).readString("privite", "USERID"), "A0012");
    // The fallback is 0, so a missing key fails the test.
    EXPECT_EQ(files::IniFile(file("Bill.ini")).readInteger("FormChkPayBk", "acc_check", 0), 1);
}

// A folder that holds a database or settings files may be a site's: it is left as it is, and
// replaced only when the builder is told so, with the same data as the first run.
TEST(Demo, RerunIsRefusedUnlessToldToReplaceAndThenGivesTheSameData) {
    test::TempFolder folder;
    std::string dir = (folder.path() / "new" / "demo").string();  // made when missing
    // Opens the database by its path, not through the settings. The connection is local, so it is
    // closed before the builder runs again, and the rows are ordered so that equal data compares
    // equal.
    auto snapshot = [&] {
        sql::ConnectionParams params;
        params.database = dir + "/KELMORA.FDB";
        sql::Connection connection;
        connection.connect(params);
        auto all = rows(connection, "select * from CHKPAY order by ID");
        auto more = rows(connection, "select * from ACC_MAIN order by MASTERBILLID, ITEM_NO");
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    ASSERT_EQ(runDemo({dir, "--cheques", "40"}), 0);
    auto first = snapshot();
    // A mark to follow: this "0" must survive the refused run, and the replacing run must set it
    // back to "1".
    files::IniFile(fs::path(dir) / "Bill.ini").writeString("FormChkPayBk", "acc_check", "0");
    const std::string demo = "'" + (executableFolder() / "kelmora-demo").string() + "' ";
    // Asks for 10 cheques instead of 40, so a run that wrote in spite of refusing would show in
    // the snapshot.
    const auto refused = test::runCommand(dir, demo + ". --cheques 10");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err, ::testing::HasSubstr(" 已有 KELMORA.FDB、Power.dat、Kelmora.dat、"
                                                  "Kelmora.ini、Bill.ini、dbxconnections.ini，"));
    EXPECT_THAT(refused.err, ::testing::HasSubstr("請加上 --replace"));
    EXPECT_EQ(snapshot(), first);
    EXPECT_EQ(files::IniFile(fs::path(dir) / "Bill.ini").readString("FormChkPayBk", "acc_check"),
              "0");

    ASSERT_EQ(runDemo({dir, "--cheques", "40", "--replace"}), 0);
    // Whole rows are compared, KEYINTIME included, so the data must not depend on when the builder
    // runs.
    EXPECT_EQ(snapshot(), first);
    EXPECT_GT(first.size(), 40u);  // the cheques and some voucher lines
    EXPECT_EQ(files::IniFile(fs::path(dir) / "Bill.ini").readString("FormChkPayBk", "acc_check"),
              "1");

    // One file is enough, whatever the database's name.
    for (const char* held : {"site.FDB", "Search.ini"}) {
        SCOPED_TRACE(held);
        test::TempFolder site;
        // The file is empty: its presence is what counts, not its content.
        test::writeBytes(site.path() / held, "");
        EXPECT_EQ(runDemo({site.path().string()}), 1);
        // Nothing else may have been written before the refusal.
        EXPECT_FALSE(fs::exists(site.path() / "Power.dat"));
    }
}

TEST(Demo, ShowsProgressOnlyToATerminal) {
    test::TempFolder folder;
    const std::string demo =
        "'" + (executableFolder() / "kelmora-demo").string() + "' . --cheques 40";
    // Here standard error is captured, not a terminal, so a successful run must leave it empty.
    const test::CommandRun piped = test::runCommand(folder.path(), demo);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    // `script` gives the builder a terminal for standard error.
    const test::CommandRun onTerminal =
        test::runCommand(folder.path(), "script -qec \"" + demo + " --replace\" /dev/null");
    ASSERT_EQ(onTerminal.exitCode, 0) << onTerminal.err;
    // script copies what its terminal shows to standard output, hence out and not err. The
    // percentage is padded to three places: 20 of 40 gives " 50%".
    EXPECT_THAT(onTerminal.out, ::testing::HasSubstr("寫入支票  50% (20/40)"));
    // The terminal turns the line end into "\r\n", which shows that the finished progress line is
    // closed.
    EXPECT_THAT(onTerminal.out, ::testing::HasSubstr("寫入支票 100% (40/40)\r\n"));
}

TEST(Demo, BadArgumentsAreRefused) {
    test::TempFolder folder;
    EXPECT_EQ(runDemo({}), 2);
    EXPECT_EQ(runDemo({folder.path().string(), "--cheques", "many"}), 2);
    EXPECT_EQ(runDemo({folder.path().string(), "--cheques", "-3"}), 2);
    // A well-formed number that the builder will not accept gives 1, while arguments it cannot
    // read give 2.
    EXPECT_EQ(runDemo({folder.path().string(), "--cheques", "20000000"}), 1);
    EXPECT_FALSE(fs::exists(folder.path() / "KELMORA.FDB"));
}

}  // namespace
}  // namespace kel::data
