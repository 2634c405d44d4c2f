// The model's shared state: opening the store and leaving a damaged one, the rebuilds of the
// index, the worker threads and the shutdown. See ModelServices.h.
#include "App/Model/ModelServices.h"

#include "App/Model/ConnectorFactory.h"
#include "App/Model/HolidayChoice.h"
#include "App/Model/IndexSettings.h"
#include "App/Model/QtTaskScheduler.h"
#include "App/Model/QtUserAlerts.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Model/SourceRules.h"
#include "App/Model/StoreRetry.h"
#include "App/Model/WorkerThreads.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/AppLog.h"
#include "Platform/HeapRelease.h"
#include "Secrets/KeychainSecretStore.h"
#include "SourceDir.h"
#include "Store/CalendarStore.h"
#include "Store/SQLiteError.h"
#include "Sync/Engine/SyncEngine.h"

#include <QCoreApplication>
#include <QLocale>
#include <optional>

namespace harbinet {
namespace {

// The installed holiday files (<prefix>/share/harbinet/Holidays beside the program), or in debug
// builds the source tree's Resources/Holidays when nothing is installed.
std::filesystem::path defaultHolidayFolder() {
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

} // namespace

ModelServices::ModelServices(ModelOptions& options, QObject* parent)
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
    configuredPath_ = path;
    databaseOpening::Opened opened = databaseOpening::open(path, fallbackFolder_);
    store_ = std::move(opened.store);
    onFallback_ = opened.onFallback;
    databaseNotice_ = databaseOpening::noticeFor(opened, path);

    zone_ = options.zone ? *options.zone : preferences_->displayZone();
    secrets_ = options.secrets ? options.secrets : std::make_shared<KeychainSecretStore>();
    scheduler_ = options.scheduler ? options.scheduler : std::make_shared<QtTaskScheduler>(this);
    alerts_ = options.alerts ? options.alerts : std::make_shared<QtUserAlerts>();
    holidayFolder_ = options.holidayFolder.empty() ? defaultHolidayFolder() : options.holidayFolder;

    rebuilds_ = std::make_unique<RebuildScheduler>(*scheduler_, [this] { emit rebuildFinished(); });
    attachStore();
    workers_ = std::make_unique<WorkerThreads>();
    holidayChoice::fillDefault(*preferences_, holidayFolder_);
    if (opened.reopenLater) {
        scheduleReopen(1);
    }
}

void ModelServices::attachStore() {
    engine_ = std::make_unique<SyncEngine>(*store_, clock_);
    connectors_ = std::make_unique<ConnectorFactory>(*store_, secrets_, build_);
    // A successful rebuild tells its observers on the rebuild thread; the views read the new
    // index on the GUI thread.
    storeObserver_ = store_->addChangeObserver([this] { scheduler_->post([this] { emit indexChanged(); }); });
}

void ModelServices::checkDatabase(std::function<void(bool replaced)> done) {
    CalendarStore* store = store_.get();
    runInBackground([this, store, done = std::move(done)] {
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
        scheduler_->post([this, damage, done] {
            const bool replaced = damage && leaveDamagedDatabase(*damage);
            if (done) {
                done(replaced);
            }
        });
    });
}

bool ModelServices::leaveDamagedDatabase(const std::string& damage) {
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
        return false;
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
    return true;
}

void ModelServices::scheduleReopen(int failures) {
    scheduler_->runAfter(storeRetry::waitAfter(failures), [this, failures] { tryReopen(failures); });
}

void ModelServices::tryReopen(int failures) {
    if (shutDown_ || !onFallback_) {
        return;
    }
    // Opening waits up to the busy timeout for another program's lock: never on the GUI thread.
    runInBackground([this, failures, path = configuredPath_] {
        auto opened = std::make_shared<std::unique_ptr<CalendarStore>>();
        bool again = true;
        try {
            auto store = std::make_unique<CalendarStore>(path);
            // The check a store opened at start gets after the first paint: a damaged file is
            // left as it is, and the session stays on the fallback.
            store->checkIntegrity();
            if (store->isReadOnly()) {
                appLog()->warn("The database {} opens again, but read-only: staying on the temporary one",
                               path.string());
            } else {
                *opened = std::move(store);
            }
        } catch (const std::exception& error) {
            appLog()->warn("The database still can't be opened: {}", error.what());
            again = storeRetry::worthReopening(error);
        }
        scheduler_->post([this, opened, again, failures] {
            if (*opened) {
                returnToDatabase(std::move(*opened));
            } else if (again && !shutDown_) {
                scheduleReopen(failures + 1);
            }
        });
    });
}

void ModelServices::returnToDatabase(std::unique_ptr<CalendarStore> store) {
    if (shutDown_ || !onFallback_) {
        return;
    }
    const std::filesystem::path fallback = store_->url();
    appLog()->info("The database {} opened again; the temporary database {} is left as it is",
                   configuredPath_.string(), fallback.string());
    store_->removeChangeObserver(storeObserver_);
    Retired retired{std::move(store_), std::move(engine_), std::move(connectors_)};
    // A sync under way on the fallback ends at its next step; its engine is stopped on a worker
    // thread, as waiting for a request under way would hold the GUI thread.
    SyncEngine* leftEngine = retired.engine.get();
    runInBackground([leftEngine] { leftEngine->shutdown(); });
    retired_.push_back(std::move(retired));
    store_ = std::move(store);
    onFallback_ = false;
    databaseNotice_ = {};
    attachStore();
    emit storeReplaced();
    emit indexChanged();
    scheduleRebuild(true);
    const databaseOpening::Notice back = storeRetry::databaseBack(configuredPath_, fallback);
    alerts_->inform(back.message, back.informative);
}

void ModelServices::rebuildEnded(const std::exception_ptr& failure) {
    if (!failure) {
        rebuildFailures_ = 0;
        rebuildFailureTold_ = false;
        return;
    }
    ++rebuildFailures_;
    const int failures = rebuildFailures_;
    // Asked for before the alert: the alert waits for the user, and the next try must not.
    scheduler_->runAfter(storeRetry::waitAfter(failures), [this, failures] {
        // A later rebuild that succeeded, or failed again (with its own next try), makes this
        // try unneeded.
        if (!shutDown_ && rebuildFailures_ == failures) {
            scheduleRebuild(true);
        }
    });
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        if (!rebuildFailureTold_) {
            if (const auto notice =
                    storeRetry::rebuildFailure(error, store_->url().parent_path(), rebuildFailures_)) {
                rebuildFailureTold_ = true;
                alerts_->show(notice->message, notice->informative);
            }
        }
    } catch (...) {
        // Not an error of ours: it was logged, and the next try still runs.
    }
}

