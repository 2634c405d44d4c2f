// The connector of Kestrune sources: a cloud sync service that keeps one calendar and a list of
// categories per account, which desktop sync tools on other computers upload and this
// application reads back and writes to.
//
// A pull asks for the two tables' change stamps and reads only a table whose stamp moved, from
// the highest modification text seen so far, page by page (ten rows first, then 500 at a
// time; a full read starts at 500). Rows this computer uploaded (its device id) are skipped.
// The pull is never complete: the service reports removals as rows marked deleted. A push
// uploads new, changed and deleted events in batches (KestrunePush.h). Requests, the session
// and its renewal are KestruneSession's.
//
// Building one for the application: `make` over the secret store, the source id, the
// environment (transport, clock, zone) and the options, with the local categories for the colour lookup; it
// gives none when the source has no stored credentials. Safe to use from any thread; the calls of one sync
// run come one after another.
#pragma once

#include "Records/Category.h"
#include "Sync/Connectors/Kestrune/KestruneAuth.h"
#include "Sync/Connectors/Kestrune/KestruneCategoryColor.h"
#include "Sync/Connectors/Kestrune/KestruneSession.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet {

class SecretStore;

class KestruneConnector final : public CalendarConnector {
public:
    // The service's API; a setting, so tests and other deployments can point elsewhere.
    static constexpr std::string_view defaultBaseURL = "https://sync.quillmoor.com/kestrune/v1/";
    // The most rows one pull reads, both tables together: ten times a large calendar. Pages are
    // refused when longer than asked for, so this also bounds what a pull holds in memory.
    static constexpr std::size_t maxRowsPerPull = 100'000;
    // Answers are capped like every other connector's (the transport's default). A page of 500
    // rows whose notes run to 1,000,000 bytes each would pass no such cap, so a page refused as
    // too large is asked for again with half as many rows, down to one.
    static constexpr std::size_t largestPage = 500;

    struct Options {
        std::string build;   // the application's build number in decimal
        std::string version; // the application's version ("1.0"), sent as three numbers
        std::string baseURL = std::string(defaultBaseURL);
    };

    // One paged read of a table: every row in the order received, and the highest
    // "Modified" text after the read (the one it started from when no row was later).
    struct Page {
        std::vector<nlohmann::json> rows;
        std::optional<std::string> hwm;
    };

    // `environment` gives the transport, the creation time of pulled events and the machine's
    // zone (none: Calendar::current() at each push).
    KestruneConnector(KestruneAuth auth, ConnectorEnvironment environment, Options options);

    // The connector of a source from its stored credentials, its colour lookup filled from
    // `localCategories`; none when the source has no stored user name or password digest.
    static std::shared_ptr<KestruneConnector> make(SecretStore& secrets, std::string_view sourceId,
                                                   ConnectorEnvironment environment, Options options,
                                                   const std::vector<Category>& localCategories);

    SourceKind kind() const override { return SourceKind::kestrune; }
    bool canWrite() const override { return true; }

    // The one calendar, "kestrune"; sends nothing.
    std::vector<RemoteCalendar> listCalendars() override;
    // `included` is not consulted: the service has one calendar. Any failing request fails the
    // pull, and so does a page without the table's rows or with rows the read already had.
    // State keys: "modD", "modY" (the stamps last read), "hwm", "catHwm" (the highest
    // "Modified" texts seen); others are handed back unchanged.
    PullResult pull(const SyncState& state, const std::vector<SourceCalendar>& included) override;
    // One result per event with a local id. A request that fails, or whose answer has no list
    // for its batch, gives its batch's events, and those of every batch not sent yet, that
    // failure's text as their error (a transport error's after "Kestrune: "); the results of
    // batches already answered are kept, so nothing the service stored is sent twice.
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                 const Lookup& base = {}) override;
    // Logs out of the service and forgets the session; the stored credentials stay.
    void signOut() override;

    // Checks the credentials by opening a session (see KestruneSession::login).
    void login();
    // Reads every row of `table` ("Category" or "Calendar") modified after `since`, or all of
    // them without it.
    // `budget` is the number of rows the pull may still read; the read takes its rows from it.
    Page getData(const std::string& table, const std::optional<std::string>& since, std::size_t& budget);

    // Lower-cased category name → colour, which the push names category colours from.
    KestruneColorLookup categoryColorLookup() const;
    void setCategoryColorLookup(KestruneColorLookup lookup);

private:
    KestruneSession session_;
    const ConnectorEnvironment environment_;
    const Options options_;
    mutable std::mutex lookupLock_;
    KestruneColorLookup categoryColorLookup_;
};

} // namespace harbinet
