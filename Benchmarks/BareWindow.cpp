// The baseline of the start-up benchmark (startup-benchmark.sh): a bare Qt Widgets window of the
// panel's size (with --panel-kind, also of the panel's kind) that, after its first paint, prints
// the same line as the application's hook, "first-paint <ms since process start> rss-kb <VmRSS>",
// to stderr and quits.
#include <QApplication>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Milliseconds since the kernel started this process (field 22 of /proc/self/stat, in clock
// ticks since boot), as the application's hook measures them.
double millisSinceProcessStart() {
    std::ifstream file("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && (fields >> field); ++i) {
    }
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
            std::stod(field) / static_cast<double>(::sysconf(_SC_CLK_TCK))) *
           1000.0;
}

long long residentKb() {
    std::ifstream file("/proc/self/status");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoll(line.substr(6));
        }
    }
    return 0;
}

class BareWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (reported_) {
            return;
        }
        reported_ = true;
        // After the whole paint pass, as the application reports it.
        QTimer::singleShot(0, [] {
            std::fprintf(stderr, "first-paint %.1f rss-kb %lld\n", millisSinceProcessStart(), residentKb());
            std::fflush(stderr);
            QCoreApplication::quit();
        });
    }

private:
    bool reported_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow window;
    window.resize(850, 900); // the panel's first size
    if (QCoreApplication::arguments().contains(QStringLiteral("--panel-kind"))) {
        // A window of the panel's kind: frameless, translucent, shown without taking the focus.
        // An X server maps a translucent window much more slowly than an opaque one, a cost
        // of the window's kind that is not the application's.
        window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        window.setAttribute(Qt::WA_ShowWithoutActivating);
        window.setAttribute(Qt::WA_TranslucentBackground);
    }
    window.show();
    return QApplication::exec();
}
