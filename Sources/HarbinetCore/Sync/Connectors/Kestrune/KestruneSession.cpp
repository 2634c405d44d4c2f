// The Kestrune request layer and session.
#include "Sync/Connectors/Kestrune/KestruneSession.h"

#include "Sync/Connectors/Kestrune/KestruneText.h"
#include "Util/OutsideJson.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using kestruneText::str;

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    // std::tolower is undefined for negative values, so each byte goes through unsigned char
    // first.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// https anywhere; plain http only to the loopback literal, where nothing leaves the machine.
bool isSafeBase(std::string_view base) {
    // The longest prefix tested below is 16 characters and one more character is read after it, so
    // lowering the first 24 is enough, however long the address is.
    const std::string lower = lowerAscii(base.substr(0, std::min<std::size_t>(base.size(), 24)));
    if (lower.starts_with("https://")) {
        return true;
    }
    static constexpr std::string_view loopback = "http://127.0.0.1";
    if (!lower.starts_with(loopback)) {
        return false;
    }
    return lower.size() == loopback.size() || lower[loopback.size()] == ':' || lower[loopback.size()] == '/';
}

std::string address(const std::string& base, std::string_view path) {
    std::string url = base;
    // The base may come with or without its final slash; the path must not begin with one, or the
    // address would hold two.
    if (!url.ends_with('/')) {
        url.push_back('/');
    }
    url.append(path);
    return url;
}

// "5b" gives "5", while an empty piece or "beta" gives "0". The digits stay text, so no number is
// too long and leading zeros are kept.
std::string leadingDigits(std::string_view piece) {
    const auto end = std::find_if(piece.begin(), piece.end(), [](char c) { return c < '0' || c > '9'; });
    return end == piece.begin() ? std::string("0") : std::string(piece.begin(), end);
}

} // namespace

KestruneSession::KestruneSession(KestruneAuth auth, std::string baseURL, std::string build,
                                 std::string version, HttpTransport transport)
    : auth_(std::move(auth)), baseURL_(std::move(baseURL)), build_(std::move(build)),
      version_(threeNumberVersion(version)), transport_(std::move(transport)) {}

// Sends `fields` as they are: the caller puts in the credentials and the session, and this neither
// logs in nor retries.
Json KestruneSession::post(std::string_view path, const Json& fields, Milliseconds timeout) const {
    if (!isSafeBase(baseURL_)) {
        // The body carries the password digest: it never travels unencrypted.
        throw SyncError::notConfigured("The Kestrune address must be a secure (https) address.");
    }
    HttpRequest request;
    request.method = "POST";
    request.url = address(baseURL_, path);
    request.headers = {{"Content-Type", "application/json"}};
    // With the default handler, dump throws on text that isn't valid UTF-8; `replace` sends the
    // replacement character instead.
    request.body = fields.dump(-1, ' ', false, Json::error_handler_t::replace);
    request.timeout = timeout;

    const HttpResponse response = transport_(request);
    if (response.status != 200) {
        // The service's own words, when its answer has them, after the request's secrets (the
        // password digest, the session) are hidden.
        std::optional<Json> refusal = outsideJson::parse(response.body);
        const Json said = refusal && refusal->is_object() ? std::move(*refusal) : Json::object();
        // "Error" is read only when the "Message" key is absent; an empty "Message" still wins.
        const std::string message = said.contains("Message") ? str(said, "Message") : str(said, "Error");
        const std::string line = redactor(request).line(message);
        throw SyncError::server("Kestrune answered " + std::to_string(response.status) + " to " +
                                std::string(path) + (line.empty() ? "." : ": " + line));
    }
    // Anything but a JSON object reads as null, which the login, the pull and the push each
    // refuse with their own error (an empty object is an answer: a push's "nothing to report").
    std::optional<Json> answer = outsideJson::parse(response.body);
    return answer && answer->is_object() ? std::move(*answer) : Json();
}

// The digest and session are named besides the request's own secrets because login passes an empty
// request, and because the session held now may differ from the one sent. It takes the lock
// through session(), so it must not be called with lock_ held.
Redactor KestruneSession::redactor(const HttpRequest& request) const {
    Redactor redactor;
    redactor.secretsOf(request).secret(auth_.passwordHash).secret(session().value_or(""));
    return redactor;
}

