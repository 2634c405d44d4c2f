// Guards the tray popup on a real application model: a populated database shows the mini month
// and the next three events with their captions, an empty one "Nothing coming up"; the
// commands reach the window manager and the model; the picker and the sync row follow the
// sources and the progress. One offscreen render is saved for inspection.
#include "App/Model/ModelServices.h"
#include "App/Model/ShownMonth.h"
#include "App/Model/SourceOperations.h"
#include "App/Model/UpdateController.h"
#include "App/Month/AppMonthModel.h"
#include "App/Month/MiniMonth.h"
#include "App/Month/MonthLogic.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Shell/PinnedPanel.h"
#include "App/Shell/TrayIcon.h"
#include "App/Shell/WindowManager.h"
#include "App/UI/DisplayLocale.h"
#include "Features/Tray/TrayPopup.h"
#include "QtSupport/ModelFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

using namespace std::chrono_literals;

Instant popupUtc(int y, int mo, int d, int h, int mi) {
    return DayKey::from(y, mo, d).startIn(Calendar::utc()) + std::chrono::hours{h} + std::chrono::minutes{mi};
}

// Now is 13:00 in Berlin on Wednesday 20 March 2024.
class TrayPopupTest : public testing::Test {
protected:
    TrayPopupTest() {
        windows.setEventLookup([this](std::int64_t id) { return f.store().event(id); });
        f.model->sources().reload(); // as the application does at start
    }
    ~TrayPopupTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void rebuild() {
        f.model->services().scheduleRebuild(true);
        f.model->services().rebuildScheduler().waitIdle();
        f.scheduler->runPosted();
    }

    CalendarEvent add(const char* subject, Instant start, Instant end, bool allDay) {
        return f.store().save(CalendarEvent(subject, start, end, allDay));
    }

    // The popup's parts of the model, as the application hands them.
    TrayPopup::Model parts() {
        return {.state = f.model->services(),
                .month = f.model->shownMonth(),
                .sources = f.model->sources(),
                .updates = f.model->updates(),
                .monthViews = monthViews};
    }

    ModelFixture f;
    AppMonthModel monthViews{*f.model};
    WindowManager windows{f.preferences};
};

TEST_F(TrayPopupTest, PopulatedDatabaseShowsMiniMonthAndNextEvents) {
    const CalendarEvent dentist =
        add("Dentist", popupUtc(2024, 3, 20, 14, 30), popupUtc(2024, 3, 20, 15, 30), false);
    add("Ski trip", DayKey::from(2024, 3, 21).noonUTC(), DayKey::from(2024, 3, 21).noonUTC(), true);
    add("Board & review", popupUtc(2024, 3, 22, 8, 5), popupUtc(2024, 3, 22, 9, 0), false);
    add("Fourth", popupUtc(2024, 3, 25, 8, 0), popupUtc(2024, 3, 25, 9, 0), false);
    add("Over", popupUtc(2024, 3, 20, 9, 0), popupUtc(2024, 3, 20, 10, 0), false); // ended before an hour ago
    rebuild();

    TrayPopup popup(parts(), windows);
    popup.show();
    EXPECT_EQ(popup.nextTexts(), (QStringList{"Dentist | Today, 3:30 PM", "Ski trip | Tomorrow, all day",
                                              "Board & review | Mar 22, 2024, 9:05 AM"}));
    // The rows are drawn at once, not after the event loop's next turn (the rows of an earlier
    // refresh wait hidden for their deletion).
    int shownRows = 0;
    for (const QWidget* row : popup.findChildren<QWidget*>(QStringLiteral("nextEventRow"))) {
        shownRows += row->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shownRows, 3);
    EXPECT_EQ(popup.miniMonth()->title(), "March 2024");
    EXPECT_EQ(popup.width(), 300);

    // Only the local source: nothing could sync, nothing ever synced.
    EXPECT_EQ(popup.syncButton()->text(), "Sync Now");
    EXPECT_FALSE(popup.syncButton()->isEnabled());
    EXPECT_EQ(popup.syncSymbol(), "checkmark.circle");
    EXPECT_EQ(popup.syncText()->text(), "On This Computer");
    EXPECT_FALSE(popup.syncProgress()->isVisible());
    EXPECT_FALSE(popup.updateButton()->isVisible());
    EXPECT_EQ(popup.showHideButton()->text(), "Show Calendar");
    ASSERT_EQ(popup.sourcePicker()->count(), 2);
    EXPECT_EQ(popup.sourcePicker()->itemText(0), "All sources");
    EXPECT_EQ(popup.sourcePicker()->currentIndex(), 0);

    const QImage image = popup.grab().toImage();
    image.save(QString::fromStdString(f.dir.file("tray-popup.png")));
    if (const QString out = qEnvironmentVariable("HBT_TEST_RENDERS"); !out.isEmpty()) {
        image.save(out + QStringLiteral("/tray-popup.png"));
    }
    // Today's accent circle in the mini month.
    const QPointF today = popup.miniMonth()->mapTo(&popup, popup.miniMonth()->dayRect(20).center().toPoint());
    const QColor centre = image.pixelColor((today * image.devicePixelRatioF()).toPoint() + QPoint(0, -6));
    EXPECT_EQ(centre.rgb(), monthLogic::accent().rgb());

    // Pressing a row opens the event and closes the popup.
    popup.pressRow(0);
    EXPECT_FALSE(popup.isVisible());
    bool opened = false;
    for (const QString& k : windows.windowKeys()) {
        opened = opened || k.endsWith(QStringLiteral(":%1").arg(dentist.id()));
    }
    EXPECT_TRUE(opened) << windows.windowKeys().join(",").toStdString();
}

