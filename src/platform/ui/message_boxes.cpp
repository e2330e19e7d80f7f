#include "platform/ui/message_boxes.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <map>

#include "platform/core/error.h"
#include "platform/ui/skin.h"

namespace kel::ui {
namespace {

constexpr const char* kInputDiscarded = "等候期間所按的鍵未被接受，請重新輸入。";

// The window a box is shown over: the topmost modal window, as the suite's windows run, else
// the active one. The modal stack is known at once, where the activation a closing box gives
// back arrives later, after a second box may already be shown.
QWidget* ownerWindow() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : QApplication::activeWindow();
}

// Every box is titled with the caption of the window it is shown over, the one the clerk works
// in; a box with no window under it (a program's own error) keeps a title of its kind.
QString titleOver(const QWidget* owner, const QString& withoutWindow) {
    return owner && !owner->windowTitle().isEmpty() ? owner->windowTitle() : withoutWindow;
}

QString captionOf(DialogType type) {
    switch (type) {
        case DialogType::Warning:
            return "警告";
        case DialogType::Error:
            return "錯誤";
        case DialogType::Information:
            return "訊息";
        case DialogType::Confirmation:
            return "確認";
        case DialogType::Custom:
            break;
    }
    // Custom boxes have no title of their own and carry the application's name.
    return QApplication::applicationDisplayName();
}

QMessageBox::Icon iconOf(DialogType type) {
    switch (type) {
        case DialogType::Warning:
            return QMessageBox::Warning;
        case DialogType::Error:
            return QMessageBox::Critical;
        case DialogType::Information:
            return QMessageBox::Information;
        case DialogType::Confirmation:
            return QMessageBox::Question;
        case DialogType::Custom:
            break;
    }
    return QMessageBox::NoIcon;
}

QString buttonText(DialogButton button) {
    switch (button) {
        case DialogButton::Yes:
            return "是(&Y)";
        case DialogButton::No:
            return "否(&N)";
        case DialogButton::Ok:
            return "確定";
        case DialogButton::Cancel:
            return "取消";
        case DialogButton::Abort:
            return "中止(&A)";
        case DialogButton::Retry:
            return "重試(&R)";
        case DialogButton::Ignore:
            return "略過(&I)";
        case DialogButton::All:
            return "全部(&A)";
        case DialogButton::NoToAll:
            return "全部否(&O)";
        case DialogButton::YesToAll:
            return "全部是(&A)";
        case DialogButton::Help:
            return "說明(&H)";
    }
    return {};
}

// Roles guide how Qt arranges the buttons. Several buttons may share one, because runDialog()
// recognises the answer by the button object and not by its role.
QMessageBox::ButtonRole roleOf(DialogButton button) {
    switch (button) {
        case DialogButton::Yes:
        case DialogButton::YesToAll:
        case DialogButton::All:
            return QMessageBox::YesRole;
        case DialogButton::No:
        case DialogButton::NoToAll:
            return QMessageBox::NoRole;
        case DialogButton::Ok:
            return QMessageBox::AcceptRole;
        case DialogButton::Cancel:
        case DialogButton::Abort:
            return QMessageBox::RejectRole;
        case DialogButton::Help:
            return QMessageBox::HelpRole;
        default:
            return QMessageBox::ActionRole;
    }
}

// Takes the user input still queued off the queue while it is delivered; says whether the
// clerk pressed anything (a key's or a button's release alone is the end of what was taken).
class QueuedInputDiscarder : public QObject {
public:
    bool pressed() const { return pressed_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::InputMethod:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                pressed_ = true;
                return true;
            case QEvent::KeyRelease:
            case QEvent::MouseButtonRelease:
            case QEvent::Wheel:
                return true;
            default:
                return false;
        }
    }

private:
    bool pressed_ = false;
};

