// The connector of monday.com sources: the boards that have a Start Time date column are the
// calendars, and their items the events (MondayMapping), over monday.com's GraphQL API with the
// user's personal API token.
//
// Every request is one POST of a GraphQL document whose values (board ids, item ids, names,
// column values) always travel as variables, never spliced into the document. The token goes
// in "Authorization" exactly as the user gave it, with no scheme word, and is never logged.
//
// Each pull reads every item of every included board again and reports the whole set, so the
// engine drops clean local copies of items the boards no longer have. That is why an answer
// that lacks what a board query must return (its "data", the board list, an item page) fails
// the pull instead of reading as an empty board. The sync state is handed back untouched.
//
// The connector's fields never change after construction: one connector may serve the sync
// engine and the settings window at once.
#pragma once

#include "Sync/Connectors/Monday/MondayColumns.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Util/Calendar.h"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace harbinet {

class MondayConnector final : public CalendarConnector {
public:
    using Columns = MondayColumns;

    // monday.com's GraphQL endpoint.
    static constexpr const char* defaultEndpoint = "https://api.monday.com/v2";

    struct Options {
        std::string endpoint = defaultEndpoint;
    };

    // Sends nothing. `token` is the personal API token (the source's secret "token");
    // `environment` gives the transport, the creation time of pulled events and the user's
    // zone (none: the machine's at each call).
    MondayConnector(std::string token, ConnectorEnvironment environment);
    MondayConnector(std::string token, ConnectorEnvironment environment, Options options);

    SourceKind kind() const override { return SourceKind::monday; }
    bool canWrite() const override { return true; }

    // Sends `document` with `variables` (an object) and returns the answer's "data" object, or
    // none when the answer has none. Throws the CRM answer check's errors (service
    // "monday.com"), SyncError::server "monday.com: <message>" for a GraphQL error in the
    // answer (the "errors" list before "error_message"), and the transport's error. With `gone`,
    // an answer saying that the item named does not exist sets it and gives none instead.
    std::optional<nlohmann::json> query(const std::string& document, const nlohmann::json& variables,
                                        bool* gone = nullptr) const;

    // The account's active boards (at most 200) that have a column titled Start Time of the
    // type "date", in the answer's order. A refused token fails here, which is how a new token
    // is checked.
    std::vector<RemoteCalendar> listCalendars() override;
    // Every item of the included boards, complete; the state comes back unchanged.
    PullResult pull(const SyncState& state, const std::vector<SourceCalendar>& included) override;
    // Creates, changes (columns, then name) and deletes items, one request at a time, one
    // result per event in order; a failure becomes that event's error. `lookup` is not used. A
    // change writes only the columns (and the name) of what changed since the event's base
    // (`base`; everything without one); a change of an item deleted meanwhile reports the event
    // deleted.
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                 const Lookup& base = {}) override;
    // The push; a create `sent` names as sent before without an answer first asks the board for
    // the items with the event's name (`items_page_by_column_values`) and takes over the one
    // made since then whose start and end columns hold the event's (lostCreate), writing the
    // event's columns onto it, instead of creating another.
    std::vector<PushResult> pushAfterLostCreates(const std::vector<CalendarEvent>& events,
                                                 const Lookup& lookup, const Lookup& base,
                                                 const SentCreates& sent) override;
    // The token stays with the source until the source is removed.
    void signOut() override {}

private:
    nlohmann::json dataOf(const std::string& document, const nlohmann::json& variables) const;
    void pullBoard(const std::string& boardId, const Calendar& user, Instant now, PullResult& result) const;
    PushResult pushOne(const CalendarEvent& event, const Lookup& base, const SentCreates& sent,
                       std::map<std::string, Columns>& columnCache) const;
    // The id of the item of `board` a lost create of `event` made (`written` being the column
    // values the create sends), or none: asked only when `sent` names the event.
    std::optional<std::string> lostCopy(const CalendarEvent& event, const std::string& board,
                                        const Columns& cols, const nlohmann::json& written,
                                        const SentCreates& sent) const;
    const Columns& boardColumns(const std::string& boardId,
                                std::map<std::string, Columns>& columnCache) const;

    const std::string token_;
    const ConnectorEnvironment environment_;
    const Options options_;
};

} // namespace harbinet