Json KestruneSession::call(std::string_view path, const Json& fields) {
    if (!session()) {
        login();
    }
    Json body = {{"Username", auth_.username}, {"Password", auth_.passwordHash}};
    if (fields.is_object()) {
        // A field named like a credential replaces it, but "Session" can't be overridden:
        // putSession runs after this loop.
        for (const auto& [name, value] : fields.items()) {
            body[name] = value;
        }
    }
    putSession(body);
    Json answer = post(path, body, dataTimeout);

    const std::string complaint = str(answer, "Error") + " " + str(answer, "Message");
    // The test is a plain substring match on both texts, in any case. It sees only answers with
    // status 200, since post throws on the others.
    if (kestruneText::lowercased(complaint).find("session") == std::string::npos) {
        return answer;
    }
    login();
    // The body still carries the session the service complained about, so it must be replaced
    // before the repeat. The same fields go out twice in this case.
    putSession(body);
    return post(path, body, dataTimeout);
}

// The new session is stored only as the last step, so a login that throws leaves the one already
// held in place.
void KestruneSession::login() {
    if (auth_.username.empty() || auth_.passwordHash.empty()) {
        throw SyncError::notSignedIn();
    }
    const Json request = {
        {"Username", auth_.username},
        {"Password", auth_.passwordHash},
        {"DeviceId", auth_.deviceId},
        {"Build", build_},
        {"Platform", 2},
        {"Version", version_},
        {"Info", "Sync=Manual;HBTP;PIM=Kestrune"},
        {"Settings", ""},
    };
    const Json answer = post("login.php", request, shortTimeout);
    const std::string result = str(answer, "Result");
    if (result == "1") {
        throw SyncError::unauthorized("Kestrune didn't accept that email and password.");
    }
    // The login's message is the service's text: it may repeat the digest it was sent.
    const auto message = [&] { return redactor(HttpRequest{}).line(str(answer, "Message")); };
    if (result == "2") {
        throw SyncError::server("Kestrune asked to use another server: " + message());
    }
    // Any "Result" other than "1" or "2" is judged by this text alone: a session that isn't empty
    // means success.
    std::string session = str(answer, "Session");
    if (session.empty()) {
        throw SyncError::server("Kestrune login failed. " + message());
    }
    setSession(std::move(session));
}

void KestruneSession::signOut() noexcept {
    // Works on a copy, so the lock is free during the request. It posts directly because `call`
    // could log in again while signing out.
    if (const auto current = session()) {
        try {
            post("logout.php",
                 {{"Username", auth_.username}, {"Password", auth_.passwordHash}, {"Session", *current}},
                 shortTimeout);
        } catch (...) {
            // The session is forgotten whatever the service (or the network) says.
        }
    }
    std::lock_guard lock(lock_);
    session_.reset();
}

bool KestruneSession::hasSession() const {
    return session().has_value();
}

SyncError KestruneSession::subscriptionRequired(const std::string& message) {
    return SyncError::subscriptionRequired("Kestrune subscription required. " + message);
}

std::string KestruneSession::threeNumberVersion(std::string_view version) {
    std::string parts[3] = {"0", "0", "0"};
    std::size_t start = 0;
    for (auto& part : parts) {
        // "2.5b" gives "2" and "5", then start is 5, past the size of 4, and the last part stays
        // "0": "2.5.0". Without this check substr would throw. Parts after the third are ignored.
        if (start > version.size()) {
            break;
        }
        // Without another dot, find gives npos, which min turns into the end of the text.
        const auto end = std::min(version.find('.', start), version.size());
        part = leadingDigits(version.substr(start, end - start));
        start = end + 1;
    }
    return parts[0] + "." + parts[1] + "." + parts[2];
}

// Returns a copy, since a reference would be read after the lock is released.
std::optional<std::string> KestruneSession::session() const {
    std::lock_guard lock(lock_);
    return session_;
}

void KestruneSession::setSession(std::string session) {
    std::lock_guard lock(lock_);
    session_ = std::move(session);
}

void KestruneSession::putSession(Json& body) const {
    if (const auto current = session()) {
        body["Session"] = *current;
    } else {
        // Another thread may sign out between the login and this call; erasing keeps a repeated
        // body from carrying the old session.
        body.erase("Session");
    }
}

} // namespace harbinet
