// A library bench-startup preloads into the host kelmora (LD_PRELOAD), so that a start is timed
// through the program a clerk runs, unchanged: once the application object exists it watches for
// the first paint of the returned-cheque window, prints the line a start of bench-startup prints
// ("start S painted-at T rss-kb K", S unknown here: -1), once the window has been idle for a
// while, and ends the process.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "resident_memory.h"

namespace {

class FirstPaintOfTheWindow : public QObject {
protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (event->type() != QEvent::Paint || !widget || !widget->isWindow() ||
            widget->objectName() != "FormChkPayBk")
            return false;
        qApp->removeEventFilter(this);
        const double paintedAt =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        QTimer::singleShot(200, [paintedAt] {
            std::printf("start -1 painted-at %.6f rss-kb %ld\n", paintedAt, residentKilobytes());
            std::fflush(stdout);
            std::_Exit(0);
        });
        return false;
    }
};

void watchForTheWindow() {
    qApp->installEventFilter(new FirstPaintOfTheWindow);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForTheWindow)
