// The application model: state and opening, visible days and rebuilds, and event changes. See
// AppModel.h; the rules themselves live in VisibleDays and EventChanges, the source operations
// in AppModelSources.cpp and the update check-in in UpdateController.
#include "App/Model/AppModel.h"

#include "App/Model/ConnectorFactory.h"
#include "App/Model/DatabaseOpening.h"
#include "App/Model/EventChanges.h"
#include "App/Model/QtTaskScheduler.h"
#include "App/Model/QtUserAlerts.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Model/SourceRules.h"
#include "App/Model/WorkerThreads.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/AppLog.h"
#include "App/UI/QtText.h"
#include "App/UI/SubjectEmoji.h"
#include "Holidays/HolidayLibrary.h"
#include "Secrets/KeychainSecretStore.h"
#include "Store/CalendarStore.h"
#include "Store/LocalSource.h"
#include "Sync/Engine/SyncEngine.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace harbinet {
namespace {

// Open calls from up to this long ago roll over to today.
constexpr std::chrono::days rolloverLookback{30};
// The menu-bar extra's next events: from an hour ago to two weeks ahead.
constexpr std::chrono::hours upcomingLookback{1};
constexpr std::chrono::days upcomingHorizon{14};

constexpr char outlookBlockedMessage[] = "Change this occurrence in Outlook";
constexpr char outlookBlockedText[] =
    "Outlook for Mac doesn't let other apps change or delete one occurrence of a repeating event. "
    "Make that change in Outlook, or choose All Events here.";

} // namespace

// ==== Opening ================================================================================

AppModel::AppModel(Options options, QObject* parent)
    : QObject(parent), clock_(std::move(options.clock)), zone_(Calendar::utc()) {
    if (options.preferences) {
        preferences_ = options.preferences;
    } else {
        ownedPreferences_ = std::make_unique<Preferences>();
        preferences_ = ownedPreferences_.get();
    }
    preferences_->registerDefaults();
    build_ = sourceRules::buildNumber(options.buildText);
    version_ = options.versionText.empty() ? std::string("1.0") : options.versionText;

    const std::filesystem::path path =
        options.databasePath ? *options.databasePath : CalendarStore::configuredPath();
    databaseOpening::Opened opened = databaseOpening::open(path, options.fallbackFolder);
    store_ = std::move(opened.store);
    onFallback_ = opened.onFallback;
    databaseNotice_ = databaseOpening::noticeFor(opened, path);

    zone_ = options.zone ? *options.zone : preferences_->displayZone();
    month_ = zone_.startOfDay(now());
    secrets_ = options.secrets ? options.secrets : std::make_shared<KeychainSecretStore>();
    scheduler_ = options.scheduler ? options.scheduler : std::make_shared<QtTaskScheduler>(this);
    alerts_ = options.alerts ? options.alerts : std::make_shared<QtUserAlerts>();
    holidayFolder_ = options.holidayFolder.empty() ? defaultHolidayFolder() : options.holidayFolder;

    engine_ = std::make_unique<SyncEngine>(*store_, clock_);
    connectors_ = std::make_unique<ConnectorFactory>(*store_, secrets_, build_);
    rebuilds_ = std::make_unique<RebuildScheduler>(*scheduler_, [this] { emit rebuildFinished(); });
    // A successful rebuild tells its observers on the rebuild thread; the views read the new
    // index on the GUI thread.
    storeObserver_ = store_->addChangeObserver([this] { scheduler_->post([this] { reloadVisible(); }); });

    workers_ = std::make_unique<WorkerThreads>();
    updateController_ = std::make_unique<UpdateController>(
        UpdateController::Setup{.build = build_,
                                .transport = std::move(options.updateTransport),
                                .checkinAddress = std::move(options.checkinAddress),
                                .downloadAddress = std::move(options.downloadAddress),
                                .downloadFolder = std::move(options.downloadFolder),
                                .revealDownload = std::move(options.revealDownload)},
        *preferences_,
        UpdateController::Services{.clock = clock_,
                                   .scheduler = scheduler_,
                                   .alerts = alerts_,
                                   .workers = *workers_,
                                   .changed = [this] { emit updateChanged(); }});

    fillHolidayCountries();
}

AppModel::~AppModel() {
    // A check-in or a download under way ends at once with `cancelled`.
    updateController_->abort();
    store_->removeChangeObserver(storeObserver_);
    rebuilds_.reset();
    // Stops the runs under way at their next step, which also releases a source removal that
    // waits for its source's run to end.
    engine_->shutdown();
    workers_->joinAll();
}

