#include "platform/ui/dispatcher.h"

#include <cstdio>
#include <exception>

#include "platform/core/error.h"
#include "platform/ui/message_boxes.h"

namespace kel::ui {
namespace {

// Standard error keeps every error a clerk is shown, with its technical text, for whoever reads
// the session's log; it is all that is left when no box can be shown (no window, no memory, no
// display).
void showError(const QObject* origin, const std::string& shown, const char* detail) noexcept {
    std::fprintf(stderr, "%s\n", detail);
    try {
        messageBoxesOf(origin).error(shown);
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
    } catch (const Error& error) {
        showError(origin, error.clerkMessage(), error.what());
    } catch (const std::exception& error) {
        showError(origin, error.what(), error.what());
    } catch (...) {
        showError(origin, "Unknown error", "Unknown error");
    }
    return false;
}

}  // namespace kel::ui
