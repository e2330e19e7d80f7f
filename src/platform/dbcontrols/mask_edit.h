#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

namespace kel::dbcontrols {

// A masked edit whose text follows the classic edit-mask rules rather than Qt's: the mask is
// written in the classic letters ("!0000/99/99;1;_": 0 a required digit, 9 an optional one,
// literals kept in the text, "_" the blank), text() keeps every position, blanks as spaces
// ("    /  /  " when empty), and setText() places a value position by position. The blank
// character shows only while the user can type into the focused editor.
class MaskEdit : public QWidget {
    Q_OBJECT
public:
    explicit MaskEdit(QWidget* parent = nullptr);

    // Throws kel::Error for a mask letter this editor does not know.
    void setEditMask(const QString& classicMask);
    const QString& editMask() const { return classicMask_; }

    QString text() const;
    void setText(const QString& value);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    int maxLength() const;
    void setColor(const QColor& background);

    QLineEdit* lineEdit() const { return edit_; }
    // Whether the text differs from the one the editor had when it last took the focus: a
    // focus-leave handler that copies the text acts only on a change, never on a passing focus.
    bool changedThisVisit() const { return text() != textAtFocusIn_; }

signals:
    void exited();  // the focus left the editor
    void textEdited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Position {
        bool literal;
        QChar ch;  // the literal, or the classic mask letter of an input position
    };
    void applyQtMask();
    bool showsBlankChar() const;
    static bool accepts(QChar maskLetter, QChar c);

    QLineEdit* edit_;
    QString classicMask_;
    QList<Position> positions_;
    QString qtMask_;  // without the ";blank" part
    bool saveLiterals_ = true;
    QChar blank_ = QLatin1Char('_');
    QChar shownBlank_ = QLatin1Char(' ');  // the blank the Qt mask uses right now
    QString textAtFocusIn_;
};

}  // namespace kel::dbcontrols
