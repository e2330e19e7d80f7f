/*
 * Tests the returned cheque window against a temporary database and program folder. The fixture
 * stores three cheques and writes the settings files before each test, and scripted message boxes
 * record what the window would show. One test opens the window and walks through the records with
 * the toolbar; the other takes a settings file away and expects construction to fail.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <tuple>

#include "data/schema.h"
#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/core/error.h"
#include "platform/sql/query.h"
#include "platform/ui/scripted_message_boxes.h"
#include "support/fixtures.h"
#include "support/settings_files.h"
#include "ui/ui_test_support.h"

namespace kel::forms {
namespace {

using dataset::DatasetState;

class ReturnedChequeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureTestApplication();
        // Entered out of key order: the window shows them by entry time.
        auto connection = database.connect();
        sql::Query insert(*connection);
        // By entry time the order becomes C001, C002, C003, while C002 is inserted first, so a
        // window that kept insertion order would fail.
        for (auto [id, time, name] : {std::tuple{"C002", "20240102090000000", "台灣紙業"},
                                      std::tuple{"C001", "20240101090000000", "大同五金"},
                                      std::tuple{"C003", "20240103090000000", "永豐文具"}}) {
            insert.setSql(
                "insert into CHKPAYBK (ID, KEYINTIME, PROVIDER_NAME) values (:ID, :T, :N)");
            insert.bind("ID", std::string(id));
            insert.bind("T", std::string(time));
            insert.bind("N", std::string(name));
            insert.execute();
        }
        folder.writeConnections(database.path().string());
        test::writePowerFile(folder.path() / "Power.dat", {test::powerRow("FormChkPayBk")});
        test::writeUserFile(folder.path() / "Kelmora.dat", {{"D01", "N", "1101"}});
    }

    test::TempDatabase database{data::schemaDdl()};
    test::TempProgramFolder folder;
    ui::ScriptedMessageBoxes boxes;
};

TEST_F(ReturnedChequeWindow, OpensOnTheRegisterAndTheToolbarBrowsesIt) {
    auto window = ui::createForm<TFormChkPayBk>();
    window->show();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(window->objectName(), "FormChkPayBk");
    EXPECT_EQ(window->windowTitle(), "應付票據退票維護");
    EXPECT_EQ(window->client()->size(), QSize(793, 487));
    EXPECT_EQ(window->CDS_ChkPay.fieldCount(), 35);
    EXPECT_EQ(window->DataSource1.dataset(), &window->CDS_ChkPay);
    EXPECT_EQ(window->bsSkinStatusPanel1->caption(), "資料檢視狀態...");

    // The reference stays on the field while the cursor moves, so each later read gives the
    // current record's key.
    auto& id = window->CDS_ChkPay.fieldByName("ID");
    EXPECT_EQ(id.asString().substr(0, 4), "C001");
    EXPECT_FALSE(window->dbSBtnFirst->isEnabled());
    window->dbSBtnNext->performClick();
    EXPECT_EQ(id.asString().substr(0, 4), "C002");
    window->dbSBtnLast->performClick();
    EXPECT_EQ(id.asString().substr(0, 4), "C003");
    EXPECT_FALSE(window->dbSBtnNext->isEnabled());
    EXPECT_FALSE(window->dbSBtnLast->isEnabled());
    window->dbSBtnPrior->performClick();
    // Four Chinese characters take three bytes each in UTF-8, so 12 bytes hold the whole name and
    // any characters after it are ignored.
    EXPECT_EQ(window->CDS_ChkPay.fieldByName("PROVIDER_NAME").asString().substr(0, 12), "台灣紙業");

    // Refresh needs no right and reloads what another user added.
    database.execute(
        "insert into CHKPAYBK (ID, KEYINTIME) values ('C004', '20240104090000000');\n");
    // The row was added behind the window's back, so the count goes from 3 to 4 only if the
    // refresh reads the database again.
    window->dbSBtnRefresh->performClick();
    EXPECT_EQ(window->CDS_ChkPay.recordCount(), 4);
    EXPECT_TRUE(boxes.shown().empty());
    window->close();
}

TEST_F(ReturnedChequeWindow, MissingConnectionsFileStopsTheBuilding) {
    std::filesystem::remove(folder.path() / "dbxconnections.ini");
    try {
        ui::createForm<TFormChkPayBk>();
        // FAIL returns from the test rather than throwing, so the catch below cannot swallow it.
        FAIL() << "the window was built without a database";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("dbxconnections.ini"), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace kel::forms
