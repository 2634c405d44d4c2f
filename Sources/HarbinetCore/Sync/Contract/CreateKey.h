// A key that names one local event's creation at a service, so a create whose answer was lost
// can be sent again without doubling the event there.
//
// The key is the same on every run for the same local row: it is derived from the row's source
// id (which carries random digits of its own, so two databases never share one), its local id
// and its creation time. Connectors hand it to the service in the form the service documents
// for this purpose (a client-chosen event id, a transaction id, an external-id field) and, when
// a retry meets the first copy, take that copy over instead of creating another. It is a digest,
// so it tells nothing of the event's contents.
#pragma once

#include "Records/CalendarEvent.h"

#include <string>

namespace harbinet::createKey {

// 26 characters of RFC 4648 "base32hex" in lower case (0-9, a-v), 130 bits of a SHA-256 digest:
// valid as a client-chosen event id at services that take only those characters.
std::string of(const CalendarEvent& event);

// The same digest's first 128 bits as a UUID in its 36-character upper-case text form, marked
// as an RFC 9562 version 8 (application-defined) UUID: for services whose record ids are UUIDs.
std::string uuid(const CalendarEvent& event);

} // namespace harbinet::createKey
