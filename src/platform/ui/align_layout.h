#pragma once

#include <QLayout>
#include <vector>

namespace kel::ui {

// How a control of a design attaches to its parent: docked to a side with its design extent,
// filling what the docked ones leave, or placed at its design coordinates (None).
enum class Align { None, Top, Bottom, Left, Right, Client };

// Lays out children the way the designs dock them: top ones first, then bottom, left, right,
// and the client one fills the rest. Children placed at fixed coordinates are not its items.
class AlignLayout : public QLayout {
public:
    explicit AlignLayout(QWidget* parent);
    ~AlignLayout() override;

    // extent: the height of a top or bottom control, the width of a left or right one.
    void addAligned(QWidget* widget, Align align, int extent);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        Align align;
        int extent;
    };
    std::vector<Entry> items_;
};

}  // namespace kel::ui
