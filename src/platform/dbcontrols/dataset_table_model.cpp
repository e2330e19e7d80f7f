#include "platform/dbcontrols/dataset_table_model.h"

#include <algorithm>

#include "platform/dataset/field.h"
#include "platform/ui/dispatcher.h"

namespace kel::dbcontrols {

namespace {

// Rows a scrolling view asks for at a time.
constexpr int kFetchRows = 200;

}  // namespace

bool DatasetTableModel::NameLess::operator()(std::string_view a, std::string_view b) const {
    auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return upper(x) < upper(y); });
}

DatasetTableModel::DatasetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void DatasetTableModel::setDataSource(dataset::DataSource* source) {
    if (dataSource() == source) return;
    subscription_.reset();
    if (source) {
        dataset::DataSource::Observer observer;
        observer.stateChanged = [this](dataset::DataSource&) { follow(); };
        observer.dataChanged = [this](dataset::DataSource&, dataset::Field*) { follow(); };
        subscription_ = source->subscribe(std::move(observer));
    }
    follow();
}

dataset::ClientDataset* DatasetTableModel::dataset() const {
    dataset::DataSource* source = dataSource();
    dataset::ClientDataset* shown = source ? source->dataset() : nullptr;
    return shown && shown->active() ? shown : nullptr;
}

void DatasetTableModel::setColumnTitles(std::map<std::string, QString> titles) {
    titles_.clear();
    for (auto& [name, title] : titles) titles_[name] = std::move(title);
    makeColumnTitles(true);
    if (!fields_.empty())
        emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(fields_.size()) - 1);
}

const dataset::Field* DatasetTableModel::fieldAt(int column) const {
    const dataset::ClientDataset* shown = dataset();
    if (!shown || column < 0 || column >= static_cast<int>(fields_.size()) ||
        fields_[column] >= shown->fieldCount())
        return nullptr;
    return &shown->field(fields_[column]);
}

void DatasetTableModel::follow() {
    dataset::ClientDataset* shown = dataset();
    std::vector<int> fields;
    int rows = 0;
    if (shown) {
        fields.reserve(shown->fieldCount());
        for (int i = 0; i < shown->fieldCount(); ++i)
            if (shown->field(i).visible()) fields.push_back(i);
        rows = shown->recordCount();
    }
    if (shown != shown_ || fields != fields_ || rows < rows_ ||
        (shown && shown->rowsVersion() != rowsVersion_)) {
        beginResetModel();
        shown_ = shown;
        rowsVersion_ = shown ? shown->rowsVersion() : 0;
        rowsReadBefore_ = shown ? shown->rowsReadBefore() : 0;
        fields_ = std::move(fields);
        rows_ = rows;
        makeColumnTitles(false);
        endResetModel();
    } else {
        const int before = shown ? shown->rowsReadBefore() - rowsReadBefore_ : 0;
        if (before > 0) {
            beginInsertRows({}, 0, before - 1);
            rowsReadBefore_ += before;
            rows_ += before;
            endInsertRows();
            emit rowsReadBefore(before);
        }
        if (rows > rows_) {
            beginInsertRows({}, rows_, rows - 1);
            rows_ = rows;
            endInsertRows();
        }
        if (rows_ > 0 && !fields_.empty())
            emit dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(fields_.size()) - 1));
    }
    emit currentRecordChanged(shown ? shown->recNo() - 1 : -1);
}

void DatasetTableModel::makeColumnTitles(bool givenTitlesChanged) {
    // Titles beyond the columns stay for the columns to come back, as they do when a dataset
    // closes and opens again.
    if (columnTitles_.size() < fields_.size()) columnTitles_.resize(fields_.size());
    for (int column = 0; column < static_cast<int>(fields_.size()); ++column) {
        ColumnTitle& title = columnTitles_[column];
        const dataset::Field* field = fieldAt(column);
        if (!field) {
            title = {};
            continue;
        }
        if (!givenTitlesChanged && title.fieldName == field->name() &&
            (title.given || title.fieldLabel == field->displayLabel()))
            continue;
        title.fieldName = field->name();
        title.fieldLabel = field->displayLabel();
        const auto given = titles_.find(title.fieldName);
        title.given = given != titles_.end();
        title.text = title.given ? given->second : QString::fromStdString(title.fieldLabel);
    }
}

const QString& DatasetTableModel::columnTitle(int column) const {
    static const QString none;
    return fieldAt(column) ? columnTitles_[column].text : none;
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    const dataset::ClientDataset* shown = dataset();
    // The view may ask before it hears of a change; nothing here may throw into Qt.
    if (role != Qt::DisplayRole || !shown || !index.isValid() ||
        index.row() >= std::min(rows_, shown->recordCount()) ||
        index.column() >= static_cast<int>(fields_.size()) ||
        fields_[index.column()] >= shown->fieldCount())
        return {};
    const int field = fields_[index.column()];
    // The record being edited shows its edit buffer, which only its fields give.
    if (shown->state() == dataset::DatasetState::Edit && index.row() == shown->recNo() - 1)
        return QString::fromStdString(shown->field(field).asString());
    return QString::fromStdString(shown->textAt(index.row(), field));
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (!fieldAt(section)) return {};
    return columnTitles_[section].text;
}

bool DatasetTableModel::canFetchMore(const QModelIndex& parent) const {
    const dataset::ClientDataset* shown = dataset();
    return !parent.isValid() && shown && shown->unreadAfter();
}

bool DatasetTableModel::canFetchBefore() const {
    const dataset::ClientDataset* shown = dataset();
    return shown && shown->unreadBefore();
}

void DatasetTableModel::fetchBefore() {
    dataset::ClientDataset* shown = dataset();
    if (!shown) return;
    ui::dispatch(this, [shown] { shown->fetchBefore(kFetchRows); });
    follow();
}

void DatasetTableModel::fetchMore(const QModelIndex& parent) {
    dataset::ClientDataset* shown = dataset();
    if (parent.isValid() || !shown) return;
    ui::dispatch(this, [shown] { shown->fetchMore(kFetchRows); });
    follow();
}

}  // namespace kel::dbcontrols
