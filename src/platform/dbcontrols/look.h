#pragma once

#include <QColor>
#include <optional>

class QWidget;

namespace kel::dbcontrols {

// The two looks of the designs' edit boxes: the platform's plain 3D box (MS Sans Serif) and the
// skin's flat box (Arial 14 pixels, fixed 20 pixels high).
enum class Look { Plain, Skinned };

// Sets the font, border and background of an edit-like control. `background` empty: white.
void applyLook(QWidget* control, Look look, std::optional<QColor> background);

}  // namespace kel::dbcontrols
