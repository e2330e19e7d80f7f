#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>
#include <ostream>

namespace kel::test {

// Makes the application object for window tests: offscreen unless a platform is chosen.
void ensureTestApplication();

// Shows a window and makes it the active one, so that its shortcuts work.
void showActive(QWidget* window);

}  // namespace kel::test

// Readable failure messages for geometry.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << "QSize(" << s.width() << " x " << s.height() << ")";
}
