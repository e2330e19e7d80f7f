#pragma once

#include <QTimer>
#include <functional>

namespace kel::ui {

// The window timer of the designs: enabled or not, an interval (1000 ms unless set), and a
// handler run through the dispatcher each time it fires.
class WindowTimer : public QObject {
public:
    explicit WindowTimer(QObject* owner, std::function<void()> onTimer = {});

    void setOnTimer(std::function<void()> handler) { onTimer_ = std::move(handler); }
    bool enabled() const { return timer_.isActive(); }
    void setEnabled(bool enabled);
    int interval() const { return timer_.interval(); }
    void setInterval(int milliseconds);

private:
    QTimer timer_;
    std::function<void()> onTimer_;
};

}  // namespace kel::ui
