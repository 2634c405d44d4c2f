// Guards the tray popup's rules: the next-event captions ("Today, …", "Tomorrow, …", a medium
// date), titles of private events, colour bars, the data-source choices, the sync status row's
// priorities, the sync command, and where the popup opens.
#include "Features/Tray/TrayLogic.h"
#include "Support/TestTimes.h"

#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

using namespace std::chrono_literals;
using trayLogic::SyncStatus;

// Calls the trayLogic functions with hand-built values and compares the text, colour, index or
// position they return. utc, instance and source make the input, and the current instant, calendar
// and screen are passed in as arguments, so no result depends on the clock or on a real display.
// The larger tests walk a table of cases with EXPECT checks that print the case's `what`, so one
// failing row is named and the rows after it still run.
Instant utc(int y, int mo, int d, int h, int mi) {
    return DayKey::from(y, mo, d).startIn(Calendar::utc()) + std::chrono::hours{h} + std::chrono::minutes{mi};
}

// The display day is given apart from the start because the two may fall on different UTC dates:
// an event starting at 23:30 UTC on the 16th is shown on the 17th in Berlin. The end is one hour
// after the start even for all-day events, whose captions carry no time.
EventInstance instance(DayKey day, Instant start, bool allDay) {
    EventInstance i;
    i.displayDay = day;
    i.start = start;
    i.end = start + 1h;
    i.isAllDay = allDay;
    i.subject = "Dentist";
    return i;
}

TEST(NextEventCaption, DayTextAndTime) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const Calendar berlin = test::berlin();
    // 10:00 in Berlin on Wednesday 16 December 2026.
    const Instant now = utc(2026, 12, 16, 9, 0);
    struct Case {
        const char* what;
        EventInstance event;
        bool use24Hour;
        const char* expected;
    };
    // Berlin is one hour ahead of UTC in December, so a start at 14:30 UTC is expected as 3:30 PM
    // or 15:30. With now on the 16th, the display days 16 and 17 give "Today" and "Tomorrow", and
    // from the 18th on the date itself is written. All-day rows start at 12:00 UTC, which must not
    // show up in the caption.
    const std::vector<Case> cases{
        {"today 12-hour", instance(DayKey::from(2026, 12, 16), utc(2026, 12, 16, 14, 30), false), false,
         "Today, 3:30 PM"},
        {"today 24-hour", instance(DayKey::from(2026, 12, 16), utc(2026, 12, 16, 14, 30), false), true,
         "Today, 15:30"},
        {"tomorrow all day", instance(DayKey::from(2026, 12, 17), utc(2026, 12, 17, 12, 0), true), false,
         "Tomorrow, all day"},
        // A run of days is captioned by its first day.
        {"all day from tomorrow", instance(DayKey::from(2026, 12, 17), utc(2026, 12, 17, 12, 0), true), true,
         "Tomorrow, all day"},
        {"day after tomorrow", instance(DayKey::from(2026, 12, 18), utc(2026, 12, 18, 8, 5), false), false,
         "Dec 18, 2026, 9:05 AM"},
        {"later, all day", instance(DayKey::from(2027, 1, 4), utc(2027, 1, 4, 12, 0), true), false,
         "Jan 4, 2027, all day"},
        // The time is read in the display zone: 23:30 UTC is 00:30 the next day in Berlin.
        {"time in the zone", instance(DayKey::from(2026, 12, 17), utc(2026, 12, 16, 23, 30), false), true,
         "Tomorrow, 0:30"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trayLogic::when(c.event, now, berlin, c.use24Hour, us), QString::fromUtf8(c.expected))
            << c.what;
    }
    // "Today" is the day of now in the display zone: 23:30 UTC on the 16th is already the 17th
    // in Berlin.
    EXPECT_EQ(
        trayLogic::dayText(DayKey::from(2026, 12, 17), DayKey::from(utc(2026, 12, 16, 23, 30), berlin), us),
        "Today");
}

