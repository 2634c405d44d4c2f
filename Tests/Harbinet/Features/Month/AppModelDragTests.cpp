// Guards the whole road of a drag on the real application model: a chip's payload dropped on
// another day's cell moves the stored event there at the same time of day, and the grid is
// rebuilt with the chip on its new day.
#include "App/Model/AppModel.h"
#include "App/Model/ModelServices.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Model/ShownMonth.h"
#include "App/Model/UserAlerts.h"
#include "App/Month/AppMonthModel.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/WindowManager.h"
#include "Features/Month/DayCell.h"
#include "Features/Month/EventChip.h"
#include "Features/Month/MonthGrid.h"
#include "QtSupport/WidgetInput.h"
#include "Secrets/MemorySecretStore.h"
#include "Store/CalendarStore.h"
#include "Support/TempDir.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace harbinet::test {
namespace {

using test::waitFor;

// Carries one chip through a full drag on an application model with a temporary database, a fixed
// clock and UTC as its zone. The event is saved and a rebuild awaited before the grid is made, so
// that the chip is there to give its payload. Enter and drop events are then sent straight to the
// target cell, and the test waits first for the store and then for the grid, as both follow in
// their own time. These alerts show nothing and answer every question with no, so no dialog can
// block the run.
class SilentAlerts final : public UserAlerts {
public:
    void show(const std::string&, const std::string&) override {}
    void inform(const std::string&, const std::string&) override {}
    bool ask(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return false;
    }
};

TEST(AppModelDrag, DroppedChipMovesTheStoredEvent) {
    TempDir dir;
    // Declared before the model, which gets a plain pointer to it, so that it is destroyed after
    // the model.
    Preferences prefs(QString::fromStdString(dir.file("prefs.ini")));
    AppModel::Options options;
    options.databasePath = dir.path() / "harbinet.db";
    options.fallbackFolder = dir.path();
    const Instant now = DayKey::from(2024, 3, 20).noonUTC();
    options.clock = [now] { return now; };
    options.zone = Calendar::utc();
    options.preferences = &prefs;
    options.secrets = std::make_shared<MemorySecretStore>();
    options.alerts = std::make_shared<SilentAlerts>();
    // The test never creates this folder, so no holiday chip can upset the counts below.
    options.holidayFolder = dir.path() / "no-holidays";
    AppModel app(std::move(options));
    app.shownMonth().setMonth(now);

    const Instant start = DayKey::from(2024, 3, 20).startIn(Calendar::utc()) + std::chrono::hours{15};
    const CalendarEvent saved =
        app.services().store().save(CalendarEvent("Dentist", start, start + std::chrono::hours{1}, false));
    // Read before the rebuild is asked for; read afterwards, it might already be the new number
    // and the wait would run out.
    const std::int64_t revision = app.services().revision();
    app.services().scheduleRebuild(true);
    ASSERT_TRUE(waitFor([&] { return app.services().revision() > revision; }));

    AppMonthModel model(app);
    WindowManager windows(prefs);
    MonthGrid grid(MonthContext{model, prefs, windows}, false);
    grid.resize(700, 600);
    DayCell* from = grid.cell(DayKey::from(2024, 3, 20));
    ASSERT_TRUE(from);
    ASSERT_EQ(from->visibleChips().size(), 1u);
    // The test owns the payload, and both events below hold just a pointer to it, so it must live
    // until the drop is handled.
    const std::unique_ptr<QMimeData> payload = from->visibleChips().front()->dragData(false);

    DayCell* to = grid.cell(DayKey::from(2024, 3, 22));
    QDragEnterEvent enter(QPoint(20, 20), Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(to, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(to, &drop);

    ASSERT_TRUE(waitFor([&] {
        return DayKey::utc(app.services().store().event(*saved.autoid)->start) == DayKey::from(2024, 3, 22);
    }));
    // The wait above compares the day alone. This checks the time too: 20 March 15:00 plus 48
    // hours is 22 March 15:00, with no clock change in UTC.
    EXPECT_EQ(app.services().store().event(*saved.autoid)->start, start + std::chrono::hours{48});
    // The cell is looked up anew on each try, so no cell pointer has to survive a rebuild.
    ASSERT_TRUE(waitFor([&] {
        const DayCell* moved = grid.cell(DayKey::from(2024, 3, 22));
        return moved && moved->visibleChips().size() == 1;
    }));
    EXPECT_TRUE(grid.cell(DayKey::from(2024, 3, 20))->visibleChips().empty());
    // Background work ends while the model, its store and the folder still exist.
    app.services().rebuildScheduler().waitIdle();
    // Deferred deletes wait for an event loop, which the test does not run, so they are delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace harbinet::test
