// The Kestrune pull: an unchanged account costs one request; a changed table is read from its
// high-water mark in pages of the right shape; rows this computer uploaded are skipped;
// categories come from both tables, one per name; the sync state moves only forward; and a
// page that fails, lacks the table's rows, repeats rows, is longer than asked for or is full
// of rows without ids fails the whole pull; a pull reads a bounded number of rows, and an
// answer too large for the transport's cap is asked for again in smaller pages.
#include "Support/FakeHttpTransport.h"
#include "Sync/Connectors/Kestrune/KestruneConnector.h"

#include <date/date.h>
#include <gtest/gtest.h>
#include <mutex>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::RecordedRequest;
using test::ScriptedReply;
using namespace std::chrono_literals;

// Midnight UTC at the start of June 1, 2024, a fixed clock that lies after the modification times
// used in the rows below.
const Instant kestrunePullNow = Instant{date::sys_days{date::year{2024} / 6 / 1}};

// The default device differs from the connector's "DEV-1", so a row counts as someone else's
// unless a test passes that id.
Json calendarRow(const std::string& id, const std::string& modified, const std::string& device = "OTHER") {
    return {{"Id", id},
            {"Subject", "Event " + id},
            {"StartTimeUTC", "2024-05-02 08:00:00"},
            {"EndTimeUTC", "2024-05-02 09:00:00"},
            {"Modified", modified},
            {"DeviceId", device}};
}

// firstId lets a later page go on where the one before it ended: rows(500, 10) gives R10 to R509.
// Pages with overlapping ids would be taken for repeated rows.
Json rows(std::size_t count, std::size_t firstId = 0) {
    Json list = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back(calendarRow("R" + std::to_string(firstId + i), "2024-05-02 10:00:00"));
    }
    return list;
}

// Scripts a service with three endpoints. The handlers look up stampsAnswer and pageAnswer when a
// request arrives, so a test can call stamps() or data() again between two pulls and the same
// connector sees the new answers.
struct KestrunePullTest : ::testing::Test {
    KestrunePullTest() {
        fake.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
        fake.onRequest("POST", "/v1/modified.php", [this](const RecordedRequest&) {
            std::lock_guard lock(scriptMutex);
            return ScriptedReply::json(stampsAnswer.dump());
        });
        fake.onRequest("POST", "/v1/getdata.php", [this](const RecordedRequest& request) {
            const Json body = Json::parse(request.body);
            const std::string table = body["Table"];
            // The lock is held while pageAnswer runs, and std::mutex can't be locked twice by one
            // thread. A scripted answer must therefore not call stamps() or data().
            std::lock_guard lock(scriptMutex);
            return ScriptedReply::json(Json{{table, pageAnswer(table, body)}}.dump());
        });
    }

    // The connector is made on first use and kept, so that several pulls in one test go through
    // the same object, as they do in EmptyStampsMakeATableBeReadEveryTime.
    KestruneConnector& connector() {
        if (!made) {
            made = std::make_unique<KestruneConnector>(
                KestruneAuth::make("me@example.org", "hash", "DEV-1"),
                ConnectorEnvironment{.clock = [] { return kestrunePullNow; },
                                     .zone = Calendar::utc(),
                                     .transport = fake.transport()},
                KestruneConnector::Options{"7", "1.0", "https://kestrune.test/v1/"});
        }
        return *made;
    }

    // modD is the stamp of the Calendar table and modY that of the Category table. A table whose
    // stamp equals the saved one, and which has a saved mark, is not read.
    void stamps(const std::string& modD, const std::string& modY) {
        std::lock_guard lock(scriptMutex);
        stampsAnswer = {{"ModifiedD", modD}, {"ModifiedY", modY}};
    }
    // Answers each getdata.php request with the rows `answer(table, body)` gives.
    void data(std::function<Json(const std::string& table, const Json& body)> answer) {
        std::lock_guard lock(scriptMutex);
        pageAnswer = std::move(answer);
    }