TEST(NextEventCaption, MediumDateNeverNamesTheWeekday) {
    // 18 December 2026 is a Friday, which is day 5 in QLocale's count from Monday. The locales
    // differ in where the weekday would stand and in how it is separated from the date, so both
    // its long and short names are looked for in each.
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
          QLocale(QLocale::French, QLocale::France), QLocale(QLocale::English, QLocale::UnitedKingdom)}) {
        const QString text = trayLogic::mediumDate(DayKey::from(2026, 12, 18), locale);
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.contains(locale.dayName(5, QLocale::LongFormat), Qt::CaseInsensitive));
        EXPECT_FALSE(text.contains(locale.dayName(5, QLocale::ShortFormat), Qt::CaseInsensitive));
        EXPECT_TRUE(text.contains("18"));
        EXPECT_TRUE(text.contains("2026"));
        // Taking a weekday off the front of a date must not leave its comma or space behind.
        EXPECT_FALSE(text.startsWith(' ') || text.startsWith(','));
    }
    EXPECT_EQ(
        trayLogic::mediumDate(DayKey::from(2026, 12, 18), QLocale(QLocale::English, QLocale::UnitedStates)),
        "Dec 18, 2026");
}

TEST(NextEventRow, TitleAndBar) {
    EventInstance secret = instance(DayKey::from(2026, 12, 16), utc(2026, 12, 16, 9, 0), false);
    secret.subject = "Interview";
    secret.isPrivate = true;
    // The second argument decides whether a private event shows its subject. Once isPrivate is
    // off, the subject appears even with that argument false.
    EXPECT_EQ(trayLogic::rowTitle(secret, false), "Private");
    EXPECT_EQ(trayLogic::rowTitle(secret, true), "Interview");
    secret.isPrivate = false;
    EXPECT_EQ(trayLogic::rowTitle(secret, false), "Interview");

    const QColor accent(10, 20, 30);
    EXPECT_EQ(trayLogic::barColor(std::nullopt, accent), accent);
    // The three values differ only in their top byte. The rest, 4A 90 D9, is 74, 144, 217, and
    // even the value with alpha 00 has to give an opaque bar.
    for (const Argb colour : {0xFF4A90D9u, 0x004A90D9u, 0x7F4A90D9u}) {
        const QColor c = trayLogic::barColor(colour, accent);
        EXPECT_EQ(c, QColor(74, 144, 217)) << std::hex << colour; // the alpha byte is not used
        EXPECT_EQ(c.alpha(), 255);
    }
}

// lastSync and lastError are not parameters; a test that needs one sets it on the returned source.
Source source(const char* id, SourceKind kind, const char* name, bool enabled = true) {
    return Source(id, kind, std::string(name), "", enabled, 15);
}

TEST(DataSourcePicker, ChoicesAndSelection) {
    const std::vector<Source> sources{source("local", SourceKind::local, "On This Computer"),
                                      source("google-1", SourceKind::google, "Work Google"),
                                      source("zoho-1", SourceKind::zoho, "Zoho CRM", false),
                                      source("k-1", SourceKind::kestrune, "Kestrune & Co")};
    const auto choices = trayLogic::sourceChoices(sources);
    // "All sources" comes first with the id "all", then the enabled sources in their given order.
    // The disabled Zoho source takes no place, so "k-1" moves up to index 3.
    const std::vector<trayLogic::SourceChoice> expected{
        {"All sources", "square.stack", "all"},
        {"On This Computer", "laptopcomputer", "local"},
        {"Work Google", "g.circle", "google-1"},
        {"Kestrune & Co", "cloud", "k-1"}, // a picker shows text as it stands
    };
    EXPECT_EQ(choices, expected);
    EXPECT_EQ(trayLogic::chosenIndex(choices, "all"), 0);
    EXPECT_EQ(trayLogic::chosenIndex(choices, "google-1"), 2);
    EXPECT_EQ(trayLogic::chosenIndex(choices, "zoho-1"), std::nullopt); // disabled: no choice holds it
    // An id that is no longer listed gives no index, and does not fall back to "All sources" at 0.
    EXPECT_EQ(trayLogic::chosenIndex(choices, "removed-7"), std::nullopt);
    // Without any source the "All sources" entry is still there.
    EXPECT_EQ(trayLogic::sourceChoices({}).size(), 1u);
}

