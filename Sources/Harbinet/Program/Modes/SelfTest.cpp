// The self-test's order and its bundle, calendar, alarm and screen checks. See SelfTest.h.
#include "Program/Modes/SelfTest.h"

#include "App/Alarms/AlarmScheduler.h"
#include "App/Model/AppModel.h"
#include "App/Model/EventEditing.h"
#include "App/Model/HolidayChoice.h"
#include "App/Model/ModelServices.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Model/ShownMonth.h"
#include "App/Model/SourceOperations.h"
#include "App/Month/MonthLogic.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/PinnedPanel.h"
#include "Holidays/HolidayLibrary.h"
#include "Program/Modes/DemoSeed.h"
#include "Program/Modes/Snapshot.h"
#include "Records/LocalSource.h"
#include "Store/CalendarStore.h"
#include "Sync/Connectors/OutlookMac/OutlookScriptLocation.h"
#include "Sync/Connectors/ServiceEndpoints.h"
#include "Sync/OAuth/ClientConfiguration.h"
#include "Sync/Transport/HTTP.h"

#include <QImageReader>
#include <QLocale>
#include <algorithm>
#include <iterator>
#include <set>
#include <system_error>

namespace harbinet::selfTest {
namespace {

using namespace std::chrono_literals;

constexpr int kLowestBuild = 1001;
constexpr std::size_t kHolidayCountries = 17;
constexpr const char* kSeriesSubject = "Self-test weekly";
constexpr const char* kSeriesRule = "FREQ=WEEKLY;COUNT=4";
constexpr int kLookAheadDays = 40;

// What the calendar checks hand on to the alarm checks and to the clean-up.
struct CalendarState {
    std::vector<EventInstance> seriesRows;
    std::vector<std::int64_t> written;      // events the run added (with their occurrences)
    std::set<std::string> categoriesBefore; // the categories there were before the run
};

ClientConfiguration clientsOf(const InstalledLayout& layout) {
    return ClientConfiguration::load(layout.clientConfiguration());
}

void bundleChecks(const AppModel& model, const Environment& env, SelfTestReport& report) {
    const char* area = "Bundle";
    report.check(area, "Version", model.services().build() >= kLowestBuild,
                 model.services().version() + " (" + std::to_string(model.services().build()) + ")");

    const auto countries = holidayLibrary::countries(model.services().holidayFolder());
    report.check(area, "Holiday calendars", countries.size() == kHolidayCountries,
                 std::to_string(countries.size()) + " countries");

    std::error_code error;
    // Run from a build folder, the installed files are missing: the detail names the path.
    const auto missing = [&error](const std::filesystem::path& file) {
        const bool found = std::filesystem::is_regular_file(file, error) &&
                           std::filesystem::file_size(file, error) > 0;
        return found ? std::string() : "missing: " + file.string();
    };
    const std::string icon = missing(env.layout.icon);
    report.check(area, "App icon", icon.empty(), icon);
    // What the program reaches and with which client ids is declared in one installed file.
    const std::string clients = missing(env.layout.clientConfiguration());
    report.check(area, "Client configuration", clients.empty(), clients);

    report.check(area, "Google sign-in configured",
                 !env.services.google.clientId.empty() && env.services.google.clientSecret.has_value() &&
                     !env.services.google.clientSecret->empty());
    report.check(area, "Microsoft sign-in configured", !env.services.microsoft.clientId.empty());

    // No taskbar entry: the desktop entry asks for no start-up notification (nothing would end
    // it, no main window ever appears) and the panel is a tool window.
    const std::string entry = missing(env.layout.desktopEntry);
    PinnedPanel panel(model.services().preferences());
    const bool toolWindow = (panel.windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
    const auto startupNotify = desktopEntryValue(env.layout.desktopEntry, "StartupNotify");
    std::string taskbar = entry;
    if (taskbar.empty() && startupNotify != "false") {
        taskbar = "StartupNotify=" + startupNotify.value_or("") + " in " + env.layout.desktopEntry.string();
    } else if (taskbar.empty() && !toolWindow) {
        taskbar = "the panel is not a tool window";
    }
    report.check(area, "Tray only (no taskbar entry)", taskbar.empty(), taskbar);
    // The text the desktop shows about the program, which says what it does with calendars.
    const auto comment = desktopEntryValue(env.layout.desktopEntry, "Comment");
    const bool hasComment = comment.has_value() && !comment->empty();
    report.check(area, "Desktop entry comment", hasComment,
                 hasComment || !entry.empty() ? entry : "no Comment in " + env.layout.desktopEntry.string());

    // The automation script and its host exist on the other desktop only; where the script is
    // not installed there is nothing to check.
    const char* outlook = "Outlook script";
    if (outlookScriptLocation::locate(env.layout.resources, std::nullopt)) {
        report.check(area, outlook, true);
    } else {
        report.skip(area, outlook, "not available on this system");
    }
}

int countRows(CalendarStore& store, std::int64_t eventId, DayKey from, DayKey to) {
    const auto rows = store.instances(from, to);
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](const EventInstance& row) {
        return eventId != 0 && row.eventId == eventId;
    }));
}

