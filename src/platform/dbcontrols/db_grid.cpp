#include "platform/dbcontrols/db_grid.h"

#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/dataset/field.h"
#include "platform/ui/dispatcher.h"

namespace kel::dbcontrols {

namespace {
// A column is as wide as its field's text or its title, within these characters.
constexpr int kMinColumnChars = 4;
constexpr int kMaxColumnChars = 40;

// The column titles. Qt measures every title's text again each time the model resets or a column
// is sized, and each grid anew, which for Chinese titles costs more than reading a short list.
// A title's measure depends only on its text, the font and the style, so it is kept for every
// grid of the program.
class TitleHeader : public QHeaderView {
public:
    TitleHeader(const DatasetTableModel& titles, QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent), titles_(titles) {}

protected:
    QSize sectionSizeFromContents(int section) const override {
        // Qt asks for each title many times a reset: each section's last measure is kept with
        // its title.
        keepMeasuresCurrent();
        const QString& title = titles_.columnTitle(section);
        if (static_cast<size_t>(section) >= bySection_.size()) bySection_.resize(section + 1);
        auto& [measuredTitle, size] = bySection_[section];
        if (size.isValid() && measuredTitle == title) return size;

        auto found = measured_->constFind(title);
        if (found == measured_->constEnd())
            found = measured_->insert(title, QHeaderView::sectionSizeFromContents(section));
        measuredTitle = title;
        size = *found;
        return size;
    }

private:
    // Forgets the measures kept when the font, the style or the sort indicator changed.
    void keepMeasuresCurrent() const {
        if (font() == measuredFont_ && style() == measuredStyle_ &&
            isSortIndicatorShown() == measuredSort_)
            return;
        measuredFont_ = font();
        measuredStyle_ = style();
        measuredSort_ = isSortIndicatorShown();
        bySection_.clear();
        // The font's key is costly to spell out: it is made once for all the titles it measures.
        static std::map<QString, QHash<QString, QSize>> measuredByLook;  // stays where it is put
        measured_ = &measuredByLook[font().key() + QChar(0x1F) +
                                    QString::number(reinterpret_cast<quintptr>(style())) +
                                    (measuredSort_ ? QStringLiteral("\x1Fs") : QString())];
    }

    const DatasetTableModel& titles_;  // the grid's model, whose titles the header shows
    mutable QFont measuredFont_;
    mutable const QStyle* measuredStyle_ = nullptr;
    mutable bool measuredSort_ = false;
    mutable QHash<QString, QSize>* measured_ = nullptr;  // by title, in this font and style
    mutable std::vector<std::pair<QString, QSize>> bySection_;
};

}  // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), model_(new DatasetTableModel(this)) {
    setHorizontalHeader(new TitleHeader(*model_, this));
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
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { resetting_ = true; });
    connect(model_, &QAbstractItemModel::modelReset, this, &DBGrid::afterReset);
    connect(model_, &QAbstractItemModel::headerDataChanged, this, &DBGrid::sizeColumns);
    // The rows read before went in above the ones in sight, which stay in sight.
    connect(model_, &DatasetTableModel::rowsReadBefore, this, [this](int count) {
        updateGeometries();
        const int step = verticalScrollMode() == ScrollPerItem ? 1 : rowHeight(0);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + count * step);
    });
    // Queued: rows are never read while the view is laying itself out.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &DBGrid::readBeforeAtTop,
            Qt::QueuedConnection);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &DBGrid::readBeforeAtTop,
            Qt::QueuedConnection);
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

void DBGrid::updateGeometries() {
    if (resetting_) {
        geometryPending_ = true;
        return;
    }
    QTableView::updateGeometries();
}

// Connected after the headers and the view heard of the reset. A change of the column count
// lays the view out there, before the columns take their widths, and the reset lays it out
// again later. Once with the final widths is enough, unless the new ranges call for a scroll
// bar to come or go: the second layout places it.
void DBGrid::afterReset() {
    resetting_ = false;
    sizeColumns();
    if (!geometryPending_) return;
    geometryPending_ = false;
    doItemsLayout();
    auto barChanges = [this](const QScrollBar* bar, Qt::ScrollBarPolicy policy) {
        return policy == Qt::ScrollBarAsNeeded &&
               bar->isVisibleTo(this) != (bar->minimum() < bar->maximum());
    };
    if (barChanges(verticalScrollBar(), verticalScrollBarPolicy()) ||
        barChanges(horizontalScrollBar(), horizontalScrollBarPolicy()))
        updateGeometries();
}

void DBGrid::sizeColumns() {
    const int charWidth = fontMetrics().averageCharWidth();
    QHeaderView* header = horizontalHeader();
    bool sizing = false;
    for (int column = 0; column < model_->columnCount(); ++column) {
        const dataset::Field* field = model_->fieldAt(column);
        const int titleChars = static_cast<int>(model_->columnTitle(column).size()) * 2;
        const int chars = std::clamp(std::max(field ? field->size() : 0, titleChars),
                                     kMinColumnChars, kMaxColumnChars);
        const int width = chars * charWidth + 8;
        if (header->sectionSize(column) == width) continue;
        // Each width would have the header work out what to repaint; it repaints whole after.
        if (!sizing && header->updatesEnabled()) {
            sizing = true;
            header->setUpdatesEnabled(false);
        }
        header->resizeSection(column, width);
    }
    if (sizing) header->setUpdatesEnabled(true);
}

void DBGrid::readBeforeAtTop() {
    if (verticalScrollBar()->value() == verticalScrollBar()->minimum() && model_->canFetchBefore())
        model_->fetchBefore();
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
    ui::dispatch(this, [shown, recNo] { shown->setRecNo(recNo); });
}

void DBGrid::goToEnd(bool last) {
    dataset::ClientDataset* shown = model_->dataset();
    if (!shown || shown->editing()) return;
    ui::dispatch(this, [shown, last] { last ? shown->last() : shown->first(); });
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnter_) {
        ui::dispatch(this, onEnter_);
        return;
    }
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
        (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        goToEnd(event->key() == Qt::Key_End);
        return;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::verticalScrollbarValueChanged(int value) {
    const QScrollBar* bar = verticalScrollBar();
    const dataset::ClientDataset* shown = model_->dataset();
    if (bar->isSliderDown() && value == bar->maximum() && shown && shown->unreadAfter() &&
        shown->canReadElsewhere()) {
        goToEnd(true);
        return;
    }
    QTableView::verticalScrollbarValueChanged(value);
}

}  // namespace kel::dbcontrols
