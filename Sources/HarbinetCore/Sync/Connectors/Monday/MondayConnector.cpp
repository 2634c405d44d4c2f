// monday.com requests, the board list and the pull.
#include "Sync/Connectors/Monday/MondayConnector.h"

#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/Monday/MondayMapping.h"
#include "Sync/Contract/PagingGuard.h"
#include "Sync/Contract/ServiceAnswer.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Transport/Redactor.h"

#include <tuple>
#include <utility>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* serviceName = "monday.com";

constexpr const char* boardsDocument =
    "{ boards(limit: 200, state: active) { id name columns { title type } } }";
constexpr const char* firstPageDocument = "query ($b: [ID!]) { boards(ids: $b) { columns { id title type } "
                                          "items_page(limit: 200) { cursor items { id "
                                          "name updated_at column_values { id value text } } } } }";
constexpr const char* nextPageDocument =
    "query ($c: String!) { next_items_page(limit: 200, cursor: $c) { cursor items { id name updated_at "
    "column_values { id value text } } } }";

SyncError unreadable() {
    return SyncError::server("monday.com answered without the data Harbinet asked for.");
}

// `object[key]` when it is of the wanted kind, else null.
const Json* member(const Json& object, const char* key, Json::value_t kind) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it != object.end() && it->type() == kind ? &*it : nullptr;
}

// The GraphQL error an answer that passed the status check may still carry.
std::optional<std::string> graphQLError(const Json& answer) {
    if (const Json* errors = member(answer, "errors", Json::value_t::array); errors && !errors->empty()) {
        if (const Json* message = member(errors->front(), "message", Json::value_t::string)) {
            return message->get<std::string>();
        }
    }
    if (const Json* message = member(answer, "error_message", Json::value_t::string)) {
        return message->get<std::string>();
    }
    return std::nullopt;
}

// Whether a GraphQL error says the item named does not exist (deleted meanwhile): monday.com's
// error code "InvalidItemIdException" in the first error's "extensions".
bool itemMissing(const Json& answer) {
    const Json* errors = member(answer, "errors", Json::value_t::array);
    if (!errors || errors->empty()) {
        return false;
    }
    const Json* extensions = member(errors->front(), "extensions", Json::value_t::object);
    return extensions && CRM::text(*extensions, "code") == "InvalidItemIdException";
}

// An item page of a board query: its items and the cursor of the next page (empty at the end).
// A page without an item list is not one monday.com sends.
std::pair<const Json*, std::string> itemPage(const Json* page) {
    const Json* items = page ? member(*page, "items", Json::value_t::array) : nullptr;
    if (!items) {
        throw unreadable();
    }
    const Json* cursor = member(*page, "cursor", Json::value_t::string);
    return {items, cursor ? cursor->get<std::string>() : std::string()};
}

} // namespace

MondayConnector::MondayConnector(std::string token, ConnectorEnvironment environment)
    : MondayConnector(std::move(token), std::move(environment), Options{}) {}

MondayConnector::MondayConnector(std::string token, ConnectorEnvironment environment, Options options)
    : token_(std::move(token)), environment_(std::move(environment)), options_(std::move(options)) {}

// ---- Requests ------------------------------------------------------------------------------

std::optional<nlohmann::json> MondayConnector::query(const std::string& document,
                                                     const nlohmann::json& variables, bool* gone) const {
    HttpRequest request;
    request.method = "POST";
    request.url = options_.endpoint;
    request.timeout = 60s;
    request.headers = {
        {"Authorization", token_}, {"Content-Type", "application/json"}, {"API-Version", "2024-10"}};
    // Invalid UTF-8 in a subject is replaced rather than failing the whole body.
    request.body = Json{{"query", document}, {"variables", variables}}.dump(-1, ' ', false,
                                                                            Json::error_handler_t::replace);

    const HttpResponse response = environment_.transport(request);
    // The API token goes with every request, and an error may echo it.
    const Redactor redactor = Redactor().secretsOf(request).secret(token_);
    CRM::check(response, serviceName, redactor);
    // A body that is no JSON object (or nests too deep) is not an answer without data: it is one
    // that could not be read at all.
    const Json answer = serviceAnswer::read(response.body, serviceName);
    if (gone && itemMissing(answer)) {
        *gone = true;
        return std::nullopt;
    }
    if (const auto error = graphQLError(answer)) {
        const std::string said = redactor.line(*error);
        throw SyncError::server(std::string(serviceName) + ": " +
                                (said.empty() ? std::string("the request was refused.") : said));
    }
    if (const Json* data = member(answer, "data", Json::value_t::object)) {
        return *data;
    }
    return std::nullopt;
}

nlohmann::json MondayConnector::dataOf(const std::string& document, const nlohmann::json& variables) const {
    auto data = query(document, variables);
    if (!data) {
        throw unreadable();
    }
    return std::move(*data);
}

// ---- Boards --------------------------------------------------------------------------------

std::vector<RemoteCalendar> MondayConnector::listCalendars() {
    // Without "data" the board list is unknown, not empty: read as empty it would drop every
    // calendar and, with them, every event of the source.
    const Json data = dataOf(boardsDocument, Json::object());
    const Json* boards = member(data, "boards", Json::value_t::array);
    if (!boards) {
        throw unreadable();
    }
    std::vector<RemoteCalendar> calendars;
    for (const auto& board : *boards) {
        const std::string id = CRM::text(board, "id");
        if (id.empty()) {
            continue;
        }
        const Json* columns = member(board, "columns", Json::value_t::array);
        if (columns && mondayMapping::hasStartDateColumn(*columns)) {
            calendars.push_back(RemoteCalendar{id, CRM::text(board, "name"), std::nullopt, false, false});
        }
    }
    return calendars;
}

// ---- Pull ----------------------------------------------------------------------------------

PullResult MondayConnector::pull(const SyncState& state, const std::vector<SourceCalendar>& included) {
    PullResult result;
    result.newState = state;
    result.isComplete = true;
    const Calendar user = environment_.userZone();
    const Instant now = environment_.now();
    for (const auto& board : included) {
        pullBoard(board.remoteId, user, now, result);
    }
    return result;
}

void MondayConnector::pullBoard(const std::string& boardId, const Calendar& user, Instant now,
                                PullResult& result) const {
    const Json data = dataOf(firstPageDocument, Json{{"b", Json::array({boardId})}});
    const Json* boards = member(data, "boards", Json::value_t::array);
    if (!boards) {
        throw unreadable();
    }
    if (boards->empty() || !boards->front().is_object()) {
        return; // the board is gone
    }
    const Json& board = boards->front();
    const Json* columnList = member(board, "columns", Json::value_t::array);
    const Columns cols = mondayMapping::columns(columnList ? *columnList : Json::array());
    if (!cols.start) {
        return;
    }

    PagingGuard guard(serviceName);
    auto [items, cursor] = itemPage(member(board, "items_page", Json::value_t::object));
    Json next; // keeps the page that `items` points into alive
    while (true) {
        for (const auto& item : *items) {
            if (auto event = mondayMapping::event(item, cols, boardId, user, now)) {
                const auto modified = event->modifiedHH;
                result.changes.emplace_back(std::move(*event), std::nullopt, modified, false);
            }
        }
        guard.holding(result.changes.size(), environment_.recordsPerPull);
        if (cursor.empty()) {
            return;
        }
        guard.nextPage(cursor);
        next = dataOf(nextPageDocument, Json{{"c", cursor}});
        std::tie(items, cursor) = itemPage(member(next, "next_items_page", Json::value_t::object));
    }
}

} // namespace harbinet
