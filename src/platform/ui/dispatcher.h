#pragma once

#include <functional>

class QObject;

namespace kel::ui {

// Runs one handler the way the framework runs every event handler: the silent abort ends it
// quietly, any other error is shown in the standard error box, and nothing escapes (a Qt slot
// must not throw). The error box is that of the window `origin` sits in. Returns true when the
// handler ran to its end.
bool dispatch(const QObject* origin, const std::function<void()>& handler) noexcept;

}  // namespace kel::ui
