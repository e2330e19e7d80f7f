#include "platform/ui/dispatcher.h"

#include <cstdio>
#include <exception>

#include "platform/core/error.h"
#include "platform/ui/message_boxes.h"

namespace kel::ui {
namespace {

void showError(const char* text) noexcept {
    try {
        messageBoxes().error(text);
    } catch (...) {
        // The error box itself failed (no memory, no display): standard error is all that is left.
        std::fprintf(stderr, "%s\n", text);
    }
}

}  // namespace

bool dispatch(const std::function<void()>& handler) noexcept {
    try {
        handler();
        return true;
    } catch (const SilentAbort&) {
        return false;
    } catch (const std::exception& error) {
        showError(error.what());
    } catch (...) {
        showError("Unknown error");
    }
    return false;
}

}  // namespace kel::ui
