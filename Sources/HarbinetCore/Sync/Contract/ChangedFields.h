// What an update of an event a service already holds sends: only the members of the service's
// body that carry the event fields changed since the copy both sides last agreed on (the base,
// eventFields::toSend).
//
// Partial updates (a PATCH, a CRM's "update record") change only the members a request names
// and keep the rest as they are, so a member the user did not touch is never rewritten from the
// local copy, which may have lost detail on the way in. A connector lists which event fields
// each member of its body carries; a member it does not list is sent only on create.
//
// Pure functions, safe from any thread.
#pragma once

#include "Records/EventFields.h"

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

namespace harbinet::changedFields {

// One member of a service's body and the event fields whose change sends it (any of them).
struct FieldSource {
    std::string_view name;
    EventFields fields;
};

// The set of `list`.
EventFields fieldSet(std::initializer_list<EventField> list);

// The members of `body` (an object) whose entry in `sources` names one of `changed`; members
// without an entry are left out.
nlohmann::json onlyChanged(const nlohmann::json& body, std::span<const FieldSource> sources,
                           const EventFields& changed);

} // namespace harbinet::changedFields
