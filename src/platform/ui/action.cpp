/*
 * Turns stored shortcut numbers into Qt key sequences and ties a window's action to its handler.
 * Qt's triggered signal and a direct execute() call both end in dispatch(), so a handler's error
 * is reported instead of escaping into Qt.
 */
#include "platform/ui/action.h"

#include <QWidget>

#include "platform/ui/dispatcher.h"

namespace kel::ui {

QKeySequence shortcutFromValue(int value) {
    const int virtualKey = value & 0xFF;
    int key = 0;
    if (virtualKey >= 0x70 && virtualKey <= 0x87)  // F1 .. F24
        key = Qt::Key_F1 + (virtualKey - 0x70);
    else if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        key = virtualKey;
    else if (virtualKey == 0x0D)
        key = Qt::Key_Return;
    else if (virtualKey == 0x1B)
        key = Qt::Key_Escape;
    else if (virtualKey == 0x2E)
        key = Qt::Key_Delete;
    else if (virtualKey == 0x2D)
        key = Qt::Key_Insert;
    // A key outside the table drops the modifiers too: 0x4000 alone gives no shortcut, while
    // 0x4053 gives Ctrl+S.
    if (key == 0) return {};
    int modifiers = 0;
    if (value & 0x2000) modifiers |= Qt::SHIFT;
    if (value & 0x4000) modifiers |= Qt::CTRL;
    if (value & 0x8000) modifiers |= Qt::ALT;
    return QKeySequence(key | modifiers);
}

Action::Action(QWidget* window, const QString& name, const QString& caption, int shortcutValue,
               std::function<void()> onExecute)
    : QAction(caption, window), onExecute_(std::move(onExecute)) {
    setObjectName(name);
    setShortcut(shortcutFromValue(shortcutValue));
    setShortcutContext(Qt::WindowShortcut);
    // The shortcut is live only once the action belongs to a widget of the window; being its child
    // is not enough.
    window->addAction(this);
    connect(this, &QAction::triggered, this, [this] { execute(); });
}

bool Action::execute() {
    return dispatch(this, [this] {
        if (onExecute_) onExecute_();
    });
}

}  // namespace kel::ui
