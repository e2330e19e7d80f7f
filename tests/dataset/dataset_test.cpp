/*
 * Exercises a ClientDataset filled in memory, with neither provider nor database: cursor moves,
 * editing and posting, field checks and conversions, locating, the count of logged changes, and
 * what a DataSource passes on to its observers. The tests built on the fixture start from three
 * accepted rows with the cursor on the first, so a change count is the work of the test itself.
 * Observers and event handlers write what they hear into local lists or counters, which are mostly
 * compared whole, so the order and number of calls matter as much as their content. Refusals
 * arrive as exceptions, and the tests then also look at the state, row or value left behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"

namespace kel::dataset {
namespace {

// The order is part of the tests, as rows are also read by column index: 0 is ID, 2 is AMOUNT, and
// 7 is the first index past the end. ID and KEYINTIME are required, so a post has to fill both.
// ACCGEN has an empty label on purpose of the required-value message, which then falls back to the
// field name.
std::vector<FieldDef> chequeFields() {
    return {
        {"ID", ColumnType::Text, 10, "支票號碼", true},
        {"KEYINTIME", ColumnType::Text, 20, "輸入時間", true},
        {"AMOUNT", ColumnType::Float, 0, "票面金額"},
        {"RATE", ColumnType::Float, 0, "匯率"},
        {"CURRAMT", ColumnType::Float, 0, "本幣金額"},
        {"PRNONCE", ColumnType::Integer, 0, "列印次數"},
        {"ACCGEN", ColumnType::Text, 2, ""},
    };
}

// Fills just the two required fields and leaves the others null, which later tests rely on. The
// posted row still counts as a change until the caller accepts it.
void addRow(ClientDataset& ds, const std::string& id, const std::string& key) {
    ds.append();
    ds.fieldByName("ID").setAsString(id);
    ds.fieldByName("KEYINTIME").setAsString(key);
    ds.post();
}

// What an observer heard, in words: "state 1" (the state then), "record 0" (its row), "field ID",
// "update", "inserted 2+1" (first row and count), "removed 0+1", "read 3+2", "replaced".
std::string inWords(DataSource& source, const Change& change) {
    auto rows = [&](const char* what) {
        return std::string(what) + " " + std::to_string(change.first) + "+" +
               std::to_string(change.count);
    };
    switch (change.kind) {
        case Change::Kind::State:
            // The state is asked of the source while the notification runs, so the word shows what
            // an observer would find at that moment: 0 closed, 1 browsing, 2 editing, 3 inserting.
            return "state " + std::to_string(int(source.state()));
        case Change::Kind::RowsReplaced:
            return "replaced";
        case Change::Kind::RowsRead:
            return rows("read");
        case Change::Kind::RowsInserted:
            return rows("inserted");
        case Change::Kind::RowsRemoved:
            return rows("removed");
        case Change::Kind::Record:
            return "record " + std::to_string(change.row);
        case Change::Kind::Field:
            return "field " + change.field->name();
        case Change::Kind::UpdateRecord:
            return "update";
    }
    // Reached only for a kind outside the cases above. Without a default label, compilers that
    // check switches over enumerations can point out a new kind that has no words yet.
    return {};
}

// An observer that counts the changes of the record and its fields.
DataSource::Observer countingDataChanges(int& calls) {
    // The counter is held by reference, so it must outlive the subscription made with this
    // observer.
    return [&calls](DataSource&, const Change& change) {
        if (change.kind == Change::Kind::Record || change.kind == Change::Kind::Field) ++calls;
    };
}

// A dataset with rows "A1", "A2", "A3" and an empty change log.
struct Cheques : ::testing::Test {
    ClientDataset ds{"CDS_ChkPay"};
    void SetUp() override {
        ds.setFieldDefs(chequeFields());
        ds.createDataset();
        for (const char* id : {"A1", "A2", "A3"}) {
            // acceptRecord works on the current record, so each row is accepted right after its
            // post, while the cursor still stands on it.
            addRow(ds, id, std::string("K") + id);
            ds.acceptRecord();
        }
        // Appending left the cursor on A3; the tests count on starting at A1.
        ds.first();
    }
    std::string id() { return ds.fieldByName("ID").asString(); }
};

TEST(ClientDatasetTest, ClosedDatasetRefusesWork) {
    ClientDataset ds;
    // With the fields defined, the refusals below come from the closed state and not from a
    // missing field.
    ds.setFieldDefs(chequeFields());
    EXPECT_EQ(ds.state(), DatasetState::Inactive);
    for (auto operation : std::vector<std::function<void()>>{
             [&] { ds.first(); }, [&] { ds.next(); }, [&] { ds.insert(); },
             [&] { ds.locate("ID", std::string("A")); },
             [&] { ds.fieldByName("ID").asString(); }}) {
        try {
            operation();
            // ADD_FAILURE does not return as FAIL would, so the remaining operations are still
            // tried.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Cannot perform this operation on a closed dataset");
        }
    }
    EXPECT_THROW(ds.open(), Error);  // neither provider nor packet
}

TEST(ClientDatasetTest, EmptyDatasetHasBothFlagsAndEditInserts) {
    ClientDataset ds;
    ds.setFieldDefs(chequeFields());
    ds.createDataset();
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.recordCount(), 0);
    // Record numbers count from 1, which leaves 0 to mean that there is no row.
    EXPECT_EQ(ds.recNo(), 0);
    // Moves on an empty dataset do not throw and leave both flags set.
    ds.next();
    ds.prior();
    EXPECT_TRUE(ds.bof() && ds.eof());
    EXPECT_TRUE(ds.fieldByName("ID").isNull());
    EXPECT_THROW(ds.deleteRecord(), Error);
    // There is no row to edit, so edit() starts a new record instead; cancelling it brings back
    // the empty dataset with both flags.
    ds.edit();
    EXPECT_EQ(ds.state(), DatasetState::Insert);
    ds.cancel();
    EXPECT_EQ(ds.state(), DatasetState::Browse);
    EXPECT_TRUE(ds.bof() && ds.eof());
}

TEST_F(Cheques, NavigationFlagsFollowTheClassicRules) {
    struct Step {
        std::function<void(ClientDataset&)> move;
        const char* id;
        bool bof, eof;
    };
    // One continuous walk, each step starting where the one before stopped, so steps cannot be
    // reordered or dropped singly. The flags tell how the cursor arrived, not just where it is:
    // next() onto A3 leaves eof false and the following next(), which finds no row, sets it, while
    // last() sets it at once. A prior() or a locate that lands on A2 leaves both flags false.
    const std::vector<Step> steps = {
        {[](ClientDataset& d) { d.first(); }, "A1", true, false},
        {[](ClientDataset& d) { d.prior(); }, "A1", true, false},
        {[](ClientDataset& d) { d.next(); }, "A2", false, false},
        {[](ClientDataset& d) { d.next(); }, "A3", false, false},  // on the last row, not past
        {[](ClientDataset& d) { d.next(); }, "A3", false, true},
        {[](ClientDataset& d) { d.next(); }, "A3", false, true},
        {[](ClientDataset& d) { d.prior(); }, "A2", false, false},
        {[](ClientDataset& d) { d.last(); }, "A3", false, true},
        {[](ClientDataset& d) { d.first(); }, "A1", true, false},
        {[](ClientDataset& d) { d.locate("ID", std::string("A2")); }, "A2", false, false},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].move(ds);
        EXPECT_EQ(id(), steps[i].id) << "step " << i;
        EXPECT_EQ(ds.bof(), steps[i].bof) << "step " << i;
        EXPECT_EQ(ds.eof(), steps[i].eof) << "step " << i;
    }
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.recordCount(), 3);
}

TEST_F(Cheques, RowsReadWithoutMovingAndMovedToByPosition) {
    ds.edit();
    ds.fieldByName("AMOUNT").setAsFloat(2.5);
    ds.post();
    // Row and column indexes count from 0 here, whereas setRecNo and recNo count from 1: row 2 is
    // A3, which is record 3. A null reads as empty text.
    EXPECT_EQ(ds.textAt(2, 0), "A3");
    EXPECT_EQ(ds.textAt(0, 2), "2.5");
    EXPECT_EQ(ds.textAt(1, 2), "");
    EXPECT_TRUE(std::holds_alternative<double>(ds.valueAt(0, 2)));
    // Three rows and seven columns make 3 and 7 the first indexes out of range.
    EXPECT_THROW(ds.valueAt(3, 0), Error);
    EXPECT_THROW(ds.valueAt(0, 7), Error);
    EXPECT_EQ(id(), "A1");
    ds.setRecNo(3);
    EXPECT_EQ(id(), "A3");
    // Reaching the last row by its number does not set eof, unlike last().
    EXPECT_FALSE(ds.bof() || ds.eof());
    // A number past the end is no error; the cursor is on the last row afterwards.
    ds.setRecNo(99);
    EXPECT_EQ(ds.recNo(), 3);
}

TEST_F(Cheques, InsertGoesBeforeTheCurrentRowAndMovingPostsIt) {
    ds.next();  // A2
    ds.insert();
    EXPECT_EQ(ds.state(), DatasetState::Insert);
    EXPECT_TRUE(ds.fieldByName("ID").isNull());
    ds.fieldByName("ID").setAsString("N1");
    ds.fieldByName("KEYINTIME").setAsString("KN1");
    // The new row lands between A1 and A2, and the move then goes on from it, which is why the
    // current row is A2 again. The order is now A1, N1, A2, A3.
    ds.next();  // posts first
    EXPECT_EQ(ds.state(), DatasetState::Browse);
    EXPECT_EQ(id(), "A2");
    ds.first();
    ds.next();
    EXPECT_EQ(id(), "N1");
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.changeCount(), 1);

    // An untouched new record is dropped by a move, as is an untouched edit.
    ds.insert();
    ds.last();
    EXPECT_EQ(ds.recordCount(), 4);
    ds.edit();
    ds.first();
    EXPECT_EQ(ds.changeCount(), 1);
}

TEST_F(Cheques, EditCancelAndDelete) {
    ds.edit();
    ds.fieldByName("ID").setAsString("B1");
    EXPECT_EQ(id(), "B1");
    ds.cancel();
    EXPECT_EQ(id(), "A1");
    EXPECT_EQ(ds.changeCount(), 0);

    ds.last();
    // No row follows A3, so the cursor falls back to A2, and eof stays false although last() had
    // set it.
    ds.deleteRecord();
    EXPECT_EQ(id(), "A2");  // the new last row
    EXPECT_FALSE(ds.eof());
    ds.first();
    // After A1 goes, the cursor is on A2, which the second call removes. Together with A3 that
    // makes three deletions of accepted rows, each counted as one change.
    ds.deleteRecord();
    ds.deleteRecord();
    EXPECT_TRUE(ds.bof() && ds.eof());
    EXPECT_EQ(ds.changeCount(), 3);

    ds.setReadOnly(true);
    EXPECT_FALSE(ds.canModify());
    EXPECT_THROW(ds.insert(), Error);
}

TEST_F(Cheques, AssigningOutsideAnEditIsRefused) {
    try {
        ds.fieldByName("ID").setAsString("X");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Dataset not in edit or insert mode");
    }
    EXPECT_THROW(ds.post(), Error);
    try {
        ds.fieldByName("NOPE");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Field 'NOPE' not found");
    }
    // findField answers null where fieldByName throws. Names are matched without regard to case,
    // and both calls return the same Field object.
    EXPECT_EQ(ds.findField("nope"), nullptr);
    EXPECT_EQ(ds.findField("keyintime"), &ds.fieldByName("KEYINTIME"));
}

TEST_F(Cheques, PostRunsBeforePostThenRequiredCheckWithTheLabel) {
    std::vector<std::string> calls;
    // What the before-post handler does, changed as the test goes on.
    std::function<void(ClientDataset&)> beforePost = [&](ClientDataset& d) {
        calls.push_back("beforePost");
        d.fieldByName("ACCGEN").setAsString("Y");
    };
    ds.beforePost.add([&](ClientDataset& d) {
        // The test later empties this function, and calling an empty std::function would throw
        // std::bad_function_call.
        if (beforePost) beforePost(d);
    });
    ds.afterPost.add([&](ClientDataset&) { calls.push_back("afterPost"); });
    ds.insert();
    ds.fieldByName("KEYINTIME").setAsString("K9");
    try {
        ds.post();
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Field '支票號碼' must have a value");
    }
    // A refused post keeps the record in insert mode with its values, so the posts that follow all
    // retry this same record. afterPost has not run.
    EXPECT_EQ(ds.state(), DatasetState::Insert);
    EXPECT_EQ(ds.fieldByName("ACCGEN").asString(), "Y");  // before-post ran first
    EXPECT_EQ(calls, std::vector<std::string>{"beforePost"});

    // An empty text counts as no value; a field without a label is named by its name.
    ds.fieldByName("ID").setAsString("N");
    ds.fieldByName("KEYINTIME").setAsString("");
    EXPECT_THROW(ds.post(), Error);
    ds.fieldByName("KEYINTIME").setAsString("K9");
    ds.fieldByName("ACCGEN").setRequired(true);
    // ACCGEN still holds "Y" from the earlier posts; clearing it here makes the check fail only
    // because the check comes after the handler.
    beforePost = [&](ClientDataset& d) { d.fieldByName("ACCGEN").clear(); };
    try {
        ds.post();
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Field 'ACCGEN' must have a value");
    }
    ds.fieldByName("ACCGEN").setRequired(false);

    // What a before-post handler throws passes out of post() unchanged, and nothing is stored.
    beforePost = [](ClientDataset&) { throw SilentAbort(); };
    EXPECT_THROW(ds.post(), SilentAbort);
    EXPECT_EQ(ds.state(), DatasetState::Insert);

    beforePost = nullptr;
    calls.clear();
    ds.post();
    EXPECT_EQ(calls, std::vector<std::string>{"afterPost"});
    EXPECT_EQ(ds.state(), DatasetState::Browse);
}

TEST_F(Cheques, ValidateSeesTheNewValueAndCanRefuseIt) {
    Field& amount = ds.fieldByName("AMOUNT");
    Field& rate = ds.fieldByName("RATE");
    Field& curr = ds.fieldByName("CURRAMT");
    // The handler runs inside the assignment and already reads the new value: 100 * 32.5 gives
    // 3250. It belongs to AMOUNT alone, so clearing RATE below recalculates nothing until AMOUNT
    // is set again, and 7 * 0 gives 0.
    amount.setOnValidate([&](Field& f) { curr.setAsFloat(f.asFloat() * rate.asFloat()); });
    ds.edit();
    rate.setAsFloat(32.5);
    amount.setAsFloat(100);
    EXPECT_DOUBLE_EQ(curr.asFloat(), 3250);
    rate.clear();  // a null rate reads as 0
    amount.setAsFloat(7);
    EXPECT_DOUBLE_EQ(curr.asFloat(), 0);

    // Refused: the field keeps its value; a nested refusal ends the outer assignment too.
    Field& id = ds.fieldByName("ID");
    ds.fieldByName("ACCGEN").setOnValidate([](Field& f) {
        if (f.asString() == "NO") throw SilentAbort();
    });
    std::string seen;
    // From here on id is the field, hiding the fixture's id(). Assigning "BAD" runs this handler,
    // which assigns "NO" to ACCGEN, whose own handler throws. The exception passes through both
    // assignments, so ACCGEN stays null and ID stays "A1".
    id.setOnValidate([&](Field& f) {
        seen = f.asString();
        ds.fieldByName("ACCGEN").setAsString(f.asString() == "BAD" ? "NO" : "OK");
    });
    EXPECT_THROW(id.setAsString("BAD"), SilentAbort);
    EXPECT_EQ(seen, "BAD");
    EXPECT_EQ(id.asString(), "A1");
    EXPECT_TRUE(ds.fieldByName("ACCGEN").isNull());
    id.setAsString("GOOD");
    EXPECT_EQ(id.asString(), "GOOD");
    EXPECT_EQ(ds.fieldByName("ACCGEN").asString(), "OK");
}

TEST_F(Cheques, EveryHandlerOfAnEventRunsInTheOrderAdded) {
    std::vector<std::string> calls;
    // A base window's handler, then its descendant's: neither replaces the other.
    ds.afterScroll.add([&](ClientDataset&) { calls.push_back("base"); });
    ds.afterScroll.add([&](ClientDataset& d) {
        calls.push_back("descendant");
        // Added while the event runs: first called at the next scroll.
        if (calls.size() == 2) d.afterScroll.add([&](ClientDataset&) { calls.push_back("late"); });
    });
    ds.next();
    EXPECT_EQ(calls, (std::vector<std::string>{"base", "descendant"}));
    calls.clear();
    // The list was cleared, so it holds two entries again in the middle of this scroll and a
    // second "late" handler is added. Only the one added during the first scroll is heard here.
    ds.next();
    EXPECT_EQ(calls, (std::vector<std::string>{"base", "descendant", "late"}));

    // A before-handler that refuses stops the ones after it and the operation.
    calls.clear();
    // Thrown before any row is removed, so the count stays at 3.
    ds.beforeDelete.add([](ClientDataset&) { throw SilentAbort(); });
    ds.beforeDelete.add([&](ClientDataset&) { calls.push_back("not reached"); });
    EXPECT_THROW(ds.deleteRecord(), SilentAbort);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ds.recordCount(), 3);
}

TEST_F(Cheques, NewRecordRefusedByAValidateAbandonsTheInsert) {
    ds.next();  // A2
    ds.fieldByName("ACCGEN").setOnValidate([](Field&) { throw SilentAbort(); });
    // Runs inside insert(). KEYINTIME is accepted, then the handler of ACCGEN throws, and the
    // whole new record is given up, including the value already set.
    ds.onNewRecord.add([](ClientDataset& d) {
        d.fieldByName("KEYINTIME").setAsString("K");
        d.fieldByName("ACCGEN").setAsString("X");
    });
    std::vector<DatasetState> states;
    DataSource source(&ds);
    // The returned subscription has to be kept, since an observer is no longer told once its
    // subscription is destroyed.
    auto watching = source.subscribe([&](DataSource& s, const Change& change) {
        if (change.kind == Change::Kind::State) states.push_back(s.state());
    });
    EXPECT_THROW(ds.insert(), SilentAbort);
    EXPECT_EQ(ds.state(), DatasetState::Browse);
    EXPECT_EQ(id(), "A2");
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.changeCount(), 0);
    // Observers do hear of the insert mode before the refusal, so they must also be told of the
    // return to browsing.
    EXPECT_EQ(states, (std::vector<DatasetState>{DatasetState::Insert, DatasetState::Browse}));
}

TEST_F(Cheques, TextIsCheckedAgainstTheColumnWidthInCp950Bytes) {
    ds.edit();
    Field& id = ds.fieldByName("ID");
    // ID is 10 wide, and each of these characters takes two bytes in CP950: 5 * 2 = 10 fits, 6 * 2
    // = 12 does not. The refused text leaves the earlier one in place.
    id.setAsString("支票號碼甲");  // five characters, ten bytes: fits exactly
    EXPECT_EQ(id.asString(), "支票號碼甲");
    try {
        id.setAsString("支票號碼甲乙");
        FAIL() << "twelve bytes accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("'ID'"), std::string::npos) << e.what();
    }
    EXPECT_EQ(id.asString(), "支票號碼甲");
    EXPECT_THROW(id.setAsString("€uro😀"), Error);  // not in CP950
    id.setAsString("  A  ");
    EXPECT_EQ(id.asString(), "  A  ");  // untrimmed
    ds.post();
    EXPECT_EQ(id.asString(), "  A  ");

    // Typed text is held, and given to statements, as its CP950 bytes; such bytes are taken as
    // they are, checked against the width.
    ds.edit();
    id.setAsString("支票");
    // One text in two forms: storedValue() gives the CP950 bytes, four for these two characters,
    // while value() gives it back as the ordinary string that was assigned.
    EXPECT_EQ(id.storedValue(), Value(Cp950Text{"\xA4\xE4\xB2\xBC"}));
    EXPECT_EQ(std::get<std::string>(id.value()), "支票");
    id.setValue(Cp950Text{"\xB0\x68"});
    EXPECT_EQ(id.asString(), "退");
    // Eleven single-byte characters, one more than the width. An empty CP950 text, further down,
    // turns the field null.
    EXPECT_THROW(id.setValue(Cp950Text{"12345678901"}), Error);
    EXPECT_EQ(id.asString(), "退");
    id.setValue(Cp950Text{});
    EXPECT_TRUE(id.isNull());
}

TEST_F(Cheques, ValuesConvertBetweenFieldTypes) {
    ds.edit();
    Field& prints = ds.fieldByName("PRNONCE");
    Field& amount = ds.fieldByName("AMOUNT");
    Field& id = ds.fieldByName("ID");
    // Spaces around a number are ignored, but the rest must be a number as a whole: "12a" is
    // refused rather than read as 12, and the old value stays.
    prints.setAsString(" 12 ");
    EXPECT_EQ(prints.asInteger(), 12);
    EXPECT_EQ(prints.asString(), "12");
    EXPECT_THROW(prints.setAsString("12a"), Error);
    EXPECT_EQ(prints.asInteger(), 12);
    // Empty text makes a numeric field null, and a null reads as 0 through asInteger.
    prints.setAsString("");
    EXPECT_TRUE(prints.isNull());
    EXPECT_EQ(prints.asInteger(), 0);
    amount.setAsString("1234.5");
    EXPECT_DOUBLE_EQ(amount.asFloat(), 1234.5);
    EXPECT_EQ(amount.asString(), "1234.5");
    amount.setAsFloat(1e20);
    EXPECT_EQ(amount.asString(), "1E20");
    // The sum of these doubles is slightly more than 0.3 (0.30000000000000004), so the text must
    // be rounded rather than show every digit of the stored value.
    amount.setAsFloat(0.1 + 0.2);
    EXPECT_EQ(amount.asString(), "0.3");
    EXPECT_THROW(amount.setAsString("1,5"), Error);
    // A text field stores the number as text and parses it when asked for an integer, so "x" is
    // stored without complaint and fails only when read as a number.
    id.setAsInteger(42);
    EXPECT_EQ(id.asInteger(), 42);
    EXPECT_EQ(std::get<std::string>(id.value()), "42");
    id.setAsString("x");
    EXPECT_THROW(id.asInteger(), Error);
    id.setValue(Value{});
    EXPECT_TRUE(id.isNull());
    EXPECT_EQ(id.asString(), "");
}

TEST_F(Cheques, LocateIsExactAndCaseSensitive) {
    ds.last();
    EXPECT_FALSE(ds.locate("ID", std::string("a2")));
    EXPECT_FALSE(ds.locate("ID", std::string("A")));
    // A failed search leaves both the row and the eof flag set by last() as they were.
    EXPECT_EQ(id(), "A3");
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.locate("id", std::string("A2")));
    EXPECT_EQ(ds.recNo(), 2);
    // AMOUNT is null in all three rows. The answer is A1 although the cursor stood on A2, so the
    // search starts from the top and not from the current row.
    EXPECT_TRUE(ds.locate("AMOUNT", Value{}));  // null matches null
    EXPECT_EQ(id(), "A1");
    // Text that is no number simply matches nothing in an integer column, while an unknown field
    // name is an error.
    EXPECT_FALSE(ds.locate("PRNONCE", std::string("many")));
    EXPECT_THROW(ds.locate("NOPE", std::string("A1")), Error);
    // Locating while editing posts first.
    ds.edit();
    ds.fieldByName("ID").setAsString("Z9");
    // Finding "Z9" afterwards shows that the move to A3 stored the edit instead of dropping it.
    EXPECT_TRUE(ds.locate("ID", std::string("A3")));
    EXPECT_TRUE(ds.locate("ID", std::string("Z9")));
}

TEST_F(Cheques, DataSourceRelaysStateAndDataChanges) {
    DataSource source;
    std::vector<std::string> heard;
    auto observer = source.subscribe(
        [&](DataSource& s, const Change& change) { heard.push_back(inWords(s, change)); });
    source.setDataset(&ds);
    // Attaching a dataset tells its state and row at once, so an observer that subscribed earlier
    // needs no separate first reading.
    EXPECT_EQ(heard, (std::vector<std::string>{"state 1", "record 0"}));
    heard.clear();
    ds.edit();
    ds.fieldByName("ID").setAsString("C1");
    ds.post();
    ds.next();
    // post() announces "update" while the edit is still open, and only then the return to state 1.
    // The last entry comes from next().
    EXPECT_EQ(heard, (std::vector<std::string>{"state 2", "record 0", "field ID", "update",
                                               "state 1", "record 0", "record 1"}));

    // Rows that come and go are named by their places; a new record is at no row yet.
    heard.clear();
    ds.insert();  // before A2
    ds.fieldByName("ID").setAsString("B1");
    ds.fieldByName("KEYINTIME").setAsString("KB1");
    ds.post();
    // The row is announced as inserted at index 1 only when it is posted; until then the record is
    // at -1. The state and record changes follow the insertion, so the row exists by the time they
    // are heard.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"state 3", "record -1", "field ID", "field KEYINTIME",
                                        "update", "inserted 1+1", "state 1", "record 1"}));
    heard.clear();
    ds.deleteRecord();
    ds.close();
    // Deleting B1 removes index 1, and A2 moves up into that place, hence "record 1" again. The
    // last three entries come from close().
    EXPECT_EQ(heard, (std::vector<std::string>{"removed 1+1", "record 1", "replaced", "state 0",
                                               "record -1"}));
    ds.createDataset();
    ds.first();
    observer.reset();
    heard.clear();
    ds.next();
    EXPECT_TRUE(heard.empty());

    // Observers may be added and removed while a notification runs.
    Subscription second, late;
    int firstCalls = 0, secondCalls = 0, lateCalls = 0;
    // This observer is called first. It ends the second subscription before that one's turn and
    // adds a new one, and neither is called in the notification under way: the removed one no
    // longer, the added one not yet.
    auto first = source.subscribe([&](DataSource& s, const Change&) {
        ++firstCalls;
        second.reset();
        late = s.subscribe(countingDataChanges(lateCalls));
    });
    second = source.subscribe(countingDataChanges(secondCalls));
    ds.first();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(lateCalls, 0);
    first.reset();

    // A data source outliving its dataset is left without one.
    {
        // Destroyed at the end of the block while the source still refers to it; the source then
        // has to answer as inactive instead of using a dead dataset.
        ClientDataset shortLived;
        source.setDataset(&shortLived);
    }
    EXPECT_EQ(source.dataset(), nullptr);
    EXPECT_EQ(source.state(), DatasetState::Inactive);
}

TEST_F(Cheques, DisabledControlsHearOneRecordChangeWhenEnabledAgain) {
    DataSource source(&ds);
    std::vector<std::string> heard;
    auto subscription = source.subscribe([&](DataSource&, const Change& change) {
        if (change.kind == Change::Kind::Record) heard.push_back("record");
        if (change.kind == Change::Kind::Field) heard.push_back(change.field->name());
    });
    ds.disableControls();
    ds.enableControls();  // nothing changed, nothing to tell
    ds.disableControls();
    // Disabling is counted, so two calls need two enableControls() before anything is heard. The
    // edit, the field change, the implied post and the move in between are then told as a single
    // record change.
    ds.disableControls();
    ds.edit();
    ds.fieldByName("ID").setAsString("C1");
    ds.next();
    ds.enableControls();
    EXPECT_TRUE(heard.empty());  // still disabled once
    ds.enableControls();
    EXPECT_EQ(heard, std::vector<std::string>{"record"});
    ds.enableControls();  // one more than were disabled changes nothing
    // Heard immediately, so the surplus enable has left the controls enabled and not unbalanced
    // the count.
    ds.prior();
    EXPECT_EQ(heard, (std::vector<std::string>{"record", "record"}));
    ds.disableControls();
    ds.next();
    ds.prior();
    // Passing false drops the notification that is due, which suits a cursor that has been put
    // back: next() then prior() ends on the row where it began.
    ds.enableControls(false);  // undone: nothing to hear
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(Cheques, SubscriptionsEndInEitherDestructionOrder) {
    int calls = 0;
    auto counting = [&] { return countingDataChanges(calls); };
    auto source = std::make_unique<DataSource>(&ds);
    Subscription moved;
    {
        auto subscription = source->subscribe(counting());
        // Moving hands the registration over and leaves the old object without a source, so its
        // destruction at the end of the block does not unsubscribe the observer. The call count of
        // 1 below confirms that.
        moved = std::move(subscription);
        EXPECT_EQ(subscription.source(), nullptr);
    }  // the moved-from subscription ends nothing
    EXPECT_EQ(moved.source(), source.get());
    ds.next();
    EXPECT_EQ(calls, 1);
    { auto shortLived = source->subscribe(counting()); }  // the observer goes first: no longer told
    ds.next();
    // The count rises from 1 to 2 and not to 3, since the second observer ended with its
    // subscription.
    EXPECT_EQ(calls, 2);

    source.reset();  // the data source goes first: the subscription is left empty, harmlessly
    EXPECT_EQ(moved.source(), nullptr);
    ds.prior();
    EXPECT_EQ(calls, 2);
    moved.reset();
}

TEST_F(Cheques, DataSourceEditRunsTheGuardFirst) {
    DataSource source(&ds);
    std::vector<bool> guardSawEmpty;
    bool refuse = true;
    // The guard is told whether the dataset is empty, and it refuses by throwing, which keeps the
    // dataset out of edit mode.
    source.setEditGuard([&](DataSource&, bool empty) {
        guardSawEmpty.push_back(empty);
        if (refuse) throw SilentAbort();
    });
    EXPECT_THROW(source.edit(), SilentAbort);
    EXPECT_EQ(ds.state(), DatasetState::Browse);
    refuse = false;
    EXPECT_TRUE(source.edit());
    EXPECT_EQ(ds.state(), DatasetState::Edit);
    EXPECT_TRUE(source.edit());  // already editing: no second guard
    // Three calls of edit() but two entries: one for the refused call and one for the allowed
    // call.
    EXPECT_EQ(guardSawEmpty, (std::vector<bool>{false, false}));
    ds.cancel();

    source.setAutoEdit(false);
    // Without automatic editing, edit() answers false instead of starting an edit or throwing.
    EXPECT_FALSE(source.edit());
    source.setAutoEdit(true);

    ClientDataset empty;
    empty.setFieldDefs(chequeFields());
    empty.createDataset();
    source.setDataset(&empty);
    // The guard receives true this time, and editing a dataset without rows starts an insert.
    EXPECT_TRUE(source.edit());
    EXPECT_EQ(empty.state(), DatasetState::Insert);
    EXPECT_EQ(guardSawEmpty.back(), true);
}

TEST_F(Cheques, AcceptRecordTakesAChangeOutOfTheLog) {
    ds.edit();
    ds.fieldByName("ID").setAsString("E1");
    ds.post();
    ds.append();
    ds.fieldByName("ID").setAsString("E2");
    ds.fieldByName("KEYINTIME").setAsString("K");
    ds.post();
    EXPECT_EQ(ds.changeCount(), 2);
    // Accepts the current record, E2, and leaves the edit of E1 in the log, so the count goes from
    // 2 to 1.
    ds.acceptRecord();
    EXPECT_EQ(ds.changeCount(), 1);
    // E2 now counts as a row the database has, so deleting it is a change of its own: 1 + 1 = 2.
    ds.deleteRecord();  // now a delete of a row counting as read
    EXPECT_EQ(ds.changeCount(), 2);
    ds.append();
    ds.fieldByName("ID").setAsString("E3");
    ds.fieldByName("KEYINTIME").setAsString("K");
    ds.post();
    // Posting E3 made the count 3. Deleting it takes its insertion out again instead of adding a
    // deletion, which gives 2.
    ds.deleteRecord();  // inserted and deleted: nothing for the database
    EXPECT_EQ(ds.changeCount(), 2);
    EXPECT_THROW(ds.refresh(), Error);
}

}  // namespace
}  // namespace kel::dataset
