/*
 * Runs the report program as a shell command against a temporary database and checks its exit
 * code, its error text and the text of the PDF it writes. The fixture supplies the database, the
 * work folder and the connections file; a test stores its cheques first, then calls run() and
 * reads the outcome through pdfText() or leftovers(). Tests that need a full disk, a terminal or a
 * print server setting build their own command with the same environment. The last three tests
 * work inside the test process, with scripted message boxes in place of real ones. Exit code 1
 * means that the run failed, 2 that its arguments were wrong.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "data/schema.h"
#include "platform/sql/connection.h"
#include "platform/sql/query.h"
#include "platform/sql/transaction_scope.h"
#include "platform/ui/application.h"
#include "programs/lisquet/program.h"
#include "programs/lisquet/report.h"
#include "programs/lisquet/report_window.h"
#include "support/fixtures.h"
#include "support/test_doubles.h"

namespace kel::lisquet {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The values a test varies; insert() fills the other columns with fixed ones. The status is the
// CHK_TYPE code, which the register prints in words: "0" as 未兌, "2" as 已兌 and "5" as 退票.
struct Cheque {
    std::string id, status, keyTime;
    double amount;
};

// A database from the project's DDL with the accounts, departments and vouchers a report
// names, and a program folder whose connections file reaches it as "Tavrel".
class LisquetProgram : public ::testing::Test {
protected:
    test::TempDatabase db{data::schemaDdl()};
    test::TempFolder work;
    test::TempProgramFolder programFolder;
    // Built from db and programFolder, so it has to stay declared after both: members are
    // initialized in the order of their declaration.
    std::string connections = programFolder.writeConnections(db.path().string()).string();

    void SetUp() override {
        // The codes that insert() gives its cheques. With these rows present, the PDF can print
        // "2102 Payable" and "B01 Finance" rather than bare codes.
        db.execute(
            "insert into ACC_KIND (ACC_NO, ACC_NAME) values ('2102', 'Payable');\n"
            "insert into ACC_DEPART (DEP_NO, DEP_NAME) values ('B01', 'Finance');\n");
    }

    void insert(const Cheque& cheque, const std::string& memo = "存款不足") {
        auto connection = db.connect();
        sql::Query query(*connection);
        // :AMOUNT fills both AMOUNT and CURRAMT, with a rate of 1, so one out-of-range value can
        // fail on either column: the register reports CURRAMT, the single cheque AMOUNT.
        // :PROVIDER_NAME likewise serves as both provider name and cheque title.
        query.setSql(
            "insert into CHKPAYBK (ID, KEYINTIME, CHK_TYPE, AMOUNT, CURRAMT, RATE, MONEY_ID, "
            "PROVIDER_ID, PROVIDER_NAME, CHKTITLE, ACNT_ID, BANK_NAME, DEP_NO, TAR_ACCNO, MEMO, "
            "EMPLOYEE_ID, AGREE, RCVDATE, EXPDATE) values (:ID, :KEYINTIME, :CHK_TYPE, :AMOUNT, "
            ":AMOUNT, 1, '$NTD', 'F0026', :PROVIDER_NAME, :PROVIDER_NAME, 'LBT-01', :BANK_NAME, "
            "'B01', '2102', :MEMO, 'A0012', 'B0001', '2024/10/08', '2024/11/07')");
        query.bind("ID", cheque.id);
        query.bind("KEYINTIME", cheque.keyTime);
        query.bind("CHK_TYPE", cheque.status);
        query.bind("AMOUNT", cheque.amount);
        query.bind("PROVIDER_NAME", std::string("佳和運輸股份有限公司"));
        query.bind("BANK_NAME", std::string("臺灣土地銀行"));
        query.bind("MEMO", memo);
        // The program reads through a connection of its own in another process, so the row has to
        // be committed before run() starts it.
        query.execute(connection->autocommit());
    }

    // Runs the program with the arguments (already quoted for the shell) and no display.
    test::CommandRun run(const std::string& arguments,
                         const std::string& connectionsFile = {}) const {
        // The paths stand in single quotes and so must not contain one. The arguments are pasted
        // in unquoted, which lets a test add shell syntax such as ">out.pdf". An empty
        // connectionsFile selects the fixture's own file.
        return test::runCommand(
            work.path(), "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DBXCONNECTIONS='" +
                             (connectionsFile.empty() ? connections : connectionsFile) + "' '" +
                             KEL_LISQUET + "' " + arguments);
    }

    // `count` returned cheques of 1,000.00 each.
    void addRegister(int count) {
        auto connection = db.connect();
        // One transaction for all the rows: a test adds up to 40,000, and a commit for each would
        // be slow.
        sql::TransactionScope inserting(*connection);
        sql::Query query(*connection);
        query.setSql("insert into CHKPAYBK (ID, KEYINTIME, CURRAMT) values (:ID, :ID, 1000)");
        for (int i = 0; i < count; ++i) {
            // The ID is also stored as KEYINTIME, so the order of entry is the order of the
            // numbers.
            query.bind("ID", "Q" + std::to_string(nextRegisterLine_++));
            query.execute(inserting);
        }
        inserting.commit();
    }
    // Carries on from call to call so that IDs do not repeat: after addRegister(300) has used
    // Q100000 to Q100299, the next call starts at Q100300. Starting at 100000 keeps the numbers at
    // six digits, so they sort alike as text and as numbers.
    int nextRegisterLine_ = 100000;

    // The names in the work folder besides the program's own output files, sorted.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(work.path()))
            if (entry.path().extension() != ".txt") names.push_back(entry.path().filename());
        // A directory iterator gives its entries in no particular order; sorting lets the tests
        // compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The text of the PDF that the program wrote, as a PDF reader extracts it.
    std::string pdfText() const {
        // Reads out.pdf and no other name, so a test that uses this must write there. -layout
        // keeps the cells of a row on one line of text, which the register test relies on when it
        // cuts the text between two cheque numbers.
        auto text =
            test::runCommand(work.path(), std::string(KEL_PDFTOTEXT) + " -layout out.pdf -");
        // ASSERT_EQ returns without a value and would not compile in a function that returns a
        // string.
        EXPECT_EQ(text.exitCode, 0) << text.err;
        return text.out;
    }
};

TEST_F(LisquetProgram, ChequePdfHoldsTheRecordItsNamesAndItsVoucher) {
    insert({"AB0100053", "5", "20241008093000123", 1234567.5}, "存款不足退票");
    insert({"AB0100054", "0", "20241008093001123", 10});
    // Two lines of one voucher come from the cheque. The third row names the same cheque but has
    // SOURCE_FLAG 'N', so a report that matched on SOURCE_ID alone would print it too.
    db.execute(
        "insert into ACC_MAIN (MASTERBILLID, SOURCE_ID, SOURCE_FLAG, REMARK) "
        "values ('V20241100004', 'AB0100053', 'Y', 'Returned AB0100053');\n"
        "insert into ACC_MAIN (MASTERBILLID, SOURCE_ID, SOURCE_FLAG, REMARK) "
        "values ('V20241100004', 'AB0100053', 'Y', 'Returned AB0100053');\n"
        "insert into ACC_MAIN (MASTERBILLID, SOURCE_ID, SOURCE_FLAG, REMARK) "
        "values ('V-NOT-FROM-CHEQUE', 'AB0100053', 'N', 'typed by hand');\n");

    auto result = run("--pdf out.pdf FormChkPayBk AB0100053");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string text = pdfText();
    for (const char* expected :
         {"應付票據退票單",       "列印日期：",   "AB0100053",    "退票",
          "1,234,567.50",         "1.0000",       "$NTD",         "F0026",
          "佳和運輸股份有限公司", "LBT-01",       "臺灣土地銀行", "2024/10/08",
          "2024/11/07",           "B01 Finance",  "2102 Payable", "V20241100004",
          "Returned AB0100053",   "存款不足退票", "A0012",        "B0001"})
        EXPECT_THAT(text, HasSubstr(expected));
    EXPECT_THAT(text, Not(HasSubstr("V-NOT-FROM-CHEQUE")));
    EXPECT_THAT(text, Not(HasSubstr("AB0100054")));
}

TEST_F(LisquetProgram, RegisterPdfListsEveryChequeWithCountTotalAndStatusWords) {
    // Stored out of order, so that the sequence in the PDF cannot come from the order of
    // insertion. The total is 0.25 + 1000 + 2345.5 = 3,345.75.
    insert({"C3", "5", "20240103", 0.25});
    insert({"C1", "0", "20240101", 1000});
    insert({"C2", "2", "20240102", 2345.5});

    auto result = run("--pdf out.pdf FormChkPayBk ''");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string text = pdfText();
    EXPECT_THAT(text, HasSubstr("應付票據退票明細表"));
    EXPECT_THAT(text, HasSubstr("筆數：3"));
    EXPECT_THAT(text, HasSubstr("本幣金額合計：3,345.75"));
    // One line each, in the order of entry, with the status in words.
    const auto c1 = text.find("C1"), c2 = text.find("C2"), c3 = text.find("C3");
    // npos is the largest value of its type. Once c3 is known to be found, the two comparisons
    // below also fail if C1 or C2 is missing.
    ASSERT_NE(c3, std::string::npos);
    EXPECT_LT(c1, c2);
    EXPECT_LT(c2, c3);
    // The text from one cheque number to the next is that cheque's own line, so each status word
    // is tied to its cheque and not merely present somewhere.
    EXPECT_THAT(text.substr(c1, c2 - c1), HasSubstr("未兌"));
    EXPECT_THAT(text.substr(c2, c3 - c2), HasSubstr("已兌"));
    EXPECT_THAT(text.substr(c3), HasSubstr("退票"));

    // A missing cheque-number argument asks for the register too.
    ASSERT_EQ(run("--pdf out.pdf FormChkPayBk").exitCode, 0);
    EXPECT_THAT(pdfText(), HasSubstr("筆數：3"));
}

TEST_F(LisquetProgram, TextThatIsNotCp950PrintsWithTheReplacementCharacter) {
    insert({"C1", "5", "20240101", 10});
    insert({"C2", "0", "20240102", 20});
    // Written by another program: "佳" and a byte no CP950 character starts with.
    db.execute("update CHKPAYBK set PROVIDER_NAME = x'A8CEFF', MEMO = x'FF' where ID = 'C1';\n");
    // First the register, then the single cheque. The order matters: the check after the loop
    // expects out.pdf to hold the C1 report, without C2.
    for (const char* cheque : {"''", "C1"}) {
        SCOPED_TRACE(cheque);
        auto result = run(std::string("--pdf out.pdf FormChkPayBk ") + cheque);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string text = pdfText();
        // Only the bad byte is replaced; the valid character before it has to survive.
        EXPECT_THAT(text, HasSubstr("佳\uFFFD"));
        EXPECT_THAT(text, HasSubstr("C1"));
    }
    EXPECT_THAT(pdfText(), Not(HasSubstr("C2")));
    ASSERT_EQ(run("--pdf out.pdf FormChkPayBk").exitCode, 0);
    EXPECT_THAT(pdfText(), HasSubstr("筆數：2"));
}

TEST_F(LisquetProgram, LongRegisterRunsOverPagesWithTheSummaryOnceAtTheEnd) {
    {
        // The statement goes before its connection.
        auto connection = db.connect();
        sql::Query query(*connection);
        query.setSql("insert into CHKPAYBK (ID, KEYINTIME, CURRAMT) values (:ID, :ID, 1000)");
        for (int i = 0; i < 250; ++i) {
            query.bind("ID", "Q" + std::to_string(1000 + i));
            query.execute(connection->autocommit());
        }
    }

    ASSERT_EQ(run("--pdf out.pdf FormChkPayBk").exitCode, 0);
    const std::string text = pdfText();
    std::smatch pages;
    // The total is taken from the label of page 1, then looked for as the number of the last page,
    // so the test depends on no exact page count.
    ASSERT_TRUE(std::regex_search(text, pages, std::regex("第 1 頁，共 (\\d+) 頁")));
    const std::string pageCount = pages[1];
    EXPECT_GT(std::stoi(pageCount), 2);
    EXPECT_NE(text.find("第 " + pageCount + " 頁，共 " + pageCount + " 頁"), std::string::npos);
    // Every line once, in order, and the summary once, after the last line.
    size_t position = 0;
    for (int i = 0; i < 250 && position != std::string::npos; ++i) {
        // Each search starts where the previous line was found, so a line that is missing or out
        // of order gives npos and ends the loop.
        position = text.find("Q" + std::to_string(1000 + i), position);
        EXPECT_NE(position, std::string::npos) << "line Q" << 1000 + i;
    }
    EXPECT_EQ(text.find("筆數"), text.rfind("筆數"));
    EXPECT_GT(text.find("筆數：250"), text.find("Q1249"));
    EXPECT_NE(text.find("本幣金額合計：250,000.00"), std::string::npos);
}

TEST_F(LisquetProgram, AnAmountOutOfRangeIsAnErrorNamingTheChequeNeverAWrongFigure) {
    // In the last case 9e12 is accepted for each cheque alone, and only the sum, 1.8e13, is out of
    // range. The message names C2 because the total passes the limit when that cheque is added.
    struct Case {
        std::vector<Cheque> cheques;
        std::string arguments, message;
    } cases[] = {
        {{{"C1", "5", "1", 1e100}},
         "FormChkPayBk",
         "支票 C1 的本幣金額 (CURRAMT)無法列印：金額 1e+100 超出可處理的範圍"},
        {{{"C1", "5", "1", 1e100}}, "FormChkPayBk C1", "支票 C1 的票面金額 (AMOUNT)無法列印"},
        {{{"C1", "5", "1", 9e12}, {"C2", "5", "2", 9e12}},
         "FormChkPayBk",
         "本幣金額合計加到支票 C2 時金額 18,000,000,000,000.00 超出可處理的範圍"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Without this the cheques of the previous case would stay in the register and could raise
        // their own error first.
        db.execute("delete from CHKPAYBK;\n");
        for (const auto& cheque : c.cheques) insert(cheque);
        auto result = run("--pdf out.pdf " + c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_FALSE(std::filesystem::exists(work / "out.pdf"));
    }
}

TEST_F(LisquetProgram, PdfIsCompleteOrNotWrittenAndOnlyToARegularFile) {
    insert({"AB0100053", "5", "20241008093000123", 10});
    // Opening a FIFO for writing blocks until a reader comes, so a program that opened it before
    // checking the file type would hang here instead of failing.
    ASSERT_EQ(mkfifo((work / "fifo.pdf").c_str(), 0600), 0);
    std::filesystem::create_directory(work / "folder.pdf");
    struct Case {
        std::string output, message;
    } cases[] = {
        // Refused before any work: the cheque asked for is not even looked for.
        {"fifo.pdf", "輸出檔 fifo.pdf 已存在且不是一般檔案"},
        {"folder.pdf", "輸出檔 folder.pdf 已存在且不是一般檔案"},
        {"/dev/full", "輸出檔 /dev/full 已存在且不是一般檔案"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // No cheque is called NOPE. If the program looked for it before checking the output file,
        // the error would name it.
        auto result = run("--pdf " + c.output + " FormChkPayBk NOPE");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_THAT(result.err, Not(HasSubstr("NOPE")));
    }
    // The file written is complete, and written again in place.
    test::writeBytes(work / "out.pdf", "old");
    ASSERT_EQ(run("--pdf out.pdf FormChkPayBk AB0100053").exitCode, 0);
    EXPECT_THAT(pdfText(), HasSubstr("AB0100053"));
    // The exact list also shows that no temporary file stays beside the finished PDF.
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"fifo.pdf", "folder.pdf", "out.pdf"}));
}

// Runs `script` in a mount namespace of its own, where it may mount a small filesystem on
// `small`: as root, or as root of a user namespace; nullopt when this user may do neither.
std::optional<test::CommandRun> inMountNamespace(const std::filesystem::path& folder,
                                                 const std::string& script) {
    // Tries a mount namespace as the present user, then one with a user namespace, then a trial
    // tmpfs mount on `small`, which must already exist. Exit code 99 is kept for "not possible
    // here", so the script must not end with it. The script is placed inside single quotes and
    // must contain none itself.
    auto run = test::runCommand(
        folder,
        "if unshare -m true 2>/dev/null; then as='-m'; elif unshare -rm true 2>/dev/null; then "
        "as='-rm'; else exit 99; fi; unshare $as sh -c 'mount -t tmpfs -o size=4k tmpfs small "
        "2>/dev/null && umount small || exit 99; " +
            script + "'");
    if (run.exitCode == 99) return std::nullopt;
    return run;
}

TEST_F(LisquetProgram, PdfOnAFullOrNearlyFullDiskIsCompleteOrLeavesTheFormerFile) {
    addRegister(2000);
    std::filesystem::create_directory(work / "small");
    // Double quotes around the paths, unlike in run(), because this text ends up inside the single
    // quotes of inMountNamespace().
    const std::string lisquet =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
        "DBXCONNECTIONS=\"" +
        connections + "\" \"" + KEL_LISQUET + "\" --pdf ";
    ASSERT_EQ(run("--pdf whole.pdf FormChkPayBk").exitCode, 0);
    const auto size = std::filesystem::file_size(work / "whole.pdf");
    // Rounded up to whole 4096-byte pages: 10,000 bytes need (10000 + 4095) / 4096 = 3. The loop
    // below mounts pages - short + 1 of them, the extra one for the former file. With 40 pages,
    // short 0 gives 41 and short 6 gives 35.
    const auto pages = (size + 4095) / 4096;
    // A disk of 16 KB, then disks with room for the whole PDF and for a page less of it each
    // time: the writes that meet the full disk fall anywhere, the last flush and sync included.
    auto result = inMountNamespace(
        work.path(),
        "mount -t tmpfs -o size=16k tmpfs small; echo old >small/out.pdf; " + lisquet +
            "small/out.pdf FormChkPayBk; echo exit=$? >&2; ls -A small >&2; cat small/out.pdf >&2; "
            "umount small; for short in 0 1 2 3 4 5 6; do mount -t tmpfs -o size=$(((" +
            std::to_string(pages) +
            " - short + 1) * 4096)) tmpfs small; echo old >small/out.pdf; " + lisquet +
            "small/out.pdf FormChkPayBk 2>/dev/null; code=$?; if [ \"$(cat small/out.pdf)\" = "
            "old ]; then kept=old; elif [ $(stat -c %s small/out.pdf) = " +
            std::to_string(size) +
            " ]; then kept=whole; else kept=broken; fi; echo \"short $short: exit=$code $kept $(ls "
            "-A small | wc -l)\"; umount small; done");
    // A machine without the right to mount skips the test; it does not count as a failure of the
    // program.
    if (!result) GTEST_SKIP() << "this user may not mount a small filesystem (no user namespaces)";
    EXPECT_THAT(result->err, HasSubstr("無法寫入 PDF 檔 small/out.pdf：寫入失敗，磁碟可能已滿"));
    // The exit code, the folder's listing and the file's content, in the order the script prints
    // them. A listing of out.pdf alone shows that the failed run removed what it had begun.
    EXPECT_THAT(result->err, HasSubstr("exit=1\nout.pdf\nold\n"));
    // The PDF whole, or the former file alone.
    const std::regex outcome("short (\\d): exit=(\\d+) (\\w+) (\\d+)");
    int runs = 0;
    for (auto it = std::sregex_iterator(result->out.begin(), result->out.end(), outcome);
         it != std::sregex_iterator(); ++it, ++runs) {
        const std::string line = (*it)[0];
        EXPECT_TRUE(((*it)[2] == "0" && (*it)[3] == "whole") ||
                    ((*it)[2] == "1" && (*it)[3] == "old"))
            << line;
        // The number of files left on the small disk: the PDF or its predecessor, with no partial
        // file next to it.
        EXPECT_EQ((*it)[4], "1") << line;
        // With short 6 the disk has five pages fewer than the PDF needs, so this run has to fail.
        // Otherwise seven successful runs would pass without one of them meeting a full disk.
        if ((*it)[1] == "6") {
            EXPECT_EQ((*it)[3], "old") << line;
        }
    }
    // One result for each short from 0 to 6. Output that does not fit the pattern is skipped by
    // the loop, and only this count reveals it.
    EXPECT_EQ(runs, 7) << result->out << result->err;
}

TEST_F(LisquetProgram, LongTextWithoutBlanksStaysInsideItsBoxOnThePage) {
    // 200 characters with no blank, as a memo column holds at most.
    std::string memo;
    // Each piece is "M" and nine digits, so 20 pieces make 200 characters. The rising numbers make
    // a lost or swapped part visible.
    for (int i = 0; i < 20; ++i) memo += "M" + std::to_string(100000000 + i);
    insert({"AB0100053", "5", "20241008093000123", 10}, memo);
    ASSERT_EQ(run("--pdf out.pdf FormChkPayBk AB0100053").exitCode, 0);

    // Every word inside the page's printable width (A4, 15 mm margins), and the whole memo
    // there, wrapped over lines.
    auto boxes = test::runCommand(work.path(), std::string(KEL_PDFTOTEXT) + " -bbox out.pdf -");
    ASSERT_EQ(boxes.exitCode, 0) << boxes.err;
    const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)"[^>]*>([^<]*)<)re");
    std::string allWords;
    int words = 0;
    for (auto it = std::sregex_iterator(boxes.out.begin(), boxes.out.end(), word);
         it != std::sregex_iterator(); ++it, ++words) {
        // In points: the A4 width of 595.3 less the right margin of 42.5 (15 mm), plus 0.5 for
        // rounding, so no word may end beyond 553.3.
        EXPECT_LE(std::stod((*it)[2]), 595.3 - 42.5 + 0.5) << (*it)[3];
        // Joined without a separator, so a memo wrapped over several lines reads as one string
        // again and can be compared whole.
        allWords += (*it)[3];
    }
    // Guards the loop above: if the pattern matched nothing, no width would have been checked.
    EXPECT_GT(words, 20);
    EXPECT_THAT(allWords, HasSubstr(memo));
}

TEST_F(LisquetProgram, PdfShowsItsProgressOnATerminalAndStopsOnCtrlC) {
    addRegister(300);
    // `script` gives the program a terminal for its standard error.
    auto shown = test::runCommand(
        work.path(),
        "script -qec \"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
        "DBXCONNECTIONS='" +
            connections + "' '" + KEL_LISQUET + "' --pdf out.pdf FormChkPayBk\" /dev/null");
    ASSERT_EQ(shown.exitCode, 0) << shown.out;
    // A terminal merges both output streams, so the progress arrives in `out` here. In the run
    // below, standard error is captured without a terminal and must hold no percentage.
    EXPECT_THAT(shown.out, HasSubstr("產生 PDF 100%"));
    EXPECT_THAT(run("--pdf quiet.pdf FormChkPayBk").err, Not(HasSubstr("%")));

    // Interrupted once it shows its first percentage, whatever the speed of the machine: it
    // stops before its many pages are written and leaves no file behind.
    addRegister(40000);
    // Both PDFs of the first part are removed, so the empty leftovers() at the end speaks for the
    // interrupted run alone.
    std::filesystem::remove(work / "out.pdf");
    std::filesystem::remove(work / "quiet.pdf");
    const std::string target = (work / "out.pdf").string();
    // -f makes `script` flush its typescript at once, so grep can see the first percentage; the
    // wait ends after 4000 tries. The pattern for pkill starts with ^ because the shell and
    // `script` carry the same text inside their own command lines and must not get the signal. The
    // typescript goes to standard error and is then deleted, so it does not count as a leftover.
    auto stopped = test::runCommand(
        work.path(),
        "script -qfec \"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DBXCONNECTIONS='" +
            connections + "' '" + KEL_LISQUET + "' --pdf '" + target +
            "' FormChkPayBk\" typescript >/dev/null & pid=$!; for i in $(seq 4000); do grep -q "
            "% typescript 2>/dev/null && break; sleep 0.005; done; pkill -INT -f -- '^" +
            KEL_LISQUET + " --pdf " + target +
            "'; wait $pid; code=$?; cat typescript >&2; rm -f typescript; exit $code");
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_THAT(stopped.err, HasSubstr("已取消，未寫入 PDF 檔"));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(LisquetProgram, PdfToStandardOutputIsWrittenOnlyWhenComplete) {
    insert({"AB0100053", "5", "20241008093000123", 10});
    auto written = run("--pdf - FormChkPayBk AB0100053 >out.pdf");
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_THAT(pdfText(), HasSubstr("AB0100053"));
    EXPECT_EQ(leftovers(), std::vector<std::string>{"out.pdf"});

    // A line that cannot be printed, read as the pages are: nothing reaches standard output.
    insert({"C1", "5", "20241008093000124", 1e100});
    // C1 has the later key time, so a printable line comes before the failing one. Empty standard
    // output then shows that pages already begun are held back until the report is complete.
    auto failed = run("--pdf - FormChkPayBk");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_THAT(failed.err, HasSubstr("支票 C1 的本幣金額 (CURRAMT)無法列印"));
    EXPECT_EQ(failed.out, "");
}

TEST_F(LisquetProgram, PrintingNeedsAPrinterThatExists) {
    insert({"AB0100053", "5", "20241008093000123", 10});
    // No print server: no printer at all.
    const std::string noServer = "CUPS_SERVER=/nonexistent/cups.sock ";
    // Code 1 is for arguments that are well formed but find no printer; code 2 is for combinations
    // refused as arguments.
    struct Case {
        std::string arguments, message;
        int exitCode;
    } cases[] = {
        {"--print --printer NOPE FormChkPayBk AB0100053",
         "找不到印表機 'NOPE'，請確認印表機名稱 (lpstat -p 列出可用的印表機)", 1},
        {"--print FormChkPayBk AB0100053", "沒有預設印表機，請以 --printer 指定印表機", 1},
        {"--printer NOPE FormChkPayBk AB0100053", "--printer 須與 --print 一起使用", 2},
        {"--print --printer '' FormChkPayBk", "--printer 之後須指定印表機名稱", 2},
        {"--pdf out.pdf --print FormChkPayBk", "--pdf 與 --print 只能擇一", 2},
    };
    for (const auto& c : cases) {
        // Spelled out instead of calling run(), which has no place for another environment
        // variable.
        auto result =
            test::runCommand(work.path(), "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                              noServer + "DBXCONNECTIONS='" + connections + "' '" +
                                              KEL_LISQUET + "' " + c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments;
        EXPECT_THAT(result.err, HasSubstr(c.message)) << c.arguments;
    }
}

TEST_F(LisquetProgram, BadArgumentsAndMissingDataFailWithAClearMessage) {
    insert({"AB0100053", "5", "20241008093000123", 10});
    // Two different failures: a connections file that does not exist, and a valid one that names a
    // database file that does not exist. The clerk's message is the same for both, and only the
    // technical reason differs.
    const std::string missingFile = (work / "none.ini").string();
    test::TempProgramFolder otherFolder;
    const std::string noDatabase =
        otherFolder.writeConnections((work / "missing.fdb").string()).string();
    struct Case {
        std::string arguments, connectionsFile, message;
        int exitCode = 1;  // 2: the arguments are wrong
    };
    const std::string noDatabaseText = "無法連接資料庫 (Tavrel)，報表未產生；請確認資料庫連線設定";
    // The limit on a cheque number counts bytes, not characters: AB010005300 has 11, and the six
    // characters of 退票退票退票 take two bytes each in CP950, so 12. After the window name, -Q1 is
    // taken as a cheque number and not as an option.
    const std::vector<Case> cases = {
        {"", "", "未指定視窗名稱，請指定要列印的視窗 (FormChkPayBk)", 2},
        {"--pdf", "", "參數有誤 (Missing value after '--pdf'.)", 2},
        {"--pdf '' FormChkPayBk", "", "--pdf 之後須指定 PDF 輸出檔名", 2},
        {"--pdf out.pdf --landscape FormChkPayBk", "", "參數有誤 (Unknown option 'landscape'.)", 2},
        {"--pdf out.pdf", "", "未指定視窗名稱", 2},
        {"--pdf out.pdf FormChkPayBk AB0100053 extra", "", "多餘的參數 'extra'，請去掉", 2},
        {"--pdf out.pdf FormOther AB0100053", "", "報表程式不認得視窗名稱 'FormOther'", 2},
        {"FormOther AB0100053", "", "報表程式不認得視窗名稱 'FormOther'，只能列印 FormChkPayBk", 2},
        {"--pdf out.pdf FormChkPayBk AB0100099", "",
         "退票資料中沒有支票 AB0100099，請確認支票號碼，或先存檔再列印"},
        {"FormChkPayBk AB0100099", "", "退票資料中沒有支票 AB0100099"},
        {"--pdf out.pdf FormChkPayBk -Q1", "", "退票資料中沒有支票 -Q1"},
        {"--pdf out.pdf FormChkPayBk AB010005300", "",
         "支票號碼 'AB010005300' 超過 10 個位元組，不是退票資料的支票號碼；請確認支票號碼"},
        {"--pdf out.pdf FormChkPayBk 退票退票退票", "", "支票號碼 '退票退票退票' 超過 10 個位元組"},
        {"FormChkPayBk AB0100053", "", "No display available"},
        // The clerk's words, and the technical reason for an administrator.
        {"--pdf out.pdf FormChkPayBk", missingFile, noDatabaseText},
        {"--pdf out.pdf FormChkPayBk", missingFile, "Driver/Connection Registry File"},
        {"--pdf out.pdf FormChkPayBk", noDatabase, noDatabaseText},
        {"--pdf out.pdf FormChkPayBk", noDatabase, "missing.fdb"},
        {"--pdf no-such-folder/out.pdf FormChkPayBk", "",
         "無法寫入 PDF 檔 no-such-folder/out.pdf：無法在該資料夾建立檔案"},
    };
    for (const auto& c : cases) {
        auto result = run(c.arguments, c.connectionsFile);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments;
        EXPECT_THAT(result.err, HasSubstr(c.message)) << c.arguments;
        // The cases share one work folder, so an out.pdf written by any of them would also fail
        // those after it.
        EXPECT_FALSE(std::filesystem::exists(work / "out.pdf")) << c.arguments;
    }
}

TEST_F(LisquetProgram, ErrorOfARunThatWouldShowAWindowIsAlsoInTheErrorBox) {
    // Has to be set before the application object exists, since Qt picks its platform when that is
    // created. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    test::ScriptedMessageBoxes boxes;
    // The program's connections file is beside the program; here, the test's own.
    setenv("DBXCONNECTIONS", connections.c_str(), 1);
    // The argument list is a copy that does not change after the insert, so the pointers in argv
    // stay valid for the whole call. The closing null follows the C convention and is not counted
    // in argc.
    auto runInProcess = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "Lisquet.exe");
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        return runReportProgram(static_cast<int>(arguments.size()), argv.data(), boxes);
    };

    EXPECT_EQ(runInProcess({"FormOther", "AB0100053"}), 2);
    EXPECT_EQ(runInProcess({"FormChkPayBk", "AB0100099"}), 1);
    // A run with --pdf shows no window, so its error goes to no box: four failing runs leave three
    // boxes.
    EXPECT_EQ(runInProcess({"--pdf", (work / "out.pdf").string(), "FormChkPayBk", "AB0100099"}), 1);
    // A register line read as the preview paints it: the window closes on the error.
    insert({"C1", "5", "1", 1e100});
    EXPECT_EQ(runInProcess({"FormChkPayBk"}), 1);
    // The environment belongs to the whole test process. It is cleared before the first ASSERT,
    // which could otherwise leave the test early with the variable still set.
    unsetenv("DBXCONNECTIONS");
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[0].kind, test::ScriptedMessageBoxes::Kind::Error);
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("報表程式不認得視窗名稱 'FormOther'"));
    EXPECT_THAT(boxes.shown()[1].text, HasSubstr("退票資料中沒有支票 AB0100099"));
    EXPECT_THAT(boxes.shown()[2].text, HasSubstr("支票 C1 的本幣金額 (CURRAMT)無法列印"));
}

// Lines held in memory, as many as a test asks for.
class NumberedLines : public ReportLines {
public:
    explicit NumberedLines(size_t count) : count_(count) {}
    // Rewinds to the first line, so the same object can be read again from the top when the report
    // is laid out another time.
    size_t start() override {
        read_ = 0;
        return count_;
    }
    // Returns false at the end and leaves the cells as they were. The two cells match the two
    // columns that the tests below define.
    bool next(std::vector<std::string>& cells) override {
        if (read_ == count_) return false;
        cells = {"Q" + std::to_string(read_++), "1.00"};
        return true;
    }
    size_t summaryLineCount() const override { return 1; }
    // Counts the lines read so far, so it gives the full number only after next() has reached the
    // end: 筆數：200 for 200 lines. It must hold as many lines as summaryLineCount() announces
    // beforehand.
    std::vector<std::string> summary() const override { return {"筆數：" + std::to_string(read_)}; }

private:
    size_t count_, read_ = 0;
};

TEST(LisquetWindow, ALongPreviewShowsItsProgressAndCancellingClosesTheWindow) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::ensureApplication();
    test::ScriptedMessageBoxes boxes;
    Report report;
    report.columns = {{"支票號碼", 1}, {"本幣金額", 1, true}};
    // Enough lines that the layout is still running when the progress dialog appears.
    report.lines = std::make_shared<NumberedLines>(60000);

    ReportWindow window(report, "register.pdf", boxes);
    // The clerk cancels once the dialog shows, however long the window took to start painting.
    bool progressShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &window, [&] {
        auto* dialog = window.findChild<QProgressDialog*>();
        // The dialog can exist before it is visible, so the timer keeps polling until the clerk
        // could really see it.
        if (!dialog || !dialog->isVisible()) return;
        progressShown = true;
        // Stopped before cancelling, so that events handled during the cancel cannot bring the
        // timer back in here.
        watch.stop();
        dialog->cancel();
    });
    watch.start(10);
    window.show();  // lays the preview out
    QCoreApplication::processEvents();
    // A hidden window alone would prove little; this shows that it closed after the dialog had
    // been seen and cancelled.
    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(window.isVisible());
}

TEST(LisquetWindow, PreviewWindowIsTitledForTheTitleTestShowsEveryPageAndNamesItsPrintJob) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::ensureApplication();
    test::ScriptedMessageBoxes boxes;
    Report report;
    report.title = "應付票據退票明細表";
    report.documentName = "應付票據退票 AD0100037";
    report.columns = {{"支票號碼", 1}, {"本幣金額", 1, true}};
    report.lines = std::make_shared<NumberedLines>(200);

    ReportWindow window(report, "register.pdf", boxes);
    window.show();
    // Lays the pages out now, so that the page count is known without running the event loop.
    window.preview()->updatePreview();
    // The window title is a fixed text and not the report's title, while the print job takes its
    // name from documentName.
    EXPECT_EQ(window.windowTitle(), "TFormLisquet");
    EXPECT_GE(window.preview()->pageCount(), 3);
    EXPECT_EQ(window.printer().docName(), "應付票據退票 AD0100037");
}

}  // namespace
}  // namespace kel::lisquet
