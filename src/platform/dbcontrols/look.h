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

// The look and background a data-aware control keeps; changing either applies both again.
class LookSettings {
public:
    void setLook(Look look);
    void setColor(const QColor& background);

protected:
    // Applies the plain look to `control` at once.
    explicit LookSettings(QWidget* control);

private:
    QWidget* control_;
    Look look_ = Look::Plain;
    std::optional<QColor> color_;
};

}  // namespace kel::dbcontrols