    // The parsed bodies of the requests sent to one path, in the order they were made.
    std::vector<Json> bodies(const std::string& path) const {
        std::vector<Json> out;
        for (const auto& request : fake.requests()) {
            if (test::FakeHttpTransport::recorded(request).path == path) {
                out.push_back(Json::parse(request.body));
            }
        }
        return out;
    }
    // What the page requests asked for, without the credentials.
    std::vector<Json> pageRequests() const {
        // Erasing a key that isn't there does nothing, so this holds for bodies with or without a
        // session. What remains is compared whole, which also shows that a first read sends no
        // Modified member.
        auto out = bodies("/v1/getdata.php");
        for (auto& body : out) {
            body.erase("Username");
            body.erase("Password");
            body.erase("Session");
        }
        return out;
    }

    // externalId is read without a check, so each change in the result must carry an id.
    static std::vector<std::string> ids(const PullResult& result) {
        std::vector<std::string> out;
        for (const auto& change : result.changes) {
            out.push_back(*change.event.externalId);
        }
        return out;
    }

    test::FakeHttpTransport fake;
    std::mutex scriptMutex;
    Json stampsAnswer = Json::object();
    // Without a call to data() a table answers with an empty list, which ends its read at the
    // first page.
    std::function<Json(const std::string&, const Json&)> pageAnswer = [](const std::string&, const Json&) {
        return Json::array();
    };
    // Declared after fake and therefore destroyed before it, so the connector is gone by the time
    // its transport's owner goes away.
    std::unique_ptr<KestruneConnector> made;
    // The state after a finished sync: a stamp and a high-water mark for each of the two tables.
    // The last key belongs to nobody here and shows that a pull carries over entries it doesn't
    // know.
    const CalendarConnector::SyncState synced{{"modD", "A"},
                                              {"hwm", "2024-05-01 10:00:00"},
                                              {"modY", "B"},
                                              {"catHwm", "2024-04-01 09:00:00"},
                                              {"someone.else", "kept"}};
};

TEST_F(KestrunePullTest, UnchangedStampsCostOneRequestAndNoLogin) {
    stamps("A", "B");
    const PullResult result = connector().pull(synced, {});
    EXPECT_TRUE(result.changes.empty());
    EXPECT_EQ(result.newState, synced);
    EXPECT_FALSE(result.isComplete);
    EXPECT_TRUE(result.resetCalendars.empty());
    EXPECT_TRUE(result.categories.empty());

    // The single request is the one for the stamps, so neither a login nor a page was sent. The
    // body checked below holds the credentials and no session, which is why no login is needed
    // first.
    ASSERT_EQ(fake.requestCount(), 1u);
    EXPECT_EQ(fake.requests()[0].url, "https://kestrune.test/v1/modified.php");
    EXPECT_EQ(fake.requests()[0].timeout, 20s);
    EXPECT_EQ(bodies("/v1/modified.php")[0],
              (Json{{"Username", "me@example.org"}, {"Password", "hash"}, {"DeviceId", "DEV-1"}}));
}

TEST_F(KestrunePullTest, ChangedCalendarIsReadFromItsMarkAndTheMarkMovesOnlyForward) {
    stamps("A2", "B");
    data([](const std::string&, const Json&) {
        // Relative to the mark of 10:00 the rows are later, earlier and without a time. All three
        // are reported as changes; the times matter for the new mark alone, which goes to 11:00.
        return Json{calendarRow("1", "2024-05-01 11:00:00"), calendarRow("2", "2024-05-01 09:00:00"),
                    calendarRow("3", "")};
    });
    const PullResult result = connector().pull(synced, {});

    // Category isn't read, since its stamp is still "B". With a mark to start from, the first page
    // asks for just 10 rows, and the three that came are fewer than that, so no second page
    // follows.
    EXPECT_EQ(
        pageRequests(),
        (std::vector<Json>{
            {{"Table", "Calendar"}, {"Limit", "10"}, {"Offset", "0"}, {"Modified", "2024-05-01 10:00:00"}}}));
    const auto pageRequest = fake.requests().back();
    EXPECT_EQ(pageRequest.timeout, 300s);
    EXPECT_EQ(pageRequest.maxResponseBytes, std::nullopt) << "the transport's cap, as for every connector";

    EXPECT_EQ(ids(result), (std::vector<std::string>{"1", "2", "3"}));
    // Starting from a copy of the old state checks that nothing but the calendar's stamp and mark
    // has changed.
    auto expectedState = synced;
    expectedState["modD"] = "A2";
    expectedState["hwm"] = "2024-05-01 11:00:00";
    EXPECT_EQ(result.newState, expectedState);

    // Rows no later than the mark leave it where it was.
    data([](const std::string&, const Json&) { return Json{calendarRow("4", "2024-04-01 00:00:00")}; });
    // The old state is passed in again, so "A2" still differs from its "A" and the table is read a
    // second time. The row from April must not pull the mark back.
    EXPECT_EQ(connector().pull(synced, {}).newState.at("hwm"), "2024-05-01 10:00:00");
}

