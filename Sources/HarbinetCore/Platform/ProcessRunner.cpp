// Runs one program to its end and collects what it writes: the stand-in for the platform's task
// launcher.
#include "Platform/ProcessRunner.h"

#include "Platform/ProcessAbort.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace harbinet::processRunner {
namespace {

using Clock = std::chrono::steady_clock;

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

Pipe makePipe() {
    int ends[2];
    // Close-on-exec, so neither end leaks into this or any other child; the child gets its end
    // through dup2, which clears the flag on the copy.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "Can't create a pipe");
    }
    return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

// Spawn attributes and file actions, destroyed on every path.
class SpawnSetup {
public:
    SpawnSetup(int stdoutFd, int stderrFd) {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        check(posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO));
        check(posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO));
        // Descriptors the application opened without close-on-exec stay out of the child.
        check(posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1));

        check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                        POSIX_SPAWN_SETSIGDEF));
        check(posix_spawnattr_setpgroup(&attributes, 0)); // the child leads a new process group
        sigset_t none;
        sigemptyset(&none);
        check(posix_spawnattr_setsigmask(&attributes, &none));
        // A GUI process may ignore SIGPIPE; the child starts with the usual dispositions.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int sig :
             {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2}) {
            sigaddset(&defaults, sig);
        }
        check(posix_spawnattr_setsigdefault(&attributes, &defaults));
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

private:
    static void check(int rc) {
        if (rc != 0) {
            throw std::system_error(rc, std::generic_category(), "Can't prepare the process launch");
        }
    }
};

// Appends what is available on `fd` to `into`; closes `fd` at end of file or on a read error.
void drain(Descriptor& fd, std::string& into) {
    std::array<char, 64 * 1024> buffer;
    const auto n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset();
    }
}

int waitBlocking(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                  std::chrono::milliseconds timeout, const ProcessAbort* abort) {
    if (executable.empty() || executable.front() != '/') {
        throw std::invalid_argument("The program to run needs an absolute path: " + executable);
    }

    Pipe out = makePipe();
    Pipe err = makePipe();
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    {
        SpawnSetup setup(out.write.get(), err.write.get());
        const int rc =
            ::posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
        if (rc != 0) {
            throw std::system_error(rc, std::generic_category(), "Can't start " + executable);
        }
    }
    out.write.reset();
    err.write.reset();

    // Readable when the child has ended; without it (kernels before 5.3) the loop polls in slices.
    Descriptor exitWatch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    ProcessResult result;
    const auto deadline = Clock::now() + timeout;
    bool reaped = false;
    int waitStatus = 0;

    const auto killGroup = [&](ProcessResult::Ending ending) {
        ::kill(-pid, SIGKILL);
        if (!reaped) {
            ::kill(pid, SIGKILL);
            waitStatus = waitBlocking(pid);
            reaped = true;
        }
        result.ending = ending;
        result.status = -1;
    };

    while (out.read.open() || err.read.open() || !reaped) {
        const auto now = Clock::now();
        if (now >= deadline) {
            killGroup(ProcessResult::Ending::timedOut);
            return result;
        }
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (!reaped && !exitWatch.open()) {
            wait = std::min(wait, std::chrono::milliseconds(20));
        }

        std::array<pollfd, 4> fds{};
        std::size_t count = 0;
        const auto watch = [&](int fd) {
            if (fd < 0) {
                return -1;
            }
            fds[count] = pollfd{fd, POLLIN, 0};
            return static_cast<int>(count++);
        };
        const int outIndex = watch(out.read.get());
        const int errIndex = watch(err.read.get());
        const int exitIndex = reaped ? -1 : watch(exitWatch.get());
        const int abortIndex = abort != nullptr ? watch(abort->descriptor()) : -1;

        const int ready =
            ::poll(fds.data(), count, static_cast<int>(std::min<std::int64_t>(wait.count(), 60'000)));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            killGroup(ProcessResult::Ending::aborted);
            throw std::system_error(error, std::generic_category(), "Can't wait for " + executable);
        }
        const auto readable = [&](int index) {
            return index >= 0 &&
                   (fds[static_cast<std::size_t>(index)].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        };
        if (readable(abortIndex)) {
            killGroup(ProcessResult::Ending::aborted);
            return result;
        }
        if (readable(outIndex)) {
            drain(out.read, result.standardOutput);
        }
        if (readable(errIndex)) {
            drain(err.read, result.standardError);
        }
        if (!reaped && (readable(exitIndex) || !exitWatch.open())) {
            int status = 0;
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                reaped = true;
                waitStatus = status;
            }
        }
    }

    if (WIFSIGNALED(waitStatus)) {
        result.ending = ProcessResult::Ending::signalled;
        result.status = WTERMSIG(waitStatus);
    } else {
        result.ending = ProcessResult::Ending::exited;
        result.status = WEXITSTATUS(waitStatus);
    }
    return result;
}

} // namespace harbinet::processRunner
