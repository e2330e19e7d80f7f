/*
 * Implements a frameless dialog that draws its own border and caption bar, and runs it modally.
 * The caption's buttons and menu call the form's methods, which change the geometry and then call
 * refreshButtons() so that the caption reads the new state back. Being collapsed (with
 * expandedGeometry_) and being maximized (with normalGeometry_) are separate layers of state, so a
 * maximized window can be rolled up and come back maximized. Closing goes through closeEvent(),
 * which asks FormCloseQuery(), runs FormClose() and ends the modal loop that showModal() started.
 */
#include "platform/ui/form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/align_layout.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/pictures.h"
#include "platform/ui/skin.h"

namespace kel::ui {
namespace {

// Three pixels, one for each of the nested frame lines that paintEvent() draws; the layout margins
// keep the children off them.
constexpr int kBorder = 3;
constexpr int kMinimizedWidth = 260;

QToolButton* captionButton(QWidget* parent, const QString& name, CaptionGlyph glyph) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    // A click on a caption button leaves the keyboard focus on the control that had it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(18, 16);
    button->setIcon(captionGlyph(glyph));
    button->setIconSize(QSize(12, 10));
    return button;
}

QRect availableScreenArea(const QWidget* widget) {
    QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a nominal area still gives the callers something to centre and size
    // against.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

SkinCaption::SkinCaption(Form* form) : QWidget(form), form_(form) {
    setObjectName("bsBusinessSkinForm1");  // the skin engine that draws the caption
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(1);

    systemMenu_ = new QMenu(this);
    systemMenu_->setFont(designFont("Arial", 14));
    systemMenu_->setStyleSheet("QMenu::item { min-height: 20px; padding: 0 24px 0 20px; }");
    systemMenu_->addAction("還原", form, [form] { form->restoreWindow(); })
        ->setObjectName("restore");
    systemMenu_->addAction("最小化", form, [form] { form->minimizeWindow(); })
        ->setObjectName("minimize");
    systemMenu_->addAction("最大化", form, [form] { form->toggleMaximized(); })
        ->setObjectName("maximize");
    systemMenu_->addAction("捲起", form, [form] { form->toggleRolledUp(); })
        ->setObjectName("rollup");
    systemMenu_->addSeparator();
    systemMenu_->addAction("關閉\tAlt+F4", form, [form] { form->close(); })->setObjectName("close");

    menuButton_ = captionButton(this, "systemMenuButton", CaptionGlyph::SystemMenu);
    menuButton_->setMenu(systemMenu_);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setStyleSheet("QToolButton::menu-indicator { image: none; }");
    title_ = new QLabel(this);
    title_->setFont(designFont("Arial", 14, true));
    // Gives the title its first colour. It needs title_ but none of the buttons, which do not
    // exist yet.
    refreshActivation();
    minimize_ = captionButton(this, "minimizeButton", CaptionGlyph::Minimize);
    maximize_ = captionButton(this, "maximizeButton", CaptionGlyph::Maximize);
    rollUp_ = captionButton(this, "rollUpButton", CaptionGlyph::RollUp);
    close_ = captionButton(this, "closeButton", CaptionGlyph::Close);
    // One button both minimizes and restores, in step with the glyph that refreshButtons() puts on
    // it.
    connect(minimize_, &QToolButton::clicked, form, [form] {
        form->isMinimizedToCaption() ? form->restoreWindow() : form->minimizeWindow();
    });
    connect(maximize_, &QToolButton::clicked, form, [form] { form->toggleMaximized(); });
    connect(rollUp_, &QToolButton::clicked, form, [form] { form->toggleRolledUp(); });
    connect(close_, &QToolButton::clicked, form, [form] { form->close(); });

    row->addWidget(menuButton_);
    row->addSpacing(4);
    // The stretch of 1 hands all spare width to the title, which pushes the buttons after it to
    // the right edge.
    row->addWidget(title_, 1);
    row->addWidget(minimize_);
    row->addWidget(maximize_);
    row->addWidget(rollUp_);
    row->addSpacing(2);
    row->addWidget(close_);
}

void SkinCaption::setTitle(const QString& title) {
    title_->setText(title);
}
QString SkinCaption::title() const {
    return title_->text();
}

void SkinCaption::refreshButtons() {
    minimize_->setIcon(captionGlyph(form_->isMinimizedToCaption() ? CaptionGlyph::Restore
                                                                  : CaptionGlyph::Minimize));
    maximize_->setIcon(captionGlyph(form_->isMaximizedByCaption() ? CaptionGlyph::Restore
                                                                  : CaptionGlyph::Maximize));
    rollUp_->setIcon(
        captionGlyph(form_->isRolledUp() ? CaptionGlyph::RollDown : CaptionGlyph::RollUp));
    // While minimized, the window is brought back by the minimize button, now showing Restore.
    // Rolling up would do nothing in that state, since toggleRolledUp() ignores a minimized
    // window.
    maximize_->setEnabled(!form_->isMinimizedToCaption());
    rollUp_->setEnabled(!form_->isMinimizedToCaption());
    update();
}

void SkinCaption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool active = form_->isActiveWindow();
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, active ? skin::captionTop : skin::captionInactiveTop);
    gradient.setColorAt(1, active ? skin::captionBottom : skin::captionInactiveBottom);
    painter.fillRect(rect(), gradient);
}