TEST_F(KestrunePullTest, AFullFirstPageLeadsOnToPagesOf500FromTheSameMark) {
    stamps("A2", "B");
    data([](const std::string&, const Json& body) {
        const std::string offset = body["Offset"];
        // A page with as many rows as were asked for means that there may be more. 10 of 10 leads
        // to offset 10, 500 of 500 to offset 510, and the empty page there ends the read.
        return offset == "0" ? rows(10) : offset == "10" ? rows(500, 10) : Json::array();
    });
    const PullResult result = connector().pull(synced, {});
    const Json mark = "2024-05-01 10:00:00";
    // The offset counts rows within one query, so the mark has to stay the same on all three
    // pages, although the rows already read are newer. Moving it between pages would make the
    // offset skip rows.
    EXPECT_EQ(pageRequests(),
              (std::vector<Json>{
                  {{"Table", "Calendar"}, {"Limit", "10"}, {"Offset", "0"}, {"Modified", mark}},
                  {{"Table", "Calendar"}, {"Limit", "500"}, {"Offset", "10"}, {"Modified", mark}},
                  {{"Table", "Calendar"}, {"Limit", "500"}, {"Offset", "510"}, {"Modified", mark}}}));
    EXPECT_EQ(result.changes.size(), 510u);
}

TEST_F(KestrunePullTest, FirstPullReadsBothTablesInFullWithOneLogin) {
    // No state is saved yet, so both tables are read without a mark. Such a read starts with pages
    // of 500 straight away, as there is no small set of changes to expect.
    stamps("D1", "Y1");
    data([](const std::string& table, const Json&) {
        if (table == "Category") {
            return Json{{{"Name", "Work"}, {"Color", "3:0080FF"}, {"Modified", "2024-04-02 08:00:00"}}};
        }
        return Json{calendarRow("1", "2024-05-03 08:00:00")};
    });
    const CalendarConnector::SyncState empty;
    const PullResult result = connector().pull(empty, {});
    // Category comes before Calendar. The order matters where both name the same category, since
    // the later one wins.
    EXPECT_EQ(pageRequests(),
              (std::vector<Json>{{{"Table", "Category"}, {"Limit", "500"}, {"Offset", "0"}},
                                 {{"Table", "Calendar"}, {"Limit", "500"}, {"Offset", "0"}}}));
    EXPECT_EQ(bodies("/v1/login.php").size(), 1u);
    // The marks are separate: May 3 comes from the calendar row and April 2 from the category row.
    // The four keys are the whole state that a pull from nothing leaves behind.
    EXPECT_EQ(result.newState, (CalendarConnector::SyncState{{"modD", "D1"},
                                                             {"modY", "Y1"},
                                                             {"hwm", "2024-05-03 08:00:00"},
                                                             {"catHwm", "2024-04-02 08:00:00"}}));
    EXPECT_EQ(result.categories, (std::vector<Category>{{0, "Work", "FF8000", 3}}));
}

