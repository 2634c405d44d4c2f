// Feeds arbitrary bytes to the Outlook connector as the automation script's answer to every
// command: "check", "calendars", "list" (with each row mapped to an event and its recurrence),
// and the "delete" and "write" of a push. A SyncError is the expected way to refuse an answer;
// any crash, sanitizer report or other exception is a finding. The first byte picks the user's
// time zone.
#include "Records/SourceCalendar.h"
#include "Sync/Connectors/OutlookMac/OutlookMacConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Sync/Contract/SyncError.h"
#include "Util/Calendar.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace harbinet;

namespace {

const Calendar& zoneFor(std::uint8_t byte) {
    static const Calendar zones[] = {
        Calendar::utc(), *Calendar::named("America/New_York"),
        *Calendar::named("Australia/Lord_Howe"), // 30-minute daylight-saving shift
        *Calendar::named("Pacific/Apia"),        // skipped 30 December 2011 entirely
    };
    return zones[byte % std::size(zones)];
}

template <typename Operation> void refusedOnlyBySyncError(Operation&& operation) {
    try {
        operation();
    } catch (const SyncError&) {
    }
}

CalendarEvent pushed(std::int64_t id, bool deleted) {
    // 2024-03-15 08:30 UTC, weekly on Friday; one series written, one deleted.
    CalendarEvent event("Fuzz " + std::to_string(id), instantFromMillis(1'710'491'400'000),
                        instantFromMillis(1'710'495'000'000), false);
    event.autoid = id;
    event.rrule = "FREQ=WEEKLY;BYDAY=FR;COUNT=5";
    event.externalId = "outlook-" + std::to_string(id);
    event.deleted = deleted;
    return event;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
    const OutlookScriptRun run = [&answer](const std::vector<std::string>&) { return answer; };
    // 2024-06-15 12:00 UTC: the pull window runs from April 2024 to August 2025.
    OutlookMacConnector connector(
        run, ConnectorEnvironment{.clock = [] { return instantFromMillis(1'718'452'800'000); },
                                  .zone = zoneFor(data[0])});

    refusedOnlyBySyncError([&] { (void)connector.check(); });
    refusedOnlyBySyncError([&] { (void)connector.listCalendars(); });
    const std::vector<SourceCalendar> included = {{"o|A", "o", "A", "Calendar", std::nullopt, true, false}};
    refusedOnlyBySyncError([&] { (void)connector.pull({}, included); });
    refusedOnlyBySyncError([&] { (void)connector.pull({}, {}); });
    refusedOnlyBySyncError([&] { (void)connector.push({pushed(1, true), pushed(2, false)}, {}); });
    return 0;
}
