#pragma once

#include <string>
#include <vector>

class QObject;

namespace kel::ui {

// Kinds of a message dialog, as the suite's dialogs name them.
enum class DialogType { Warning, Error, Information, Confirmation, Custom };

// Buttons of a message dialog; the dialog returns the one pressed.
enum class DialogButton { Yes, No, Ok, Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll, Help };
using DialogButtons = std::vector<DialogButton>;

// Every message box the windows show goes through this interface, so that tests can answer
// them with a script and see what was shown.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // The framework's plain message box: the text and one OK button, no skin.
    virtual void plain(const std::string& text) = 0;
    // The window's skinned message box (bsSkinMessage1).
    virtual DialogButton skinned(const std::string& text, DialogType type,
                                 const DialogButtons& buttons, int helpContext) = 0;
    // The framework's standard message dialog.
    virtual DialogButton standard(const std::string& text, DialogType type,
                                  const DialogButtons& buttons, int helpContext) = 0;
    // The framework's standard error box for an error that ended an operation.
    virtual void error(const std::string& text) = 0;
};

// A window that shows the message boxes of everything in it: the dispatcher and the data-aware
// controls reach the boxes of the window they sit in through their parents, so two windows
// with different boxes never mix them.
class MessageBoxesOwner {
public:
    virtual MessageBoxes& messageBoxes() const = 0;

protected:
    ~MessageBoxesOwner() = default;
};

// The boxes of the nearest owner among `object` and its parents; throws kel::Error when it
// sits in no such window.
MessageBoxes& messageBoxesOf(const QObject* object);

// The real boxes, drawn with Qt.
class QtMessageBoxes : public MessageBoxes {
public:
    void plain(const std::string& text) override;
    DialogButton skinned(const std::string& text, DialogType type, const DialogButtons& buttons,
                         int helpContext) override;
    DialogButton standard(const std::string& text, DialogType type, const DialogButtons& buttons,
                          int helpContext) override;
    void error(const std::string& text) override;
};

// The window component bsSkinMessage1: its dialogs go through the skinned box.
class SkinMessage {
public:
    explicit SkinMessage(MessageBoxes& boxes) : boxes_(boxes) {}
    DialogButton messageDlg(const std::string& text, DialogType type, const DialogButtons& buttons,
                            int helpContext = 0) const {
        return boxes_.skinned(text, type, buttons, helpContext);
    }

private:
    MessageBoxes& boxes_;
};

}  // namespace kel::ui
