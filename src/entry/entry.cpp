#include "entry/entry.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/core/error.h"
#include "platform/core/program_folder.h"
#include "platform/ui/application.h"
#include "platform/ui/message_boxes.h"
#include "platform/ui/module_context.h"

namespace {

// An error that reached an entry: standard error always, the error box (in the clerk's words,
// when they differ) where a window can be shown. The host gets 0, never an exception.
void report(const char* entry, const std::string& text, kel::ui::MessageBoxes* boxes,
            const std::string& shown = {}) noexcept {
    std::fprintf(stderr, "%s: %s\n", entry, text.c_str());
    if (!boxes) return;
    try {
        boxes->error(shown.empty() ? text : shown);
    } catch (...) {
        // Standard error already has it.
    }
}

int32_t showReturnedChequeWindow(const char* entry) noexcept {
    std::filesystem::path programFolder;
    try {
        programFolder = kel::executableFolder();
        kel::ui::ensureApplication(programFolder);
    } catch (const std::exception& error) {
        report(entry, error.what(), nullptr);
        return 0;
    } catch (...) {
        report(entry, "Unknown error", nullptr);
        return 0;
    }
    // Each window gets a context of its own: nothing of one window's is another's.
    kel::ui::SystemServices services;
    const kel::ui::ModuleContext context = services.contextFor(std::move(programFolder));
    try {
        // The window is destroyed on every path out of this block.
        auto form = kel::ui::createForm<kel::forms::TFormChkPayBk>(context);
        return form->showModal() == kel::ui::mrOk ? -1 : 0;
    } catch (const kel::SilentAbort&) {
        return 0;
    } catch (const kel::Error& error) {
        report(entry, error.what(), &services.messageBoxes, error.clerkMessage());
    } catch (const std::exception& error) {
        report(entry, error.what(), &services.messageBoxes);
    } catch (...) {
        report(entry, "發生無法辨識的錯誤，視窗已關閉；請重新開啟，若一再發生請通知系統管理員",
               &services.messageBoxes);
    }
    return 0;
}

}  // namespace

extern "C" int32_t ShowForm() {
    return showReturnedChequeWindow("ShowForm");
}

extern "C" int32_t ShowForm2() {
    return showReturnedChequeWindow("ShowForm2");
}
