#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <memory>
#include <utility>

#include "platform/ui/message_boxes.h"

class QLabel;
class QMenu;
class QToolButton;

namespace kel::ui {

class Form;

// Modal results of a window, as the suite's entries read them.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// The skinned caption bar of a Form: system menu, title, minimise, maximise, roll-up and close,
// and dragging the window by it (frameless windows get no help from a window manager).
class SkinCaption : public QWidget {
public:
    explicit SkinCaption(Form* form);
    void setTitle(const QString& title);
    QString title() const;
    QMenu* systemMenu() const { return systemMenu_; }
    QToolButton* minimizeButton() const { return minimize_; }
    QToolButton* maximizeButton() const { return maximize_; }
    QToolButton* rollUpButton() const { return rollUp_; }
    QToolButton* closeButton() const { return close_; }
    void refreshButtons();
    // Follows the window's activation: caption text in the button-text colour while active,
    // in the shadow colour while not.
    void refreshActivation();

    static constexpr int kHeight = 22;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Form* form_;
    QLabel* title_;
    QMenu* systemMenu_;
    QToolButton* menuButton_;
    QToolButton* minimize_;
    QToolButton* maximize_;
    QToolButton* rollUp_;
    QToolButton* close_;
    bool dragging_ = false;
    QPoint dragOffset_;
};

// A top-level window of the suite: frameless, with the skinned caption and border, a client
// area of the design's size, a modal result, and hooks for showing and closing.
//
// Minimising: without a taskbar a minimised modal window could not be brought back while the
// windows under it stay disabled, so minimising collapses the window to its caption at the
// bottom-left corner of the screen; the caption's restore button brings it back.
//
// Every message box of the window and of the controls in it goes through the boxes it is given.
class Form : public QDialog, public MessageBoxesOwner {
public:
    explicit Form(MessageBoxes& boxes, QWidget* parent = nullptr);

    MessageBoxes& messageBoxes() const override { return boxes_; }

    QWidget* client() const { return client_; }
    SkinCaption* caption() const { return caption_; }
    void setClientSize(int width, int height);
    void setClientWidth(int width);
    void setCaptionText(const QString& text);

    // Runs the show hook, then the modal loop; returns the modal result.
    // An error of the show hook leaves through here, before the loop starts.
    int showModal();
    int modalResult() const { return modalResult_; }
    // Ends the modal loop with this result (mrNone keeps the window open).
    void setModalResult(int result);

    void minimizeWindow();
    void toggleMaximized();
    void toggleRolledUp();
    void restoreWindow();
    bool isCollapsedToCaption() const { return collapsed_ != Collapsed::No; }
    bool isMinimizedToCaption() const { return collapsed_ == Collapsed::Minimized; }
    bool isRolledUp() const { return collapsed_ == Collapsed::RolledUp; }
    bool isMaximizedByCaption() const { return maximized_; }

    // Runs the creation hook through the dispatcher: an error there is reported and the
    // window still opens. createForm() calls it once the whole window is built.
    void runCreate();

    // The window's events, as a design binds them; a descendant extending one runs its base
    // class's first.
    // Runs once the window is built, before the creation hook: the design's connections connect
    // and its open datasets open. An error leaves createForm(), and the window is not created.
    virtual void Loaded() {}
    // Runs once after Loaded (the design's OnCreate).
    virtual void FormCreate() {}
    // Runs once when the window is shown modally, before its loop (the design's OnShow).
    virtual void FormShow() {}
    // Asked before the window closes, however the close comes (the design's OnCloseQuery):
    // false keeps the window open.
    virtual bool FormCloseQuery() { return true; }
    // Runs when the window closes, before it is hidden (the design's OnClose).
    virtual void FormClose() {}
    // Runs as a window made by createForm() is destroyed, or when its Loaded failed, before any
    // part of it goes (the design's OnDestroy).
    virtual void FormDestroy() {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Collapsed { No, RolledUp, Minimized };
    void collapse(Collapsed how);

    MessageBoxes& boxes_;
    SkinCaption* caption_;
    QWidget* client_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int modalResult_ = mrNone;
    bool closing_ = false;
    bool maximized_ = false;
    Collapsed collapsed_ = Collapsed::No;
    QRect normalGeometry_;
    QRect expandedGeometry_;
};

namespace detail {
// The window createForm() makes: FormDestroy runs first as it goes, while every member of the
// window's own class still stands.
template <typename F>
class CreatedForm final : public F {
public:
    using F::F;
    ~CreatedForm() override { this->FormDestroy(); }
};
}  // namespace detail

// Builds a window, then runs Loaded and the creation hook, as the framework creates a form from
// its design. An error while building or in Loaded leaves through here with the window
// destroyed.
template <typename F, typename... Args>
std::unique_ptr<F> createForm(Args&&... args) {
    std::unique_ptr<F> form = std::make_unique<detail::CreatedForm<F>>(std::forward<Args>(args)...);
    form->Loaded();
    form->runCreate();
    return form;
}

}  // namespace kel::ui
