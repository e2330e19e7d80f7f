#include "platform/dataset/client_dataset.h"

#include <strings.h>
#include <algorithm>
#include <utility>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset_impl.h"
#include "platform/files/data_packet.h"
#include "platform/sql/query.h"

namespace kel::dataset {

using detail::Cell;
using detail::CellView;
using detail::RowLayout;
using detail::RowPtr;

namespace {

const char* const kNotEditing = "Dataset not in edit or insert mode";
const char* const kNoProvider = "Missing data provider or data packet";
// Rows read at a time from a list read on demand: enough to fill a grid.
constexpr int kFetchBatch = 200;

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

FieldDef fieldFromColumn(const sql::ColumnInfo& column) {
    FieldDef def;
    def.name = column.name;
    def.required = !column.nullable;
    switch (column.type) {
        case sql::ColumnType::Text:
            def.size = column.size;
            break;
        case sql::ColumnType::Integer:
        case sql::ColumnType::BigInt:
            def.type = FieldType::Integer;
            break;
        case sql::ColumnType::Float:
            def.type = FieldType::Float;
            break;
        case sql::ColumnType::Date:
            def.size = 10;
            break;
        case sql::ColumnType::Time:
            def.size = 13;
            break;
        case sql::ColumnType::Timestamp:
            def.size = 24;
            break;
        case sql::ColumnType::Blob:
            def.size = 0;
            break;
    }
    return def;
}

FieldType packetFieldType(const std::string& type) {
    if (type == "boolean" || type.starts_with("i") || type.starts_with("ui"))
        return FieldType::Integer;
    if (type == "r8" || type == "r4" || type.starts_with("fixed")) return FieldType::Float;
    return FieldType::Text;
}

// A packet value as the field stores it; text stays UTF-8.
Cell packetCell(const FieldDef& def, const files::PacketValue& value) {
    return std::visit(
        [&](const auto& v) -> Cell {
            using T = std::decay_t<decltype(v)>;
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

Error detail::tooLong(const FieldDef& def, size_t bytes) {
    return Error("Value of field '" + def.name + "' is too long: " + std::to_string(bytes) +
                 " bytes, the field holds " + std::to_string(def.size));
}

void ClientDataset::Impl::takeRows(LoadedRows loaded) {
    // The cursor, the log and the rows go before the arena their blocks may live in.
    cursor.reset();
    ++rowsVersion;
    log.clear();
    liveChanges = 0;
    rows = std::move(loaded.rows);
    arena = std::move(loaded.arena);
    layout = std::move(loaded.layout);
}

CellView ClientDataset::Impl::read(int field) const {
    if (const Cell* cell = pending[field]) return cell->view();
    if (!buffer.empty()) return buffer[field].view();
    if (current < 0) return {};
    return layout.read(rows[current].get(), field);
}

ClientDataset::ClientDataset(std::string name)
    : name_(std::move(name)), impl_(std::make_unique<Impl>()) {}

ClientDataset::~ClientDataset() {
    std::vector<DataSource*> sources = sources_;
    sources_.clear();
    for (DataSource* source : sources) source->datasetDestroyed();
}

void ClientDataset::setFieldDefs(std::vector<FieldDef> defs) {
    if (active()) throw Error("Cannot change the fields of an open dataset");
    fields_.clear();
    declared_ = !defs.empty();
    for (size_t i = 0; i < defs.size(); ++i)
        fields_.push_back(std::make_unique<Field>(*this, std::move(defs[i]), static_cast<int>(i)));
}

void ClientDataset::setProvider(Provider* provider) {
    if (active()) throw Error("Cannot change the provider of an open dataset");
    provider_ = provider;
}

std::vector<FieldDef> ClientDataset::currentDefs() const {
    std::vector<FieldDef> defs;
    defs.reserve(fields_.size());
    for (const auto& field : fields_) defs.push_back(field->def());
    return defs;
}

void ClientDataset::useDynamicFields(std::vector<FieldDef> defs) {
    fields_.clear();
    for (size_t i = 0; i < defs.size(); ++i)
        fields_.push_back(std::make_unique<Field>(*this, std::move(defs[i]), static_cast<int>(i)));
}

void ClientDataset::open() {
    if (active()) return;
    if (!provider_) throw Error(kNoProvider);
    std::unique_ptr<sql::Query> query = provider_->open(fetchOnDemand_);
    impl_->storage = detail::TextStorage::Cp950;
    if (!declared_) {
        std::vector<FieldDef> defs;
        for (const sql::ColumnInfo& column : query->columns())
            defs.push_back(fieldFromColumn(column));
        useDynamicFields(std::move(defs));
    }
    readRows(std::move(query));
    openWithRows();
}

void ClientDataset::readRows(std::unique_ptr<sql::Query> query) {
    auto cursor = std::make_unique<Cursor>(std::move(query), currentDefs(), provider_->rowFilter());
    LoadedRows loaded;
    loaded.layout = cursor->layout();
    cursor->fetch(*loaded.arena, loaded.rows, fetchOnDemand_ ? kFetchBatch : -1);
    impl_->takeRows(std::move(loaded));
    if (!cursor->atEnd()) impl_->cursor = std::move(cursor);
}

void ClientDataset::setFetchOnDemand(bool onDemand) {
    if (active()) throw Error("Cannot change how an open dataset reads its rows");
    fetchOnDemand_ = onDemand;
}

bool ClientDataset::allFetched() const {
    return !impl_->cursor;
}

uint64_t ClientDataset::rowsVersion() const {
    return impl_->rowsVersion;
}

int ClientDataset::fetchMore(int rows) {
    requireActive();
    Impl& impl = *impl_;
    if (!impl.cursor) return 0;
    int added = 0;
    try {
        added = impl.cursor->fetch(*impl.arena, impl.rows, rows);
    } catch (...) {
        impl.cursor.reset();
        throw;
    }
    if (impl.cursor->atEnd()) impl.cursor.reset();
    return added;
}

void ClientDataset::fetchUpTo(int count) {
    while (static_cast<int>(impl_->rows.size()) < count && impl_->cursor) fetchMore(kFetchBatch);
}

void ClientDataset::createDataset() {
    if (active()) close();
    if (fields_.empty()) throw Error("Cannot create a dataset without fields");
    LoadedRows empty;
    empty.layout = RowLayout(currentDefs());
    impl_->storage = detail::TextStorage::Cp950;
    impl_->takeRows(std::move(empty));
    openWithRows();
}

void ClientDataset::loadFromFile(const std::filesystem::path& file) {
    files::DataPacket packet = files::readDataPacket(file);
    if (active()) close();
    std::vector<FieldDef> defs;
    for (const files::PacketField& packetField : packet.fields) {
        FieldDef def;
        def.name = packetField.name;
        def.type = packetFieldType(packetField.type);
        def.size = def.type == FieldType::Text ? std::max(packetField.width, 0) : 0;
        def.required = packetField.required;
        def.visible = !packetField.hidden;
        defs.push_back(std::move(def));
    }
    // A packet may give no width, or one its rows exceed: the field takes the widest value.
    std::vector<std::vector<Cell>> cells;
    cells.reserve(packet.rows.size());
    std::vector<FieldDef> unbounded = defs;
    for (FieldDef& def : unbounded) def.size = 0;
    try {
        for (const auto& row : packet.rows) {
            std::vector<Cell> rowCells(defs.size());
            for (size_t i = 0; i < defs.size() && i < row.size(); ++i) {
                rowCells[i] = packetCell(unbounded[i], row[i]);
                if (defs[i].type == FieldType::Text)
                    defs[i].size =
                        std::max(defs[i].size, static_cast<int>(rowCells[i].text.size()));
            }
            cells.push_back(std::move(rowCells));
        }
    } catch (const Error& error) {
        throw Error(file.string() + ": " + error.what());
    }
    useDynamicFields(defs);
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
    impl_->takeRows(std::move(loaded));
    openWithRows();
}

void ClientDataset::openWithRows() {
    Impl& impl = *impl_;
    impl.current = impl.rows.empty() ? -1 : 0;
    impl.buffer.clear();
    impl.pending.assign(fields_.size(), nullptr);
    impl.log.clear();
    impl.liveChanges = 0;
    bof_ = true;
    eof_ = impl.rows.empty();
    setState(DatasetState::Browse);
    notifyDataChanged(nullptr);
    afterScroll(*this);
}

void ClientDataset::close() {
    if (!active()) return;
    Impl& impl = *impl_;
    impl.buffer.clear();
    impl.takeRows(LoadedRows{});
    impl.current = -1;
    bof_ = eof_ = true;
    setState(DatasetState::Inactive);
    notifyDataChanged(nullptr);
}

bool ClientDataset::isEmpty() const {
    return impl_->rows.empty();
}

int ClientDataset::recordCount() const {
    requireActive();
    return static_cast<int>(impl_->rows.size());
}

int ClientDataset::recNo() const {
    requireActive();
    return impl_->current + 1;
}

void ClientDataset::requireActive() const {
    if (!active()) throw Error("Cannot perform this operation on a closed dataset");
}

void ClientDataset::requireCanModify() const {
    if (readOnly()) throw Error("Cannot modify a read-only dataset");
}

void ClientDataset::checkBrowseMode() {
    requireActive();
    if (!editing()) return;
    notifyUpdateRecord();
    if (impl_->modified)
        post();
    else
        cancel();
}

void ClientDataset::setState(DatasetState state) {
    if (state_ == state) return;
    state_ = state;
    notifyStateChanged();
}

void ClientDataset::moveTo(int index) {
    beforeScroll(*this);
    Impl& impl = *impl_;
    if (impl.rows.empty()) {
        impl.current = -1;
        bof_ = eof_ = true;
    } else {
        impl.current = std::clamp(index, 0, static_cast<int>(impl.rows.size()) - 1);
    }
    notifyDataChanged(nullptr);
    afterScroll(*this);
}

void ClientDataset::first() {
    checkBrowseMode();
    bof_ = true;
    eof_ = impl_->rows.empty();
    moveTo(0);
}

void ClientDataset::last() {
    checkBrowseMode();
    fetchMore(-1);
    eof_ = true;
    bof_ = impl_->rows.empty();
    moveTo(static_cast<int>(impl_->rows.size()) - 1);
}

void ClientDataset::next() {
    checkBrowseMode();
    fetchUpTo(impl_->current + 2);
    const Impl& impl = *impl_;
    if (impl.current + 1 >= static_cast<int>(impl.rows.size())) {
        eof_ = true;
    } else {
        bof_ = eof_ = false;
    }
    moveTo(impl.current + 1);
}

void ClientDataset::prior() {
    checkBrowseMode();
    const Impl& impl = *impl_;
    if (impl.current <= 0) {
        bof_ = true;
    } else {
        bof_ = eof_ = false;
    }
    moveTo(impl.current - 1);
}

void ClientDataset::setRecNo(int recNo) {
    checkBrowseMode();
    fetchUpTo(recNo);
    const int count = static_cast<int>(impl_->rows.size());
    const int index = std::clamp(recNo - 1, 0, std::max(count - 1, 0));
    bof_ = count == 0 || index == 0;
    eof_ = count == 0;
    moveTo(index);
}

Value ClientDataset::valueAt(int row, int field) const {
    requireActive();
    const Impl& impl = *impl_;
    if (row < 0 || row >= static_cast<int>(impl.rows.size()) || field < 0 || field >= fieldCount())
        throw Error("Row " + std::to_string(row) + ", field " + std::to_string(field) +
                    " is outside the dataset");
    return detail::toValue(fields_[field]->def(), impl.layout.read(impl.rows[row].get(), field),
                           impl.storage);
}

std::string ClientDataset::textAt(int row, int field) const {
    Value value = valueAt(row, field);
    if (auto* text = std::get_if<std::string>(&value)) return std::move(*text);
    if (auto* integer = std::get_if<int64_t>(&value)) return std::to_string(*integer);
    if (auto* real = std::get_if<double>(&value)) return detail::formatFloat(*real);
    return {};
}

bool ClientDataset::locate(std::string_view fieldName, const Value& value) {
    checkBrowseMode();
    const Field& field = fieldByName(fieldName);
    Cell wanted;
    try {
        wanted = detail::toCell(field.def(), value, impl_->storage);
    } catch (const Error&) {
        return false;  // a value the field cannot hold matches no row
    }
    const Impl& impl = *impl_;
    const int index = field.index();
    for (size_t row = 0; row < impl.rows.size() || fetchMore(kFetchBatch) > 0; ++row) {
        CellView cell = impl.layout.read(impl.rows[row].get(), index);
        bool match = cell.null == wanted.null;
        if (match && !cell.null) {
            switch (field.type()) {
                case FieldType::Text:
                    match = cell.text == wanted.text;
                    break;
                case FieldType::Integer:
                    match = cell.integer == wanted.integer;
                    break;
                case FieldType::Float:
                    match = cell.real == wanted.real;
                    break;
            }
        }
        if (match) {
            bof_ = eof_ = false;
            moveTo(static_cast<int>(row));
            return true;
        }
    }
    return false;
}

void ClientDataset::beginInsert(bool atEnd) {
    checkBrowseMode();
    requireCanModify();
    beforeInsert(*this);
    Impl& impl = *impl_;
    impl.insertPosition =
        atEnd || impl.current < 0 ? static_cast<int>(impl.rows.size()) : impl.current;
    impl.buffer.assign(fields_.size(), Cell{});
    impl.modified = false;
    setState(DatasetState::Insert);
    try {
        onNewRecord(*this);
    } catch (...) {
        // The new record is abandoned: back to the record that was current.
        impl.buffer.clear();
        setState(DatasetState::Browse);
        notifyDataChanged(nullptr);
        throw;
    }
    impl.modified = false;
    notifyDataChanged(nullptr);
    afterInsert(*this);
    afterScroll(*this);
}

void ClientDataset::insert() {
    beginInsert(false);
}
void ClientDataset::append() {
    beginInsert(true);
}

void ClientDataset::edit() {
    requireActive();
    if (editing()) return;
    if (impl_->rows.empty()) {
        insert();
        return;
    }
    requireCanModify();
    beforeEdit(*this);
    Impl& impl = *impl_;
    impl.buffer = impl.layout.unpack(impl.rows[impl.current].get());
    impl.modified = false;
    setState(DatasetState::Edit);
    notifyDataChanged(nullptr);
    afterEdit(*this);
}

void ClientDataset::post() {
    requireActive();
    if (!editing()) throw Error(kNotEditing);
    notifyUpdateRecord();
    beforePost(*this);
    if (!editing()) throw Error(kNotEditing);
    checkRequiredFields();
    Impl& impl = *impl_;
    std::vector<CellView> views(fields_.size());
    for (size_t i = 0; i < views.size(); ++i) views[i] = impl.buffer[i].view();
    RowPtr row = impl.layout.pack(views);
    std::byte* stored = row.get();
    if (state_ == DatasetState::Insert) {
        impl.rows.insert(impl.rows.begin() + impl.insertPosition, std::move(row));
        ++impl.rowsVersion;
        impl.current = impl.insertPosition;
        impl.logChange(RowChange::Kind::Insert, nullptr, stored);
    } else {
        RowPtr before = std::exchange(impl.rows[impl.current], std::move(row));
        uint32_t id = RowLayout::changeId(before.get());
        if (id != 0) {
            // Already logged: the log keeps the values first read and follows the new block.
            RowLayout::setChangeId(stored, id);
            impl.log[id - 1].row = stored;
        } else {
            impl.logChange(RowChange::Kind::Modify, std::move(before), stored);
        }
    }
    impl.buffer.clear();
    impl.modified = false;
    bof_ = eof_ = false;
    setState(DatasetState::Browse);
    notifyDataChanged(nullptr);
    afterPost(*this);
}

void ClientDataset::checkRequiredFields() const {
    if (!editing()) throw Error(kNotEditing);
    for (const auto& field : fields_)
        if (field->required() && impl_->buffer[field->index()].null)
            throw Error(kel::format("Field '%s' must have a value", field->displayLabel()));
}

void ClientDataset::Impl::logChange(RowChange::Kind kind, RowPtr original, std::byte* row) {
    log.push_back({kind, std::move(original), row, true});
    ++liveChanges;
    if (row) RowLayout::setChangeId(row, static_cast<uint32_t>(log.size()));
}

void ClientDataset::cancel() {
    requireActive();
    if (!editing()) return;
    beforeCancel(*this);
    impl_->buffer.clear();
    impl_->modified = false;
    if (impl_->rows.empty()) bof_ = eof_ = true;
    setState(DatasetState::Browse);
    notifyDataChanged(nullptr);
    afterCancel(*this);
}

void ClientDataset::deleteRecord() {
    requireActive();
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    Impl& impl = *impl_;
    if (impl.rows.empty()) throw Error("Cannot perform this operation on an empty dataset");
    requireCanModify();
    beforeDelete(*this);
    impl.buffer.clear();
    impl.modified = false;
    const int position = impl.current;
    RowPtr removed = std::move(impl.rows[impl.current]);
    impl.rows.erase(impl.rows.begin() + impl.current);
    ++impl.rowsVersion;
    uint32_t id = RowLayout::changeId(removed.get());
    if (id == 0) {
        impl.logChange(RowChange::Kind::Delete, std::move(removed), nullptr);
        impl.log.back().position = position;
    } else {
        Impl::Change& change = impl.log[id - 1];
        if (change.kind == RowChange::Kind::Insert) {
            // Inserted and deleted before being applied: the database never needs to see it.
            change.live = false;
            --impl.liveChanges;
        } else {
            change.kind = RowChange::Kind::Delete;
            change.position = position;
        }
        change.row = nullptr;
    }
    if (impl.rows.empty()) {
        impl.current = -1;
        bof_ = eof_ = true;
    } else {
        impl.current = std::min(impl.current, static_cast<int>(impl.rows.size()) - 1);
        bof_ = eof_ = false;
    }
    setState(DatasetState::Browse);
    notifyDataChanged(nullptr);
    afterDelete(*this);
    afterScroll(*this);
}

void ClientDataset::refresh() {
    checkBrowseMode();
    if (changeCount() > 0) throw Error("Must apply updates before refreshing data");
    if (!provider_) throw Error(kNoProvider);
    Impl& impl = *impl_;
    const int position = impl.current;
    readRows(provider_->open(fetchOnDemand_));
    fetchUpTo(position + 1);
    bof_ = eof_ = impl.rows.empty();
    if (!impl.rows.empty() && position <= 0) bof_ = true;
    moveTo(std::max(position, 0));
}

Field& ClientDataset::field(int index) {
    if (index < 0 || index >= fieldCount())
        throw Error("Field index " + std::to_string(index) + " out of range");
    return *fields_[index];
}

const Field& ClientDataset::field(int index) const {
    return const_cast<ClientDataset*>(this)->field(index);
}

Field* ClientDataset::findField(std::string_view name) {
    for (const auto& field : fields_)
        if (sameName(field->name(), name)) return field.get();
    return nullptr;
}

const Field* ClientDataset::findField(std::string_view name) const {
    return const_cast<ClientDataset*>(this)->findField(name);
}

Field& ClientDataset::fieldByName(std::string_view name) {
    if (Field* field = findField(name)) return *field;
    throw Error(kel::format("Field '%s' not found", std::string(name)));
}

const Field& ClientDataset::fieldByName(std::string_view name) const {
    return const_cast<ClientDataset*>(this)->fieldByName(name);
}

int ClientDataset::changeCount() const {
    return active() ? impl_->liveChanges : 0;
}

int ClientDataset::applyUpdates(int maxErrors, sql::TransactionScope* scope) {
    checkBrowseMode();
    if (!provider_) throw Error(kNoProvider);
    Impl& impl = *impl_;
    lastApplyError_.clear();
    std::vector<std::string> columns;
    for (const auto& field : fields_) columns.push_back(field->name());

    auto values = [&](const std::byte* row) {
        std::vector<Value> result;
        result.reserve(fields_.size());
        for (const auto& field : fields_)
            result.push_back(
                detail::toValue(field->def(), impl.layout.read(row, field->index()), impl.storage));
        return result;
    };
    std::vector<RowChange> changes;
    std::vector<size_t> logIndex;
    for (size_t i = 0; i < impl.log.size(); ++i) {
        const Impl::Change& change = impl.log[i];
        if (!change.live) continue;
        RowChange rowChange{change.kind, {}, {}};
        if (change.original) rowChange.oldValues = values(change.original.get());
        if (change.row) rowChange.newValues = values(change.row);
        changes.push_back(std::move(rowChange));
        logIndex.push_back(i);
    }
    if (changes.empty()) return 0;

    ApplyResult result = provider_->apply(columns, changes, maxErrors, scope);
    for (size_t i = 0; i < changes.size(); ++i)
        if (result.applied[i]) impl.dropChange(logIndex[i]);
    lastApplyError_ = result.firstError;
    return result.errorCount;
}

void ClientDataset::Impl::dropChange(size_t logIndex) {
    Change& change = log[logIndex];
    if (!change.live) return;
    change.live = false;
    change.original.reset();
    if (change.row) RowLayout::setChangeId(change.row, 0);
    change.row = nullptr;
    if (--liveChanges == 0) log.clear();
}

void ClientDataset::acceptRecord() {
    requireActive();
    if (editing()) throw Error("Cannot accept a record that is being edited");
    Impl& impl = *impl_;
    if (impl.current < 0) return;
    uint32_t id = RowLayout::changeId(impl.rows[impl.current].get());
    if (id != 0) impl.dropChange(id - 1);
}

void ClientDataset::acceptRecord(const sql::Query& databaseRow) {
    requireActive();
    if (editing()) throw Error("Cannot accept a record that is being edited");
    Impl& impl = *impl_;
    if (impl.current < 0) return;
    if (databaseRow.eof()) throw Error("No database row to accept the record with");
    std::vector<Cell> cells(fields_.size());
    for (const auto& field : fields_) {
        int column = databaseRow.columnIndex(field->name());
        if (column < 0) throw Error(kel::format("Field '%s' not found", field->name()));
        Cell& cell = cells[field->index()];
        if (databaseRow.isNull(column)) continue;
        if (field->type() == FieldType::Text && impl.storage == detail::TextStorage::Cp950 &&
            databaseRow.columns()[column].type == sql::ColumnType::Text) {
            cell = {false, 0, 0, std::string(databaseRow.rawText(column))};
            if (field->size() > 0 && cell.text.size() > static_cast<size_t>(field->size()))
                throw detail::tooLong(field->def(), cell.text.size());
        } else {
            cell = detail::toCell(field->def(), databaseRow.value(column), impl.storage);
        }
    }
    std::vector<CellView> views(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) views[i] = cells[i].view();
    RowPtr row = impl.layout.pack(views);
    uint32_t id = RowLayout::changeId(impl.rows[impl.current].get());
    if (id != 0) impl.dropChange(id - 1);
    impl.rows[impl.current] = std::move(row);
    notifyDataChanged(nullptr);
}

bool ClientDataset::restoreLastDeletion() {
    requireActive();
    if (editing()) throw Error("Cannot restore a record while one is being edited");
    Impl& impl = *impl_;
    for (size_t i = impl.log.size(); i-- > 0;) {
        Impl::Change& change = impl.log[i];
        if (!change.live || change.kind != RowChange::Kind::Delete) continue;
        const int position = std::min(change.position, static_cast<int>(impl.rows.size()));
        impl.rows.insert(impl.rows.begin() + position, std::move(change.original));
        // A row back in the middle: views reread the rows rather than take it for one more.
        ++impl.rowsVersion;
        impl.dropChange(i);
        bof_ = eof_ = false;
        moveTo(position);
        return true;
    }
    return false;
}

void ClientDataset::attach(DataSource* source) {
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
}

void ClientDataset::detach(DataSource* source) {
    std::erase(sources_, source);
}

template <typename Call>
void ClientDataset::forEachSource(Call call) {
    // A handler may attach or detach data sources while they are being told.
    std::vector<DataSource*> snapshot = sources_;
    for (DataSource* source : snapshot)
        if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) call(*source);
}

void ClientDataset::notifyStateChanged() {
    forEachSource([](DataSource& source) { source.datasetStateChanged(); });
}

void ClientDataset::enableControls(bool tell) {
    if (controlsDisabled_ == 0 || --controlsDisabled_ > 0) return;
    const bool changed = std::exchange(changedWhileDisabled_, false);
    if (changed && tell) notifyDataChanged(nullptr);
}

void ClientDataset::notifyDataChanged(Field* field) {
    if (controlsDisabled_ > 0) {
        changedWhileDisabled_ = true;
        return;
    }
    forEachSource([field](DataSource& source) { source.datasetDataChanged(field); });
}

void ClientDataset::notifyUpdateRecord() {
    forEachSource([](DataSource& source) { source.datasetUpdateRecord(); });
}

}  // namespace kel::dataset
