/*
 * Starts a program by forking twice and tells later, through a pipe, whether it has ended. The
 * middle child opens a new session, forks the program's process and exits at once, so the starter
 * has only that short-lived child to wait for. One pipe brings back the errno of a failed fork or
 * exec; the other stays open in the program, and its read end goes to the returned object.
 */
#include "process_start.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/core/error.h"

namespace kel {
namespace {

class Pipe {
public:
    // Both ends close on exec, so the error pipe reaches its end once the program runs.
    Pipe() {
        if (pipe2(fds_, O_CLOEXEC) != 0) throw Error(std::string("pipe: ") + std::strerror(errno));
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    int read() const { return fds_[0]; }
    int write() const { return fds_[1]; }
    // The -1 left behind keeps the destructor from closing the handed-over descriptor.
    int releaseRead() { return std::exchange(fds_[0], -1); }
    void closeRead() {
        if (fds_[0] >= 0) ::close(std::exchange(fds_[0], -1));
    }
    void closeWrite() {
        if (fds_[1] >= 0) ::close(std::exchange(fds_[1], -1));
    }

private:
    int fds_[2] = {-1, -1};
};

class DetachedProgram : public StartedProgram {
public:
    explicit DetachedProgram(int endFd) : endFd_(endFd) {}
    ~DetachedProgram() override {
        if (endFd_ >= 0) ::close(endFd_);
    }
    bool hasEnded() override {
        if (endFd_ < 0) return true;
        pollfd p{endFd_, POLLIN, 0};
        // A zero timeout never blocks; poll reports a hang-up once no write end is open.
        if (::poll(&p, 1, 0) <= 0) return false;
        ::close(std::exchange(endFd_, -1));
        return true;
    }

private:
    int endFd_;
};

// Only async-signal-safe calls between fork and exec: the starter may have threads.
[[noreturn]] void runGrandchild(const char* path, char* const argv[], int endWrite,
                                int errorWrite) {
    // The signal mask survives exec, so signals blocked in the starter would stay blocked in the
    // program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The program holds the end pipe open until it ends, whatever it does with its other files.
    fcntl(endWrite, F_SETFD, 0);
    execv(path, argv);
    int err = errno;
    (void)!::write(errorWrite, &err, sizeof err);
    _exit(127);
}

}  // namespace

std::unique_ptr<StartedProgram> DetachedProcessStarter::start(
    const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    const std::string path = program.string();
    std::vector<std::string> args{path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The argument array is built before the fork, since the grandchild may not allocate memory.
    Pipe endPipe, errorPipe;
    pid_t middle = fork();
    if (middle == 0) {
        setsid();
        pid_t pid = fork();
        if (pid == 0) runGrandchild(path.c_str(), argv.data(), endPipe.write(), errorPipe.write());
        if (pid < 0) {
            int err = errno;
            (void)!::write(errorPipe.write(), &err, sizeof err);
        }
        _exit(0);
    }
    if (middle < 0) throw Error("Cannot start " + path + ": " + std::strerror(errno));
    // The starter's own write ends must go before the read below, which would otherwise never see
    // the end of the error pipe.
    endPipe.closeWrite();
    errorPipe.closeWrite();
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The error pipe closes on a successful exec, or carries the reason it failed.
    int err = 0;
    ssize_t n;
    while ((n = ::read(errorPipe.read(), &err, sizeof err)) < 0 && errno == EINTR) {
    }
    if (n > 0) throw Error("Cannot start " + path + ": " + std::strerror(err));
    return std::make_unique<DetachedProgram>(endPipe.releaseRead());
}

}  // namespace kel
