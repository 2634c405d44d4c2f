// The shown month: the month the panel shows, the visible days of its grid as the last reload
// filtered and counted them, the rows of a day, the next events of the tray popup, and whether
// the panel has the keyboard.
//
// A reload reads the grid widened by a month each side from the instance index (or, for days
// outside the index's window, from rows built for them on demand) and raises the shared
// revision (ModelServices::revision). The store's change notice and a replaced store reload.
// Beyond the window, the range the next steps the way the user walks read is built ahead on a
// worker thread while the user looks at this month; the range in use and that one are kept.
//
// Threads: the GUI thread only (builds ahead run on the model's worker threads and hand over
// plain rows). Errors: a failed read of the index shows no rows for the reload's days (as an
// empty index does) rather than a part of them.
#pragma once

#include "App/Model/DaySummaries.h"
#include "App/Model/VisibleDays.h"
#include "Records/EventInstance.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace harbinet {

class ModelServices;

class ShownMonth final : public QObject {
    Q_OBJECT
public:
    // Shows the month of today; reloads at every change notice of `state`'s store.
    explicit ShownMonth(ModelServices& state, QObject* parent = nullptr);

    Instant month() const { return month_; }
    // Sets the shown month without reloading (callers reload when they need to).
    void setMonth(Instant month);
    // Moves the shown month by `months` calendar months and reloads.
    void shiftMonth(int months);
    // The 42 days of the shown month's grid, in display order.
    std::vector<DayKey> gridDays() const;
    // The display filters as the preferences hold them now.
    DisplayFilters displayFilters() const;

    // Fills `visibleDays` for the shown grid widened by a month each side, applying every
    // display filter, and bumps the revision.
    void reloadVisible();
    // The days built beyond the index's window are stale (the store changed, or another store
    // took its place): forgets them and reloads.
    void reloadAfterStoreChange();
    // The visible days of the last reload as the month views draw them: per day of the read
    // range the counts, and per day of the grid the first rows (at least as many as a cell
    // shows at `MaxEventsPerCell`).
    const SummaryByDay& visibleDays() const { return visibleDays_; }
    // The first `limit` instances of `day` in display order and the day's counts, as the last
    // reload filtered them; for a day of the reloaded grid read from the index when the kept
    // rows are too few. Empty for a day outside the last reload's range.
    DaySummary daySummary(DayKey day, int limit) const;
    // Every instance of `day` in display order, as the last reload filtered them (what
    // visibleDays::build gives the day for the reload's rows), read from the index.
    std::vector<EventInstance> instancesOn(DayKey day) const;
    // The next three events for the tray popup.
    std::vector<EventInstance> upcoming() const;

    bool panelIsKey() const { return panelIsKey_; }
    void setPanelIsKey(bool isKey);

signals:
    void monthChanged();
    void panelIsKeyChanged(bool isKey);

private:
    int firstWeekday() const;
    // The rows a reload keeps per grid day: as many as the cells asked for since the last
    // reload, or before they have asked, what the fullest cell shows on a tall panel.
    std::size_t keptPerDay() const;
    // The first `wanted` rows of a loaded grid day, read as a reload reads them.
    std::vector<EventInstance> firstInstancesOn(DayKey day, std::size_t wanted) const;
    // When the stored index's window does not hold every day of [from, to]: the rows a rebuild
    // covering them would store (and more), built on demand and kept until the index changes.
    // Null when the stored index serves the days.
    const std::vector<EventInstance>* rowsOutsideIndex(DayKey from, DayKey to) const;
    // Fills `days` for `grid` and its read range [from, to]; false on a database error.
    bool readSummaries(DaySummaries& days, const std::vector<DayKey>& grid, DayKey from, DayKey to,
                       const DisplayFilters& filters) const;

    ModelServices& services_;
    Instant month_{};
    bool panelIsKey_ = false;
    // The last reload: its summaries, and what it read them with, so that a whole day read
    // later is filtered the same way.
    SummaryByDay visibleDays_;
    std::pair<DayKey, DayKey> loadedRange_;
    std::pair<DayKey, DayKey> loadedGrid_; // the first and last day of the reloaded grid
    DisplayFilters loadedFilters_;
    std::vector<EventInstance> loadedCalls_;
    DayKey loadedToday_;
    mutable std::size_t askedPerDay_ = 0; // the most first rows asked of a day since the reload
    // Days outside the index window: rows built for a range of them, for the index generation
    // (bumped by every change notice of the store) they were built at.
    struct Expansion {
        DayKey from;
        DayKey to;
        std::uint64_t generation = 0;
        std::shared_ptr<const std::vector<EventInstance>> rows;
    };
    // A range built on a worker thread ahead of the user, in the direction they walk away from
    // the window, so the next steps find their days ready.
    struct Ahead {
        DayKey from;
        DayKey to;
        std::uint64_t generation = 0;
        std::shared_future<std::shared_ptr<const std::vector<EventInstance>>> rows;
    };
    static constexpr int expansionLeadDays = 92;
    // The ranges kept, the last used first, with the one built ahead: the memory stays bounded
    // (a range of a busy calendar holds tens of megabytes) whatever the months visited.
    static constexpr std::size_t keptExpansions = 1;
    // The rows of a range built now on this thread, or by the build ahead when it covers the days.
    Expansion buildExpansion(DayKey from, DayKey to, bool ahead) const;
    // After a reload of [from, to]: when the next steps the way the user walks read days that
    // neither the index, a kept range nor a build under way holds, starts building them on a
    // worker thread.
    void buildAhead(DayKey from, DayKey to);
    // Drops the kept ranges beyond `keptExpansions` and those of an older generation.
    void dropOldExpansions() const;
    mutable std::vector<Expansion> expansions_;
    mutable std::optional<Ahead> ahead_;
    int walking_ = 1; // the way the last step went: 1 ahead, -1 back
    std::uint64_t indexGeneration_ = 1;
};

} // namespace harbinet