std::filesystem::path AppModel::defaultHolidayFolder() {
    const std::filesystem::path installed =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "share" /
        "harbinet" / "Holidays";
    std::error_code error;
    if (std::filesystem::is_directory(installed, error)) {
        return installed.lexically_normal();
    }
    // Run from the build tree (the README's start command): the data files of the source tree.
    // They are data, not code, so release builds may read them too.
    return std::filesystem::path(HARBINET_SOURCE_DIR) / "Resources" / "Holidays";
}

void AppModel::fillHolidayCountries() {
    if (!preferences_->get(pref::holidayCountries).isEmpty()) {
        return;
    }
    std::optional<std::string> region;
    const QLocale locale;
    if (locale.territory() != QLocale::AnyTerritory) {
        region = stdText(QLocale::territoryToCode(locale.territory()));
    }
    const auto available = holidayLibrary::countries(holidayFolder_);
    if (auto country = holidayLibrary::defaultCountry(region, available)) {
        preferences_->set(pref::holidayCountries, QStringList{QString::fromStdString(*country)});
    }
}

// ==== Published state ========================================================================

void AppModel::setZone(Calendar zone) {
    zone_ = std::move(zone);
    emit zoneChanged();
}

void AppModel::setMonth(Instant month) {
    month_ = month;
    emit monthChanged();
}

void AppModel::setProgress(const SyncProgress& progress) {
    progress_[progress.sourceId] = progress;
    emit progressChanged();
}

void AppModel::setUpdateState(std::string message, bool available, bool busy) {
    updateController_->setState(std::move(message), available, busy);
}

void AppModel::setPanelIsKey(bool isKey) {
    panelIsKey_ = isKey;
    emit panelIsKeyChanged(isKey);
}

void AppModel::setDueAlarms(std::vector<DueAlarm> alarms) {
    dueAlarms_ = std::move(alarms);
    emit dueAlarmsChanged();
}

void AppModel::sync(const std::string& sourceId) {
    if (store_->source(sourceId)) {
        engine_->startSync(sourceId);
    }
}

// ==== Visible days and rebuilds ==============================================================

void AppModel::scheduleRebuild(bool immediately) {
    // Everything the rebuild needs is taken now, on the GUI thread: the preferences object
    // may not be read from the rebuild thread.
    std::vector<std::string> countries;
    if (preferences_->get(pref::showHolidays)) {
        for (const QString& country : preferences_->get(pref::holidayCountries)) {
            countries.push_back(stdText(country));
        }
    }
    CalendarStore* store = store_.get();
    // The scheduler outlives every job it runs: its destructor waits for the one under way.
    RebuildScheduler* scheduler = rebuilds_.get();
    rebuilds_->request(
        [store, scheduler, countries = std::move(countries), folder = holidayFolder_, zone = zone_,
         clock = clock_, emoji = preferences_->emojiSettings()] {
            const Instant now = clock();
            CalendarStore::RebuildOptions options;
            options.window = CalendarStore::cacheWindow(now, zone);
            options.holidays = holidayLibrary::instances(countries, folder, zone.addMonths(now, -7),
                                                         zone.addMonths(now, 14));
            options.timeZone = zone;
            options.emoji = [emoji](const std::string& subject, const std::string& activity) {
                return stdText(subjectEmoji::emojiFor(QString::fromStdString(subject),
                                                      QString::fromStdString(activity), emoji));
            };
            options.stopRequested = [scheduler] { return scheduler->stopRequested(); };
            try {
                store->rebuildInstances(options);
            } catch (const CalendarStore::RebuildStopped&) {
                // The application is quitting; the index of the last rebuild stays.
            } catch (const std::exception& error) {
                appLog()->error("Rebuild failed: {}", error.what());
            }
#ifdef __GLIBC__
            // The events and rows of a rebuild are freed by now, but the allocator keeps their
            // pages for this thread until the next rebuild: give them back.
            ::malloc_trim(0);
#endif
        },
        immediately);
}

int AppModel::firstWeekday() const {
    const int stored = preferences_->get(pref::firstWeekday);
    if (stored >= 1 && stored <= 7) {
        return stored;
    }
    // Qt numbers Monday 1 ... Sunday 7; the grid numbers Sunday 1 ... Saturday 7.
    return static_cast<int>(QLocale().firstDayOfWeek()) % 7 + 1;
}