std::vector<EventInstance> rowsOf(CalendarStore& store, std::int64_t eventId, DayKey from, DayKey to) {
    std::vector<EventInstance> found;
    for (EventInstance& row : store.instances(from, to)) {
        if (eventId != 0 && row.eventId == eventId) {
            found.push_back(std::move(row));
        }
    }
    return found;
}

template <typename Call> void ignoringFailure(Call&& call) {
    try {
        call();
    } catch (const std::exception&) {
        // The check that depends on the data fails on its own terms.
    }
}

std::int64_t saveSeries(CalendarStore& store, Instant startOfToday, const Calendar& calendar) {
    CalendarEvent series(kSeriesSubject, startOfToday + 36000s, startOfToday + 39600s, false);
    series.rrule = kSeriesRule;
    series.rruleTZ = calendar.zoneId();
    series.alarmMins = 15;
    std::int64_t id = 0;
    ignoringFailure([&] { id = store.save(std::move(series)).id(); });
    return id;
}

// 14:00 and 15:00 on today's wall clock, also on a day whose clocks change in the morning.
CalendarEvent moveEvent(const Calendar& calendar, DayKey today) {
    LocalDateTime at{today.year(), today.month(), today.day(), 14, 0, 0, 0};
    const Instant start = calendar.compose(at);
    at.hour = 15;
    return CalendarEvent("Self-test move", start, calendar.compose(at), false);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

CalendarState calendarChecks(AppModel& model, SelfTestReport& report) {
    const char* area = "Calendar";
    CalendarStore& store = model.services().store();
    CalendarState state;
    ignoringFailure([&] {
        for (const Category& category : store.categories()) {
            state.categoriesBefore.insert(category.name);
        }
    });
    std::int64_t eventsBefore = -1;
    ignoringFailure([&] { eventsBefore = store.eventCount(); });
    demoSeed::seed(store, model.services().now(), model.services().zone());
    if (eventsBefore == 0) {
        // The demo data went into an empty calendar: every event in it now is the run's.
        ignoringFailure([&] {
            for (const CalendarEvent& event : store.events(std::string(localSourceId), true)) {
                state.written.push_back(event.id());
            }
        });
    }

    const Instant now = model.services().now();
    const Calendar& calendar = model.services().zone();
    const DayKey today = DayKey::from(now, calendar);
    const DayKey lastDay = today.adding(kLookAheadDays);
    const std::int64_t seriesId = saveSeries(store, calendar.startOfDay(now), calendar);
    state.written.push_back(seriesId);

    // The countries the display builds in, so the rebuilds the moves below set off, and the
    // pictures drawn after them, show the holidays this detail names.
    const std::vector<std::string> rebuildCountries = holidayChoice::shown(model.services().preferences());
    CalendarStore::RebuildOptions options;
    options.window = CalendarStore::cacheWindow(now, calendar);
    options.holidays = holidayLibrary::instances(rebuildCountries, model.services().holidayFolder(),
                                                 options.window.start, options.window.end);
    options.timeZone = calendar;
    options.emoji = [](const std::string&, const std::string&) { return std::string(); };
    const auto rebuild = [&] { ignoringFailure([&] { store.rebuildInstances(options); }); };

    std::int64_t built = 0;
    ignoringFailure([&] { built = store.rebuildInstances(options); });
    report.check(area, "Instance cache builds", built >= 21,
                 std::to_string(built) + " instances, " + std::to_string(options.holidays.size()) +
                     " holidays (" + joined(rebuildCountries) + ")");

    state.seriesRows = rowsOf(store, seriesId, today, lastDay);
    report.check(area, "Repeating event expands (COUNT=4)", state.seriesRows.size() == 4,
                 std::to_string(state.seriesRows.size()) + " instances");

    const auto window = store.instances(DayKey::from(options.window.start, calendar),
                                        DayKey::from(options.window.end, calendar));
    if (rebuildCountries.empty()) {
        report.skip(area, "Holidays show",
                    model.services().preferences().get(pref::showHolidays) ? "no holiday country is chosen"
                                                                           : "holidays are switched off");
    } else {
        report.check(area, "Holidays show",
                     std::any_of(window.begin(), window.end(),
                                 [](const EventInstance& row) { return row.isHoliday; }));
    }

    std::vector<CalendarEvent> found;
    ignoringFailure([&] { found = store.search("Self-test", 200); });
    report.check(area, "Search", !found.empty());

    ignoringFailure([&] { store.softDelete(seriesId); });
    rebuild();
    const int afterDelete = countRows(store, seriesId, today, lastDay);
    ignoringFailure([&] { store.restore(seriesId); });
    rebuild();
    const int afterRestore = countRows(store, seriesId, today, lastDay);
    report.check(area, "Delete and Restore Deleted", afterDelete == 0 && afterRestore != 0);

    CalendarEvent moving = moveEvent(calendar, today);
    ignoringFailure([&] { moving = store.save(moving); });
    state.written.push_back(moving.autoid.value_or(0));
    model.editing().moveEvent(moving.id(), moving.start, today.adding(2));
    const auto moved = store.event(moving.id());
    report.check(area, "Drag moves an event two days, same time",
                 moved && DayKey::from(moved->start, calendar) == today.adding(2) &&
                     calendar.split(moved->start).hour == 14);

    const auto rows = rowsOf(store, seriesId, today, lastDay);
    if (!rows.empty()) {
        model.editing().moveEvent(seriesId, rows.front().start, rows.front().displayDay.adding(1));
        const auto exceptions = store.exceptions(seriesId);
        const auto series = store.event(seriesId);
        report.check(area, "Drag moves one occurrence of a repeating event",
                     exceptions.size() == 1 && series && series->exceptionDates.size() == 1 &&
                         series->rrule == kSeriesRule,
                     std::to_string(exceptions.size()) + " exception, series rule kept");
    }
    return state;
}

void alarmChecks(const AppModel& model, const CalendarState& state, SelfTestReport& report) {
    const char* area = "Alarms";
    const Calendar& calendar = model.services().zone();
    std::optional<Instant> fired;
    std::optional<Instant> expected;
    if (!state.seriesRows.empty()) {
        fired = AlarmScheduler::fireDate(15, state.seriesRows.front(), calendar);
        expected = state.seriesRows.front().start - 900s;
    }
    report.check(area, "Alarm time for timed event", fired == expected);

    const DayKey today = DayKey::from(model.services().now(), calendar);
    EventInstance allDay;
    allDay.id = 0;
    allDay.eventId = 1;
    allDay.start = today.noonUTC();
    allDay.end = today.noonUTC();
    allDay.displayDay = today;
    allDay.isAllDay = true;
    allDay.subject = "x";
    allDay.sourceId = localSourceId;
    // 9:00 on the wall clock, also on a day a daylight-saving change makes 23 or 25 hours long.
    const Instant nine = calendar.compose({today.year(), today.month(), today.day(), 9, 0, 0, 0});
    report.check(area, "All-day alarm is minutes into the day (540 = 9:00)",
                 AlarmScheduler::fireDate(540, allDay, calendar) == std::optional(nine));
}

// Removes every event and category the run wrote, then rebuilds the index without them, so
// the calendar the user sees holds only what it held before the run.
void removeWhatTheRunWrote(AppModel& model, const CalendarState& state) {
    CalendarStore& store = model.services().store();
    std::vector<std::int64_t> ids;
    std::copy_if(state.written.begin(), state.written.end(), std::back_inserter(ids),
                 [](std::int64_t id) { return id > 0; });
    ignoringFailure([&] { store.purge(ids); });
    ignoringFailure([&] {
        for (const Category& category : store.categories()) {
            if (!state.categoriesBefore.contains(category.name)) {
                store.deleteCategory(category.name);
            }
        }
    });
    model.services().scheduleRebuild(true);
    model.services().rebuildScheduler().waitIdle();
}

// True when `file` is a PNG of exactly `size` pixels with something drawn on it (not one flat
// colour).
bool isPicture(const std::filesystem::path& file, QSize size) {
    QImageReader reader(QString::fromStdString(file.string()), "png");
    if (!reader.canRead() || reader.format() != "png" || reader.size() != size) {
        return false;
    }
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        return false;
    }
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (std::any_of(line, line + image.width(), [first](QRgb pixel) { return pixel != first; })) {
            return true;
        }
    }
    return false;
}

