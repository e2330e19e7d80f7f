#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kel {

// A program started on its own: it is never waited for and outlives whoever started it.
// Whether it has ended can be asked at any time without blocking.
class StartedProgram {
public:
    virtual ~StartedProgram() = default;
    virtual bool hasEnded() = 0;
};

// Starts the sibling programs, with an argument list handed over unchanged (no shell, no
// quoting). Tests replace it with a recording double.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Throws kel::Error naming the program when it cannot be started.
    virtual std::unique_ptr<StartedProgram> start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments) = 0;
};

// The starter in use: the real one unless a test replaced it.
ProcessStarter& processStarter();
// Replaces the starter (nullptr returns to the real one); the caller keeps ownership.
void setProcessStarter(ProcessStarter* starter);

// The real starter: the program runs in a session of its own, as a grandchild handed to the
// system, so it leaves no zombie behind and a signal to the starter's terminal or process group
// does not reach it. Its end is seen when the last holder of a pipe it inherited closes it.
class DetachedProcessStarter : public ProcessStarter {
public:
    std::unique_ptr<StartedProgram> start(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments) override;
};

// Test double: installs itself while it lives, records every start and lets the test decide
// when each started program ends.
class RecordingProcessStarter : public ProcessStarter {
public:
    struct Started {
        std::filesystem::path program;
        std::vector<std::string> arguments;
        std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    };

    RecordingProcessStarter() { setProcessStarter(this); }
    ~RecordingProcessStarter() override { setProcessStarter(nullptr); }
    RecordingProcessStarter(const RecordingProcessStarter&) = delete;
    RecordingProcessStarter& operator=(const RecordingProcessStarter&) = delete;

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

}  // namespace kel