std::vector<DayKey> AppModel::gridDays() const {
    return visibleDays::gridDays(month_, firstWeekday(), zone_);
}

DisplayFilters AppModel::displayFilters() const {
    DisplayFilters filters;
    filters.showHolidays = preferences_->get(pref::showHolidays);
    filters.dataSource = stdText(preferences_->find(pref::dataSource).value_or(QStringLiteral("all")));
    for (const QString& name : preferences_->get(pref::categoryFilter)) {
        filters.categories.insert(stdText(name));
    }
    filters.showRecurring = preferences_->get(pref::showWeeklyRecurring);
    filters.showCompleted = preferences_->get(pref::showCompleted);
    return filters;
}

std::size_t AppModel::keptPerDay() const {
    if (askedPerDay_ > 0) {
        return askedPerDay_;
    }
    // Before any cell has asked (the first reload after start): a few more rows than a cell of
    // the panel's first size shows. A taller cell reads its day's first rows itself, once; the
    // reloads after keep as many as the cells asked for.
    constexpr int automatic = 8;
    return static_cast<std::size_t>(std::max(automatic, preferences_->get(pref::maxEventsPerCell)));
}

void AppModel::reloadVisible() {
    const std::vector<DayKey> grid = gridDays();
    if (grid.empty()) {
        return;
    }
    const auto range = visibleDays::readRange(grid, zone_);
    const DisplayFilters filters = displayFilters();

    const Instant current = now();
    const DayKey today = DayKey::from(current, zone_);
    std::vector<EventInstance> calls;
    if (preferences_->get(pref::rollverCallsToToday)) {
        const Instant startOfToday = zone_.startOfDay(current);
        for (const CalendarEvent& call : store_->openCalls(startOfToday, startOfToday - rolloverLookback)) {
            if (filters.dataSource == "all" || call.sourceId == filters.dataSource) {
                const QString emoji = preferences_->emoji(QString::fromStdString(call.subject),
                                                          QString::fromStdString(call.activityType));
                calls.push_back(visibleDays::rolledOverCall(call, today, stdText(emoji)));
            }
        }
    }
    const auto [from, to] = range;
    DaySummaries days(keptPerDay(), zone_, from, to);
    askedPerDay_ = 0;
    if (!readSummaries(days, grid, from, to, filters)) {
        // A failed read shows no rows, as an empty index does, rather than a part of them.
        days = DaySummaries(days.keep(), zone_, from, to);
    }
    for (const EventInstance& call : calls) {
        days.addOn(today, call);
    }
    visibleDays_ = days.take();
    loadedRange_ = range;
    loadedGrid_ = {grid.front(), grid.back()};
    loadedFilters_ = filters;
    loadedCalls_ = std::move(calls);
    loadedToday_ = today;
    ++revision_;
    emit instancesChanged();
    emit revisionChanged(revision_);
}

bool AppModel::readSummaries(DaySummaries& days, const std::vector<DayKey>& grid, DayKey from, DayKey to,
                             const DisplayFilters& filters) const {
    constexpr int reach = visibleDays::maxSpreadDays - 1;
    // The counts come from the rebuild's tally, the rows that cover several days are read
    // whole, and of the grid's days only the first one-day rows: a busy day holds hundreds.
    CalendarStore::DayRangeVisitor visitor;
    visitor.count = [&](DayCount&& count) {
        if (visibleDays::isShown(count, filters)) {
            days.countOn(count.day, count.instances, count.isHoliday);
        }
    };
    visitor.spanning = [&](EventInstance&& row) {
        if (visibleDays::isShown(row, filters)) {
            days.add(row);
        }
    };
    visitor.oneDay = [&](DayKey day, EventInstance&& row) {
        return !visibleDays::isShown(row, filters) || days.offerOn(day, row);
    };
    if (store_->visitDayRange(from, to, reach, grid, visitor)) {
        return true;
    }
    // An index without the tally (or a failed read): every row of the range, counted as read.
    days = DaySummaries(days.keep(), zone_, from, to);
    return store_->visitInstancesReaching(from, to, reach, visitor.spanning);
}

