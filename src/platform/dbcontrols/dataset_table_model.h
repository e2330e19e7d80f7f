#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/data_source.h"

namespace kel::dbcontrols {

// The rows of a data source's dataset as a table for a view: one column per visible field, one
// row per record read. It never copies the data: cells are read from the dataset as the view
// paints them. It tells the view only what the dataset's changes name: rows read on demand (as
// the view scrolls, through fetchMore, or as a move or locate needs them, and rows read before
// the first ones, so the view keeps its place) and a record posted as new are inserted rows, a
// deletion removed rows, a change of record the rows of the record left and the record shown,
// a field assigned its one cell; only another dataset, other columns or a reload of the rows
// resets the model. Column titles are taken as the columns are set.
class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetTableModel(QObject* parent = nullptr);

    // The data source must outlive the model or be replaced first.
    void setDataSource(dataset::DataSource* source);
    dataset::DataSource* dataSource() const { return subscription_.source(); }
    // The data source's dataset while it is open, else nullptr.
    dataset::ClientDataset* dataset() const;

    // Column titles by field name (any letter case), in place of the fields' display labels.
    void setColumnTitles(std::map<std::string, QString> titles);
    const dataset::Field* fieldAt(int column) const;
    // The column's title, as headerData gives it: empty while its field is out of reach.
    const QString& columnTitle(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // The same for rows before the first row, for a view scrolled to its top.
    bool canFetchBefore() const;
    void fetchBefore();

signals:
    // The dataset's current record, as a row (-1 when there is none), after any change of it.
    void currentRecordChanged(int row);
    // Rows read before the first ones went in at the top, after the view heard of them.
    void rowsReadBefore(int count);

private:
    void changed(const dataset::Change& change);
    // Takes the dataset's columns and rows afresh.
    void reset();
    std::vector<int> visibleFields() const;
    // Tells the view a row's cells may show other values.
    void rowChanged(int row);
    // `givenTitlesChanged` after setColumnTitles, when a column's field is no guide to its title.
    void makeColumnTitles(bool givenTitlesChanged);

    dataset::Subscription subscription_;
    // Orders field names without regard to letter case.
    struct NameLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::map<std::string, QString, NameLess> titles_;  // by field name, any letter case
    // What the view was last told.
    const dataset::ClientDataset* shown_ = nullptr;
    std::vector<int> fields_;  // field index of each column
    int rows_ = 0;
    int currentRow_ = -1;
    // Each column's title, made as the columns are set: the view asks for every title many
    // times a reset. A column whose field has the name and label of the one before keeps its
    // title: a new dataset of the same columns, as each search brings, makes none anew. It may
    // hold more titles than there are columns.
    struct ColumnTitle {
        std::string fieldName;
        std::string fieldLabel;
        bool given = false;  // the title set for the name, whatever the label
        QString text;
    };
    std::vector<ColumnTitle> columnTitles_;
};

}  // namespace kel::dbcontrols
