// The grid's table model tells its view only what the dataset's changes name.
#include <gtest/gtest.h>
#include <QAbstractItemModel>

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/provider.h"
#include "platform/dbcontrols/dataset_table_model.h"
#include "platform/sql/connection.h"
#include "support/fixtures.h"

namespace kel::dbcontrols {
namespace {

using dataset::ClientDataset;
using dataset::DataSource;

// What the model told its view, as text: "reset", "inserted 200-399", "removed 1-1",
// "changed 0,0-0,1" (the rectangle from row,column to row,column).
class ModelSignals {
public:
    // The connections name no receiver object, so each slot runs at once inside the emit. The
    // order of the texts in heard is therefore the order in which the model spoke.
    explicit ModelSignals(DatasetTableModel& model) {
        // Makes one slot per label for the two signals that share a signature. The label is kept
        // as a bare pointer, which holds because the callers pass string literals.
        auto rows = [this](const char* what) {
            return [this, what](const QModelIndex&, int first, int last) {
                heard.push_back(std::string(what) + " " + std::to_string(first) + "-" +
                                std::to_string(last));
            };
        };
        QObject::connect(&model, &QAbstractItemModel::modelReset,
                         [this] { heard.push_back("reset"); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, rows("inserted"));
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, rows("removed"));
        // The signal also carries a list of roles; the slot takes only the two corners, and Qt
        // drops the rest.
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             heard.push_back("changed " + std::to_string(from.row()) + "," +
                                             std::to_string(from.column()) + "-" +
                                             std::to_string(to.row()) + "," +
                                             std::to_string(to.column()));
                         });
    }
    std::vector<std::string> heard;
};

using Heard = std::vector<std::string>;

// Each step clears the record first, so that an expected list holds the signals of that step
// alone, in order.
TEST(DatasetTableModel, AnEditRepaintsTheCellsItChangesAndRowsComeAndGoOneByOne) {
    ClientDataset table{"TABLE"};
    table.setFieldDefs(
        {{"ID", ColumnType::Text, 10, "支票號碼"}, {"MEMO", ColumnType::Text, 20, ""}});
    table.createDataset();
    for (const char* id : {"A1", "A2", "A3"}) {
        table.append();
        table.fieldByName("ID").setAsString(id);
        table.post();
    }
    // Posting A3 left the table on its last row; the steps below count from A1 in row 0.
    table.first();
    DataSource source(&table);
    DatasetTableModel model;
    model.setDataSource(&source);
    // Listening starts only after the source is attached, so whatever attaching makes the model
    // say is not in the first list.
    ModelSignals told(model);

    table.edit();
    table.fieldByName("MEMO").setAsString("改過");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "改過") << "the edit shows in its row";
    table.post();
    EXPECT_EQ(told.heard, (Heard{"changed 0,0-0,1", "changed 0,1-0,1", "changed 0,0-0,1"}))
        << "the edit's start, its one cell, the post";

    told.heard.clear();
    // The row left (0) is repainted before the row reached (1).
    table.next();
    EXPECT_EQ(told.heard, (Heard{"changed 0,0-0,1", "changed 1,0-1,1"}));

    told.heard.clear();
    table.insert();  // before A2: no row until it is posted
    table.fieldByName("ID").setAsString("B1");
    table.post();
    // Starting the record repaints the row it stands before; the post puts in its row, then
    // repaints the row left (moved on by one) and the new one.
    EXPECT_EQ(told.heard,
              (Heard{"changed 1,0-1,1", "inserted 1-1", "changed 2,0-2,1", "changed 1,0-1,1"}));
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "B1");

    told.heard.clear();
    // The new record B1 is current and goes from row 1. A2 moves up from row 2 to row 1, becomes
    // current and is repainted there.
    table.deleteRecord();
    EXPECT_EQ(told.heard, (Heard{"removed 1-1", "changed 1,0-1,1"}));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "A2");

    told.heard.clear();
    table.close();
    // Only the first signal is fixed here; whatever follows the reset is left open.
    EXPECT_EQ(told.heard.front(), "reset");
    EXPECT_EQ(model.rowCount(), 0);
}

// The query has 1000 rows, but the model counts only those read so far, which grow by 200 at a
// time: 200 on opening, 400 after fetchMore, 600 after the move.
TEST(DatasetTableModel, RowsReadOnDemandArriveAsInsertedRows) {
    test::TempDatabase database(
        "create table ITEMS (ITEM_NO integer not null primary key, NAME varchar(10));\n"
        "execute block as declare i integer = 1; begin while (i <= 1000) do "
        "begin insert into ITEMS values (:i, 'N' || :i); i = i + 1; end end;\n");
    auto connection = database.connect();
    dataset::Provider provider(*connection, "select * from ITEMS order by ITEM_NO", "ITEMS");
    ClientDataset list{"list"};
    list.setProvider(&provider);
    list.setFetchOnDemand(true);
    DataSource source(&list);
    DatasetTableModel model;
    model.setDataSource(&source);
    ModelSignals told(model);

    list.open();
    EXPECT_EQ(model.rowCount(), 200);
    told.heard.clear();
    // The empty index is the root, the only parent a flat table has rows under.
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});  // as a view scrolled to the end asks
    EXPECT_EQ(told.heard, Heard{"inserted 200-399"});
    told.heard.clear();
    // Record numbers count from 1, so record 450 is row 449. With 400 rows read, one more batch
    // (400-599) reaches it. Row 0 is repainted as the row left, because fetchMore did not move the
    // current record.
    list.setRecNo(450);  // a move beyond the rows read
    EXPECT_EQ(told.heard, (Heard{"inserted 400-599", "changed 0,0-0,1", "changed 449,0-449,1"}));
    EXPECT_EQ(model.rowCount(), 600);
    // Rows count from 0 and ITEM_NO from 1, so row 599 holds item 600.
    EXPECT_EQ(model.data(model.index(599, 1)).toString(), "N600");

    told.heard.clear();
    list.refresh();
    EXPECT_EQ(told.heard.front(), "reset") << "a reload takes the rows afresh";
}

}  // namespace
}  // namespace kel::dbcontrols