// Under the locale the application picks for the system (English with the 24-hour clock for
// C and POSIX), the popup's texts carry no seconds.
TEST_F(TrayPopupTest, SystemLocaleTextsCarryNoSeconds) {
    add("Standup", popupUtc(2024, 3, 22, 8, 0), popupUtc(2024, 3, 22, 8, 15), false);
    rebuild();
    const QLocale before;
    QLocale::setDefault(displayLocale::forSystem(QLocale::system()));
    {
        TrayPopup popup(parts(), windows);
        popup.show();
        const QStringList texts = popup.nextTexts();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_FALSE(texts[0].contains(QRegularExpression(QStringLiteral("\\d:\\d\\d:\\d\\d"))))
            << texts[0].toStdString();
        if (const QString out = qEnvironmentVariable("HBT_TEST_RENDERS"); !out.isEmpty()) {
            popup.grab().save(out + QStringLiteral("/tray-popup-system-locale.png"));
        }
    }
    QLocale::setDefault(before);
}

TEST_F(TrayPopupTest, EmptyDatabaseSaysNothingComingUp) {
    rebuild();
    TrayPopup popup(parts(), windows);
    EXPECT_EQ(popup.nextTexts(), QStringList{"Nothing coming up"});
}

TEST_F(TrayPopupTest, CommandsReachTheWindowManager) {
    TrayPopup popup(parts(), windows);
    int quits = 0;
    popup.setQuitAction([&] { ++quits; });
    popup.show();

    // The panel was never made: the button makes and shows it.
    popup.showHideButton()->click();
    ASSERT_NE(windows.panel(), nullptr);
    EXPECT_TRUE(windows.panel()->isVisible());
    EXPECT_EQ(popup.showHideButton()->text(), "Hide Calendar");
    popup.showHideButton()->click();
    EXPECT_FALSE(windows.panel()->isVisible());
    EXPECT_EQ(popup.showHideButton()->text(), "Show Calendar");
    EXPECT_FALSE(f.preferences.get(pref::calendarShowing));

    // Showing the panel by other means changes the title the next time the popup opens.
    windows.showCalendar();
    EXPECT_EQ(popup.showHideButton()->text(), "Show Calendar");
    popup.hide();
    popup.show();
    EXPECT_EQ(popup.showHideButton()->text(), "Hide Calendar");

    popup.sourceSettingsButton()->click();
    EXPECT_TRUE(windows.windowKeys().contains("settings"));
    EXPECT_EQ(windows.requestedSettingsTab(), SettingsTab::accounts);
    EXPECT_FALSE(popup.isVisible());

    popup.show();
    popup.quitButton()->click();
    EXPECT_EQ(quits, 1);
}

TEST_F(TrayPopupTest, TrayIconClickOpensAndClosesThePopupOnScreen) {
    TrayIcon icon;
    TrayPopup popup(parts(), windows);
    popup.attachTo(icon);
    emit icon.activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(popup.isVisible());
    // No tray geometry offscreen: the popup opens at the pointer, inside the screen.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(popup.frameGeometry()));
    emit icon.activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(popup.isVisible());
}

