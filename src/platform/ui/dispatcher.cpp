#include "platform/ui/dispatcher.h"

#include <cstdio>
#include <exception>

#include "platform/core/error.h"
#include "platform/ui/message_boxes.h"

namespace kel::ui {
namespace {

void showError(const QObject* origin, const char* text) noexcept {
    try {
        messageBoxesOf(origin).error(text);
    } catch (...) {
        // No error box could be shown (no window, no memory, no display): standard error is all
        // that is left.
        std::fprintf(stderr, "%s\n", text);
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
