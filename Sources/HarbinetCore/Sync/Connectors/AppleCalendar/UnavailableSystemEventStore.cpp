#include "Sync/Connectors/AppleCalendar/UnavailableSystemEventStore.h"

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
