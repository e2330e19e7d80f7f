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
// quoting). Tests hand the windows a recording double instead.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Throws kel::Error naming the program when it cannot be started.
    virtual std::unique_ptr<StartedProgram> start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments) = 0;
};

// The real starter: the program runs in a session of its own, as a grandchild handed to the
// system, so it leaves no zombie behind and a signal to the starter's terminal or process group
// does not reach it. Its end is seen when the last holder of a pipe it inherited closes it.
class DetachedProcessStarter : public ProcessStarter {
public:
    std::unique_ptr<StartedProgram> start(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments) override;
};

}  // namespace kel
