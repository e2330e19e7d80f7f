/*
 * Fills a client dataset with packed rows and puts it in browse state. Each way in settles the
 * fields first, because the row layout is built from their definitions, then hands rows, layout
 * and arena over together through replaceRows and ends in openWithRows. Rows from a provider come
 * through a cursor and may arrive only in part; rows from a file are all converted before the
 * first one is packed. The text storage flag has to match the bytes in the rows, so it is set
 * before replaceRows notifies anyone.
 */
#include <algorithm>
#include <utility>

#include "platform/core/error.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/dataset_impl.h"
#include "platform/files/data_packet.h"
#include "platform/sql/query.h"

// Opening a client dataset with rows: from its provider's statement (columns mapped to fields),
// from a client-dataset file (packet values converted to what the fields store), or empty.

namespace kel::dataset {

using detail::Cell;
using detail::CellView;
using detail::RowLayout;

namespace {

FieldDef fieldFromColumn(const sql::ColumnInfo& column) {
    FieldDef def;
    def.name = column.name;
    def.type = column.type;
    def.size = column.size;
    def.required = !column.nullable;
    return def;
}

// Matches by prefix, so "i4" and "ui2" both become integers. Whatever matches nothing becomes
// text, dates and times included, which is why packetCell turns those into ISO text.
ColumnType packetFieldType(const std::string& type) {
    if (type == "boolean" || type.starts_with("i") || type.starts_with("ui"))
        return ColumnType::Integer;
    if (type == "r8" || type == "r4" || type.starts_with("fixed")) return ColumnType::Float;
    return ColumnType::Text;
}

// A packet value as the field stores it; text stays UTF-8.
Cell packetCell(const FieldDef& def, const files::PacketValue& value) {
    return std::visit(
        [&](const auto& v) -> Cell {
            using T = std::decay_t<decltype(v)>;
            // A missing value gives the default cell, which is null; an empty binary value ends up
            // the same way in the last branch.
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, bool>)
                return detail::toCell(def, Value(int64_t(v ? 1 : 0)), detail::TextStorage::Utf8);
            else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, double>)
                return detail::toCell(def, Value(v), detail::TextStorage::Utf8);
            else if constexpr (std::is_same_v<T, std::string>)
                return detail::toCell(def, Value(v), detail::TextStorage::Utf8);
            else if constexpr (std::is_same_v<T, files::Date>)
                return detail::toCell(def, Value(files::isoDateText(v)), detail::TextStorage::Utf8);
            else if constexpr (std::is_same_v<T, files::Time>)
                return detail::toCell(def, Value(files::isoTimeText(v)), detail::TextStorage::Utf8);
            else if constexpr (std::is_same_v<T, files::DateTime>)
                return detail::toCell(
                    def, Value(files::isoDateText(v.date) + "T" + files::isoTimeText(v.time)),
                    detail::TextStorage::Utf8);
            else  // binary data is kept as its bytes
                return v.data.empty() ? Cell{} : Cell{false, 0, 0, v.data};
        },
        value);
}
}  // namespace

void ClientDataset::Impl::takeRows(LoadedRows loaded) {
    // The cursor, the log and the rows go before the arena their blocks may live in.
    cursor.reset();
    // Without a first key the rows count as starting at the very first one. A caller that reads
    // from elsewhere must therefore set firstKey after this has run, as readFrom does.
    firstKey.reset();
    postedKeys.clear();
    log.clear();
    liveChanges = 0;
    rows = std::move(loaded.rows);
    arena = std::move(loaded.arena);
    layout = std::move(loaded.layout);
}

// Leaves the state and the bof_ and eof_ flags to the caller: openWithRows sets them on opening,
// refresh on rereading.
void ClientDataset::replaceRows(LoadedRows loaded) {
    Impl& impl = *impl_;
    impl.takeRows(std::move(loaded));
    impl.current = impl.rows.empty() ? -1 : 0;
    notify({.kind = Change::Kind::RowsReplaced});
}

std::vector<FieldDef> ClientDataset::currentDefs() const {
    std::vector<FieldDef> defs;
    defs.reserve(fields_.size());
    for (const auto& field : fields_) defs.push_back(field->def());
    return defs;
}

// Destroys the present Field objects, so references to them end here. A field's index is its place
// in defs.
void ClientDataset::useDynamicFields(std::vector<FieldDef> defs) {
    fields_.clear();
    for (size_t i = 0; i < defs.size(); ++i)
        fields_.push_back(std::make_unique<Field>(*this, std::move(defs[i]), static_cast<int>(i)));
}

