// The application model: the parts made over the shared state, and the database check that
// reaches more than one of them. See AppModel.h.
#include "App/Model/AppModel.h"

#include "App/Model/DueAlarms.h"
#include "App/Model/EventEditing.h"
#include "App/Model/ModelServices.h"
#include "App/Model/ShownMonth.h"
#include "App/Model/SourceOperations.h"
#include "App/Model/UpdateController.h"

#include <utility>

namespace harbinet {

AppModel::AppModel(Options options)
    : services_(std::make_unique<ModelServices>(options)),
      sources_(std::make_unique<SourceOperations>(*services_)),
      month_(std::make_unique<ShownMonth>(*services_)),
      editing_(std::make_unique<EventEditing>(*services_, *sources_)),
      alarms_(std::make_unique<DueAlarms>()) {
    ModelServices& state = *services_;
    updates_ = std::make_unique<UpdateController>(
        UpdateController::Setup{.build = state.build(),
                                .transport = std::move(options.updateTransport),
                                .checkinAddress = std::move(options.checkinAddress),
                                .downloadAddress = std::move(options.downloadAddress),
                                .downloadFolder = std::move(options.downloadFolder),
                                .revealDownload = std::move(options.revealDownload)},
        state.preferences(),
        UpdateController::Services{.clock = [&state] { return state.now(); },
                                   .scheduler = state.sharedScheduler(),
                                   .alerts = state.sharedAlerts(),
                                   .workers = state.workers()});
}

AppModel::~AppModel() {
    // A check-in or a download under way ends at once with `cancelled`.
    updates_->abort();
    // Every thread that could reach a part has ended before the parts go.
    services_->shutdown();
}

void AppModel::checkDatabase(std::function<void()> then) {
    services_->checkDatabase([this, then = std::move(then)](bool replaced) {
        if (replaced) {
            sources_->reload();
            // The days built beyond the window were the damaged file's.
            month_->reloadAfterStoreChange();
        }
        if (then) {
            then();
        }
    });
}

bool AppModel::reopenReplacedDatabase() {
    if (!services_->reopenReplacedDatabase()) {
        return false;
    }
    sources_->reload();
    month_->reloadAfterStoreChange();
    return true;
}

} // namespace harbinet
