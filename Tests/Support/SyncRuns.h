// Checks the two-way sync tests of the connectors share: a run that must end without an error,
// and the source's events keyed by the id the service gave them, so a doubled or id-less event
// fails the test wherever it turns up; and one event found by its subject.
#pragma once

#include "Records/CalendarEvent.h"

#include <map>
#include <optional>
#include <string>

namespace harbinet {

class CalendarStore;
class SyncEngine;

namespace test {

// Runs one sync of the source (whether or not it changes anything) and fails the current test
// when the run recorded an error on the source.
void syncWithoutError(SyncEngine& engine, CalendarStore& store, const std::string& sourceId);

// The source's stored events, deleted ones too, by external id; fails the current test for an
// event without an external id and for two events with the same one.
std::map<std::string, CalendarEvent> eventsByExternalId(CalendarStore& store, const std::string& sourceId);

// The first of the source's stored events, deleted ones too, with the subject.
std::optional<CalendarEvent> eventBySubject(CalendarStore& store, const std::string& sourceId,
                                            const std::string& subject);

} // namespace test
} // namespace harbinet
