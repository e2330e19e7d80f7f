#pragma once

#include <string>
#include <vector>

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

// The boxes in use: the real ones unless a test replaced them.
MessageBoxes& messageBoxes();
// Replaces the boxes (nullptr returns to the real ones); the caller keeps ownership.
void setMessageBoxes(MessageBoxes* boxes);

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
    DialogButton messageDlg(const std::string& text, DialogType type, const DialogButtons& buttons,
                            int helpContext = 0) const {
        return messageBoxes().skinned(text, type, buttons, helpContext);
    }
};

}  // namespace kel::ui