std::vector<EventInstance> AppModel::firstInstancesOn(DayKey day, std::size_t wanted) const {
    DaySummaries days(wanted, zone_, day, day);
    if (!readSummaries(days, {day}, day, day, loadedFilters_)) {
        return {};
    }
    if (day == loadedToday_) {
        for (const EventInstance& call : loadedCalls_) {
            days.addOn(day, call);
        }
    }
    SummaryByDay read = days.take();
    const auto it = read.find(day);
    return it == read.end() ? std::vector<EventInstance>{} : std::move(it->second.first);
}

std::vector<EventInstance> AppModel::instancesOn(DayKey day) const {
    if (revision_ == 0) {
        return {};
    }
    const std::vector<EventInstance> rows = store_->instancesCovering(day, visibleDays::maxSpreadDays - 1);
    std::vector<EventInstance> calls;
    if (day == loadedToday_) {
        calls = loadedCalls_;
    }
    InstancesByDay byDay = visibleDays::build(rows, loadedFilters_, calls, loadedToday_, zone_);
    const auto it = byDay.find(day);
    return it == byDay.end() ? std::vector<EventInstance>{} : std::move(it->second);
}

DaySummary AppModel::daySummary(DayKey day, int limit) const {
    const std::size_t wanted = static_cast<std::size_t>(std::max(limit, 0));
    DaySummary summary;
    if (day < loadedRange_.first || day > loadedRange_.second) {
        // Not loaded: a grid asks for such days only between a change of month and its reload.
        return summary;
    }
    if (const auto it = visibleDays_.find(day); it != visibleDays_.end()) {
        summary = it->second;
    }
    const std::size_t available = static_cast<std::size_t>(summary.count);
    const bool gridDay = day >= loadedGrid_.first && day <= loadedGrid_.second;
    // Only the grid's days have their first rows read; the others are asked for between a
    // change of month and its reload, and the reload brings their rows.
    if (gridDay) {
        askedPerDay_ = std::max(askedPerDay_, wanted);
        if (summary.first.size() < std::min(wanted, available)) {
            // A cell taller than the kept rows fill: read as many as it shows.
            summary.first = firstInstancesOn(day, wanted);
        }
    }
    if (summary.first.size() > wanted) {
        summary.first.resize(wanted);
    }
    return summary;
}

std::vector<EventInstance> AppModel::upcoming() const {
    const Instant current = now();
    // From an hour ago, the first three that have not ended or are all-day today.
    return store_->upcomingInstances(current - upcomingLookback, current + upcomingHorizon, current,
                                     DayKey::from(current, zone_), 3);
}

void AppModel::shiftMonth(int months) {
    month_ = zone_.addMonths(month_, months);
    // Reloaded first, so the views build the new month once, from its rows, not once from the
    // rows of the month they leave.
    reloadVisible();
    emit monthChanged();
}

// ==== Update check-in (see UpdateController) ================================================

void AppModel::checkIn() {
    updateController_->checkIn();
}

void AppModel::refreshUpdate() {
    updateController_->refresh();
}

void AppModel::updateClicked() {
    updateController_->buttonClicked();
}

void AppModel::waitForUpdateWork() {
    workers_->joinAll();
}

// ==== Event changes ==========================================================================

std::string AppModel::exceptionKey(const CalendarEvent& event, Instant instanceStart) const {
    return eventChanges::exceptionKey(event, instanceStart, zone_);
}

CalendarEvent AppModel::newEvent(std::optional<DayKey> day) const {
    const Instant current = now();
    const DayKey on = day.value_or(DayKey::from(current, zone_));
    const Instant start = eventChanges::newEventStart(on, current, zone_);
    const int minutes = eventChanges::newEventMinutes(preferences_->get(pref::defaultDuration));
    CalendarEvent event("", start, start + std::chrono::minutes{minutes}, false);
    event.createDate = current;
    event.modifiedPC = current;
    event.sourceId = sourceForNewEvents();
    const std::optional<QString> eventZone = preferences_->find(pref::defaultTimeZone);
    event.eventTZ = eventZone ? stdText(*eventZone) : zone_.zoneId();
    if (const QString category = preferences_->get(pref::defaultCategory); !category.isEmpty()) {
        event.categories = {stdText(category)};
    }
    event.activityType = stdText(preferences_->get(pref::defaultActivity));
    if (event.sourceId != localSourceId) {
        for (const SourceCalendar& calendar : store_->calendars(event.sourceId)) {
            if (calendar.included && !calendar.readOnly) {
                event.calendarRemoteId = calendar.remoteId;
                break;
            }
        }
    }
    return event;
}

