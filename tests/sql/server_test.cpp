#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "platform/sql/block.h"
#include "platform/sql/connection.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"
#include "platform/sql/status.h"
#include "platform/sql/transaction_scope.h"
#include "support/fixtures.h"

namespace kel::sql {
namespace {

constexpr const char* kSchema = R"(
create table T (ID integer not null primary key, NAME varchar(20));
insert into T values (1, 'start');
)";

std::string nameOf(Connection& c) {
    return std::get<std::string>(
        lookupFirst(c.readTransaction(), "select NAME from T where ID = 1")->at(0));
}

TEST(Server, NamedConnectionReachesTheServer) {
    test::TempDatabase db(kSchema, test::Engine::Server);
    test::TempProgramFolder folder;
    unsetenv("DBXCONNECTIONS");
    // The password comes from an owner-only connections file here.
    folder.writeConnections(db.database(), {"Password=" + db.password()});
    Connection first("Tavrel", folder.path()), second("Tavrel", folder.path());
    first.connect();
    EXPECT_EQ(nameOf(first), "start");

    Query update(first);
    update.setSql("update T set NAME = :NAME where ID = 1");
    update.bind("NAME", std::string("伺服器"));
    EXPECT_EQ(update.execute(first.autocommit()), 1);
    EXPECT_EQ(nameOf(second), "伺服器");  // connects on first use; sees the committed change
}

TEST(Server, RefusedLoginSurfacesTheServersTextWithoutThePassword) {
    test::TempDatabase db(kSchema, test::Engine::Server);
    auto params = db.params();
    params.password = "not-the-password";
    Connection connection;
    try {
        connection.connect(params);
        FAIL() << "connected with a wrong password";
    } catch (const Error& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("password"), std::string::npos) << text;
        EXPECT_EQ(text.find("not-the-password"), std::string::npos) << text;
    }
}