// The weekday letters and names the month grid and the mini month draw, when any of them is a
// digit: the C locale of a bare system names the days "1" to "7".
std::optional<std::string> digitWeekdays(int firstWeekday) {
    const QLocale locale;
    for (const QStringList& labels : {monthLogic::narrowHeaderLabels(firstWeekday, locale),
                                      monthLogic::headerLabels(firstWeekday, locale)}) {
        if (std::any_of(labels.begin(), labels.end(),
                        [](const QString& label) { return label.isEmpty() || label.front().isDigit(); })) {
            return labels.join(QLatin1Char(' ')).toStdString();
        }
    }
    return std::nullopt;
}

void screenCheck(const ModeViews& views, const std::filesystem::path& folder, SelfTestReport& report) {
    AppModel& model = views.model;
    model.sources().reload();
    model.shownMonth().reloadVisible();
    struct Shot {
        std::string file;
        QSize size;
        QWidget* view;
    };
    const std::vector<Shot> shots{
        {"menubar.png", {300, 520}, views.menuBar()},
        {"month.png", {850, 760}, views.panelPreview(Theme::darkTransparent)},
        {"settings-accounts.png", {660, 600}, views.settings(SettingsTab::accounts)},
    };
    const bool dark = theme::isDark(model.services().preferences().theme());
    std::vector<std::string> good;
    for (const Shot& shot : shots) {
        snapshot::write(shot.view, shot.size, folder / shot.file, dark);
        if (isPicture(folder / shot.file, shot.size)) {
            good.push_back(shot.file);
        }
    }
    std::sort(good.begin(), good.end());
    std::string detail = joined(good);
    const auto digits = digitWeekdays(
        monthLogic::firstWeekday(model.services().preferences().get(pref::firstWeekday), QLocale()));
    if (digits) {
        detail += (detail.empty() ? "" : "; ") + std::string("weekdays drawn as ") + *digits;
    }
    report.check("Screens", "Screens draw", good.size() == shots.size() && !digits, detail);
}

} // namespace

