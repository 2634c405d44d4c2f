// The connector of Act! Premium Cloud sources: the activities of one Act! database form the
// one calendar "activities" (ActMapping), read and written through the Act! web API.
//
// The user gives the web address of the installation, the database name, a user name and a
// password. The connector signs in with them (HTTP Basic) for a bearer token, sends every
// request with that token and the header "Act-Database-Name", and signs in once more when a
// request is refused with 401. The password and the token go only to the typed address, which
// must be https (plain http only to 127.0.0.1, for local test servers), and are never logged.
//
// Each pull reads every activity starting from two months before today to fourteen months
// after, page by page, and reports the whole set, so the engine drops clean local copies of
// activities that left the window or Act!. That is why a page that is not a list fails the pull
// instead of reading as an empty database. The sync state is handed back untouched.
//
// Threads: one connector may serve the sync engine and the settings window at once. Only the
// bearer token changes after construction; a mutex guards it, held while it is read or written
// and never across a request, so two requests that find no token may both sign in (the token
// stored last is kept).
#pragma once

#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Sync/Contract/PagingGuard.h"
#include "Sync/Transport/HttpTransport.h"
#include "Util/Calendar.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace harbinet {

class ActCloudConnector final : public CalendarConnector {
public:
    // Activities asked for per page.
    static constexpr int pageSize = 500;

    struct Options {
        // The most pages one pull may take (see PagingGuard); the fuzz targets lower it.
        std::size_t maxPages = PagingGuard::defaultMaxPages;
    };

    // Sends nothing. `url` is the address as typed (the source's secret "actUrl"), normalised to
    // the API base; `database`, `user` and `password` are the secrets "actDb", "user" and
    // "password"; `environment` gives the transport, "now" for the pull window and creation
    // times, and the user's zone (none: the machine's at each call).
    ActCloudConnector(const std::string& url, std::string database, std::string user, std::string password,
                      ConnectorEnvironment environment);
    ActCloudConnector(const std::string& url, std::string database, std::string user, std::string password,
                      ConnectorEnvironment environment, Options options);

    SourceKind kind() const override { return SourceKind::actCloud; }
    bool canWrite() const override { return true; }

    // The API base the typed address became.
    const std::string& base() const { return base_; }

    // Signs in and keeps the bearer token. Throws SyncError::unauthorized "Act! didn't accept
    // that user name, password or database." for 401 or 403, "Act! sign-in failed." for an
    // answer without a token, the CRM answer check's errors (service "Act!") for other
    // statuses, SyncError::notConfigured when the address is not secure, and the transport's
    // error.
    void login();
    // Sends `method` to the base followed by `path` (which starts with "/"), with `body` as JSON
    // when given, signing in first when no token is held. With `retry`, a 401 drops the token
    // and the request is sent once more after a new sign-in. A DELETE answered 404 gives none
    // (already gone), and so does any request answered 404 when `missing` is given, which is
    // then set. Other refusals throw the CRM answer check's errors; an empty or non-JSON answer
    // gives none.
    std::optional<nlohmann::json> send(const std::string& method, const std::string& path,
                                       const std::optional<nlohmann::json>& body, bool retry,
                                       bool* missing = nullptr);

    // The one calendar "activities"; sends nothing.
    std::vector<RemoteCalendar> listCalendars() override;
    // Every activity of the window, complete; `included` is not consulted.
    PullResult pull(const SyncState& state, const std::vector<SourceCalendar>& included) override;
    // Creates (POST), changes and deletes activities, one request at a time, one result per
    // event in order; a failure becomes that event's error. `lookup` is not used. A change reads
    // the activity first and writes it back (PATCH) with only the fields changed since `base`
    // put in; one Act! no longer has is reported gone. A create carries the event's marker in
    // "externalID" and is looked up by it first, so a create whose answer was lost is not made
    // twice.
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                 const Lookup& base = {}) override;
    // Forgets the bearer token; the credentials stay with the source.
    void signOut() override;

private:
    std::optional<std::string> bearer() const;
    void setBearer(std::optional<std::string> token);
    // The base followed by `path`; throws when the base may not receive credentials.
    std::string address(const std::string& path) const;
    PushResult pushOne(const CalendarEvent& event, const Calendar& user, const Lookup& base);
    // The id of the activity an earlier attempt created for `event`, or none.
    std::optional<std::string> createdBefore(const CalendarEvent& event);

    const std::string base_;
    const std::string database_;
    const std::string user_;
    const std::string password_;
    const ConnectorEnvironment environment_;
    const Options options_;

    mutable std::mutex mutex_; // guards bearer_
    std::optional<std::string> bearer_;
};

} // namespace harbinet