// One connection holds a row lock in an open transaction; the other's update waits for it.
// When the holder commits, Firebird 3 fails the waiting update with an update conflict; the
// statement runs once more and succeeds, so the waiting update's value is the final one.
TEST(Server, UpdateWaitingOnALockSucceedsAfterTheHolderCommits) {
    for (bool waiterInTransaction : {false, true}) {
        SCOPED_TRACE(waiterInTransaction ? "explicit transaction" : "own transaction");
        test::TempDatabase db(kSchema, test::Engine::Server);
        auto holder = db.connect(), waiter = db.connect();
        TransactionScope holding(*holder);
        executeDirect(holding, "update T set NAME = 'holder' where ID = 1");

        std::atomic<bool> done{false};
        std::string failure;
        std::thread waiting([&] {
            try {
                std::optional<TransactionScope> waiting;
                if (waiterInTransaction) waiting.emplace(*waiter);
                Query update(*waiter);
                update.setSql("update T set NAME = :NAME where ID = :ID");
                update.bind("NAME", std::string("waiter"));
                update.bind("ID", int64_t{1});
                update.execute(waiting ? TransactionRef(*waiting) : waiter->autocommit());
                if (waiting) waiting->commit();
            } catch (const Error& e) {
                failure = e.what();
            }
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(done) << "the update did not wait for the lock";
        holding.commit();
        waiting.join();
        EXPECT_EQ(failure, "");
        EXPECT_EQ(nameOf(*holder), "waiter");
    }
}

TEST(Server, UpdateWaitingOnALockProceedsAfterTheHolderRollsBack) {
    test::TempDatabase db(kSchema, test::Engine::Server);
    auto holder = db.connect(), waiter = db.connect();
    TransactionScope holding(*holder);
    executeDirect(holding, "update T set NAME = 'holder' where ID = 1");
    std::string failure;
    std::thread waiting([&] {
        try {
            executeDirect(waiter->autocommit(), "update T set NAME = 'waiter' where ID = 1");
        } catch (const Error& e) {
            failure = e.what();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holding.rollback();
    waiting.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(nameOf(*holder), "waiter");
}

// The holder deletes the row and commits: Firebird 3 fails the waiting statement with "cannot
// update erased record"; run once more, it finds no row and succeeds.
TEST(Server, AStatementWaitingOnARowThatIsDeletedMeanwhileFindsItGone) {
    for (const char* statement :
         {"update T set NAME = 'waiter' where ID = 1", "delete from T where ID = 1",
          "execute block as begin update T set NAME = 'waiter' where ID = 1; end"}) {
        SCOPED_TRACE(statement);
        test::TempDatabase db(kSchema, test::Engine::Server);
        auto holder = db.connect(), waiter = db.connect();
        TransactionScope holding(*holder);
        executeDirect(holding, "delete from T where ID = 1");
        std::string failure;
        std::thread waiting([&] {
            try {
                TransactionScope waiting(*waiter);
                executeDirect(waiting, statement);
                waiting.commit();
            } catch (const Error& e) {
                failure = e.what();
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holding.commit();
        waiting.join();
        EXPECT_EQ(failure, "");
        EXPECT_TRUE(test::rows(*holder, "select * from T").empty());
    }
}

// The server killed and started again: a connection found broken is attached again as its next
// piece of work begins (a lookup, a statement, a transaction), once. Work that was under way when
// the server died is not tried again: it fails saying the connection was lost.
TEST(Server, AConnectionFoundBrokenIsAttachedAgainAsTheNextWorkBegins) {
    test::PrivateServer server;
    test::TempDatabase db(kSchema, test::Engine::Server);
    auto reader = db.connect(), writer = db.connect(), saver = db.connect();
    EXPECT_EQ(nameOf(*reader), "start");
    std::optional<TransactionScope> underWay(*saver);
    executeDirect(*underWay, "update T set NAME = 'lost' where ID = 1");

    server.restart();
    EXPECT_EQ(nameOf(*reader), "start");
    executeDirect(writer->autocommit(), "update T set NAME = 'again' where ID = 1");
    try {
        underWay->commit();
        ADD_FAILURE() << "a transaction of the server that died committed";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.what();
    }
    underWay.reset();
    TransactionScope next(*saver);
    executeDirect(next, "update T set NAME = 'saved' where ID = 1");
    next.commit();
    EXPECT_EQ(nameOf(*reader), "saved");
}

// The server restarted between two statements of one scope: the second fails as a lost
// connection, whatever runs it, instead of running on a fresh attachment and committing on its
// own; nothing of the scope reaches the database.
TEST(Server, AStatementOfAScopeWhoseServerRestartedFailsAndNothingOfTheScopeStays) {
    test::PrivateServer server;
    test::TempDatabase db(kSchema, test::Engine::Server);
    auto connection = db.connect();
    const std::pair<const char*, std::function<void(TransactionScope&)>> secondHalves[] = {
        {"query",
         [](TransactionScope& scope) { run(scope, "insert into T values (2, 'second half')"); }},
        {"direct",
         [](TransactionScope& scope) {
             executeDirect(scope, "insert into T values (2, 'second half')");
         }},
        {"lookup",
         [](TransactionScope& scope) {
             lookupFirst(scope, "select NAME from T where ID = 1 with lock");
         }},
        {"block",
         [](TransactionScope& scope) {
             Block block;
             block.add("insert into T values (2, 'second half');");
             block.run(scope);
         }},
    };
    for (const auto& [kind, secondHalf] : secondHalves) {
        SCOPED_TRACE(kind);
        {
            TransactionScope scope(*connection);
            run(scope, "update T set NAME = 'first half' where ID = 1");
            server.restart();
            try {
                secondHalf(scope);
                ADD_FAILURE() << "the second half ran without the first";
            } catch (const DatabaseError& e) {
                EXPECT_TRUE(e.isConnectionLost()) << e.what();
            }
            EXPECT_THROW(scope.commit(), Error);
        }
        auto check = db.connect();
        EXPECT_EQ(test::rows(*check, "select ID, NAME from T"),
                  std::vector<std::string>{"1|start"});
    }
}

}  // namespace
}  // namespace kel::sql
