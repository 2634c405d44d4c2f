// The start-up phase trace: the elapsed time since the process started, read against the
// kernel's own start time from /proc. See StartupTrace.h.
#include "App/UI/StartupTrace.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QtGlobal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace harbinet::startupTrace {
namespace {

QByteArray readProcFile(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Seconds from boot to the start of this process (field 22 of /proc/self/stat, in clock ticks).
double processStartSeconds() {
    static const double start = [] {
        const QByteArray stat = readProcFile("/proc/self/stat");
        // The fields are counted from the one after the command name, which may hold spaces.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        const double ticks = fields.size() > 19 ? fields.at(19).toDouble() : 0.0;
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }();
    return start;
}

} // namespace

double millisecondsSinceProcessStart() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const double seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    return (seconds - processStartSeconds()) * 1000.0;
}

long long residentKilobytes() {
    for (const QByteArray& line : readProcFile("/proc/self/status").split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
        }
    }
    return 0;
}

void mark(const char* phase) {
    static const bool tracing = qEnvironmentVariableIntValue("HBT_TRACE_STARTUP") == 1;
    if (tracing) {
        std::fprintf(stderr, "startup %8.1f ms %s\n", millisecondsSinceProcessStart(), phase);
        std::fflush(stderr);
    }
}

} // namespace harbinet::startupTrace
