#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPrintPreviewWidget>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "data/schema.h"
#include "platform/sql/connection.h"
#include "platform/sql/query.h"
#include "platform/ui/application.h"
#include "platform/ui/scripted_message_boxes.h"
#include "programs/lisquet/program.h"
#include "programs/lisquet/report.h"
#include "programs/lisquet/report_window.h"
#include "support/fixtures.h"

namespace kel::lisquet {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(LisquetAmounts, ThousandsSeparatorsAndTwoDecimals) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0.00"},
        {5.5, "5.50"},
        {999.99, "999.99"},
        {1000, "1,000.00"},
        {123456.7, "123,456.70"},
        {1234567.5, "1,234,567.50"},
        {-1234.5, "-1,234.50"},
        {-0.001, "0.00"},
        {1e9, "1,000,000,000.00"},
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(formatAmount(amount), text) << amount;
}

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
    std::string connections = programFolder.writeConnections(db.path().string()).string();

    void SetUp() override {
        db.execute(
            "insert into ACC_KIND (ACC_NO, ACC_NAME) values ('2102', 'Payable');\n"
            "insert into ACC_DEPART (DEP_NO, DEP_NAME) values ('B01', 'Finance');\n");
    }

    void insert(const Cheque& cheque, const std::string& memo = "存款不足") {
        auto connection = db.connect();
        sql::Query query(*connection);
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
        query.execute();
    }

    // Runs the program with the arguments (already quoted for the shell) and no display.
    test::CommandRun run(const std::string& arguments,
                         const std::string& connectionsFile = {}) const {
        return test::runCommand(
            work.path(), "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DBXCONNECTIONS='" +
                             (connectionsFile.empty() ? connections : connectionsFile) + "' '" +
                             KEL_LISQUET + "' " + arguments);
    }

    // The text of the PDF that the program wrote, as a PDF reader extracts it.
    std::string pdfText() const {
        auto text =
            test::runCommand(work.path(), std::string(KEL_PDFTOTEXT) + " -layout out.pdf -");
        EXPECT_EQ(text.exitCode, 0) << text.err;
        return text.out;
    }
};

TEST_F(LisquetProgram, ChequePdfHoldsTheRecordItsNamesAndItsVoucher) {
    insert({"AB0100053", "5", "20241008093000123", 1234567.5}, "存款不足退票");
    insert({"AB0100054", "0", "20241008093001123", 10});
    db.execute(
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
    ASSERT_NE(c3, std::string::npos);
    EXPECT_LT(c1, c2);
    EXPECT_LT(c2, c3);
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
    for (const char* cheque : {"''", "C1"}) {
        SCOPED_TRACE(cheque);
        auto result = run(std::string("--pdf out.pdf FormChkPayBk ") + cheque);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string text = pdfText();
        EXPECT_THAT(text, HasSubstr("佳\uFFFD"));
        EXPECT_THAT(text, HasSubstr("C1"));
    }
    EXPECT_THAT(pdfText(), Not(HasSubstr("C2")));
    ASSERT_EQ(run("--pdf out.pdf FormChkPayBk").exitCode, 0);
    EXPECT_THAT(pdfText(), HasSubstr("筆數：2"));
}

TEST_F(LisquetProgram, LongRegisterRunsOverPagesWithTheSummaryOnceAtTheEnd) {
    auto connection = db.connect();
    sql::Query query(*connection);
    query.setSql("insert into CHKPAYBK (ID, KEYINTIME, CURRAMT) values (:ID, :ID, 1000)");
    for (int i = 0; i < 250; ++i) {
        query.bind("ID", "Q" + std::to_string(1000 + i));
        query.execute();
    }
    connection.reset();

    ASSERT_EQ(run("--pdf out.pdf FormChkPayBk").exitCode, 0);
    const std::string text = pdfText();
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(text, pages, std::regex("第 1 頁，共 (\\d+) 頁")));
    const std::string pageCount = pages[1];
    EXPECT_GT(std::stoi(pageCount), 2);
    EXPECT_NE(text.find("第 " + pageCount + " 頁，共 " + pageCount + " 頁"), std::string::npos);
    // Every line once, in order, and the summary once, after the last line.
    size_t position = 0;
    for (int i = 0; i < 250 && position != std::string::npos; ++i) {
        position = text.find("Q" + std::to_string(1000 + i), position);
        EXPECT_NE(position, std::string::npos) << "line Q" << 1000 + i;
    }
    EXPECT_EQ(text.find("筆數"), text.rfind("筆數"));
    EXPECT_GT(text.find("筆數：250"), text.find("Q1249"));
    EXPECT_NE(text.find("本幣金額合計：250,000.00"), std::string::npos);
}