// A "DataSource" naming a removed source shows every source (the panel, the picker and Next
// alike), and Next follows a source the user picks.
TEST_F(TrayPopupTest, ARemovedDataSourceShowsAllSourcesAndNextFollowsTheChoice) {
    f.store().saveSource(Source("google-1", SourceKind::google, std::string("Work"), "me", true, 15));
    f.model->sources().reload();
    add("Dentist", popupUtc(2024, 3, 20, 14, 30), popupUtc(2024, 3, 20, 15, 30), false);
    CalendarEvent standup("Standup", popupUtc(2024, 3, 21, 8, 0), popupUtc(2024, 3, 21, 9, 0), false);
    standup.sourceId = "google-1";
    f.store().save(standup);
    // Many events of another source before it must not push it out of Next.
    for (int i = 0; i < 12; ++i) {
        add("Local", popupUtc(2024, 3, 20, 16, i), popupUtc(2024, 3, 20, 17, i), false);
    }
    f.preferences.set(pref::dataSource, "removed-7");
    rebuild();
    f.model->shownMonth().reloadVisible();

    EXPECT_EQ(f.model->shownMonth().displayFilters().dataSource, "all");
    EXPECT_EQ(f.model->shownMonth().instancesOn(DayKey::from(2024, 3, 21)).size(), 1u);
    TrayPopup popup(parts(), windows);
    EXPECT_EQ(popup.sourcePicker()->currentText(), "All sources");
    EXPECT_EQ(popup.nextTexts().size(), 3);
    EXPECT_TRUE(popup.nextTexts().front().startsWith(QStringLiteral("Dentist")));

    const int google = popup.sourcePicker()->findData(QStringLiteral("google-1"));
    ASSERT_GE(google, 0);
    emit popup.sourcePicker()->activated(google);
    EXPECT_EQ(popup.nextTexts(), (QStringList{"Standup | Tomorrow, 9:00 AM"}));
    EXPECT_TRUE(f.model->shownMonth().instancesOn(DayKey::from(2024, 3, 20)).empty());
}

TEST_F(TrayPopupTest, PickerAndSyncRowFollowSourcesAndProgress) {
    f.store().saveSource(Source("google-1", SourceKind::google, std::string("Work & Home"), "me", true, 15));
    f.store().saveSource(Source("zoho-1", SourceKind::zoho, std::nullopt, "me", false, 15));
    f.model->sources().reload();
    f.preferences.set(pref::dataSource, "zoho-1");

    TrayPopup popup(parts(), windows);
    QComboBox* picker = popup.sourcePicker();
    QStringList items;
    for (int i = 0; i < picker->count(); ++i) {
        items << picker->itemText(i);
    }
    EXPECT_EQ(items, (QStringList{"All sources", "On This Computer",
                                  "Work & Home"})); // the disabled one is left out
    EXPECT_EQ(picker->currentIndex(), 0);           // its id is still stored: read as all sources

    const auto revision = f.model->services().revision();
    emit picker->activated(2);
    EXPECT_EQ(f.preferences.get(pref::dataSource), "google-1");
    EXPECT_EQ(f.model->services().revision(), revision + 1); // the visible days were reloaded
    EXPECT_EQ(picker->currentIndex(), 2);
    emit picker->activated(0);
    EXPECT_EQ(f.preferences.get(pref::dataSource), "all");

    EXPECT_TRUE(popup.syncButton()->isEnabled());
    f.model->sources().setProgress({"google-1", true, 40, "Synchronizing\u2026", std::string("old failure")});
    EXPECT_EQ(popup.syncSymbol(), "arrow.triangle.2.circlepath");
    EXPECT_EQ(popup.syncText()->text(), QString::fromUtf8("Synchronizing\u2026"));
    EXPECT_EQ(popup.syncProgress()->value(), 40);
    EXPECT_EQ(popup.syncButton()->text(), "Cancel Sync");
    popup.syncButton()->click();
    EXPECT_FALSE(f.model->sources().isSyncing());
    EXPECT_EQ(popup.syncButton()->text(), "Sync Now");
    EXPECT_EQ(popup.syncSymbol(), "exclamationmark.triangle");
    EXPECT_EQ(popup.syncText()->text(), "old failure");

    f.model->updates().setState("Version 2.0 & more is available", true, true);
    EXPECT_FALSE(popup.updateButton()->isHidden());
    EXPECT_EQ(popup.updateButton()->text(), "Version 2.0 && more is available");
    EXPECT_FALSE(popup.updateButton()->isEnabled());
}

} // namespace
} // namespace harbinet::test