TEST(SyncStatusRow, FirstMatchWins) {
    const Calendar berlin = test::berlin();
    SyncProgress running{"google-1", true, 40, "Synchronizing\u2026", std::nullopt};
    // A run that has ended with an error: its error text is what the row shows, not its "Last
    // synced" message.
    SyncProgress failed{"zoho-1", false, 0, "Last synced", std::string("Token expired")};
    Source local = source("local", SourceKind::local, "On This Computer");
    Source google = source("google-1", SourceKind::google, "G");
    google.lastSync = utc(2026, 12, 16, 8, 0);
    Source zoho = source("zoho-1", SourceKind::zoho, "Z");
    zoho.lastSync = utc(2026, 12, 15, 14, 30); // an older day, later in the day: the latest instant counts
    Source broken = source("ms-1", SourceKind::microsoft, "M");
    broken.lastError = "Account locked";

    struct Case {
        const char* what;
        std::map<std::string, SyncProgress> progress;
        std::vector<Source> sources;
        bool use24Hour;
        SyncStatus expected;
    };
    // The rows go through the order of precedence: a running sync, an error in the progress map, a
    // source's lastError, the latest lastSync, and at last the idle text. Only the running row
    // carries a percentage, here 40. In "last sync, 12-hour" Zoho is listed first, but Google's
    // 08:00 UTC on the 16th is later than Zoho's 14:30 on the 15th, so 9:00 AM in Berlin is shown.
    const std::vector<Case> cases{
        {"nothing ever synced",
         {},
         {local},
         false,
         {SyncStatus::State::idle, "checkmark.circle", false, "On This Computer", 0}},
        {"running beats an error",
         {{"google-1", running}, {"zoho-1", failed}},
         {local, broken},
         false,
         {SyncStatus::State::active, "arrow.triangle.2.circlepath", false, "Synchronizing\u2026", 40}},
        {"progress error before source error",
         {{"zoho-1", failed}},
         {broken},
         false,
         {SyncStatus::State::error, "exclamationmark.triangle", true, "Token expired", 0}},
        {"source error",
         {},
         {local, google, broken},
         false,
         {SyncStatus::State::error, "exclamationmark.triangle", true, "Account locked", 0}},
        {"last sync, 12-hour",
         {},
         {local, zoho, google},
         false,
         {SyncStatus::State::lastSync, "checkmark.circle", false, "Last synced 9:00 AM", 0}},
        {"last sync, 24-hour",
         {},
         {local, zoho},
         true,
         {SyncStatus::State::lastSync, "checkmark.circle", false, "Last synced 15:30", 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trayLogic::syncStatus(c.progress, c.sources, berlin, c.use24Hour), c.expected) << c.what;
    }
}

TEST(TrayCommands, TitlesAndSyncAvailability) {
    EXPECT_EQ(trayLogic::showHideTitle(true), "Hide Calendar");
    EXPECT_EQ(trayLogic::showHideTitle(false), "Show Calendar");
    EXPECT_EQ(trayLogic::syncTitle(true), "Cancel Sync");
    EXPECT_EQ(trayLogic::syncTitle(false), "Sync Now");
    // The local source alone gives nothing to sync. One source of another kind is enough, and the
    // Google source here counts although it is disabled.
    EXPECT_FALSE(trayLogic::canSyncNow({}));
    EXPECT_FALSE(trayLogic::canSyncNow({source("local", SourceKind::local, "On This Computer")}));
    EXPECT_TRUE(trayLogic::canSyncNow({source("local", SourceKind::local, "On This Computer"),
                                       source("g", SourceKind::google, "G", false)}));
}

TEST(TrayPlacement, NextToTheIconElseAtThePointer) {
    const QRect screen(0, 30, 1920, 1050); // a top bar of 30 pixels
    const QSize popup(300, 500);
    struct Case {
        const char* what;
        QRect tray;
        QPoint cursor;
        QPoint expected;
    };
    // The usable screen spans x 0 to 1920 and y 30 to 1080. An icon at x 1000, 24 wide, has its
    // QRect centre at 1011, and 1011 - 150 gives 861. Further right, x is held at 1920 - 300 =
    // 1620. Above the bottom panel, y is 1056 - 500 = 556. At the pointer (1900, 1070) the popup
    // would overrun both edges, so it opens the other way: 1900 - 300 = 1600 and 1070 - 500 = 570.
    const std::vector<Case> cases{
        {"top bar, centred under the icon", QRect(1000, 0, 24, 30), {}, QPoint(861, 30)},
        {"top bar, right edge: kept on screen", QRect(1890, 0, 24, 30), {}, QPoint(1620, 30)},
        {"bottom panel: above the icon", QRect(1800, 1056, 24, 24), {}, QPoint(1620, 556)},
        {"no geometry: at the pointer", QRect(), QPoint(400, 300), QPoint(400, 300)},
        {"no geometry near the corner: opens up and left", QRect(), QPoint(1900, 1070), QPoint(1600, 570)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trayLogic::popupPosition(c.tray, popup, screen, c.cursor), c.expected) << c.what;
    }
}

} // namespace
} // namespace harbinet::test