TEST_F(LisquetProgram, BadArgumentsAndMissingDataFailWithAClearMessage) {
    insert({"AB0100053", "5", "20241008093000123", 10});
    const std::string missingFile = (work / "none.ini").string();
    test::TempProgramFolder otherFolder;
    const std::string noDatabase =
        otherFolder.writeConnections((work / "missing.fdb").string()).string();
    struct Case {
        std::string arguments, connectionsFile, message;
    };
    const std::vector<Case> cases = {
        {"", "", "No window name"},
        {"--pdf", "", "--pdf needs an output file"},
        {"--pdf out.pdf", "", "No window name"},
        {"--pdf out.pdf FormChkPayBk AB0100053 extra", "", "Unexpected argument 'extra'"},
        {"--pdf out.pdf FormOther AB0100053", "", "Unknown window name 'FormOther'"},
        {"FormOther AB0100053", "", "Unknown window name 'FormOther'"},
        {"--pdf out.pdf FormChkPayBk AB0100099", "",
         "No returned cheque with the number 'AB0100099'"},
        {"FormChkPayBk AB0100099", "", "No returned cheque with the number 'AB0100099'"},
        {"FormChkPayBk AB0100053", "", "No display available"},
        {"--pdf out.pdf FormChkPayBk", missingFile, "Driver/Connection Registry File"},
        {"--pdf out.pdf FormChkPayBk", noDatabase, "missing.fdb"},
        {"--pdf no-such-folder/out.pdf FormChkPayBk", "", "Cannot write the file"},
    };
    for (const auto& c : cases) {
        auto result = run(c.arguments, c.connectionsFile);
        EXPECT_NE(result.exitCode, 0) << c.arguments;
        EXPECT_THAT(result.err, HasSubstr(c.message)) << c.arguments;
        EXPECT_FALSE(std::filesystem::exists(work / "out.pdf")) << c.arguments;
    }
}

TEST_F(LisquetProgram, ErrorOfARunThatWouldShowAWindowIsAlsoInTheErrorBox) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::ScriptedMessageBoxes boxes;
    auto runInProcess = [](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "Lisquet.exe");
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        return runReportProgram(static_cast<int>(arguments.size()), argv.data());
    };

    EXPECT_EQ(runInProcess({"FormOther", "AB0100053"}), 1);
    EXPECT_EQ(runInProcess({"FormChkPayBk", "AB0100099"}), 1);
    EXPECT_EQ(runInProcess({"--pdf", (work / "out.pdf").string(), "FormChkPayBk", "AB0100099"}), 1);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].kind, ui::ScriptedMessageBoxes::Kind::Error);
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("Unknown window name 'FormOther'"));
    EXPECT_THAT(boxes.shown()[1].text, HasSubstr("No returned cheque with the number 'AB0100099'"));
}

TEST(LisquetWindow, PreviewWindowIsTitledForTheTitleTestAndShowsEveryPage) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::ensureApplication();
    Report report;
    report.title = "應付票據退票明細表";
    report.columns = {{"支票號碼", 1}, {"本幣金額", 1, true}};
    for (int i = 0; i < 200; ++i) report.rows.push_back({"Q" + std::to_string(i), "1.00"});
    report.summary = {"筆數：200"};

    ReportWindow window(report, "register.pdf");
    window.show();
    window.preview()->updatePreview();
    EXPECT_EQ(window.windowTitle(), "TFormLisquet");
    EXPECT_GE(window.preview()->pageCount(), 3);
}

}  // namespace
}  // namespace kel::lisquet
