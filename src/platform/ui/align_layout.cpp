/*
 * Docks widgets by cutting strips off a shrinking rectangle. addAligned() records each widget with
 * its side and extent, and setGeometry() walks that list once per side, handing the remainder to
 * the client entries. The list order therefore decides which of two widgets on the same side lies
 * further out.
 */
#include "platform/ui/align_layout.h"

#include <QWidget>

namespace kel::ui {

AlignLayout::AlignLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

// The layout owns its items, and QLayout does not delete them. The widgets inside belong to their
// parent widget and stay alive.
AlignLayout::~AlignLayout() {
    for (auto& entry : items_) delete entry.item;
}

void AlignLayout::addAligned(QWidget* widget, Align align, int extent) {
    addChildWidget(widget);
    items_.push_back({new QWidgetItem(widget), align, extent});
    invalidate();
}

void AlignLayout::addItem(QLayoutItem* item) {
    // Items added through Qt's general interface fill the remainder; their extent of 0 is never
    // read.
    items_.push_back({item, Align::Client, 0});
}

QLayoutItem* AlignLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[index].item : nullptr;
}

// Ownership passes to the caller, since the destructor no longer sees the entry. A null result
// tells Qt that the index is past the end.
QLayoutItem* AlignLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[index].item;
    items_.erase(items_.begin() + index);
    return item;
}

QSize AlignLayout::sizeHint() const {
    return minimumSize();
}

// Only docked strips count: a top of 30, a bottom of 20 and a left of 100 give 100 x 50, whatever
// the client widget needs.
QSize AlignLayout::minimumSize() const {
    int width = 0, height = 0;
    for (const auto& entry : items_) {
        if (entry.align == Align::Top || entry.align == Align::Bottom) height += entry.extent;
        if (entry.align == Align::Left || entry.align == Align::Right) width += entry.extent;
    }
    return QSize(width, height);
}

void AlignLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    QRect rest = rect;
    // Docking order of the designs: all top controls, then bottom, left, right, client.
    for (Align pass : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
        for (const auto& entry : items_) {
            if (entry.align != pass) continue;
            switch (pass) {
                case Align::Top:
                    entry.item->setGeometry(
                        QRect(rest.left(), rest.top(), rest.width(), entry.extent));
                    rest.setTop(rest.top() + entry.extent);
                    break;
                case Align::Bottom:
                    // QRect::bottom() is the last row inside, hence the + 1: with rows 0 to 99 and
                    // an extent of 20, the strip starts at 80 and the rest ends at 79.
                    entry.item->setGeometry(QRect(rest.left(), rest.bottom() - entry.extent + 1,
                                                  rest.width(), entry.extent));
                    rest.setBottom(rest.bottom() - entry.extent);
                    break;
                case Align::Left:
                    entry.item->setGeometry(
                        QRect(rest.left(), rest.top(), entry.extent, rest.height()));
                    rest.setLeft(rest.left() + entry.extent);
                    break;
                case Align::Right:
                    entry.item->setGeometry(QRect(rest.right() - entry.extent + 1, rest.top(),
                                                  entry.extent, rest.height()));
                    rest.setRight(rest.right() - entry.extent);
                    break;
                default:
                    // Nothing is cut off here, so several client entries would all receive the
                    // same rectangle.
                    entry.item->setGeometry(rest);
                    break;
            }
        }
    }
}

}  // namespace kel::ui
