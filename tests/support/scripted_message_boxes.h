#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/message_boxes.h"

namespace kel::test {

// Test double of the message boxes: records every box shown and answers the questions from a
// script, in order.
class ScriptedMessageBoxes : public ui::MessageBoxes {
public:
    using DialogType = ui::DialogType;
    using DialogButton = ui::DialogButton;
    using DialogButtons = ui::DialogButtons;
    enum class Kind { Plain, Skinned, Standard, Error };
    struct Shown {
        Kind kind;
        std::string text;
        DialogType type = DialogType::Information;
        DialogButtons buttons;
        int helpContext = 0;
    };

    // The next skinned or standard dialog returns this button.
    void answer(DialogButton button) { answers_.push_back(button); }
    // Drops the answers no dialog has taken.
    void clearAnswers() { answers_.clear(); }

    const std::vector<Shown>& shown() const { return shown_; }
    std::vector<std::string> texts() const;
    void clear() { shown_.clear(); }
    // Runs at every box while it is shown, to see what the window shows behind it.
    void whileShown(std::function<void(const Shown&)> look) { whileShown_ = std::move(look); }

    void plain(const std::string& text) override;
    DialogButton skinned(const std::string& text, DialogType type, const DialogButtons& buttons,
                         int helpContext) override;
    DialogButton standard(const std::string& text, DialogType type, const DialogButtons& buttons,
                          int helpContext) override;
    void error(const std::string& text) override;

private:
    void show(Shown box);
    DialogButton nextAnswer(const std::string& text);
    std::vector<Shown> shown_;
    std::function<void(const Shown&)> whileShown_;
    std::deque<DialogButton> answers_;
};

}  // namespace kel::test
