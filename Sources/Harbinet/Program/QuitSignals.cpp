// The quit signals' handlers, the hand-over to the GUI thread and the deadline; see
// QuitSignals.h. Only async-signal-safe calls (write, alarm, _exit) run in the handlers.
#include "Program/QuitSignals.h"

#include "Platform/StopSignal.h"

#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace harbinet::quitSignals {
namespace {

// Turns a quit signal into an ordinary call on the GUI thread. Signal handlers can capture
// nothing, so they share these globals with install, which fills them before it registers a
// handler. The first signal writes one byte to signalPipe[0]; the notifier on signalPipe[1] then
// calls quit from the event loop. The alarm or a second signal goes to endNow instead, which skips
// destructors and exit handlers.
int signalPipe[2] = {-1, -1};
std::atomic<unsigned> graceSeconds{static_cast<unsigned>(defaultGrace.count())};
volatile std::sig_atomic_t signalled = 0;
// Written before any handler is installed; the handlers only read it.
StopSignal* applicationStop = nullptr;

[[noreturn]] void endNow(const char* why, std::size_t length) {
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, why, length);
    ::_exit(0);
}

void onDeadline(int) {
    static constexpr char message[] = "harbinet: the quit did not finish in time; ending now\n";
    endNow(message, sizeof message - 1);
}

void onQuitSignal(int) {
    if (signalled != 0) {
        static constexpr char message[] = "harbinet: quit signal repeated; ending now\n";
        endNow(message, sizeof message - 1);
    }
    // Set before the steps below, so a second signal that interrupts this handler already ends the
    // process.
    signalled = 1;
    applicationStop->stop();
    ::alarm(graceSeconds.load(std::memory_order_relaxed));
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

void install(QObject* context, std::function<void()> quit, std::chrono::seconds grace) {
    // At least 1, because alarm(0) arms nothing: a grace of 0 or less becomes one second.
    graceSeconds.store(static_cast<unsigned>(std::max<std::chrono::seconds::rep>(grace.count(), 1)),
                       std::memory_order_relaxed);
    applicationStop = &StopSignal::application();
    // Non-blocking, so the write in the handler cannot stall; without a pair no handler is
    // installed and the signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [quit = std::move(quit)] {
        char byte = 0;
        // Takes the byte out; left unread, it would make the notifier fire again and again.
        [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
        quit();
    });
    // Registered before the handlers that arm the alarm, whose default action would kill the
    // process without the message.
    struct sigaction deadline {};
    deadline.sa_handler = onDeadline;
    sigemptyset(&deadline.sa_mask);
    ::sigaction(SIGALRM, &deadline, nullptr);
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace harbinet::quitSignals
