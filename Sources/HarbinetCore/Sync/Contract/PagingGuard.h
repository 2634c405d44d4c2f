// Stops a paged pull that would never end.
//
// Every paged pull asks the guard before it follows the next cursor, link or offset. A service
// that hands back a cursor it already gave, or keeps paging past any sensible size, would
// otherwise keep the sync (and the merge lock) busy for ever; the guard ends such a pull with
// a server error naming the service instead.
//
// The guard also bounds what one pull holds before its merge: after each page the connector
// says how many records the pull holds so far (`holding`), and past the environment's limit
// (see ConnectorEnvironment) the pull ends with a plain error. The saved point is then kept, so
// nothing is skipped: the next pull asks from the same point.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

namespace harbinet {

class PagingGuard {
public:
    // More pages than any real calendar needs: 1,000 pages of the smallest page size (50) is
    // 50,000 records per calendar and pull.
    static constexpr std::size_t defaultMaxPages = 1000;

    // `service` names the service in the error text ("Google Calendar").
    explicit PagingGuard(std::string service, std::size_t maxPages = defaultMaxPages);

    // Records that the page reached through `cursor` is about to be fetched. Throws
    // SyncError::server when the cursor was seen before in this pull or the page limit is
    // passed. An empty cursor (the first page) counts as a page but is never a repeat.
    void nextPage(const std::string& cursor);

    // Throws SyncError::server when a pull holding `records` records (changes read so far, in
    // every calendar of the pull) holds more than `limit`.
    void holding(std::size_t records, std::size_t limit) const;

    std::size_t pages() const { return pages_; }

private:
    std::string service_;
    std::size_t maxPages_;
    std::size_t pages_ = 0;
    std::unordered_set<std::string> seen_;
};

} // namespace harbinet
