#pragma once

#include <QIcon>

namespace kel::ui {

// The pictures of the maintenance toolbar, drawn at run time in one style.
enum class ToolbarPicture {
    New,
    Delete,
    Edit,
    Save,
    Cancel,
    Refresh,
    First,
    Prior,
    Next,
    Last,
    Search,
    Print,
    Approve,
    Close
};
QIcon toolbarPicture(ToolbarPicture picture);

// The small glyphs of the skinned caption's buttons.
enum class CaptionGlyph { SystemMenu, Minimize, Maximize, Restore, RollUp, RollDown, Close };
QIcon captionGlyph(CaptionGlyph glyph);

}  // namespace kel::ui