TEST_F(KestrunePullTest, RowsWithoutModificationTextsLeaveNoMarkSoTheNextPullReadsInFull) {
    stamps("D1", "");
    data([](const std::string& table, const Json&) {
        return table == "Category" ? Json::array() : Json{calendarRow("1", "")};
    });
    const PullResult first = connector().pull({}, {});
    // A missing mark is left out of the state, not saved as an empty text, whereas the empty
    // category stamp is saved as it came.
    EXPECT_EQ(first.newState, (CalendarConnector::SyncState{{"modD", "D1"}, {"modY", ""}}));

    const std::size_t before = bodies("/v1/getdata.php").size();
    // The calendar's stamp is still "D1", equal to the saved one, but without a mark the table is
    // read again all the same. Each table answers with a short page, hence the two further
    // requests.
    connector().pull(first.newState, {});
    EXPECT_EQ(bodies("/v1/getdata.php").size() - before, 2u) << "both tables again, without a mark";
}

TEST_F(KestrunePullTest, EmptyStampsMakeATableBeReadEveryTime) {
    // The category stamp equals the saved "B", so each of the two pulls reads one short Calendar
    // page and nothing else.
    stamps("", "B");
    data([](const std::string&, const Json&) { return Json::array(); });
    connector().pull(synced, {});
    connector().pull(synced, {});
    EXPECT_EQ(pageRequests().size(), 2u);
    EXPECT_EQ(pageRequests()[0]["Table"], "Calendar");
}

TEST_F(KestrunePullTest, OwnRowsAndUnusableRowsAreSkipped) {
    stamps("A2", "B");
    // A deletion made by this device is skipped like its other rows, so it needs the Deleted flag
    // on top of the device's own id.
    Json ownDeletion = calendarRow("own-deleted", "2024-05-02 00:00:00", "DEV-1");
    ownDeletion["Deleted"] = "1";
    // It has neither times nor a modification text: an id is enough for a deletion.
    Json otherDeletion = {{"Id", "gone"}, {"Deleted", 1}, {"DeviceId", "OTHER"}};
    data([&](const std::string&, const Json&) {
        // Six rows are fewer than the 10 asked for, so one page is the whole read. The last two,
        // one without an id and one without a start, are passed over and don't fail the pull.
        return Json{calendarRow("mine", "2024-05-02 00:00:00", "DEV-1"),   ownDeletion,
                    calendarRow("theirs", "2024-05-02 00:00:00"),          otherDeletion,
                    {{"Id", ""}, {"StartTimeUTC", "2024-05-02 08:00:00"}}, {{"Id", "no-start"}}};
    });
    const PullResult result = connector().pull(synced, {});
    EXPECT_EQ(ids(result), (std::vector<std::string>{"theirs", "gone"}));
    EXPECT_TRUE(result.changes[1].deleted);
    EXPECT_EQ(result.newState.at("hwm"), "2024-05-02 00:00:00") << "own rows still move the mark";
}

TEST_F(KestrunePullTest, CategoriesFromBothTablesOnePerNameTheLastWins) {
    stamps("A2", "B2");
    data([](const std::string& table, const Json&) {
        // The category table is read first, so its "work" in black is later replaced by the
        // calendar row's "Work" in green, spelling included. "Old" is marked deleted and gives
        // nothing.
        if (table == "Category") {
            return Json{{{"Name", "work"}, {"Color", "1:000000"}},
                        {{"Name", "Home"}, {"Color", "2:0000FF"}},
                        {{"Name", "Old"}, {"Deleted", "1"}}};
        }
        Json row = calendarRow("1", "2024-05-02 00:00:00");
        // "Work" takes 5:00FF00 and "Travel" takes palette entry 30. "Extra" has no colour at its
        // position and doesn't become a category.
        row["Category"] = "Work\tTravel\tExtra";
        row["CategoryColors"] = "5:00FF00\t30";
        // The colours of this device's own rows are skipped along with the row, so "Home" keeps
        // index 2 from the category table and doesn't turn to 9.
        Json own = calendarRow("2", "2024-05-02 00:00:00", "DEV-1");
        own["Category"] = "Home";
        own["CategoryColors"] = "9:FFFFFF";
        return Json{row, own};
    });
    auto categories = connector().pull(synced, {}).categories;
    // Sorted by name so that the comparison doesn't depend on the order in which the pull lists
    // the categories.
    std::sort(categories.begin(), categories.end(),
              [](const Category& a, const Category& b) { return a.name < b.name; });
    EXPECT_EQ(categories,
              (std::vector<Category>{
                  {0, "Home", "FF0000", 2}, {0, "Travel", "9FDCC9", 30}, {0, "Work", "00FF00", 5}}));
}

