// Print Month on an empty calendar and on the heavy one (10,000 events, 600 of them open-ended
// daily series), all in one run: the month of today (inside the index's window) and the month
// sixteen ahead (beyond it), written to a PDF file as the print dialog's "Print to file" does;
// then Print Day of a day of each, while the panel shows today's month.
// Each figure is the whole job, from the command until the file is written, as the user waits
// for it (the month shown first, its rows built). The counters give what the user feels on the
// GUI thread, pinged every 10 ms meanwhile as an event loop would: how long until the first
// dialog shows (the print dialog, answered at once), the longest time the thread did not
// answer, the pages written and the resident memory after the job.
// Prints the ratios of the heavy figures to the empty ones.
#include "App/Model/AppModel.h"
#include "App/Model/IndexSettings.h"
#include "App/Model/ModelServices.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Model/ShownMonth.h"
#include "BenchmarkCalendars.h"
#include "BenchmarkModel.h"
#include "Platform/HeapRelease.h"
#include "Program/Print/PrintRunner.h"
#include "Program/Print/Printing.h"
#include "RatioReporter.h"
#include "ResidentMemory.h"
#include "ShownPanel.h"
#include "Store/CalendarStore.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

using namespace harbinet;
using namespace harbinet::benchData;

namespace {

int pdfPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QString text = QString::fromLatin1(file.readAll());
    return static_cast<int>(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
}

// What the GUI thread did while a job ran: when the first dialog showed, and the longest time
// between two answers to a ping every 10 ms (the start and the end of the job count as answers).
class Watch final : public QObject {
public:
    Watch() {
        ping_.setTimerType(Qt::PreciseTimer);
        ping_.setInterval(10);
        QObject::connect(&ping_, &QTimer::timeout, [this] { answer(); });
    }
    void start() {
        dialogMs_.reset();
        longest_ = 0;
        clock_.start();
        last_ = 0;
        ping_.start();
        qApp->installEventFilter(this);
    }
    void stop() {
        answer();
        ping_.stop();
        qApp->removeEventFilter(this);
    }
    // A question asked without a dialog (the benchmark answers it at once) counts as one shown.
    void dialogShown() {
        if (!dialogMs_) {
            dialogMs_ = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
        }
    }
    double dialogMs() const { return dialogMs_.value_or(static_cast<double>(last_) / 1e6); }
    double longestMs() const { return static_cast<double>(longest_) / 1e6; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QDialog*>(watched) != nullptr) {
            dialogShown();
        }
        return false;
    }

private:
    void answer() {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }

    QTimer ping_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    std::optional<double> dialogMs_;
};

// The print dialog, answered at once with "Print to file".
class Runner final : public PrintRunner {
public:
    Runner(const QString& path, Watch& watch) : pdf_(path), watch_(watch) {}
    bool choose(QPageLayout::Orientation orientation) override {
        watch_.dialogShown();
        return pdf_.choose(orientation);
    }
    void print(const PrintJob& job) override { pdf_.print(job); }

private:
    PdfPrintRunner pdf_;
    Watch& watch_;
};

struct Fixture : BenchmarkModel {
    Fixture(bool heavy, const std::string& name)
        : BenchmarkModel(name, fixedNow, Calendar::utc()), panel(*model, *prefs) {
        if (heavy) {
            model->services().store().saveAll(events(Data::heavy));
        }
        // The index holds what the application's rebuild writes, the subjects' emoji too, as the
        // months built beyond it do: the month inside the window prints the same lines as one
        // beyond it.
        CalendarStore::RebuildOptions options = rebuildOptions();
        options.emoji =
            model->services().indexSettings().options(options.window.start, options.window.end).emoji;
        model->services().store().rebuildInstances(options);
        // The rebuild the saves asked for runs now, not while a job waits in its event loop.
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        model->services().rebuildScheduler().waitIdle();
        QCoreApplication::sendPostedEvents();
        home = model->shownMonth().month();
        pdf = QString::fromStdString((folder / "month.pdf").string());
        runner = std::make_shared<Runner>(pdf, watch);
        // A long job is printed as the user agrees to it.
        registerPrinting(panel.context(), runner, [this](int) {
            watch.dialogShown();
            return true;
        });
    }

    ShownPanel panel;
    Watch watch;
    Instant home{};
    QString pdf;
    std::shared_ptr<Runner> runner;
};

FixturePerCalendar<Fixture> fixture("print");

