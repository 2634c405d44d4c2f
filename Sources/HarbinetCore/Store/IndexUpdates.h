// Updates of the instance index for the events one write of the user's changes, made in that
// write's own transaction instead of a rebuild of the whole index. What they make again, and
// when they are refused so that the caller rebuilds, is told in IndexUpdates.cpp.
#pragma once

#include "Store/InstanceIndex.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace harbinet {

class IndexUpdates : public InstanceIndex {
public:
    // Asks a write of the user's to bring the instance index up to date for the events it
    // changes (series with their detached occurrences, and the holidays their days hide), in the
    // write's own transaction: the rows then equal a full rebuild's with the options of the last
    // one. `updated` tells whether that was done; it is not when this process has rebuilt no
    // index yet, when the categories, sources or calendars changed since, or when the index is
    // full, and then the caller asks for a rebuild. After an update the change observers are
    // called as after a rebuild.
    struct IndexFollow {
        bool updated = false;
    };

protected:
    IndexUpdates() = default;
    ~IndexUpdates() = default;

    // Runs `write` (which fills the ids it changes) in one transaction that, with `follow`, also
    // updates the index; calls the observers after an update.
    template <class Write> auto writeEvents(IndexFollow* follow, Write&& write) {
        std::vector<std::int64_t> changed;
        bool updated = false;
        auto result = locked([&] {
            try {
                return withTransaction([&] {
                    const auto changesBefore = follow ? dataChangesLocked() : std::nullopt;
                    auto written = write(changed);
                    updated = follow && updateIndexLocked(changed, changesBefore);
                    return written;
                });
            } catch (...) {
                // A failed commit may have taken back an update already counted in.
                forgetIndexBasisLocked();
                throw;
            }
        });
        if (follow) {
            follow->updated = updated;
        }
        if (updated) {
            notifyObservers();
        }
        return result;
    }

private:
    // The index's rows for the series and events of `changed` (ids of events written in the
    // caller's transaction) made again, inside that transaction; false, changing nothing, when
    // only a rebuild can (see IndexFollow). A failing statement gives false too.
    // `changesBefore`: the count of writes before the caller's; when the stored index was up to
    // date with it, it is marked up to date with the caller's write as well.
    bool updateIndexLocked(const std::vector<std::int64_t>& changed,
                           std::optional<std::int64_t> changesBefore);
    void updateIndexRowsLocked(const std::vector<std::int64_t>& changed);
};

} // namespace harbinet