void SkinCaption::refreshActivation() {
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText,
                     form_->isActiveWindow() ? skin::buttonText : skin::shadow.darker(140));
    title_->setPalette(palette);
    update();
}

void SkinCaption::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !form_->isMaximizedByCaption()) {
        dragging_ = true;
        // The grab point is kept relative to the window's corner: a press at (110, 205) on a
        // window at (100, 200) stores (10, 5), and moving the pointer to (150, 255) puts the
        // window at (140, 250).
        dragOffset_ = event->globalPosition().toPoint() - form_->frameGeometry().topLeft();
    }
}

void SkinCaption::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) form_->move(event->globalPosition().toPoint() - dragOffset_);
}

void SkinCaption::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}

void SkinCaption::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    form_->isCollapsedToCaption() ? form_->restoreWindow() : form_->toggleMaximized();
}

Form::Form(MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), boxes_(boxes) {
    setPalette(skinPalette());
    setAutoFillBackground(true);
    setFont(designFont("MS Sans Serif", 11));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    column->setSpacing(0);
    caption_ = new SkinCaption(this);
    client_ = new QWidget(this);
    client_->setObjectName("client");
    new AlignLayout(client_);
    column->addWidget(caption_);
    column->addWidget(client_, 1);
    setClientSize(792, 487);
    // A window manager turns Alt+F4 into a close; without one the window does it itself.
    new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this, this, &QWidget::close);
}

void Form::setClientSize(int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
    // The border counts on both sides and the caption once: a client area of 792 by 487 gives a
    // window 798 wide and 493 + kHeight high.
    resize(width + 2 * kBorder, height + 2 * kBorder + SkinCaption::kHeight);
}

void Form::setClientWidth(int width) {
    setClientSize(width, clientHeight_);
}

void Form::setCaptionText(const QString& text) {
    setWindowTitle(text);
    caption_->setTitle(text);
}

void Form::runCreate() {
    // An error in FormCreate() ends here, shown by dispatch(); the result is dropped, so the
    // caller does not learn of it.
    dispatch(this, [this] { FormCreate(); });
}

int Form::showModal() {
    // Cleared so that a result from an earlier showing is not returned again.
    modalResult_ = mrNone;
    const QRect screen = availableScreenArea(this);
    move(screen.center() - QPoint(width() / 2, height() / 2));
    // Runs before exec() and outside dispatch(): an error thrown here reaches the caller of
    // showModal(), and the modal loop never starts.
    FormShow();
    exec();
    return modalResult_;
}

void Form::setModalResult(int result) {
    // Stored before close(), because closeEvent() runs inside that call and passes modalResult_ on
    // to done().
    modalResult_ = result;
    // A close the window refused leaves it open, with no result.
    if (result != mrNone && !close()) modalResult_ = mrNone;
}

