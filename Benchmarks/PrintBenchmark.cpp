// Print Month on an empty calendar and on the heavy one (10,000 events, 600 of them open-ended
// daily series), all in one run: the month of today (inside the index's window) and the month
// sixteen ahead (beyond it), written to a PDF file as the print dialog's "Print to file" does.
// Each figure is the whole job on the GUI thread: the pages laid out and put on paper. The
// counters give the pages written and the resident memory after the job.
// Prints the ratios of the heavy figures to the empty ones.
#include "App/Model/AppModel.h"
#include "App/Model/ModelServices.h"
#include "App/Model/ShownMonth.h"
#include "App/Month/AppMonthModel.h"
#include "App/Month/MonthContext.h"
#include "App/Shell/WindowManager.h"
#include "BenchmarkCalendars.h"
#include "BenchmarkModel.h"
#include "Program/Print/PrintRunner.h"
#include "Program/Print/Printing.h"
#include "RatioReporter.h"
#include "ResidentMemory.h"
#include "Store/CalendarStore.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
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

struct Fixture : BenchmarkModel {
    Fixture(bool heavy, const std::string& name) : BenchmarkModel(name, fixedNow, Calendar::utc()) {
        if (heavy) {
            model->services().store().saveAll(events(Data::heavy));
        }
        model->services().store().rebuildInstances(rebuildOptions());
        QCoreApplication::sendPostedEvents();
        home = model->shownMonth().month();
        windows = std::make_unique<WindowManager>(*prefs);
        monthModel = std::make_unique<AppMonthModel>(*model);
        pdf = QString::fromStdString((folder / "month.pdf").string());
        runner = std::make_shared<PdfPrintRunner>(pdf);
        // A long job is printed as the user agrees to it; the count it was asked about is kept.
        registerPrinting(MonthContext{*monthModel, *prefs, *windows}, runner, [this](int pages) {
            asked = pages;
            return true;
        });
    }
    ~Fixture() {
        monthModel.reset();
        windows.reset();
    }

    Instant home{};
    int asked = 0;
    QString pdf;
    std::shared_ptr<PdfPrintRunner> runner;
    std::unique_ptr<WindowManager> windows;
    std::unique_ptr<AppMonthModel> monthModel;
};

std::map<bool, std::unique_ptr<Fixture>> fixtures;

Fixture& fixture(bool heavy) {
    std::unique_ptr<Fixture>& slot = fixtures[heavy];
    if (!slot) {
        slot = std::make_unique<Fixture>(heavy, heavy ? "print-heavy" : "print-empty");
    }
    return *slot;
}

void printMonth(benchmark::State& state, bool heavy, int monthsAhead) {
    Fixture& f = fixture(heavy);
    f.model->shownMonth().setMonth(Calendar::utc().addMonths(f.home, monthsAhead));
    f.model->shownMonth().reloadVisible();
    for (auto _ : state) {
        f.windows->printMonth();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["pages"] = pdfPages(f.pdf);
    state.counters["residentMiB"] = residentMiB();
    f.model->shownMonth().setMonth(f.home);
    f.model->shownMonth().reloadVisible();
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

} // namespace

BENCHMARK(BM_PrintMonthEmpty)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintMonthHeavy)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintFarMonthEmpty)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintFarMonthHeavy)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fixtures.clear();
    const RatioPair pairs[] = {{"BM_PrintMonthHeavy", "BM_PrintMonthEmpty", "(goal <= 2x)"},
                               {"BM_PrintFarMonthHeavy", "BM_PrintFarMonthEmpty", "(goal <= 2x)"}};
    reporter.printRatios(pairs);
    benchmark::Shutdown();
    return 0;
}
