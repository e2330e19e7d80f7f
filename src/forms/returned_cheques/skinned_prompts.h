#pragma once

#include <string>

#include "platform/ui/message_boxes.h"

namespace kel::forms {

// The window's two ways of asking the clerk through its skinned box.

// Shows a warning the clerk acknowledges with OK.
inline void warn(const ui::SkinMessage& box, const std::string& text) {
    box.messageDlg(text, ui::DialogType::Warning, {ui::DialogButton::Ok}, 0);
}

// True when the clerk answers the question with Yes.
inline bool confirmed(const ui::SkinMessage& box, const char* question) {
    return box.messageDlg(question, ui::DialogType::Confirmation,
                          {ui::DialogButton::Yes, ui::DialogButton::No},
                          0) == ui::DialogButton::Yes;
}

}  // namespace kel::forms
