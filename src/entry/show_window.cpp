#include "entry/show_window.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "platform/core/error.h"
#include "platform/core/program_folder.h"
#include "platform/ui/application.h"
#include "platform/ui/message_boxes.h"

namespace kel::entry {
namespace {

// An error that reached an entry: standard error always, the error box (in the clerk's words,
// when they differ) where a window can be shown. The host gets 0, never an exception.
void report(const char* entry, const std::string& text, ui::MessageBoxes* boxes,
            const std::string& shown = {}) noexcept {
    std::fprintf(stderr, "%s: %s\n", entry, text.c_str());
    if (!boxes) return;
    try {
        boxes->error(shown.empty() ? text : shown);
    } catch (...) {
        // Standard error already has it.
    }
}

}  // namespace

int32_t showWindow(const char* entry, WindowFactory makeWindow) noexcept {
    std::filesystem::path programFolder;
    try {
        programFolder = executableFolder();
        ui::ensureApplication(programFolder);
    } catch (const std::exception& error) {
        report(entry, error.what(), nullptr);
        return 0;
    } catch (...) {
        report(entry, "Unknown error", nullptr);
        return 0;
    }
    // Each window gets a context of its own: nothing of one window's is another's.
    ui::SystemServices services;
    const ui::ModuleContext context = services.contextFor(std::move(programFolder));
    try {
        // The window is destroyed on every path out of this block.
        std::unique_ptr<ui::Form> form = makeWindow(context);
        return form->showModal() == ui::mrOk ? -1 : 0;
    } catch (const SilentAbort&) {
        return 0;
    } catch (const Error& error) {
        report(entry, error.what(), &services.messageBoxes, error.clerkMessage());
    } catch (const std::exception& error) {
        report(entry, error.what(), &services.messageBoxes);
    } catch (...) {
        report(entry, "發生無法辨識的錯誤，視窗已關閉；請重新開啟，若一再發生請通知系統管理員",
               &services.messageBoxes);
    }
    return 0;
}

}  // namespace kel::entry
