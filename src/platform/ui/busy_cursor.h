#pragma once

#include <QGuiApplication>

namespace kel::ui {

// Shows the busy cursor while the window waits for the database (a row another user holds can
// keep it waiting up to the lock timeout). Ends before any message box is shown, so that the
// clerk's answer is never asked under a busy cursor.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace kel::ui
