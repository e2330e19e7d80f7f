#include "platform/dbcontrols/db_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "platform/dataset/field.h"
#include "platform/ui/dispatcher.h"

namespace kel::dbcontrols {

namespace {
// A column is as wide as its field's text or its title, within these characters.
constexpr int kMinColumnChars = 4;
constexpr int kMaxColumnChars = 40;

// The column titles. Qt measures every title's text again each time the model resets or a column
// is sized, which for Chinese titles costs more than reading a short list; the measure depends
// only on the titles, the font and the style, so it is kept until one of them changes.
class TitleHeader : public QHeaderView {
public:
    explicit TitleHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

    QSize sizeHint() const override {
        QStringList titles;
        for (int section = 0; section < count(); ++section)
            if (!isSectionHidden(section))
                titles << model()->headerData(section, orientation()).toString();
        if (!measured_ || titles != measuredTitles_) {
            measuredSize_ = QHeaderView::sizeHint();
            measuredTitles_ = std::move(titles);
            measured_ = true;
        }
        return measuredSize_;
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            measured_ = false;
        return QHeaderView::event(event);
    }

private:
    mutable bool measured_ = false;
    mutable QStringList measuredTitles_;
    mutable QSize measuredSize_;
};

}  // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), model_(new DatasetTableModel(this)) {
    setHorizontalHeader(new TitleHeader(this));
    horizontalHeader()->setSectionsClickable(true);  // as the header the view makes itself
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(model_, &DatasetTableModel::currentRecordChanged, this, &DBGrid::showRecord);
    connect(model_, &QAbstractItemModel::modelReset, this, &DBGrid::sizeColumns);
    connect(model_, &QAbstractItemModel::headerDataChanged, this, &DBGrid::sizeColumns);
}

void DBGrid::setDataSource(dataset::DataSource* source) {
    model_->setDataSource(source);
}

void DBGrid::setAlternatingRowColor(const QColor& color) {
    QPalette colors = palette();
    colors.setColor(QPalette::AlternateBase, color);
    setPalette(colors);
    setAlternatingRowColors(true);
}

void DBGrid::sizeColumns() {
    const int charWidth = fontMetrics().averageCharWidth();
    for (int column = 0; column < model_->columnCount(); ++column) {
        const dataset::Field* field = model_->fieldAt(column);
        const QString title = model_->headerData(column, Qt::Horizontal).toString();
        const int chars = std::clamp(std::max(field ? field->size() : 0, int(title.size()) * 2),
                                     kMinColumnChars, kMaxColumnChars);
        setColumnWidth(column, chars * charWidth + 8);
    }
}

void DBGrid::showRecord(int row) {
    if (row == currentIndex().row() || model_->rowCount() == 0) return;
    showingRecord_ = true;
    const int column = std::max(currentIndex().column(), 0);
    setCurrentIndex(row < 0 ? QModelIndex() : model_->index(row, column));
    showingRecord_ = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    dataset::ClientDataset* shown = model_->dataset();
    if (showingRecord_ || !shown || !current.isValid() || current.row() == shown->recNo() - 1)
        return;
    const int recNo = current.row() + 1;
    ui::dispatch([shown, recNo] { shown->setRecNo(recNo); });
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnter_) {
        ui::dispatch(onEnter_);
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace kel::dbcontrols
