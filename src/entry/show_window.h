#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/form.h"
#include "platform/ui/module_context.h"

namespace kel::entry {

using WindowFactory = std::unique_ptr<ui::Form> (*)(const ui::ModuleContext&);

// What an exported entry does: starts the application object (none without a display), builds
// one window with a context of real services, shows it modally and destroys it. Returns -1 when
// it closed with the OK result, else 0; an error is reported on standard error and, where a
// window can be shown, in the error box, and never leaves the call. `entry` names the export in
// those reports.
int32_t showWindow(const char* entry, WindowFactory makeWindow) noexcept;

template <class Form>
int32_t showWindow(const char* entry) noexcept {
    return showWindow(entry, [](const ui::ModuleContext& context) -> std::unique_ptr<ui::Form> {
        return ui::createForm<Form>(context);
    });
}

}  // namespace kel::entry
