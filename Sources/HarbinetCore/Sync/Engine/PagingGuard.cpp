// The paging guard: one seen-set and a page count per pull.
#include "Sync/Engine/PagingGuard.h"

#include "Sync/Engine/SyncError.h"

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

} // namespace harbinet