// Either answer, read as the last page, would end the read early and save the table's stamp:
// the next pull would find the stamp unchanged and never read the rest.
TEST_F(KestrunePullTest, APageWithoutTheTablesRowsOrWithRowsReadBeforeFailsThePull) {
    const std::string noList = "Kestrune didn't answer with a list of events.";
    const struct {
        const char* name;
        Json later; // the answer to the pages after a full first one
        std::string error;
    } cases[] = {
        {"no member", Json::object(), noList},
        {"another table's", Json{{"Category", Json::array()}}, noList},
        {"null", Json{{"Calendar", nullptr}}, noList},
        {"not a list", Json{{"Calendar", "none"}}, noList},
        {"not rows", Json{{"Calendar", Json{1, 2}}}, noList},
        {"the first page again", Json{{"Calendar", rows(10)}}, "Kestrune sent the same rows twice."},
        // A page longer than asked for, or full of rows without ids, would keep the read going
        // for as long as the service likes.
        {"a page longer than asked for", Json{{"Calendar", rows(501, 10)}},
         "Kestrune sent more rows than asked for."},
        {"a full page of rows without ids", Json{{"Calendar", Json(500, Json::object())}},
         "Kestrune sent rows without ids."},
        {"not an object", Json("<html>"), noList},
    };
    // Each case has a transport and a connector of its own, so the reply scripted for one use is
    // there again and no session carries over from the case before.
    for (const auto& c : cases) {
        test::FakeHttpTransport local;
        local.on("POST", "/v1/modified.php", ScriptedReply::json(R"({"ModifiedD":"A2","ModifiedY":"B"})"));
        local.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
        // Ten rows fill the first page, which makes the connector ask for another and meet the
        // case's answer. In the case of 501 rows the ids go on from R10, so it is the length that
        // fails and not a repeat; the 500 rows without ids are exactly as many as asked for.
        local.once("POST", "/v1/getdata.php", ScriptedReply::json(Json{{"Calendar", rows(10)}}.dump()));
        local.on("POST", "/v1/getdata.php", ScriptedReply::json(c.later.dump()));
        KestruneConnector k(KestruneAuth::make("me", "hash", "DEV-1"),
                            ConnectorEnvironment{.transport = local.transport()},
                            KestruneConnector::Options{"7", "1.0", "https://kestrune.test/v1/"});
        try {
            k.pull(synced, {});
            // ADD_FAILURE lets the loop go on with the next case, where FAIL would leave the test.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const SyncError& error) {
            EXPECT_EQ(error, SyncError::server(c.error)) << c.name;
        }
    }
}

