// The alarm scheduler on an empty calendar and on a heavy one (10,000 events, 600 of them open-ended
// daily series, a fifth of them with an alarm, and about 1,000 alarms due), all in one run: a
// reschedule (the due list and the next week's notifications), a save with the scheduler
// attached until it has rescheduled, and the start's alarm work after the panel's first paint
// as the GUI thread feels it (the scheduler set up, its read on a worker not counted, and the
// Alarms window made over the due list and drawn; the window alone too), with the span's read as
// it was made before the index kept the alarm rows apart, and the whole list made.
// Prints the ratios of the heavy figures to the empty ones (goal: at most 2x).
#include "App/Alarms/AlarmScheduler.h"
#include "App/Alarms/NotificationCenter.h"
#include "App/Model/AppModel.h"
#include "App/Model/DueAlarm.h"
#include "App/Model/DueAlarms.h"
#include "App/Model/EditScope.h"
#include "App/Model/EventEditing.h"
#include "App/Model/ModelServices.h"
#include "App/Model/RebuildScheduler.h"
#include "BenchmarkCalendars.h"
#include "BenchmarkModel.h"
#include "Features/Lists/AlarmListView.h"
#include "RatioReporter.h"
#include "ShownPanel.h"
#include "Store/CalendarStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace harbinet;
using namespace harbinet::benchData;

