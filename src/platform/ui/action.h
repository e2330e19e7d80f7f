#pragma once

#include <QAction>
#include <QKeySequence>
#include <functional>

namespace kel::ui {

// Converts a stored shortcut value of a design (the key's virtual-key code plus the modifier
// bits 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt) to a Qt key sequence; 0 is no shortcut.
QKeySequence shortcutFromValue(int value);

// An action of a window's action list: a caption, a shortcut that works while the window is
// active, and its execute handler run through the dispatcher.
class Action : public QAction {
public:
    Action(QWidget* window, const QString& name, const QString& caption, int shortcutValue,
           std::function<void()> onExecute);
    // Runs the execute handler, as the shortcut does. Returns true when it ran to its end.
    bool execute();

private:
    std::function<void()> onExecute_;
};

}  // namespace kel::ui
