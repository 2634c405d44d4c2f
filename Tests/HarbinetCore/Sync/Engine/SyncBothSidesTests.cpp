// Guards a sync when both sides changed one event: each side's changes to different fields both
// stand, a field changed on both sides goes to the newer change, a deletion on one side meets an
// edit on the other as the newer change says, and a local version that loses is never dropped:
// it is kept among the deleted events and a sentence naming the event tells the user. Also what a
// push is given to send (the base: only the fields changed since it) and that a pushed copy
// becomes the new base.
#include "Records/EventFields.h"
#include "Store/CalendarStore.h"
#include "Support/FakeConnector.h"
#include "Support/TempDir.h"
#include "Sync/Engine/FieldMerge.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Engine/SyncMerge.h"

#include <functional>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

constexpr Instant bothAt(int hour, int minute) {
    // 15 March 2024 in UTC.
    return instantFromMillis(1710460800000LL) + std::chrono::hours{hour} + std::chrono::minutes{minute};
}

const std::string bothSid = "z1";

// The service's copy of the one event these tests share, as the first pull brings it.
RemoteEvent serviceCopy(Instant modified) {
    RemoteEvent r;
    r.event.subject = "Budget review";
    r.event.location = "Room 1";
    r.event.note = "<p>Agenda</p>";
    r.event.start = bothAt(14, 0);
    r.event.end = bothAt(15, 0);
    r.event.externalId = "X1";
    r.event.etag = "v1";
    r.modified = modified;
    return r;
}

PullResult pullOf(RemoteEvent change) {
    PullResult result;
    result.changes = {std::move(change)};
    return result;
}

// ---- The field merge alone ----------------------------------------------------------------

struct FieldCase {
    const char* name;
    std::function<void(CalendarEvent&)> here;
    std::function<void(CalendarEvent&)> there;
    bool localIsNewer;
    const char* subject;
    const char* location;
    EventFields kept;
    EventFields lost;
};

EventFields fields(std::initializer_list<EventField> list) {
    EventFields set;
    for (const auto field : list) {
        set.set(eventFields::bit(field));
    }
    return set;
}

const FieldCase fieldCases[] = {
    {.name = "different fields both stand",
     .here = [](CalendarEvent& e) { e.subject = "Mine"; },
     .there = [](CalendarEvent& e) { e.location = "Room 9"; },
     .localIsNewer = false,
     .subject = "Mine",
     .location = "Room 9",
     .kept = fields({EventField::subject}),
     .lost = {}},
    {.name = "the same field goes to the newer service",
     .here = [](CalendarEvent& e) { e.subject = "Mine"; },
     .there = [](CalendarEvent& e) { e.subject = "Theirs"; },
     .localIsNewer = false,
     .subject = "Theirs",
     .location = "Room 1",
     .kept = {},
     .lost = fields({EventField::subject})},
    {.name = "the same field goes to the newer local edit",
     .here = [](CalendarEvent& e) { e.subject = "Mine"; },
     .there = [](CalendarEvent& e) { e.subject = "Theirs"; },
     .localIsNewer = true,
     .subject = "Mine",
     .location = "Room 1",
     .kept = fields({EventField::subject}),
     .lost = {}},
    {.name = "both sides setting one value is no conflict",
     .here = [](CalendarEvent& e) { e.subject = "Same"; },
     .there = [](CalendarEvent& e) { e.subject = "Same"; },
     .localIsNewer = false,
     .subject = "Same",
     .location = "Room 1",
     .kept = {},
     .lost = {}},
    {.name = "a moved end is timing, kept whole with its start and zone",
     .here = [](CalendarEvent& e) { e.end = bothAt(16, 0); },
     .there = [](CalendarEvent& e) { e.note = "Minutes"; },
     .localIsNewer = false,
     .subject = "Budget review",
     .location = "Room 1",
     .kept = fields({EventField::timing}),
     .lost = {}},
};

class FieldMergeTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldMergeTable, MergesFieldByField) {
    const auto& c = GetParam();
    const CalendarEvent base = serviceCopy(bothAt(9, 0)).event;
    CalendarEvent local = base;
    c.here(local);
    CalendarEvent remote = base;
    c.there(remote);
    remote.etag = "v2";
    const auto outcome = fieldMerge::merge(base, local, remote, c.localIsNewer);
    EXPECT_EQ(outcome.merged.subject, c.subject);
    EXPECT_EQ(outcome.merged.location, c.location);
    EXPECT_EQ(outcome.merged.etag, "v2"); // bookkeeping is the service's
    EXPECT_EQ(outcome.keptLocal, c.kept);
    EXPECT_EQ(outcome.lostLocal, c.lost);
}

INSTANTIATE_TEST_SUITE_P(Table, FieldMergeTable, ::testing::ValuesIn(fieldCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

TEST(FieldMerge, RemovedOccurrencesOfBothSidesStayRemoved) {
    CalendarEvent base = serviceCopy(bothAt(9, 0)).event;
    base.rrule = "FREQ=DAILY";
    CalendarEvent local = base;
    local.exceptionDates = {"20240320"};
    CalendarEvent remote = base;
    remote.exceptionDates = {"20240322"};
    const auto outcome = fieldMerge::merge(base, local, remote, false);
    EXPECT_EQ(outcome.merged.exceptionDates, (std::vector<std::string>{"20240320", "20240322"}));
    EXPECT_TRUE(outcome.lostLocal.none());
}

// ---- Both sides through the store: edit, change and delete, in both orders ---------------------

class BothSides : public ::testing::Test {
protected:
    BothSides() : store(dir.file("harbinet.db")) {
        store.saveSource(Source(bothSid, SourceKind::zoho, "CRM", "me@example.org", true, 15));
        notes.service = "Zoho CRM";
        syncMerge::apply(store, pullOf(serviceCopy(bothAt(9, 0))), bothSid, bothAt(9, 0));
        id = store.event(bothSid, "X1")->id();
    }

    // The user's save, as the editor makes it: stamped, dirty.
    void editHere(const std::function<void(CalendarEvent&)>& edit, Instant when) {
        auto row = *store.event(id);
        edit(row);
        row.modifiedPC = when;
        row.dirty = true;
        store.save(row);
    }

    std::vector<std::string> restoreDeleted() {
        std::vector<std::string> subjects;
        for (const auto& e : store.deletedEvents()) {
            subjects.push_back(e.subject);
        }
        return subjects;
    }

    test::TempDir dir;
    CalendarStore store;
    syncMerge::MergeNotes notes;
    std::int64_t id = 0;
};

struct BothCase {
    const char* name;
    std::function<void(CalendarEvent&)> here; // none: deleted here
    Instant hereAt;
    std::function<void(RemoteEvent&)> there; // none: deleted there
    Instant thereAt;
    // The row afterwards: none when it is gone.
    std::optional<std::string> subject;
    std::string location;
    bool dirty;
    std::vector<std::string> restoreDeleted; // subjects kept among the deleted events
    std::string note;                        // "" when the user is told nothing
};

const std::function<void(CalendarEvent&)> retitle = [](CalendarEvent& e) { e.subject = "Budget review 2"; };
const std::function<void(RemoteEvent&)> moveRoom = [](RemoteEvent& r) { r.event.location = "Room 9"; };
const std::function<void(RemoteEvent&)> retitleThere = [](RemoteEvent& r) { r.event.subject = "Budget (final)"; };

const BothCase bothCases[] = {
    {"edit here then another field there",
     retitle, bothAt(10, 0), moveRoom, bothAt(10, 1),
     "Budget review 2", "Room 9", true, {}, ""},
    {"another field there then edit here",
     retitle, bothAt(10, 1), moveRoom, bothAt(10, 0),
     "Budget review 2", "Room 9", true, {}, ""},
    {"the same field, the service later",
     retitle, bothAt(10, 0), retitleThere, bothAt(10, 1),
     "Budget (final)", "Room 1", false, {"Budget review 2"},
     "'Budget review 2' was changed at Zoho CRM too; its newer version was kept and yours is in Restore Deleted."},
    {"the same field, the local edit later",
     retitle, bothAt(10, 1), retitleThere, bothAt(10, 0),
     "Budget review 2", "Room 1", true, {}, ""},
    {"edit here then deleted there",
     retitle, bothAt(10, 0), nullptr, bothAt(10, 1),
     std::nullopt, "", false, {"Budget review 2"},
     "'Budget review 2' was deleted at Zoho CRM; your unsent changes are in Restore Deleted."},
    {"deleted there then a newer edit here",
     retitle, bothAt(10, 1), nullptr, bothAt(10, 0),
     "Budget review 2", "Room 1", true, {},
     "'Budget review 2' was deleted at Zoho CRM; your newer changes were kept and will be sent as a new event."},
    {"deleted here then changed there",
     nullptr, bothAt(10, 0), moveRoom, bothAt(10, 1),
     "Budget review", "Room 9", false, {},
     "'Budget review' was changed at Zoho CRM after you deleted it; its version was kept."},
    {"changed there then deleted here",
     nullptr, bothAt(10, 1), moveRoom, bothAt(10, 0),
     "Budget review", "Room 1", true, {"Budget review"}, ""},
};

class BothSidesTable : public BothSides, public ::testing::WithParamInterface<BothCase> {};

TEST_P(BothSidesTable, KeepsWhatEachSideChangedAndTellsWhatLost) {
    const auto& c = GetParam();
    if (c.here) {
        editHere(c.here, c.hereAt);
    } else {
        store.softDelete(id);
        auto row = *store.event(id);
        row.modifiedPC = c.hereAt;
        store.save(row);
    }
    RemoteEvent change = serviceCopy(c.thereAt);
    change.event.etag = "v2";
    if (c.there) {
        c.there(change);
    } else {
        change.deleted = true;
    }
    syncMerge::apply(store, pullOf(change), bothSid, bothAt(11, 0), &notes);

    const auto rows = store.events(bothSid);
    const auto live = std::find_if(rows.begin(), rows.end(), [](const CalendarEvent& e) { return !e.deleted; });
    if (c.subject) {
        const auto row = c.here ? store.event(live == rows.end() ? id : live->id()) : store.event(id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->subject, *c.subject);
        EXPECT_EQ(row->location, c.location);
        EXPECT_EQ(row->dirty, c.dirty);
    } else {
        EXPECT_FALSE(store.event(id));
    }
    EXPECT_EQ(restoreDeleted(), c.restoreDeleted);
    EXPECT_EQ(notes.sentences.empty() ? "" : notes.sentences.front(), c.note);
}

INSTANTIATE_TEST_SUITE_P(Table, BothSidesTable, ::testing::ValuesIn(bothCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

TEST_F(BothSides, MergedRowSendsOnlyItsOwnChangeAgainstTheServicesNewCopy) {
    editHere(retitle, bothAt(10, 0));
    auto change = serviceCopy(bothAt(10, 1));
    change.event.etag = "v2";
    moveRoom(change);
    syncMerge::apply(store, pullOf(change), bothSid, bothAt(11, 0));

    const auto row = *store.event(id);
    EXPECT_EQ(row.etag, "v2"); // the next write goes against the service's current version
    const auto bases = store.syncBases({id});
    ASSERT_TRUE(bases.contains(id));
    EXPECT_EQ(bases.at(id).location, "Room 9");
    EXPECT_EQ(eventFields::toSend(row, &bases.at(id)), fields({EventField::subject}));
}

TEST_F(BothSides, AChangeMeantForTheWholeSeriesStaysSoWhenMerged) {
    editHere(
        [](CalendarEvent& e) {
            e.subject = "Every review";
            e.etag = std::string(wholeSeriesEtag);
        },
        bothAt(10, 0));
    auto change = serviceCopy(bothAt(10, 1));
    change.event.etag = "v2";
    moveRoom(change);
    syncMerge::apply(store, pullOf(change), bothSid, bothAt(11, 0));
    const auto row = *store.event(id);
    EXPECT_EQ(row.subject, "Every review");
    EXPECT_EQ(row.location, "Room 9");
    EXPECT_EQ(row.etag, std::string(wholeSeriesEtag));
}

TEST_F(BothSides, PushedCopyBecomesTheBase) {
    editHere(retitle, bothAt(10, 0));
    const auto dirty = store.dirtyEvents(bothSid);
    PushResult sent{id, std::nullopt, "v2", false, std::nullopt};
    syncMerge::applyPushResults(store, {sent}, dirty, bothAt(10, 5));
    const auto bases = store.syncBases({id});
    ASSERT_TRUE(bases.contains(id));
    EXPECT_EQ(bases.at(id).subject, "Budget review 2");
    EXPECT_EQ(bases.at(id).etag, "v2");

    // A later change of another field at the service is then taken without a conflict.
    editHere([](CalendarEvent& e) { e.note = "Mine"; }, bothAt(10, 10));
    auto change = serviceCopy(bothAt(10, 11));
    change.event.subject = "Budget review 2";
    moveRoom(change);
    syncMerge::apply(store, pullOf(change), bothSid, bothAt(11, 0), &notes);
    const auto row = *store.event(id);
    EXPECT_EQ(row.note, "Mine");
    EXPECT_EQ(row.location, "Room 9");
    EXPECT_TRUE(notes.sentences.empty());
}

TEST_F(BothSides, ItemGoneAtThePushKeepsTheEditAndSaysSo) {
    editHere(retitle, bothAt(10, 0));
    const auto dirty = store.dirtyEvents(bothSid);
    PushResult gone{id, std::nullopt, std::nullopt, true, std::nullopt};
    EXPECT_TRUE(syncMerge::applyPushResults(store, {gone}, dirty, bothAt(10, 5), &notes));
    EXPECT_FALSE(store.event(id));
    EXPECT_EQ(restoreDeleted(), std::vector<std::string>{"Budget review 2"});
    ASSERT_EQ(notes.sentences.size(), 1U);
    EXPECT_EQ(notes.sentences.front(),
              "'Budget review 2' was deleted at Zoho CRM; your unsent changes are in Restore Deleted.");

    // Restored, it is sent again as a new item.
    const auto kept = store.deletedEvents().front();
    store.restore(kept.id());
    const auto restored = *store.event(kept.id());
    EXPECT_TRUE(restored.dirty);
    EXPECT_FALSE(restored.externalId);
}

TEST_F(BothSides, RefusedPushMergesTheServicesCopyAndKeepsTheOwnChange) {
    editHere(retitle, bothAt(10, 0));
    const auto dirty = store.dirtyEvents(bothSid);
    PushResult refused{id, std::nullopt, std::nullopt, false, "changed there too"};
    auto current = serviceCopy(bothAt(10, 1));
    current.event.etag = "v2";
    moveRoom(current);
    refused.replacement = current;
    syncMerge::applyPushResults(store, {refused}, dirty, bothAt(10, 5), &notes);
    const auto row = *store.event(id);
    EXPECT_EQ(row.subject, "Budget review 2");
    EXPECT_EQ(row.location, "Room 9");
    EXPECT_EQ(row.etag, "v2");
    EXPECT_TRUE(row.dirty);
    EXPECT_TRUE(notes.sentences.empty());
}

// ---- Through the engine ----------------------------------------------------------------------

TEST_F(BothSides, EngineHandsThePushTheBaseAndTellsTheSource) {
    SyncEngine engine(store, [] { return bothAt(11, 0); });
    auto connector = std::make_shared<test::FakeConnector>(SourceKind::zoho);
    engine.registerConnector(connector, bothSid);

    // A title edited here while the service deleted nothing and changed another field.
    editHere(retitle, bothAt(10, 0));
    auto change = serviceCopy(bothAt(10, 1));
    change.event.etag = "v2";
    moveRoom(change);
    connector->setPullResult(pullOf(change));
    engine.sync(bothSid);
    const auto bases = connector->pushBases();
    ASSERT_EQ(bases.size(), 1U);
    ASSERT_EQ(bases.front().size(), 1U);
    ASSERT_TRUE(bases.front().front());
    const auto pushed = connector->pushes().front().front();
    EXPECT_EQ(eventFields::toSend(pushed, &*bases.front().front()), fields({EventField::subject}));

    // Deleted at the service with a newer edit of the same title pending: told on the source.
    editHere([](CalendarEvent& e) { e.subject = "Budget review 3"; }, bothAt(10, 30));
    auto deletion = serviceCopy(bothAt(10, 40));
    deletion.deleted = true;
    connector->setPullResult(pullOf(deletion));
    engine.sync(bothSid);
    EXPECT_EQ(store.source(bothSid)->lastError,
              "'Budget review 3' was deleted at Zoho CRM; your unsent changes are in Restore Deleted.");
}

} // namespace
} // namespace harbinet
