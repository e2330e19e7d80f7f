#include "platform/ui/dispatcher.h"

#include <cstdio>
#include <exception>

#include "platform/core/error.h"
#include "platform/ui/message_boxes.h"

namespace kel::ui {
namespace {

// Standard error keeps every error a clerk is shown, for whoever reads the session's log; it is
// all that is left when no box can be shown (no window, no memory, no display).
void showError(const QObject* origin, const char* text) noexcept {
    std::fprintf(stderr, "%s\n", text);
    try {
        messageBoxesOf(origin).error(text);
    } catch (...) {
    }
}

}  // namespace

bool dispatch(const QObject* origin, const std::function<void()>& handler) noexcept {
    try {
        handler();
        return true;
    } catch (const SilentAbort&) {
        return false;
    } catch (const std::exception& error) {
        showError(origin, error.what());
    } catch (...) {
        showError(origin, "Unknown error");
    }
    return false;
}

}  // namespace kel::ui
