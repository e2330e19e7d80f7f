/*
 * Wraps the skinned message box as a warning whose answer is ignored and a question reduced to a
 * bool.
 */
#pragma once

#include <string>

#include "platform/ui/message_boxes.h"

namespace kel::forms {

inline void warn(const ui::SkinMessage& box, const std::string& text) {
    box.messageDlg(text, ui::DialogType::Warning, {ui::DialogButton::Ok}, 0);
}

// Any result other than Yes counts as a refusal.
inline bool confirmed(const ui::SkinMessage& box, const char* question) {
    return box.messageDlg(question, ui::DialogType::Confirmation,
                          {ui::DialogButton::Yes, ui::DialogButton::No},
                          0) == ui::DialogButton::Yes;
}

}  // namespace kel::forms
