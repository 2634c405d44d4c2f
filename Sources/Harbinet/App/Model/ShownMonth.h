// The shown month: the month the panel shows, the visible days of its grid as the last reload
// filtered and counted them, the rows of a day, the next events of the tray popup, and whether
// the panel has the keyboard.
//
// A reload reads the grid widened by a month each side from the instance index (or, for days
// outside the index's window, from rows built for them on demand) and raises the shared
// revision (ModelServices::revision). The store's change notice and a replaced store reload.
// Beyond the window the days come from calendar months built on worker threads (BuiltMonths):
// a reload never waits for them. It shows the months that are ready, and for the others the
// holidays and a loading sign (`loading`), and reloads when they arrive; the months the next
// steps the way the user walks will read are built ahead meanwhile. Before the first index is
// written (a first start) the shown months are built the same way, so the panel shows the
// holidays, then the events, with the sign until the index is there; an index stored
// before writes it has not taken (events another program wrote) is shown with the sign until
// the first rebuild has made it again.
//
// Threads: the GUI thread only (builds ahead run on the model's worker threads and hand over
// plain rows). Errors: a failed read of the index shows no rows for the reload's days (as an
// empty index does) rather than a part of them.
#pragma once

#include "App/Model/BuiltMonths.h"
#include "App/Model/DaySummaries.h"
#include "App/Model/VisibleDays.h"
#include "Records/EventInstance.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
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
    ~ShownMonth() override;
    ShownMonth(const ShownMonth&) = delete;
    ShownMonth& operator=(const ShownMonth&) = delete;
    ShownMonth(ShownMonth&&) = delete;
    ShownMonth& operator=(ShownMonth&&) = delete;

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
    // The store's change notice: reloads. The months built beyond the index's window become
    // stale (and are built again while still shown) unless the notice is a followed write's,
    // whose change they took already (ModelServices::indexFollowed). The notice of a followed
    // write re-reads only the days that write changed (`patchVisible`), when it can.
    void reloadAfterStoreChange();
    // After a followed write of the events `changed` (ModelServices::indexFollowed): the rows of
    // their series over the read range and the counts of its days are read again, and of the
    // visible days only those the write changed are read again, so the visible days equal what
    // `reloadVisible` would give them; bumps the revision. False, changing nothing, when the
    // last reload cannot be patched (another grid, filters or day, rows beyond the index, an
    // index without counts, a failed read): the caller reloads then.
    bool patchVisible(const std::vector<std::int64_t>& changed);
    // The days of the read range that the last reload read again: those a followed write could
    // change after `patchVisible`, every day (no value) after `reloadVisible`.
    const std::optional<std::vector<DayKey>>& patchedDays() const { return patchedDays_; }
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
    // What `instancesOn` gives, for any thread to call once this returns: the last reload's
    // filters and calls, the index read through the store, and for days beyond the index's
    // window the months built so far (or, when one is not built yet, the range built on the
    // first call).
    std::function<std::vector<EventInstance>(DayKey)> dayReader() const;
    // True while the last reload lacked rows still being made (months beyond the index's
    // window, the first index, or the first rebuild of an index older than the data): the
    // panel shows that it is loading.
    bool loading() const { return loading_; }
    // The months beyond the window built and kept so far.
    const BuiltMonths& builtMonths() const { return *months_; }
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
    // Whether the stored index's window misses a day of [from, to]: then built months serve
    // them. Without an index, true until the first rebuild has ended (built months serve the
    // first start), false after (an empty index is read).
    bool beyondIndex(DayKey from, DayKey to) const;
    // What a reload read of the index besides the rows it keeps, unfiltered, so that a followed
    // write can tell the days it changed and read them again alone: per day the one-day rows
    // the rebuild counted (all, holidays), and every row covering several days with the last
    // day it is entered on (a busy calendar has thousands; reading them again for a day would
    // cost most of a reload).
    struct ReadSigns {
        bool complete = false; // read from the index's counts, every day of the range at hand
        std::map<DayKey, std::pair<int, int>> totals;
        struct Span {
            EventInstance row;
            DayKey last;
        };
        std::vector<Span> spans;
    };
    // Fills `days` for `grid` and its read range [from, to]; false on a database error. Days
    // beyond the index come from the months built so far; `missing` gets the others. `signs`
    // gets what a followed write is compared with.
    bool readSummaries(DaySummaries& days, const std::vector<DayKey>& grid, DayKey from, DayKey to,
                       const DisplayFilters& filters, std::vector<DayKey>* missing = nullptr,
                       bool* stale = nullptr, ReadSigns* signs = nullptr) const;
    // The open calls rolled over to `today` that pass the source filter, when the preference
    // asks for them.
    std::vector<EventInstance> rolledOverCalls(const DisplayFilters& filters, DayKey today) const;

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
    std::size_t loadedKeep_ = 0;
    ReadSigns loadedSigns_;
    std::optional<std::vector<DayKey>> patchedDays_;
    std::vector<std::int64_t> followedIds_; // events of followed writes whose notices are to come
    mutable std::size_t askedPerDay_ = 0; // the most first rows asked of a day since the reload
    // The months beyond the index's window, built on worker threads (see BuiltMonths).
    std::unique_ptr<BuiltMonths> months_;
    // A built month arrived: the reload that lacked it (or read it stale) is made again.
    void monthBuilt();
    // Days of [from, to] that no ready rows serve yet (the months of `missing`, or all of them
    // before the first index): the chosen countries' holidays, shown while the rest loads.
    void addHolidaysWhileLoading(DaySummaries& days, DayKey from, DayKey to,
                                 const std::vector<DayKey>& missing, const DisplayFilters& filters) const;
    bool loading_ = false;     // the last reload lacked rows that are being made
    bool loadedStale_ = false; // the last reload read months built before the last rebuild
    bool loadedFar_ = false;   // the last reload read built months
    bool indexAwaited_ = true; // no rebuild has ended since the model began
    int followedNotices_ = 0;  // change notices of followed writes not come yet
    int walking_ = 1;          // the way the last step went: 1 ahead, -1 back
};

} // namespace harbinet
