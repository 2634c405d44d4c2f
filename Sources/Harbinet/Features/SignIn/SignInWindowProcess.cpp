// The sign-in window process: the parent's start, wait and cancel, the child's `main`, and the
// one-line outcome between them. See SignInWindowProcess.h.
#include "Features/SignIn/SignInWindowProcess.h"

#include "Platform/StopSignal.h"

#include <QApplication>
#include <QProcess>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace harbinet::signInWindowProcess {
namespace {

constexpr int startLimitMs = 30'000;
constexpr int pollMs = 200;
constexpr int endLimitMs = 5'000;
constexpr std::string_view caughtTag = "caught ";
constexpr std::string_view serverTag = "failed-server ";
constexpr std::string_view failedTag = "failed ";

// The cancel flag of the sign-in under way, so a newer one can end it.
std::shared_ptr<std::atomic<bool>> takeOver() {
    static std::mutex mutex;
    static std::shared_ptr<std::atomic<bool>> current;
    std::lock_guard lock(mutex);
    if (current) {
        *current = true;
    }
    current = std::make_shared<std::atomic<bool>>(false);
    return current;
}

std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

void endChild(QProcess& child) {
    child.kill();
    child.waitForFinished(endLimitMs);
}

// Waits for the child's outcome line (or its end), ending the child first when the application
// quits or a newer sign-in cancels this one. Once the line is in, the child has a moment to
// close its window and shut its web engine down before it is ended: the answer never waits on
// a slow exit.
std::string waitForOutcome(QProcess& child, const std::atomic<bool>& cancelled) {
    while (!child.canReadLine() && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(pollMs);
        if (StopSignal::application().stopped()) {
            endChild(child);
            throw SyncStopped(SyncStopped::Reason::cancelled);
        }
        if (cancelled) {
            endChild(child);
            throw SyncError::unauthorized("Sign-in was cancelled.");
        }
    }
    const QByteArray line = child.canReadLine() ? child.readLine() : QByteArray();
    if (!child.waitForFinished(endLimitMs)) {
        endChild(child);
    }
    return line.trimmed().toStdString();
}

// The limits travel as one line of two decimal millisecond counts; anything else (or a count
// below one) keeps the default limits.
std::string limitsLine(const WebViewSignIn::Limits& limits) {
    return std::to_string(limits.pageLoad.count()) + " " + std::to_string(limits.signIn.count());
}

WebViewSignIn::Limits readLimits(const QString& line) {
    const QStringList counts = line.split(QLatin1Char(' '));
    bool pageOk = false;
    bool signInOk = false;
    const qint64 page = counts.size() == 2 ? counts[0].toLongLong(&pageOk) : 0;
    const qint64 signIn = counts.size() == 2 ? counts[1].toLongLong(&signInOk) : 0;
    if (!pageOk || !signInOk || page < 1 || signIn < 1) {
        return {};
    }
    return {std::chrono::milliseconds(page), std::chrono::milliseconds(signIn)};
}

SignInRedirect resultOf(const std::optional<WebViewSignIn::Outcome>& outcome, const std::string& redirect) {
    if (!outcome) {
        throw SyncError::server("The sign-in window closed without an answer.");
    }
    if (const auto* caught = std::get_if<WebViewSignIn::Caught>(&*outcome)) {
        return SignInRedirect{caught->callback, redirect};
    }
    const auto& failed = std::get<WebViewSignIn::Failed>(*outcome);
    throw failed.server ? SyncError::server(failed.text) : SyncError::unauthorized(failed.text);
}

} // namespace

bool isChild(int argc, char** argv) {
    return argc == 2 && std::strcmp(argv[1], childSwitch) == 0;
}

int childMain(int argc, char** argv) {
    // Asked for by the web engine before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Harbinet"));
    QTextStream input(stdin);
    const QString redirect = input.readLine();
    const QString url = input.readLine();
    const QString serviceName = input.readLine();
    if (redirect.isEmpty() || url.isEmpty() || serviceName.isEmpty()) {
        return 2;
    }
    auto* window =
        new WebViewSignIn(redirect.toStdString(), serviceName.toStdString(), readLimits(input.readLine()));
    QObject::connect(window, &WebViewSignIn::finished, &app, [](const WebViewSignIn::Outcome& outcome) {
        std::fputs((outcomeLine(outcome) + "\n").c_str(), stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    window->show(url);
    return QApplication::exec();
}

SignInRedirect run(const Request& request, const QString& program) {
    const auto cancelled = takeOver();
    QProcess child;
    child.setProgram(program.isEmpty() ? QCoreApplication::applicationFilePath() : program);
    child.setArguments({QString::fromLatin1(childSwitch)});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForStarted(startLimitMs)) {
        throw SyncError::server("Couldn't open the sign-in window.");
    }
    const std::string input = oneLine(request.redirect) + "\n" + oneLine(request.url) + "\n" +
                              oneLine(request.serviceName) + "\n" + limitsLine(request.limits) + "\n";
    child.write(QByteArray::fromStdString(input));
    child.closeWriteChannel();
    return resultOf(parseOutcomeLine(waitForOutcome(child, *cancelled)), request.redirect);
}

std::string outcomeLine(const WebViewSignIn::Outcome& outcome) {
    if (const auto* caught = std::get_if<WebViewSignIn::Caught>(&outcome)) {
        return std::string(caughtTag) + oneLine(caught->callback);
    }
    const auto& failed = std::get<WebViewSignIn::Failed>(outcome);
    return std::string(failed.server ? serverTag : failedTag) + oneLine(failed.text);
}

std::optional<WebViewSignIn::Outcome> parseOutcomeLine(std::string_view line) {
    const auto rest = [line](std::string_view tag) { return std::string(line.substr(tag.size())); };
    if (line.starts_with(caughtTag) && line.size() > caughtTag.size()) {
        return WebViewSignIn::Caught{rest(caughtTag)};
    }
    if (line.starts_with(serverTag) && line.size() > serverTag.size()) {
        return WebViewSignIn::Failed{true, rest(serverTag)};
    }
    if (line.starts_with(failedTag) && line.size() > failedTag.size()) {
        return WebViewSignIn::Failed{false, rest(failedTag)};
    }
    return std::nullopt;
}

} // namespace harbinet::signInWindowProcess
