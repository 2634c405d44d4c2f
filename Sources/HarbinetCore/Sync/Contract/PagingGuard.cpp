// The paging guard: one seen-set and a page count per pull.
#include "Sync/Contract/PagingGuard.h"

#include "Sync/Contract/SyncError.h"

#include <string>
#include <utility>

namespace harbinet {

PagingGuard::PagingGuard(std::string service, std::size_t maxPages)
    : service_(std::move(service)), maxPages_(maxPages) {}

void PagingGuard::nextPage(const std::string& cursor) {
    if (++pages_ > maxPages_) {
        throw SyncError::server(service_ + " kept sending more pages than expected.");
    }
    if (!cursor.empty() && !seen_.insert(cursor).second) {
        throw SyncError::server(service_ + " sent the same page twice.");
    }
}

void PagingGuard::holding(std::size_t records, std::size_t limit) const {
    if (records > limit) {
        throw SyncError::server(service_ + " sent more events than Harbinet reads in one sync (" +
                                std::to_string(limit) + "), so nothing of this sync was saved.");
    }
}

} // namespace harbinet
