// The purge, the event count and the data folder; see DataMaintenance.h.
#include "App/Model/DataMaintenance.h"

#include "App/Model/ModelServices.h"
#include "App/UI/AppLog.h"
#include "Store/CalendarStore.h"

#include <exception>

namespace harbinet {

std::int64_t DataMaintenance::purgeOlder(int months) {
    std::int64_t removed = 0;
    try {
        removed = services_.store().purgeOlder(months, services_.zone());
    } catch (const std::exception& error) {
        appLog()->error("Purge failed: {}", error.what());
        removed = 0; // the user sees that nothing went
    }
    services_.scheduleRebuild(false);
    return removed;
}

std::int64_t DataMaintenance::eventCount() const {
    return services_.store().eventCount();
}

std::filesystem::path DataMaintenance::dataFolder() const {
    return services_.store().url().parent_path();
}

} // namespace harbinet