TEST_F(KestrunePullTest, APullReadsAtMostItsRowBoundAndAsksForSmallerPagesWhenAnAnswerIsTooLarge) {
    // Pages of 500 bare rows for ever: the read stops at the bound, before its stamp is saved.
    stamps("A2", "B");
    data([](const std::string& table, const Json& body) {
        if (table == "Category") {
            return Json::array();
        }
        // The ids go on from the offset, so no page repeats an earlier one, and each page is full,
        // so nothing but the bound ends the read. The rows have no start and give no events, yet
        // they count towards the bound.
        const std::size_t offset = std::stoul(body["Offset"].get<std::string>());
        Json page = Json::array();
        for (std::size_t i = 0; i < 500; ++i) {
            page.push_back({{"Id", std::to_string(offset + i)}});
        }
        return page;
    });
    // 200 pages of 500 rows reach the bound of 100000 exactly, and it takes the 201st to pass it.
    // With the single empty category page that makes 202 page requests.
    try {
        connector().pull({}, {});
        ADD_FAILURE() << "no error";
    } catch (const SyncError& error) {
        EXPECT_EQ(error,
                  SyncError::server("Kestrune sent more rows than Harbinet reads in one sync (100000)."));
    }
    // One category page, then calendar pages up to the bound and the one that passes it.
    EXPECT_EQ(pageRequests().size(), KestruneConnector::maxRowsPerPull / 500 + 2);

    // An answer over the transport's cap is asked for again with half as many rows.
    test::FakeHttpTransport local;
    local.on("POST", "/v1/modified.php", ScriptedReply::json(R"({"ModifiedD":"A2","ModifiedY":"B"})"));
    local.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
    // The replies are used in this order: 500 rows and then 250 are too many for the transport,
    // 125 get through. Those 125 fill their page, so a further one is asked for, and its 3 rows
    // end the read: 125 + 3 = 128 changes.
    local.once("POST", "/v1/getdata.php", ScriptedReply::failure(TransportError::Code::responseTooLarge));
    local.once("POST", "/v1/getdata.php", ScriptedReply::failure(TransportError::Code::responseTooLarge));
    local.once("POST", "/v1/getdata.php", ScriptedReply::json(Json{{"Calendar", rows(125)}}.dump()));
    local.on("POST", "/v1/getdata.php", ScriptedReply::json(Json{{"Calendar", rows(3, 125)}}.dump()));
    KestruneConnector k(KestruneAuth::make("me", "hash", "DEV-1"),
                        ConnectorEnvironment{.clock = [] { return kestrunePullNow; },
                                             .zone = Calendar::utc(),
                                             .transport = local.transport()},
                        KestruneConnector::Options{"7", "1.0", "https://kestrune.test/v1/"});
    // The category stamp matches and its mark is there, so that table is left alone. The calendar
    // has no mark, which makes its read start at 500 rows and not at 10.
    const CalendarConnector::SyncState calendarOnly{{"modY", "B"}, {"catHwm", "2024-04-01 09:00:00"}};
    EXPECT_EQ(k.pull(calendarOnly, {}).changes.size(), 128u);
    std::vector<std::pair<std::string, std::string>> asked;
    for (const auto& request : local.requests()) {
        if (test::FakeHttpTransport::recorded(request).path == "/v1/getdata.php") {
            const Json body = Json::parse(request.body);
            asked.emplace_back(body["Limit"], body["Offset"]);
        }
    }
    // The offset stays at 0 until rows have arrived, so the smaller requests skip nothing. The
    // reduced limit of 125 is kept for the page after it and doesn't go back to 500.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{
                         {"500", "0"}, {"250", "0"}, {"125", "0"}, {"125", "125"}}));
}

TEST_F(KestrunePullTest, AFailingPageFailsThePull) {
    // The fixture's own transport answers page requests with rows, so this test scripts a separate
    // one on which the stamps and the login succeed and the page requests fail.
    test::FakeHttpTransport failing;
    failing.on("POST", "/v1/modified.php", ScriptedReply::json(R"({"ModifiedD":"A2","ModifiedY":"B"})"));
    failing.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
    failing.on("POST", "/v1/getdata.php", ScriptedReply::text("down", 503));
    KestruneConnector k(KestruneAuth::make("me", "hash", "DEV-1"),
                        ConnectorEnvironment{.transport = failing.transport()},
                        KestruneConnector::Options{"7", "1.0", "https://kestrune.test/v1/"});
    try {
        k.pull(synced, {});
        FAIL() << "no error";
    } catch (const SyncError& error) {
        // The message names the status and the endpoint but not the body, so the "down" sent by
        // the service doesn't show up in it.
        EXPECT_EQ(error, SyncError::server("Kestrune answered 503 to getdata.php."));
    }
}

} // namespace
} // namespace harbinet