void ClientDataset::open() {
    if (active()) return;
    if (!provider_) throw Error(detail::kNoProvider);
    // Opened before anything in the dataset changes, so a statement that fails leaves it closed
    // with its fields as they were.
    std::unique_ptr<sql::Query> query = provider_->open();
    impl_->storage = detail::TextStorage::Cp950;
    if (!declared_) {
        std::vector<FieldDef> defs;
        defs.reserve(query->columns().size());
        for (const sql::ColumnInfo& column : query->columns())
            defs.push_back(fieldFromColumn(column));
        // Must come before readRows, which takes the cursor's definitions from fields_.
        useDynamicFields(std::move(defs));
    }
    readRows(std::move(query));
    openWithRows();
}

void ClientDataset::createDataset() {
    if (active()) close();
    if (fields_.empty()) throw Error("Cannot create a dataset without fields");
    LoadedRows empty;
    // Even without rows the layout is needed: it is what later rows are packed and read with.
    empty.layout = RowLayout(currentDefs());
    impl_->storage = detail::TextStorage::Cp950;
    replaceRows(std::move(empty));
    openWithRows();
}

void ClientDataset::loadFromFile(const std::filesystem::path& file) {
    // Read before closing, so a file that cannot be read leaves an open dataset as it is.
    files::DataPacket packet = files::readDataPacket(file);
    if (active()) close();
    std::vector<FieldDef> defs;
    for (const files::PacketField& packetField : packet.fields) {
        FieldDef def;
        def.name = packetField.name;
        def.type = packetFieldType(packetField.type);
        def.size = def.type == ColumnType::Text ? std::max(packetField.width, 0) : 0;
        def.required = packetField.required;
        def.visible = !packetField.hidden;
        defs.push_back(std::move(def));
    }
    // A packet may give no width, or one its rows exceed: the field takes the widest value.
    std::vector<std::vector<Cell>> cells;
    cells.reserve(packet.rows.size());
    // Size 0 sets no limit, so a value wider than its declared width still converts and can be
    // measured.
    std::vector<FieldDef> unbounded = defs;
    for (FieldDef& def : unbounded) def.size = 0;
    try {
        for (const auto& row : packet.rows) {
            std::vector<Cell> rowCells(defs.size());
            // A row shorter than the field list leaves its remaining cells null; surplus values
            // are ignored.
            for (size_t i = 0; i < defs.size() && i < row.size(); ++i) {
                rowCells[i] = packetCell(unbounded[i], row[i]);
                // Counted in UTF-8 bytes: a declared width of 10 with values of 4 and 14 bytes
                // gives 14. The layout needs the final sizes, hence packing waits for a second
                // pass.
                if (defs[i].type == ColumnType::Text)
                    defs[i].size =
                        std::max(defs[i].size, static_cast<int>(rowCells[i].text.size()));
            }
            cells.push_back(std::move(rowCells));
        }
    } catch (const Error& error) {
        throw Error(file.string() + ": " + error.what());
    }
    useDynamicFields(defs);
    // Lets a later open() build its fields from the statement's columns instead of keeping these.
    declared_ = false;
    LoadedRows loaded;
    loaded.layout = RowLayout(defs);
    loaded.rows.reserve(cells.size());
    std::vector<CellView> views(defs.size());
    for (const auto& rowCells : cells) {
        for (size_t i = 0; i < defs.size(); ++i) views[i] = rowCells[i].view();
        loaded.rows.push_back(loaded.layout.pack(views, loaded.arena.get()));
    }
    impl_->storage = detail::TextStorage::Utf8;
    replaceRows(std::move(loaded));
    openWithRows();
}

void ClientDataset::openWithRows() {
    Impl& impl = *impl_;
    impl.current = impl.rows.empty() ? -1 : 0;
    impl.buffer.clear();
    impl.pending.assign(fields_.size(), nullptr);
    impl.log.clear();
    impl.liveChanges = 0;
    // Both flags are set for an empty dataset; with rows, only bof_ is, as the first row is
    // current.
    bof_ = true;
    eof_ = impl.rows.empty();
    setState(DatasetState::Browse);
    notifyRecord();
    afterScroll(*this);
}

}  // namespace kel::dataset
