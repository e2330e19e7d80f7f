#pragma once

#include <QTableView>
#include <functional>

#include "platform/dbcontrols/dataset_table_model.h"

namespace kel::dbcontrols {

// A read-only data-aware grid: the rows of a data source's dataset through a
// DatasetTableModel, so that only the rows in sight are ever turned into text and a list read
// on demand is read further as the grid scrolls, at its end or, for a list holding a stretch of
// its rows, at its top. The grid's current row and the dataset's
// current record follow each other. No grid lines, no row titles, left-aligned column titles.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);

    void setDataSource(dataset::DataSource* source);
    dataset::DataSource* dataSource() const { return model_->dataSource(); }
    DatasetTableModel* tableModel() const { return model_; }

    // Paints every second row in this colour.
    void setAlternatingRowColor(const QColor& color);
    // Runs (through the dispatcher) on Enter.
    void setOnEnter(std::function<void()> handler) { onEnter_ = std::move(handler); }

protected:
    // Ctrl+Home and Ctrl+End go to the first and last record, as the first and last buttons do,
    // however much of a list read on demand is read yet.
    void keyPressEvent(QKeyEvent* event) override;
    // Dragging the scroll bar to the bottom of a list that can read its last rows alone goes to
    // its last record, as Ctrl+End does, instead of reading on from the rows in sight.
    void verticalScrollbarValueChanged(int value) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;

private:
    void showRecord(int row);
    // Moves the dataset shown to its first or last record; nothing while a record is edited,
    // which the move would post.
    void goToEnd(bool last);
    void readBeforeAtTop();
    void afterReset();
    void sizeColumns();

    DatasetTableModel* model_;
    std::function<void()> onEnter_;
    bool showingRecord_ = false;
    // While the model resets, the geometry is laid out once, at the end.
    bool resetting_ = false;
    bool geometryPending_ = false;
};

}  // namespace kel::dbcontrols