// What the clerk typed while the window waited (on a row another user holds, say) is queued
// until a box runs its event loop: there it would be lost against the blocked window, or an
// Enter would answer the box unread. So it is discarded before the box shows, and the box says
// so. Timers wait for the box, as during the wait: one firing amid the operation that shows the
// box could find it half done.
bool discardQueuedInput() {
    QueuedInputDiscarder discarder;
    QCoreApplication::instance()->installEventFilter(&discarder);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    QCoreApplication::instance()->removeEventFilter(&discarder);
    return discarder.pressed();
}

// Runs a box modally, answered only by what the clerk does once it shows, and gives the
// activation back to the window it was shown over: without a window manager nothing else
// would, and that window's shortcuts need it.
void execAndReactivate(QMessageBox& box) {
    QPointer<QWidget> owner = box.parentWidget();
    if (discardQueuedInput()) box.setText(box.text() + "\n\n" + kInputDiscarded);
    box.exec();
    if (owner) owner->activateWindow();
}

// Shows a message dialog and returns the button pressed. Closing the box without a button
// counts as its cancelling button (Cancel, else No, else the only button).
DialogButton runDialog(const std::string& text, DialogType type, DialogButtons buttons,
                       bool skinned) {
    if (buttons.empty()) buttons = {DialogButton::Ok};
    QWidget* owner = ownerWindow();
    QMessageBox box(iconOf(type), titleOver(owner, captionOf(type)), QString::fromStdString(text),
                    QMessageBox::NoButton, owner);
    if (skinned) {
        box.setPalette(skinPalette());
        box.setFont(designFont("新細明體", 14));
    }
    std::map<QAbstractButton*, DialogButton> pressed;
    for (DialogButton button : buttons)
        pressed[box.addButton(buttonText(button), roleOf(button))] = button;
    DialogButton escape = buttons.front();
    for (DialogButton candidate : {DialogButton::Cancel, DialogButton::No})
        if (std::find(buttons.begin(), buttons.end(), candidate) != buttons.end()) {
            escape = candidate;
            break;
        }
    for (auto& [widget, button] : pressed)
        if (button == escape) box.setEscapeButton(widget);
    execAndReactivate(box);
    auto found = pressed.find(box.clickedButton());
    return found != pressed.end() ? found->second : escape;
}

}  // namespace

// Starts at the object itself and climbs its parents, so the nearest owner wins. The cast is
// dynamic because MessageBoxesOwner is a separate base beside the QObject one. A null object or a
// chain without an owner throws, which dispatch() catches and answers by writing the text to
// standard error.
MessageBoxes& messageBoxesOf(const QObject* object) {
    for (; object; object = object->parent())
        if (auto* owner = dynamic_cast<const MessageBoxesOwner*>(object))
            return owner->messageBoxes();
    throw Error("No window shows the message boxes of this control");
}

void QtMessageBoxes::plain(const std::string& text) {
    QWidget* owner = ownerWindow();
    QMessageBox box(QMessageBox::NoIcon, titleOver(owner, QApplication::applicationDisplayName()),
                    QString::fromStdString(text), QMessageBox::Ok, owner);
    box.button(QMessageBox::Ok)->setText("確定");
    execAndReactivate(box);
}

DialogButton QtMessageBoxes::skinned(const std::string& text, DialogType type,
                                     const DialogButtons& buttons, int) {
    return runDialog(text, type, buttons, true);
}

DialogButton QtMessageBoxes::standard(const std::string& text, DialogType type,
                                      const DialogButtons& buttons, int) {
    return runDialog(text, type, buttons, false);
}

void QtMessageBoxes::error(const std::string& text) {
    QWidget* owner = ownerWindow();
    QMessageBox box(QMessageBox::Critical, titleOver(owner, captionOf(DialogType::Error)),
                    QString::fromStdString(text), QMessageBox::Ok, owner);
    box.button(QMessageBox::Ok)->setText("確定");
    execAndReactivate(box);
}

}  // namespace kel::ui
