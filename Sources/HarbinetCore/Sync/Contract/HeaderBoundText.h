// Text a service hands us that a later request sends back in a header or an address: the ids
// of events and calendars, version tags (If-Match), sync tokens, cursors and links, and access
// and refresh tokens. One carrying a control character (a CR or LF above all) can never be
// sent again - the transport refuses a header with a line break - so an event whose tag held
// one could never be pushed. Such text is refused when it arrives, before anything of the
// answer is stored, with a plain error naming the service.
//
// The engine checks what every connector's pull and push give back; the sign-in paths check
// tokens with `acceptable`. Pure functions, safe from any thread.
#pragma once

#include "Sync/Contract/PullResult.h"
#include "Sync/Contract/PushResult.h"
#include "Sync/Contract/RemoteCalendar.h"

#include <string_view>
#include <vector>

namespace harbinet::headerBoundText {

// No ASCII control character (U+0000-U+001F, U+007F) in `text`.
bool acceptable(std::string_view text);

// Throws SyncError::server "<service> sent an id, version tag or sync mark that can't be used."
// when a calendar's id is not acceptable.
void check(const std::vector<RemoteCalendar>& calendars, std::string_view service);
// The same for the ids, version tags, parent ids and calendar ids of the changes, and for
// every value of the new sync state (tokens, cursors, links).
void check(const PullResult& pulled, std::string_view service);
// A result whose id or version tag (or whose replacement's) is not acceptable becomes a
// failure of its event with that text: nothing of it is stored and the event stays pending.
void check(std::vector<PushResult>& results, std::string_view service);

} // namespace harbinet::headerBoundText