void Form::closeEvent(QCloseEvent* event) {
    // A close event that arrives while FormClose() is running skips this block, so the query is
    // not asked again and FormClose() does not run twice.
    if (!closing_) {
        bool canClose = false;
        // A FormCloseQuery() that throws counts as a refusal: dispatch() returns false and the
        // window stays open.
        if (!dispatch(this, [&] { canClose = FormCloseQuery(); }) || !canClose) {
            event->ignore();
            return;
        }
        closing_ = true;
        // Past the query the close is settled: an error in FormClose() is handled by dispatch(),
        // but the window closes all the same.
        dispatch(this, [this] { FormClose(); });
        // A close without a result, such as Alt+F4 or the close button, becomes mrCancel. The test
        // follows FormClose() so that a result set there is kept.
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        closing_ = false;
    }
    event->accept();
    // Ends the exec() in showModal(), which then returns modalResult_.
    QDialog::done(modalResult_);
}

void Form::keyPressEvent(QKeyEvent* event) {
    // Escape and Return do not close a window of the suite, unlike a plain dialog.
    QWidget::keyPressEvent(event);
}

void Form::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, hence the -1:
    // for a window of 100 by 50 the rectangle is 99 by 49 and the line covers columns 0 to 99 and
    // rows 0 to 49.
    QRect r = rect().adjusted(0, 0, -1, -1);
    painter.setPen(skin::dark);
    painter.drawRect(r);
    painter.setPen(skin::light);
    painter.drawRect(r.adjusted(1, 1, -1, -1));
    painter.setPen(skin::shadow);
    painter.drawRect(r.adjusted(2, 2, -2, -2));
}

void Form::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) caption_->refreshActivation();
    QDialog::changeEvent(event);
}

void Form::collapse(Collapsed how) {
    // Saved only on leaving the expanded state. When a rolled-up window is minimized, geometry()
    // is already the narrow strip, and saving that would lose the full size.
    if (collapsed_ == Collapsed::No) expandedGeometry_ = geometry();
    collapsed_ = how;
    client_->hide();
    const int height = SkinCaption::kHeight + 2 * kBorder;
    if (how == Collapsed::Minimized) {
        const QRect screen = availableScreenArea(this);
        // bottom() is the last row inside the area, hence the + 1: with rows 0 to 767 and a strip
        // 30 high, the top is 738 and the strip fills rows 738 to 767.
        setGeometry(screen.left(), screen.bottom() - height + 1, kMinimizedWidth, height);
    } else {
        setGeometry(expandedGeometry_.left(), expandedGeometry_.top(), expandedGeometry_.width(),
                    height);
    }
    caption_->refreshButtons();
}

void Form::minimizeWindow() {
    if (collapsed_ != Collapsed::Minimized) collapse(Collapsed::Minimized);
}

void Form::toggleRolledUp() {
    if (collapsed_ == Collapsed::RolledUp)
        restoreWindow();
    else if (collapsed_ == Collapsed::No)
        collapse(Collapsed::RolledUp);
}

// Undoes one layer at a time: a maximized window that was rolled up returns to its maximized size
// first, and a second call brings back normalGeometry_.
void Form::restoreWindow() {
    if (collapsed_ != Collapsed::No) {
        collapsed_ = Collapsed::No;
        client_->show();
        setGeometry(expandedGeometry_);
    } else if (maximized_) {
        maximized_ = false;
        setGeometry(normalGeometry_);
    }
    caption_->refreshButtons();
}

void Form::toggleMaximized() {
    // Expanded first, so that normalGeometry_ below never records the collapsed strip. If the
    // window was maximized before it collapsed, maximized_ is still set and this call takes it on
    // to its normal size.
    if (collapsed_ != Collapsed::No) restoreWindow();
    if (maximized_) {
        maximized_ = false;
        setGeometry(normalGeometry_);
    } else {
        normalGeometry_ = geometry();
        maximized_ = true;
        setGeometry(availableScreenArea(this));
    }
    caption_->refreshButtons();
}

}  // namespace kel::ui