namespace {

class SilentCenter final : public NotificationCenter {
public:
    bool isAvailable() const override { return false; }
    bool offersActions() const override { return false; }
    void post(const AlarmNotification&) override {}
    void setActionHandler(ActionHandler) override {}
};

// The heavy calendar with alarms: every fifth event rings 15 minutes ahead, and 900 calls of the
// last 20 hours rang 10 minutes ahead, so about 1,000 alarms are due at `fixedNow`.
std::vector<CalendarEvent> eventsWithAlarms() {
    std::vector<CalendarEvent> list = events(Data::heavy);
    for (std::size_t i = 0; i < list.size(); i += 5) {
        list[i].alarmMins = 15;
    }
    for (int i = 0; i < 900; ++i) {
        const Instant start = fixedNow - std::chrono::minutes{80 * i / 60 + 1};
        CalendarEvent call("Call " + std::to_string(i), start, start + std::chrono::minutes{30}, false);
        call.alarmMins = 10;
        list.push_back(std::move(call));
    }
    return list;
}

struct Fixture : BenchmarkModel {
    Fixture(bool heavy, const std::string& name) : BenchmarkModel(name, fixedNow, Calendar::utc()) {
        if (heavy) {
            model->services().store().saveAll(eventsWithAlarms());
        }
        indexRows = model->services().store().rebuildInstances(rebuildOptions());
        alarms = std::make_unique<AlarmScheduler>(model->services(), model->alarms(), center,
                                                  AlarmScheduler::Windows{});
    }
    ~Fixture() { alarms.reset(); }

    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    SilentCenter center;
    std::unique_ptr<AlarmScheduler> alarms;
    std::int64_t indexRows = 0;
};

FixturePerCalendar<Fixture> fixture("alarm");

void counters(benchmark::State& state, Fixture& f) {
    state.counters["indexRows"] = static_cast<double>(f.indexRows);
    state.counters["due"] = static_cast<double>(f.model->alarms().list().size());
}

// ---- A reschedule ---------------------------------------------------------------------------

void reschedule(benchmark::State& state, bool heavy) {
    Fixture& f = fixture(heavy);
    for (auto _ : state) {
        f.alarms->reschedule();
        benchmark::DoNotOptimize(f.alarms->scheduled().data());
    }
    counters(state, f);
}

void BM_RescheduleEmpty(benchmark::State& state) {
    reschedule(state, false);
}
void BM_RescheduleHeavy(benchmark::State& state) {
    reschedule(state, true);
}

// The read a reschedule made before the index kept its alarm rows apart: every row starting in
// the span (two days each side of the last day to the next week), each alarm row's event and
// stored state read one by one.
void BM_RescheduleReadHeavyAsBefore(benchmark::State& state) {
    Fixture& f = fixture(true);
    CalendarStore& store = f.model->services().store();
    const Instant now = fixedNow;
    for (auto _ : state) {
        std::map<std::int64_t, std::optional<CalendarEvent>> events;
        std::size_t found = 0;
        for (const EventInstance& row : store.instancesStartingFrom(now - std::chrono::hours{24 * 3},
                                                                    now + std::chrono::hours{24 * 9})) {
            if (!row.hasAlarm) {
                continue;
            }
            auto cached = events.find(row.eventId);
            if (cached == events.end()) {
                cached = events.emplace(row.eventId, store.event(row.eventId)).first;
            }
            if (cached->second && cached->second->alarmMins >= 0) {
                benchmark::DoNotOptimize(store.alarmState(row.eventId, row.start));
                ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

// The same span's alarm rows as the scheduler reads them now.
void BM_RescheduleReadHeavy(benchmark::State& state) {
    Fixture& f = fixture(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.model->services().store().alarmRows(
            fixedNow - std::chrono::hours{24 * 3}, fixedNow + std::chrono::hours{24 * 9}));
    }
}

// ---- A save, until the scheduler has followed it ----------------------------------------------

void save(benchmark::State& state, bool heavy) {
    Fixture& f = fixture(heavy);
    const DayKey today = DayKey::from(fixedNow, Calendar::utc());
    CalendarEvent event = f.model->editing().newEvent(today);
    event.subject = "Saved in the benchmark";
    event.alarmMins = 5;
    event = f.model->services().store().save(event);
    f.model->services().store().ensureCategories(event.categories);
    f.model->services().store().rebuildInstances(rebuildOptions());
    // The scheduler follows the save through the model, as in the application.
    f.alarms->reschedule();
    Fixture::settle();
    int step = 0;
    for (auto _ : state) {
        const CalendarEvent original = event;
        const DayKey day = today.adding(1 + step++ % 2);
        event.start = day.startIn(Calendar::utc()) + std::chrono::hours{10};
        event.end = event.start + std::chrono::hours{1};
        f.model->editing().save(event, original, std::nullopt, EditScope::allEvents);
        Fixture::settle();
    }
    f.model->services().rebuildScheduler().waitIdle();
    counters(state, f);
}

void BM_SaveEmpty(benchmark::State& state) {
    save(state, false);
}
void BM_SaveHeavy(benchmark::State& state) {
    save(state, true);
}

// ---- The start's alarm work after the first paint ----------------------------------------------

// The scheduler's set-up as the GUI thread feels it: its read of the index runs on a worker
// (not timed; the GUI thread answers meanwhile), then its result is published.
void setUpAlarms(benchmark::State& state, Fixture& f) {
    f.alarms->setUp();
    state.PauseTiming();
    f.model->services().waitForBackgroundWork();
    state.ResumeTiming();
    Fixture::settle();
}

// The scheduler set up from nothing due, then the Alarms window (which opens when the list grew)
// made over the due list, laid out and drawn once.
void startAlarms(benchmark::State& state, bool heavy) {
    Fixture& f = fixture(heavy);
    for (auto _ : state) {
        state.PauseTiming();
        f.model->alarms().set({});
        Fixture::settle();
        state.ResumeTiming();
        setUpAlarms(state, f);
        AlarmListView view(f.model->services(), f.model->alarms(), *f.alarms, AlarmListView::OpenEditor{});
        view.resize(460, 360);
        view.show();
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        Fixture::settle();
    }
    counters(state, f);
}

// The Alarms window alone over the due list the scheduler published (or its first `keep`
// alarms): made, laid out and drawn once, as when it opens with ~1,000 alarms due against 10.
void alarmsWindow(benchmark::State& state, bool heavy, std::size_t keep = 0) {
    Fixture& f = fixture(heavy);
    f.alarms->setUp();
    Fixture::settle();
    const std::vector<DueAlarm> all = f.model->alarms().list();
    if (keep > 0 && all.size() > keep) {
        f.model->alarms().set({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep)});
        Fixture::settle();
    }
    for (auto _ : state) {
        AlarmListView view(f.model->services(), f.model->alarms(), *f.alarms, AlarmListView::OpenEditor{});
        view.resize(460, 360);
        view.show();
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        Fixture::settle();
    }
    f.model->alarms().set(all);
    Fixture::settle();
    counters(state, f);
}

void BM_AlarmsWindowEmpty(benchmark::State& state) {
    alarmsWindow(state, false);
}
void BM_AlarmsWindowHeavy(benchmark::State& state) {
    alarmsWindow(state, true);
}
void BM_AlarmsWindowTenDue(benchmark::State& state) {
    alarmsWindow(state, true, 10);
}

// The same with every row of the list made (as scrolling through it makes them), as the whole
// list was made at once before.
void BM_StartAlarmsHeavyWholeList(benchmark::State& state) {
    Fixture& f = fixture(true);
    for (auto _ : state) {
        state.PauseTiming();
        f.model->alarms().set({});
        Fixture::settle();
        state.ResumeTiming();
        setUpAlarms(state, f);
        AlarmListView view(f.model->services(), f.model->alarms(), *f.alarms, AlarmListView::OpenEditor{});
        view.resize(460, 360);
        view.show();
        while (view.hasMore()) {
            view.showMore();
        }
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        Fixture::settle();
    }
    counters(state, f);
}

void BM_StartAlarmsEmpty(benchmark::State& state) {
    startAlarms(state, false);
}
void BM_StartAlarmsHeavy(benchmark::State& state) {
    startAlarms(state, true);
}

} // namespace

BENCHMARK(BM_RescheduleEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RescheduleHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RescheduleReadHeavyAsBefore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RescheduleReadHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartAlarmsEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartAlarmsHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartAlarmsHeavyWholeList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlarmsWindowEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlarmsWindowHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlarmsWindowTenDue)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fixture.clear();
    const RatioPair pairs[] = {{"BM_RescheduleReadHeavyAsBefore", "BM_RescheduleReadHeavy", "(before / after)"},
                               {"BM_RescheduleHeavy", "BM_RescheduleEmpty", "(goal <= 2x)"},
                               {"BM_SaveHeavy", "BM_SaveEmpty", "(goal <= 2x)"},
                               {"BM_StartAlarmsHeavy", "BM_StartAlarmsEmpty", "(goal <= 2x)"},
                               {"BM_AlarmsWindowHeavy", "BM_AlarmsWindowEmpty", "(goal <= 2x)"},
                               {"BM_AlarmsWindowHeavy", "BM_AlarmsWindowTenDue", "(goal: near 1x)"}};
    reporter.printRatios(pairs);
    benchmark::Shutdown();
    return 0;
}
