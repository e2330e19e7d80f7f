// The base window's save over the loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "note_window.h"
#include "platform/sql/lookup.h"
#include "platform/sql/transaction_scope.h"
#include "support/fixtures.h"
#include "support/settings_files.h"
#include "support/test_application.h"
#include "support/test_doubles.h"

namespace kel::forms {
namespace {

// The server goes while a save waits for a row another user holds: the record stays in edit as
// typed, the clerk is told the connection broke, and with the server back the same post saves.
TEST(BaseWindowOnAServer, ASaveThatLosesTheServerStaysInEditAndSaysSo) {
    test::ensureTestApplication();
    test::PrivateServer server;
    test::TempDatabase database(kNotes, test::Engine::Server);
    test::TempProgramFolder folder;
    folder.writeConnections(database.database(),
                            {"Password=" + database.password(), "LockTimeout=10"});
    test::writePowerFile(folder.path() / "Power.dat", {test::powerRow("FormNote")});
    test::TestContext doubles{folder.path()};
    auto window = ui::createForm<NoteWindow>(doubles.context);
    window->ActionEditExecute();  // N1
    window->CDS_Note.fieldByName("CONTENT").setAsString("mine");
    {
        auto other = database.connect();
        sql::TransactionScope holding(*other);
        sql::executeDirect(holding, "update NOTE set CONTENT = 'theirs' where ID = 'N1'");
        std::thread crash([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            server.crash();
        });
        doubles.boxes.answer(ui::DialogButton::Ok);
        window->ActionPostExecute();
        crash.join();
    }
    EXPECT_EQ(window->CDS_Note.state(), dataset::DatasetState::Edit);
    EXPECT_EQ(window->CDS_Note.fieldByName("CONTENT").asString(), "mine");
    EXPECT_EQ(doubles.boxes.texts(),
              std::vector<std::string>{"交易失敗..!\n與資料庫伺服器的連線中斷，請稍後再試"});

    server.restart();
    window->ActionPostExecute();
    EXPECT_EQ(window->CDS_Note.state(), dataset::DatasetState::Browse);
    EXPECT_EQ(test::rows(*database.connect(), "select * from NOTE order by ID"),
              (std::vector<std::string>{"N1|mine", "N2|second"}));
}

}  // namespace
}  // namespace kel::forms
