// The model's shared state: opening the store and leaving a damaged one, the rebuilds of the
// index, the worker threads and the shutdown. See ModelState.h.
#include "App/Model/ModelState.h"

#include "App/Model/ConnectorFactory.h"
#include "App/Model/HolidayChoice.h"
#include "App/Model/IndexSettings.h"
#include "App/Model/QtTaskScheduler.h"
#include "App/Model/QtUserAlerts.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Model/SourceRules.h"
#include "App/Model/WorkerThreads.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/AppLog.h"
#include "Secrets/KeychainSecretStore.h"
#include "SourceDir.h"
#include "Store/CalendarStore.h"
#include "Store/SQLiteError.h"
#include "Sync/Engine/SyncEngine.h"

#include <QCoreApplication>
#include <optional>
#ifdef __GLIBC__
#include <malloc.h>
#endif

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

ModelState::ModelState(ModelOptions& options, QObject* parent)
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
    secrets_ = options.secrets ? options.secrets : std::make_shared<KeychainSecretStore>();
    scheduler_ = options.scheduler ? options.scheduler : std::make_shared<QtTaskScheduler>(this);
    alerts_ = options.alerts ? options.alerts : std::make_shared<QtUserAlerts>();
    holidayFolder_ = options.holidayFolder.empty() ? defaultHolidayFolder() : options.holidayFolder;

    rebuilds_ = std::make_unique<RebuildScheduler>(*scheduler_, [this] { emit rebuildFinished(); });
    attachStore();
    workers_ = std::make_unique<WorkerThreads>();
    holidayChoice::fillDefault(*preferences_, holidayFolder_);
}

void ModelState::attachStore() {
    engine_ = std::make_unique<SyncEngine>(*store_, clock_);
    connectors_ = std::make_unique<ConnectorFactory>(*store_, secrets_, build_);
    // A successful rebuild tells its observers on the rebuild thread; the views read the new
    // index on the GUI thread.
    storeObserver_ = store_->addChangeObserver([this] { scheduler_->post([this] { emit indexChanged(); }); });
}

void ModelState::checkDatabase(std::function<void(bool replaced)> done) {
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

bool ModelState::leaveDamagedDatabase(const std::string& damage) {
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

void ModelState::shutdown() {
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

ModelState::~ModelState() {
    shutdown();
}

void ModelState::setZone(Calendar zone) {
    zone_ = std::move(zone);
    emit zoneChanged();
}

void ModelState::bumpRevision() {
    ++revision_;
    emit revisionChanged(revision_);
}

IndexSettings ModelState::indexSettings() const {
    IndexSettings settings;
    settings.countries = holidayChoice::chosen(*preferences_);
    settings.holidayFolder = holidayFolder_;
    settings.zone = zone_;
    settings.emoji = preferences_->emojiSettings();
    return settings;
}

void ModelState::scheduleRebuild(bool immediately) {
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

void ModelState::indexFollowedWrite() {
    scheduler_->post([this] { emit rebuildFinished(); });
}

void ModelState::runInBackground(std::function<void()> work) {
    workers_->start(std::move(work));
}

void ModelState::waitForBackgroundWork() {
    workers_->joinAll();
}

} // namespace harbinet
