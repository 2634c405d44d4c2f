// The store's sources and their calendars (tables `source` and `source_calendar`): each account
// the user added with its sync state, and the remote calendars of each with the user's choice
// of which to show.
//
// A source's sync state is a JSON object of text values; text that is not such an object reads
// as an empty state rather than an error. Errors as for every part of the store: reads give
// none or an empty list, writes throw.
#pragma once

#include "Records/Source.h"
#include "Records/SourceCalendar.h"
#include "Store/StoreCore.h"

#include <optional>
#include <string>
#include <vector>

namespace harbinet {

class SourceTable : protected virtual StoreCore {
public:
    // ---- Sources -------------------------------------------------------------------------

    // "local" first, then by display name (byte order); rows of unknown kind are left out.
    std::vector<Source> sources();
    std::optional<Source> source(const std::string& id);
    // Inserts the source or replaces every column of the row with its id.
    void saveSource(const Source& source);
    // Removes the source with its events and calendars in one transaction; "local" is kept
    // (silently). Its alarm states and index rows stay until the next rebuild.
    void deleteSource(const std::string& id);

    // ---- Source calendars ----------------------------------------------------------------

    // Ordered by name without regard to ASCII letter case.
    std::vector<SourceCalendar> calendars(const std::string& sourceId);
    // Replaces the source's calendar list in one transaction, keeping the inclusion the
    // user chose for every remote id already known.
    void setCalendars(const std::vector<SourceCalendar>& calendars, const std::string& sourceId);
    void setCalendarIncluded(const std::string& calendarId, bool included);

protected:
    SourceTable() = default;
    ~SourceTable() = default;

private:
    std::vector<Source> sourcesLocked();
    std::vector<SourceCalendar> calendarsLocked(const std::string& sourceId);
};

} // namespace harbinet
