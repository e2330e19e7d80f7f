#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPalette>
#include <QString>

namespace kel::ui {

// The suite's skin: one palette and the fonts of the window designs, drawn by our own widgets
// (panels, status panel, caption) instead of the platform's frame.
namespace skin {
inline const QColor face{0xDC, 0xE3, 0xEC};        // button face: window and panel background
inline const QColor light{0xFF, 0xFF, 0xFF};       // bevel highlight
inline const QColor shadow{0x8A, 0x9A, 0xB0};      // bevel shadow, inactive caption text
inline const QColor dark{0x4A, 0x5A, 0x70};        // outer bevel line
inline const QColor captionTop{0x3C, 0x64, 0x9E};  // active caption gradient
inline const QColor captionBottom{0x26, 0x45, 0x75};
inline const QColor captionInactiveTop{0xB4, 0xC0, 0xD0};
inline const QColor captionInactiveBottom{0x9C, 0xAA, 0xBE};
inline const QColor buttonText{0xFF, 0xFF, 0xFF};  // caption text while active
inline const QColor text{0x10, 0x18, 0x28};
}  // namespace skin

// Maps the design's font names ("新細明體", "細明體", "MS Sans Serif", "Arial") to installed
// fonts, for hosts whose fontconfig did not read our fonts file.
void installSkinFonts();

// A font of the designs, by family and pixel height.
QFont designFont(const QString& family, int pixelHeight, bool bold = false);

QPalette skinPalette();

// Converts the window system's colour number (0x00BBGGRR) of a design.
QColor colorFromNumber(unsigned number);

// A skinned panel: background of the skin element it names, a border of its own.
class SkinPanel : public QFrame {
public:
    enum class Border { None, Raised, Framed };
    explicit SkinPanel(QWidget* parent, Border border = Border::Raised,
                       QString skinElement = "panel");
    Border border() const { return border_; }
    const QString& skinElement() const { return element_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Border border_;
    QString element_;
};

// The skinned status line: a raised panel showing one text.
class SkinStatusPanel : public SkinPanel {
public:
    explicit SkinStatusPanel(QWidget* parent);
    void setCaption(const QString& text);
    const QString& caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

}  // namespace kel::ui
