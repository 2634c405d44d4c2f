// The application model: state and opening, visible days and rebuilds, and event changes. See
// AppModel.h; the rules themselves live in VisibleDays and EventChanges, the source operations
// in AppModelSources.cpp and the update check-in in UpdateController.
#include "App/Model/AppModel.h"

#include "App/Model/ConnectorFactory.h"
#include "App/Model/DatabaseOpening.h"
#include "App/Model/EventChanges.h"
#include "App/Model/HolidayChoice.h"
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
#include "Records/LocalSource.h"
#include "Secrets/KeychainSecretStore.h"
#include "SourceDir.h"
#include "Store/CalendarStore.h"
#include "Store/SQLiteError.h"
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
    fallbackFolder_ = options.fallbackFolder;
    databaseOpening::Opened opened = databaseOpening::open(path, fallbackFolder_);
    store_ = std::move(opened.store);
    onFallback_ = opened.onFallback;
    databaseNotice_ = databaseOpening::noticeFor(opened, path);

    zone_ = options.zone ? *options.zone : preferences_->displayZone();
    month_ = zone_.startOfDay(now());
    secrets_ = options.secrets ? options.secrets : std::make_shared<KeychainSecretStore>();
    scheduler_ = options.scheduler ? options.scheduler : std::make_shared<QtTaskScheduler>(this);
    alerts_ = options.alerts ? options.alerts : std::make_shared<QtUserAlerts>();
    holidayFolder_ = options.holidayFolder.empty() ? defaultHolidayFolder() : options.holidayFolder;

    rebuilds_ = std::make_unique<RebuildScheduler>(*scheduler_, [this] { emit rebuildFinished(); });
    attachStore();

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

void AppModel::attachStore() {
    engine_ = std::make_unique<SyncEngine>(*store_, clock_);
    connectors_ = std::make_unique<ConnectorFactory>(*store_, secrets_, build_);
    // A successful rebuild tells its observers on the rebuild thread; the views read the new
    // index on the GUI thread.
    storeObserver_ = store_->addChangeObserver([this] {
        scheduler_->post([this] {
            ++indexGeneration_;
            reloadVisible();
        });
    });
}

void AppModel::checkDatabase(std::function<void()> then) {
    CalendarStore* store = store_.get();
    runInBackground([this, store, then = std::move(then)] {
        std::optional<std::string> damage;
        try {
            store->checkIntegrity();
        } catch (const SQLiteError& error) {
            if (error.kind() == SQLiteError::Kind::damaged) {
                damage = error.message();
            } else {
                // Not an answer about the file: the first write asks again.
                appLog()->warn("The database check could not run: {}", error.message());
            }
        } catch (const std::exception& error) {
            appLog()->warn("The database check could not run: {}", error.what());
        }
        scheduler_->post([this, damage, then] {
            if (damage) {
                leaveDamagedDatabase(*damage);
            }
            if (then) {
                then();
            }
        });
    });
}