// Runs `print` once per iteration, each a whole job as the user waits for it, and reports what
// the GUI thread felt and the file written; HBT_RENDER_DIR keeps the file as `name`, so the
// output of two builds can be compared.
void measurePrint(benchmark::State& state, Fixture& f, const std::function<void()>& print, const QString& name) {
    double dialog = 0;
    double longest = 0;
    for (auto _ : state) {
        f.watch.start();
        print();
        f.watch.stop();
        dialog += f.watch.dialogMs();
        longest = std::max(longest, f.watch.longestMs());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["dialogMs"] =
        state.iterations() > 0 ? dialog / static_cast<double>(state.iterations()) : 0;
    state.counters["longestBlockMs"] = longest;
    state.counters["pages"] = pdfPages(f.pdf);
    state.counters["residentMiB"] = residentMiB();
    const QString keep = qEnvironmentVariable("HBT_RENDER_DIR");
    if (!keep.isEmpty()) {
        QFile::remove(keep + "/" + name);
        QFile::copy(f.pdf, keep + "/" + name);
    }
}

void printMonth(benchmark::State& state, bool heavy, int monthsAhead) {
    Fixture& f = fixture(heavy);
    f.model->shownMonth().setMonth(Calendar::utc().addMonths(f.home, monthsAhead));
    f.model->shownMonth().reloadVisible();
    // The user prints the month once it shows: its months beyond the window are built first.
    while (f.model->shownMonth().loading() || f.model->shownMonth().builtMonths().building()) {
        QEventLoop wait;
        QTimer::singleShot(10, &wait, &QEventLoop::quit);
        wait.exec();
    }
    measurePrint(
        state, f, [&] { f.panel.windows().printMonth(); },
        QStringLiteral("print-%1-%2.pdf").arg(heavy ? "heavy" : "empty").arg(monthsAhead));
    f.model->shownMonth().setMonth(f.home);
    f.model->shownMonth().reloadVisible();
}

// Print Day of the day `monthsAhead` months after today, while the panel shows today's month.
// Print Day is the day window's command: the window shows the day already (its rows are read).
void printDay(benchmark::State& state, bool heavy, int monthsAhead) {
    Fixture& f = fixture(heavy);
    const DayKey day =
        DayKey::from(Calendar::utc().addMonths(f.home, monthsAhead), Calendar::utc()).adding(14);
    benchmark::DoNotOptimize(f.panel.monthModel().instances(day));
    measurePrint(
        state, f, [&] { f.panel.windows().printDay(day); },
        QStringLiteral("print-day-%1-%2.pdf").arg(heavy ? "heavy" : "empty").arg(monthsAhead));
}

void BM_PrintMonthEmpty(benchmark::State& state) {
    printMonth(state, false, 0);
}
void BM_PrintMonthHeavy(benchmark::State& state) {
    printMonth(state, true, 0);
}
void BM_PrintFarMonthEmpty(benchmark::State& state) {
    printMonth(state, false, 16);
}
void BM_PrintFarMonthHeavy(benchmark::State& state) {
    printMonth(state, true, 16);
}
void BM_PrintDayEmpty(benchmark::State& state) {
    printDay(state, false, 0);
}
void BM_PrintDayHeavy(benchmark::State& state) {
    printDay(state, true, 0);
}
void BM_PrintFarDayEmpty(benchmark::State& state) {
    printDay(state, false, 16);
}
void BM_PrintFarDayHeavy(benchmark::State& state) {
    printDay(state, true, 16);
}

} // namespace

BENCHMARK(BM_PrintMonthEmpty)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintMonthHeavy)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintFarMonthEmpty)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintFarMonthHeavy)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintDayEmpty)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintDayHeavy)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintFarDayEmpty)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintFarDayHeavy)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    heapRelease::mapLargeBlocksApart(); // as the application does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fixture.clear();
    const RatioPair pairs[] = {{"BM_PrintMonthHeavy", "BM_PrintMonthEmpty", "(goal <= 2x)"},
                               {"BM_PrintFarMonthHeavy", "BM_PrintFarMonthEmpty", "(goal <= 2x)"},
                               {"BM_PrintDayHeavy", "BM_PrintDayEmpty", "(goal <= 2x)"},
                               {"BM_PrintFarDayHeavy", "BM_PrintFarDayEmpty", "(goal <= 2x)"}};
    reporter.printRatios(pairs);
    benchmark::Shutdown();
    return 0;
}
