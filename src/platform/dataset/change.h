#pragma once

namespace kel::dataset {

class Field;

// What changed in a dataset, as its data sources tell every observer (controls, data links,
// grids, the status line): which rows, which record, which field, so that an observer redraws
// only what changed. Rows are 0-based positions among the rows held.
struct Change {
    enum class Kind {
        State,         // the dataset's state changed, or the data source's dataset
        RowsReplaced,  // every row, and perhaps the fields: opened, closed, reloaded, read
                       // elsewhere
        RowsRead,      // rows [first, first + count) read on demand, after or before those held
        RowsInserted,  // rows [first, first + count) put in: a new record posted, a deletion undone
        RowsRemoved,   // rows [first, first + count) taken out: a deletion
        Record,        // the current record (`row`) is another one, or changed as a whole
        Field,         // `field` of the current record (`row`) was assigned
        UpdateRecord,  // about to post: a control writes typing it has not written yet (may come
                       // twice for one post)
    };
    Kind kind;
    int first = 0;  // RowsRead, RowsInserted, RowsRemoved
    int count = 0;
    int row = -1;  // Record, Field: the current record's row; -1 for a new record or none
    dataset::Field* field = nullptr;  // Field
};

}  // namespace kel::dataset
