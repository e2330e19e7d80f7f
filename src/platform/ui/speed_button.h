#pragma once

#include <QToolButton>
#include <functional>

namespace kel::ui {

// A flat toolbar button with its picture above the caption. Its click operation is the same
// whether the mouse or the program (a shortcut) starts it, and runs through the dispatcher.
class SpeedButton : public QToolButton {
public:
    explicit SpeedButton(QWidget* parent);

    // The button's click handler (the design's OnClick); may end the click with the silent abort.
    void setOnClick(std::function<void()> handler) { onClick_ = std::move(handler); }
    bool hasOnClick() const { return static_cast<bool>(onClick_); }

    // The click operation. Returns true when it ran to its end.
    bool performClick();

protected:
    // Drawn as the designs' speed buttons: picture above the caption, the caption never
    // elided, a bevel only while the mouse is over it or it is pressed.
    void paintEvent(QPaintEvent* event) override;
    // The steps of a click; the data-aware button adds its own after the handler.
    virtual void clickSteps();
    void runOnClick();

private:
    std::function<void()> onClick_;
};

}  // namespace kel::ui