void AppModel::leaveDamagedDatabase(const std::string& damage) {
    const std::filesystem::path path = store_->url();
    appLog()->critical("Can't use the database {}: {}", path.string(), damage);
    databaseOpening::Opened opened;
    try {
        opened = databaseOpening::openFallback(
            databaseOpening::failureText(SQLiteError(damage, SQLiteError::Kind::damaged), path),
            fallbackFolder_);
    } catch (const std::exception& error) {
        // The damaged store stays: it refuses every write, so the file is still left as it is.
        appLog()->critical("Can't open the fallback database either: {}", error.what());
        return;
    }
    store_->removeChangeObserver(storeObserver_);
    // Nothing has run on them yet (see checkDatabase); they go before the store they point to.
    engine_->shutdown();
    engine_.reset();
    connectors_.reset();
    damagedStore_ = std::move(store_);
    store_ = std::move(opened.store);
    onFallback_ = true;
    databaseNotice_ = databaseOpening::noticeFor(opened, path);
    attachStore();
    // The days built beyond the window were the damaged file's.
    ++indexGeneration_;
    reloadSources();
    reloadVisible();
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
    holidayChoice::fillDefault(*preferences_, holidayFolder_);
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

// What every build of the index takes from the preferences, read on the GUI thread: the
// preferences object may not be read from the rebuild thread.
struct AppModel::IndexSettings {
    std::vector<std::string> countries;
    std::filesystem::path holidayFolder;
    Calendar zone = Calendar::utc();
    EmojiSettings emoji;

    // The options of a build whose holidays are those dated from `holidaysFrom` to `holidaysTo`
    // (the window is the caller's to set).
    CalendarStore::RebuildOptions options(Instant holidaysFrom, Instant holidaysTo) const {
        CalendarStore::RebuildOptions options;
        options.holidays = holidayLibrary::instances(countries, holidayFolder, holidaysFrom, holidaysTo);
        options.timeZone = zone;
        options.emoji = [emoji = emoji](const std::string& subject, const std::string& activity) {
            return stdText(subjectEmoji::emojiFor(QString::fromStdString(subject),
                                                  QString::fromStdString(activity), emoji));
        };
        return options;
    }

    // What the emoji function's answers depend on, as text: a rebuild with the same text (and
    // the same everything else) may keep the stored index.
    std::string emojiKey() const {
        return std::string("activity icons ") + (emoji.useActivityIcons ? "on" : "off") + ", emoji " +
               (emoji.showEmoji ? "on" : "off") + ", custom " + stdText(emoji.customEmoji);
    }
};

AppModel::IndexSettings AppModel::indexSettings() const {
    IndexSettings settings;
    settings.countries = holidayChoice::shown(*preferences_);
    settings.holidayFolder = holidayFolder_;
    settings.zone = zone_;
    settings.emoji = preferences_->emojiSettings();
    return settings;
}

void AppModel::scheduleRebuild(bool immediately) {
    CalendarStore* store = store_.get();
    // The scheduler outlives every job it runs: its destructor waits for the one under way.
    RebuildScheduler* scheduler = rebuilds_.get();
    rebuilds_->request(
        [store, scheduler, settings = indexSettings(), clock = clock_] {
            const Instant now = clock();
            const Calendar& zone = settings.zone;
            CalendarStore::RebuildOptions options =
                settings.options(zone.addMonths(now, -7), zone.addMonths(now, 14));
            options.window = CalendarStore::cacheWindow(now, zone);
            // Most rebuilds at start-up find the index as they would write it.
            options.reuseKey = settings.emojiKey();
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

const std::vector<EventInstance>* AppModel::rowsOutsideIndex(DayKey from, DayKey to) const {
    const auto state = store_->indexState();
    // An index written before it kept its window, or none yet, is read as it is.
    if (!state || state->covers(from, to, zone_)) {
        return nullptr;
    }
    Expansion& kept = expansion_;
    if (kept.generation != indexGeneration_ || from < kept.from || to > kept.to) {
        // A month step asks for the grid and a month each side: a few months more on the side
        // the user walks to serve the next steps from the same build.
        const bool ahead = from >= DayKey::from(state->window.start, zone_);
        const DayKey buildFrom = ahead ? from : from.adding(-expansionLeadDays);
        const DayKey buildTo = ahead ? to.adding(expansionLeadDays) : to;
        const IndexSettings settings = indexSettings();
        // Holidays a day either side, as a rebuild's window takes them.
        const CalendarStore::RebuildOptions options =
            settings.options(buildFrom.adding(-2).startIn(zone_), buildTo.adding(3).startIn(zone_));
        kept.rows = store_->instancesExpanded(buildFrom, buildTo, options);
        kept.from = buildFrom;
        kept.to = buildTo;
        kept.generation = indexGeneration_;
    }
    return &kept.rows;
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
    if (const auto* rows = rowsOutsideIndex(from, to)) {
        // Days the stored index does not hold: every row of the range, built for them.
        for (const EventInstance& row : *rows) {
            if (row.displayDay <= to && visibleDays::isShown(row, filters)) {
                days.add(row);
            }
        }
        return true;
    }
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
    std::vector<EventInstance> rows;
    if (const auto* outside = rowsOutsideIndex(day, day)) {
        for (const EventInstance& row : *outside) {
            if (row.displayDay <= day && row.lastDay(zone_) >= day) {
                rows.push_back(row);
            }
        }
    } else {
        rows = store_->instancesCovering(day, visibleDays::maxSpreadDays - 1);
    }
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

void AppModel::afterChange(const std::string& sourceId, bool indexUpdated) {
    if (indexUpdated) {
        // The store has told its observers (the reload is queued); the alarms follow the rows.
        scheduler_->post([this] { emit rebuildFinished(); });
    } else {
        scheduleRebuild(false);
    }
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
    CalendarStore::IndexFollow follow;
    try {
        // One transaction: an occurrence's exception date never lands without its detached
        // copy, which would make the occurrence vanish; the index follows in it.
        store_->saveAll(plan.writes, &follow);
    } catch (const std::exception& error) {
        appLog()->error("Save failed: {}", error.what());
        alerts_->show("Couldn't save the event", plainStoreError(error));
        result = ChangeResult::failed(plainStoreError(error));
    }
    if (result.isOk()) {
        try {
            // A category added now colours the event: the index updated without it is rebuilt.
            if (store_->ensureCategories(plan.event.categories) > 0) {
                follow.updated = false;
            }
        } catch (const std::exception& error) {
            // The event is saved; only its category entries are missing.
            appLog()->error("Save failed: {}", error.what());
            alerts_->show("Couldn't save the event", plainStoreError(error));
            follow.updated = false;
        }
    }
    afterChange(plan.event.sourceId, follow.updated);
    return result;
}

ChangeResult AppModel::deleteEvent(const CalendarEvent& event, std::optional<Instant> instanceStart,
                                   EditScope scope) {
    if (outlookOccurrenceBlocked(event, scope)) {
        return ChangeResult::refused(outlookBlockedMessage);
    }
    const eventChanges::DeletePlan plan = eventChanges::planDelete(event, instanceStart, scope, now(), zone_);
    ChangeResult result = ChangeResult::ok();
    // Each write updates the index for what it changed; one that could not leaves it to a rebuild.
    bool indexUpdated = true;
    const auto follow = [&indexUpdated](const std::function<void(CalendarStore::IndexFollow*)>& write) {
        CalendarStore::IndexFollow follow;
        write(&follow);
        indexUpdated = indexUpdated && follow.updated;
    };
    try {
        switch (plan.kind) {
        case eventChanges::DeletePlan::Kind::nothing:
            break;
        case eventChanges::DeletePlan::Kind::exceptionDate:
            follow([&](CalendarStore::IndexFollow* f) { store_->save(*plan.exceptionSave, f); });
            break;
        case eventChanges::DeletePlan::Kind::softDelete:
            if (plan.seriesMark) {
                follow([&](CalendarStore::IndexFollow* f) { store_->save(*plan.seriesMark, f); });
            }
            follow([&](CalendarStore::IndexFollow* f) { store_->softDelete(plan.id, f); });
            if (plan.clearDirtyAfter) {
                // A purged row (gone while the editor was open) has nothing left to clear.
                if (auto stored = store_->event(plan.id)) {
                    stored->dirty = false;
                    follow([&](CalendarStore::IndexFollow* f) { store_->save(*stored, f); });
                }
            }
            break;
        }
    } catch (const std::exception& error) {
        appLog()->error("Delete failed: {}", error.what());
        alerts_->show("Couldn't delete the event", plainStoreError(error));
        result = ChangeResult::failed(plainStoreError(error));
        indexUpdated = false;
    }
    afterChange(event.sourceId, indexUpdated);
    return result;
}

void AppModel::restore(std::int64_t id) {
    // The undo of a delete has no one left to tell: the failure is logged and the event stays
    // as the store holds it.
    CalendarStore::IndexFollow follow;
    try {
        store_->restore(id, &follow);
    } catch (const std::exception& error) {
        appLog()->error("Restore failed: {}", error.what());
    }
    const auto stored = store_->event(id);
    if (stored && stored->sourceId == localSourceId) {
        CalendarEvent clean = *stored;
        clean.dirty = false;
        try {
            // Only the dirty flag changes, which the index does not hold.
            store_->save(clean);
        } catch (const std::exception& error) {
            appLog()->error("Restore failed: {}", error.what());
        }
    }
    afterChange(stored ? stored->sourceId : std::string(localSourceId), follow.updated);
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
