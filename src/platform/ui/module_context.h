#pragma once

#include <filesystem>
#include <utility>

#include "platform/core/clock.h"
#include "platform/core/process_start.h"
#include "platform/core/system_log.h"
#include "platform/core/window_lookup.h"
#include "platform/ui/message_boxes.h"

namespace kel::ui {

// Everything a window of the module reaches outside itself: the message boxes, the sibling
// programs and their windows, the clock, the system log and the program folder. The entry builds
// one with the real services for the window it shows; tests build one of doubles. A window keeps a
// reference, so the context and its services outlive every window given it.
struct ModuleContext {
    MessageBoxes& messageBoxes;
    ProcessStarter& processStarter;
    WindowLookup& windowLookup;
    const Clock& clock;
    SystemLog& systemLog;
    std::filesystem::path programFolder;
};

// The real services, for the entry and for the programs that drive the module's windows.
struct SystemServices {
    QtMessageBoxes messageBoxes;
    DetachedProcessStarter processStarter;
    X11WindowLookup windowLookup;
    SystemClock clock;
    Syslog systemLog;

    ModuleContext contextFor(std::filesystem::path programFolder) {
        return {messageBoxes, processStarter, windowLookup,
                clock,        systemLog,      std::move(programFolder)};
    }
};

}  // namespace kel::ui