bool ModelServices::reopenReplacedDatabase() {
    if (onFallback_ || fileLossTold_ || store_->holdsItsFile()) {
        return false;
    }
    fileLossTold_ = true;
    const std::filesystem::path path = store_->url();
    appLog()->critical("The database {} was moved, deleted or written over while in use", path.string());
    std::error_code missing;
    // With nothing there, a new empty database would hide where the file went.
    std::optional<databaseOpening::Opened> opened;
    if (std::filesystem::exists(path, missing)) {
        // Its -wal and -shm files at the path belong to the old file: they go first.
        store_->releaseFile();
        try {
            opened = databaseOpening::open(path, fallbackFolder_);
        } catch (const std::exception& error) {
            appLog()->critical("Can't open the fallback database either: {}", error.what());
        }
    }
    if (!opened) {
        databaseNotice_ = databaseOpening::replacedNotice(path, false);
        emit databaseNoticeChanged();
        return false;
    }
    store_->removeChangeObserver(storeObserver_);
    // Its runs end at their next step, their writes refused; waiting for them here would hold
    // the GUI thread as long as a request takes.
    Retired retired{std::move(store_), std::move(engine_), std::move(connectors_)};
    SyncEngine* leftEngine = retired.engine.get();
    runInBackground([leftEngine] { leftEngine->shutdown(); });
    retired_.push_back(std::move(retired));
    store_ = std::move(opened->store);
    onFallback_ = opened->onFallback;
    databaseNotice_ =
        onFallback_ ? databaseOpening::noticeFor(*opened, path) : databaseOpening::replacedNotice(path, true);
    fileLossTold_ = false;
    attachStore();
    emit databaseNoticeChanged();
    return true;
}

void ModelServices::shutdown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    store_->removeChangeObserver(storeObserver_);
    rebuilds_.reset();
    // Stops the runs under way at their next step, which also releases a source removal that
    // waits for its source's run to end.
    engine_->shutdown();
    workers_->joinAll();
}

ModelServices::~ModelServices() {
    shutdown();
}

void ModelServices::setZone(Calendar zone) {
    zone_ = std::move(zone);
    emit zoneChanged();
}

void ModelServices::bumpRevision() {
    ++revision_;
    emit revisionChanged(revision_);
}

IndexSettings ModelServices::indexSettings() const {
    IndexSettings settings;
    settings.countries = holidayChoice::chosen(*preferences_);
    settings.holidayFolder = holidayFolder_;
    settings.holidayLanguage = IndexSettings::languageOf(QLocale());
    settings.zone = zone_;
    settings.emoji = preferences_->emojiSettings();
    return settings;
}

void ModelServices::scheduleRebuild(bool immediately) {
    CalendarStore* store = store_.get();
    // The scheduler outlives every job it runs: its destructor waits for the one under way.
    RebuildScheduler* scheduler = rebuilds_.get();
    rebuilds_->request(
        [this, store, scheduler, settings = indexSettings(), clock = clock_] {
            const Instant now = clock();
            const Calendar& zone = settings.zone;
            CalendarStore::RebuildOptions options =
                settings.options(zone.addMonths(now, -7), zone.addMonths(now, 14));
            options.window = CalendarStore::cacheWindow(now, zone);
            // Most rebuilds at start-up find the index as they would write it.
            options.reuseKey = settings.emojiKey();
            options.stopRequested = [scheduler] { return scheduler->stopRequested(); };
            std::exception_ptr failure;
            bool stopped = false;
            try {
                store->rebuildInstances(options);
            } catch (const CalendarStore::RebuildStopped&) {
                // The application is quitting; the index of the last rebuild stays.
                stopped = true;
            } catch (const std::exception& error) {
                appLog()->error("Rebuild failed: {}", error.what());
                failure = std::current_exception();
            }
            if (!stopped) {
                scheduler_->post([this, failure] { rebuildEnded(failure); });
            }
            // The events and rows of a rebuild are freed by now, but the allocator keeps their
            // pages for this thread until the next rebuild: give them back.
            heapRelease::giveBack();
        },
        immediately);
}

void ModelServices::indexFollowedWrite(const std::vector<std::int64_t>& changed, int notices) {
    emit indexFollowed(changed, notices);
    scheduler_->post([this, changed] { emit writeFollowed(changed); });
}

void ModelServices::runInBackground(std::function<void()> work) {
    workers_->start(std::move(work));
}

void ModelServices::waitForBackgroundWork() {
    workers_->joinAll();
}

} // namespace harbinet