bool AppModel::outlookOccurrenceBlocked(const std::optional<CalendarEvent>& original, EditScope scope) {
    if (!original || !eventChanges::occurrenceBlocked(original, scope, kindOfSource(original->sourceId))) {
        return false;
    }
    alerts_->show(outlookBlockedMessage, outlookBlockedText);
    return true;
}

void AppModel::afterChange(const std::string& sourceId) {
    scheduleRebuild(false);
    if (sourceId != localSourceId) {
        sync(sourceId);
    }
}

ChangeResult AppModel::save(const CalendarEvent& event, const std::optional<CalendarEvent>& original,
                            std::optional<Instant> instanceStart, EditScope scope) {
    if (outlookOccurrenceBlocked(original, scope)) {
        return ChangeResult::refused(outlookBlockedMessage);
    }
    const std::optional<SourceKind> originalKind =
        original ? kindOfSource(original->sourceId) : std::optional<SourceKind>();
    const eventChanges::SavePlan plan =
        eventChanges::planSave(event, original, instanceStart, scope, now(), originalKind, zone_);
    ChangeResult result = ChangeResult::ok();
    try {
        // One transaction: an occurrence's exception date never lands without its detached
        // copy, which would make the occurrence vanish.
        store_->saveAll(plan.writes);
    } catch (const std::exception& error) {
        appLog()->error("Save failed: {}", error.what());
        alerts_->show("Couldn't save the event", plainStoreError(error));
        result = ChangeResult::failed(plainStoreError(error));
    }
    if (result.isOk()) {
        try {
            store_->ensureCategories(plan.event.categories);
        } catch (const std::exception& error) {
            // The event is saved; only its category entries are missing.
            appLog()->error("Save failed: {}", error.what());
            alerts_->show("Couldn't save the event", plainStoreError(error));
        }
    }
    afterChange(plan.event.sourceId);
    return result;
}

ChangeResult AppModel::deleteEvent(const CalendarEvent& event, std::optional<Instant> instanceStart,
                                   EditScope scope) {
    if (outlookOccurrenceBlocked(event, scope)) {
        return ChangeResult::refused(outlookBlockedMessage);
    }
    const eventChanges::DeletePlan plan = eventChanges::planDelete(event, instanceStart, scope, now(), zone_);
    ChangeResult result = ChangeResult::ok();
    try {
        switch (plan.kind) {
        case eventChanges::DeletePlan::Kind::nothing:
            break;
        case eventChanges::DeletePlan::Kind::exceptionDate:
            store_->save(*plan.exceptionSave);
            break;
        case eventChanges::DeletePlan::Kind::softDelete:
            if (plan.seriesMark) {
                store_->save(*plan.seriesMark);
            }
            store_->softDelete(plan.id);
            if (plan.clearDirtyAfter) {
                // A purged row (gone while the editor was open) has nothing left to clear.
                if (auto stored = store_->event(plan.id)) {
                    stored->dirty = false;
                    store_->save(*stored);
                }
            }
            break;
        }
    } catch (const std::exception& error) {
        appLog()->error("Delete failed: {}", error.what());
        alerts_->show("Couldn't delete the event", plainStoreError(error));
        result = ChangeResult::failed(plainStoreError(error));
    }
    afterChange(event.sourceId);
    return result;
}

void AppModel::restore(std::int64_t id) {
    // The undo of a delete has no one left to tell: the failure is logged and the event stays
    // as the store holds it.
    try {
        store_->restore(id);
    } catch (const std::exception& error) {
        appLog()->error("Restore failed: {}", error.what());
    }
    const auto stored = store_->event(id);
    if (stored && stored->sourceId == localSourceId) {
        CalendarEvent clean = *stored;
        clean.dirty = false;
        try {
            store_->save(clean);
        } catch (const std::exception& error) {
            appLog()->error("Restore failed: {}", error.what());
        }
    }
    scheduleRebuild(false);
    if (stored && stored->sourceId != localSourceId) {
        sync(stored->sourceId);
    }
}

ChangeResult AppModel::moveEvent(std::int64_t eventId, Instant instanceStart, DayKey toDay) {
    const auto stored = store_->event(eventId);
    if (!stored) {
        return ChangeResult::ok();
    }
    const auto plan = eventChanges::planMove(*stored, instanceStart, toDay, zone_);
    if (!plan) {
        return ChangeResult::ok();
    }
    return save(plan->moved, stored, plan->instanceStart, plan->scope);
}

} // namespace harbinet
