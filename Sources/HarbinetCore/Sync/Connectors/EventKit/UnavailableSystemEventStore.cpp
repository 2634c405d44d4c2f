// The calendar store of a system that has none (Linux): access is denied, there are no calendars,
// and writes are refused.
#include "Sync/Connectors/EventKit/UnavailableSystemEventStore.h"

#include <stdexcept>

namespace harbinet {
namespace {
constexpr const char* noStore = "This computer has no system calendar.";
}

void UnavailableSystemEventStore::save(SystemEvent&, Span) {
    throw std::runtime_error(noStore);
}

void UnavailableSystemEventStore::remove(const SystemEvent&, Span) {
    throw std::runtime_error(noStore);
}

} // namespace harbinet