Environment Environment::ofProgram(const AppModel& model) {
    Environment env;
    env.layout = InstalledLayout::ofProgram();
    const ClientConfiguration clients = clientsOf(env.layout);
    const ServiceEndpoints endpoints = ServiceEndpoints::load(clients);
    env.services.google =
        OAuthConfig::google(clients.value(ClientConfiguration::googleClientId),
                            clients.value(ClientConfiguration::googleClientSecret), endpoints.oauth);
    env.services.microsoft =
        OAuthConfig::microsoft(clients.value(ClientConfiguration::microsoftClientId), endpoints.oauth);
    env.services.kestruneBase = endpoints.kestrune;
    env.services.build = std::to_string(model.services().build());
    env.services.version = model.services().version();
    env.services.checkinAddress = endpoints.updateCheckin;
    env.services.downloadAddress = endpoints.updateDownload;
    env.transport = HTTP::live;
    return env;
}

void runChecks(const ModeViews& views, const std::filesystem::path& folder, const Environment& environment,
               SelfTestReport& report) {
    bundleChecks(views.model, environment, report);
    const CalendarState state = calendarChecks(views.model, report);
    alarmChecks(views.model, state, report);
    selfTestProbes::run(report, environment.services, environment.transport);
    screenCheck(views, folder, report);
    removeWhatTheRunWrote(views.model, state);
}

int run(const ModeViews& views, const std::filesystem::path& folder, std::ostream& out, std::ostream&) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    SelfTestReport report(out);
    runChecks(views, folder, Environment::ofProgram(views.model), report);
    return report.finish(folder);
}

} // namespace harbinet::selfTest
