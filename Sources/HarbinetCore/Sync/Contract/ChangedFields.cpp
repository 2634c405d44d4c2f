// The changed-fields filter of updates.
#include "Sync/Contract/ChangedFields.h"

#include <algorithm>

namespace harbinet::changedFields {

EventFields fieldSet(std::initializer_list<EventField> list) {
    EventFields set;
    for (const EventField field : list) {
        set.set(eventFields::bit(field));
    }
    return set;
}

nlohmann::json onlyChanged(const nlohmann::json& body, std::span<const FieldSource> sources,
                           const EventFields& changed) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& item : body.items()) {
        const std::string& name = item.key();
        const auto source = std::find_if(sources.begin(), sources.end(),
                                         [&](const FieldSource& s) { return s.name == name; });
        if (source != sources.end() && (source->fields & changed).any()) {
            out[name] = item.value();
        }
    }
    return out;
}

} // namespace harbinet::changedFields
