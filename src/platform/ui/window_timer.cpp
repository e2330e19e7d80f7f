/*
 * Passes each timeout of a QTimer through the dispatcher to the stored handler, while the setters
 * start, stop or re-time that same timer.
 */
#include "platform/ui/window_timer.h"

#include "platform/ui/dispatcher.h"

namespace kel::ui {

WindowTimer::WindowTimer(QObject* owner, std::function<void()> onTimer)
    : QObject(owner), onTimer_(std::move(onTimer)) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // onTimer_ is read when the dispatched call runs, so a handler replaced meanwhile is the
        // one used and an empty one is skipped.
        dispatch(this, [this] {
            if (onTimer_) onTimer_();
        });
    });
}

void WindowTimer::setEnabled(bool enabled) {
    if (enabled)
        timer_.start();
    else
        timer_.stop();
}

void WindowTimer::setInterval(int milliseconds) {
    timer_.setInterval(milliseconds);
    if (timer_.isActive()) timer_.start();  // restarts the count, as a new interval does
}

}  // namespace kel::ui
