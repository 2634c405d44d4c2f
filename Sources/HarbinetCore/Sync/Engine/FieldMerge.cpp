#include "Sync/Engine/FieldMerge.h"

#include <set>

namespace harbinet::fieldMerge {

std::vector<std::string> unionOfDates(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::set<std::string> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    return {all.begin(), all.end()};
}

Outcome merge(const CalendarEvent& base, const CalendarEvent& local, const CalendarEvent& remote,
              bool localIsNewer) {
    Outcome outcome{remote, {}, {}};
    const EventFields changedHere = eventFields::differing(base, local);
    const EventFields changedThere = eventFields::differing(base, remote);
    const EventFields disagree = eventFields::differing(local, remote);
    for (std::size_t i = 0; i < changedHere.size(); ++i) {
        const auto field = static_cast<EventField>(i);
        if (!changedHere.test(i) || !disagree.test(i)) {
            continue; // untouched here, or both sides hold the same value
        }
        if (field == EventField::exceptionDates) {
            outcome.merged.exceptionDates = unionOfDates(remote.exceptionDates, local.exceptionDates);
            if (outcome.merged.exceptionDates != remote.exceptionDates) {
                outcome.keptLocal.set(i);
            }
            continue;
        }
        if (!changedThere.test(i) || localIsNewer) {
            eventFields::copy(field, local, outcome.merged);
            outcome.keptLocal.set(i);
        } else {
            outcome.lostLocal.set(i);
        }
    }
    return outcome;
}

} // namespace harbinet::fieldMerge
