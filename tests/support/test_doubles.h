#pragma once

#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/process_start.h"
#include "platform/core/window_lookup.h"
#include "platform/ui/module_context.h"
#include "support/scripted_message_boxes.h"
#include "support/service_doubles.h"

namespace kel::test {

// Records every start and lets the test decide when each started program ends.
class RecordingProcessStarter : public ProcessStarter {
public:
    struct Started {
        std::filesystem::path program;
        std::vector<std::string> arguments;
        std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    };

    // The next start fails with this message instead (as a missing program does).
    void failNextStart(std::string message) { failure_ = std::move(message); }
    // Every program started so far has ended.
    void endAll();

    const std::vector<Started>& started() const { return started_; }

    std::unique_ptr<StartedProgram> start(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments) override;

private:
    std::vector<Started> started_;
    std::string failure_;
};

// The windows whose titles it holds exist.
class ListedWindows : public WindowLookup {
public:
    void open(const std::string& title) { titles_.insert(title); }
    void close(const std::string& title) { titles_.erase(title); }
    bool exists(const std::string& title) override { return titles_.contains(title); }

private:
    std::set<std::string> titles_;
};

// A plain window whose controls show their message boxes through `boxes`, for the tests of
// controls outside a suite window.
class BoxesWindow : public QWidget, public ui::MessageBoxesOwner {
public:
    explicit BoxesWindow(ui::MessageBoxes& boxes) : boxes_(boxes) {}
    ui::MessageBoxes& messageBoxes() const override { return boxes_; }

private:
    ui::MessageBoxes& boxes_;
};

// A module context of doubles over a program folder: message boxes answered by script,
// programs recorded, no window open, the clock settable, the system log recorded.
struct TestContext {
    explicit TestContext(std::filesystem::path programFolder)
        : context{boxes, programs, windows, clock, systemLog, std::move(programFolder)} {}
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    ScriptedMessageBoxes boxes;
    RecordingProcessStarter programs;
    ListedWindows windows;
    TestClock clock;
    RecordingSystemLog systemLog;
    ui::ModuleContext context;
};

}  // namespace kel::test
