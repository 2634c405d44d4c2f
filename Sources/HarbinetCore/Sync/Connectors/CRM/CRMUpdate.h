// What a CRM update sends: only the record fields that carry the event fields changed since the
// copy both sides last agreed on (the base), filtered by the connector's table of record fields
// (changedFields::onlyChanged).
//
// HubSpot ("Update": a partial update), Zoho ("Update Records"), Salesforce ("Update a Record",
// PATCH) and monday.com (`change_multiple_column_values`) change only the fields a request
// names and keep the rest as they are. So an update names only what the user changed: a field
// the user did not touch (a call's duration, an HTML body, a call type) is never rewritten from
// the local copy, which may have lost its detail on the way in (HTML read as plain text, a short
// call widened to its slot). Each connector lists which event field each of its record fields
// carries; a record field it does not list is sent only when the record is created.
//
// Pure functions, safe from any thread.
#pragma once

#include "Records/CalendarEvent.h"
#include "Records/EventFields.h"
#include "Sync/Contract/CalendarConnector.h"

#include <optional>

namespace harbinet::CRM {

// What an update of `event` sends: eventFields::toSend against the base `base` gives for the
// event's local id (every field without a base).
EventFields changedFields(const CalendarEvent& event, const CalendarConnector::Lookup& base);

// The base the lookup gives for the event, or none.
std::optional<CalendarEvent> baseOf(const CalendarEvent& event, const CalendarConnector::Lookup& base);

// Whether the event's length (end minus start) differs from the base's: a moved event of the
// same length leaves a call's duration as the service has it. True without a base.
bool lengthChanged(const CalendarEvent& event, const std::optional<CalendarEvent>& base);

} // namespace harbinet::CRM
