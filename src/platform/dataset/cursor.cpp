/*
 * Turns the rows of an open query into packed rows of a dataset's row store. The constructor
 * matches each field with its column and settles once how the value is read; fetch then steps
 * through the query, asks the filter about each row and has packRow fill one view per field for
 * the layout to pack. Fields, loads, views and converted cells run in parallel, one index for all
 * four.
 */
#include "platform/dataset/cursor.h"

#include "platform/core/error.h"
#include "platform/dataset/dataset_impl.h"
#include "platform/sql/query.h"

namespace kel::dataset {

using detail::Cell;
using detail::CellView;

Cursor::Cursor(std::unique_ptr<sql::Query> query, std::vector<FieldDef> defs,
               Provider::RowFilter filter, const detail::RowLayout* layout)
    : query_(std::move(query)),
      defs_(std::move(defs)),
      filter_(std::move(filter)),
      layout_(layout ? *layout : detail::RowLayout(defs_)),
      views_(defs_.size()),
      converted_(defs_.size()) {
    // Text columns are copied as the bytes the database gave and numbers as they are; only
    // columns of another type go through a Value.
    const auto& columns = query_->columns();
    loads_.reserve(defs_.size());
    for (const FieldDef& def : defs_) {
        const int column = query_->columnIndex(def.name);
        if (column < 0) throw Error(kel::format("Field '%s' not found", def.name));
        const ColumnType type = columns[column].type;
        Source source = Source::Converted;
        if (def.type == type)
            source = type == ColumnType::Text      ? Source::RawText
                     : type == ColumnType::Integer ? Source::Integer
                                                   : Source::Real;
        else if (def.type == ColumnType::Float && type == ColumnType::Integer)
            source = Source::IntegerAsReal;
        loads_.push_back({column, source});
    }
}

// Defined here, where sql::Query is a complete type; the header only declares it.
Cursor::~Cursor() = default;

bool Cursor::atEnd() const {
    return !query_->active() || query_->eof();
}

int Cursor::fetch(detail::RowArena& arena, std::vector<detail::RowPtr>& rows, int maxRows) {
    int added = 0;
    // Only kept rows count against maxRows: with a limit of 2 and rows kept, refused, kept, three
    // are passed and 2 is returned. A limit of 0 reads nothing.
    while (!atEnd() && (maxRows < 0 || added < maxRows)) {
        if (!filter_ || filter_(*query_)) {
            packRow(arena, rows);
            ++added;
        }
        try {
            query_->next();
        } catch (const Error& error) {
            // Closing makes atEnd() true, so a later fetch adds nothing instead of reading on.
            query_->close();
            throw Error(std::string("The list could not be read further: ") + error.what());
        }
    }
    return added;
}

void Cursor::packRow(detail::RowArena& arena, std::vector<detail::RowPtr>& rows) {
    sql::Query& query = *query_;
    for (size_t i = 0; i < defs_.size(); ++i) {
        const ColumnLoad& load = loads_[i];
        CellView& view = views_[i];
        // Text is read at once: only an empty one can be a null.
        if (load.source == Source::RawText) {
            view.text = query.rawText(load.column);
            view.null = view.text.empty() && query.isNull(load.column);
            if (defs_[i].size > 0 && view.text.size() > static_cast<size_t>(defs_[i].size))
                throw detail::tooLong(defs_[i], view.text.size());
            continue;
        }
        if (query.isNull(load.column)) {
            // This also clears what the row before left in the slot.
            view = {};
            continue;
        }
        view.null = false;
        switch (load.source) {
            case Source::RawText:  // read above
                break;
            case Source::Integer:
                view.integer = query.integer(load.column);
                break;
            case Source::Real:
                view.real = query.real(load.column);
                break;
            case Source::IntegerAsReal:
                view.real = static_cast<double>(query.integer(load.column));
                break;
            case Source::Converted:
                // The cell must outlive this step: the view points into its text until the row is
                // packed.
                converted_[i] =
                    detail::toCell(defs_[i], query.value(load.column), detail::TextStorage::Cp950);
                view = converted_[i].view();
                break;
        }
    }
    // Reached only when each field has been read, so a value that is too long leaves no partial
    // row behind.
    rows.push_back(layout_.pack(views_, &arena));
}

}  // namespace kel::dataset
