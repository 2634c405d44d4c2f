// The daily check-in with the maker's server and the download of a newer build.
#include "Updates/UpdateCheck.h"

#include "Sync/Transport/TransportError.h"
#include "Updates/DownloadFile.h"
#include "Util/DecimalText.h"
#include "Util/OutsideJson.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

namespace harbinet {
namespace {

using json = nlohmann::json;

constexpr const char* stateKey = "UpdateCheckState";
// Seconds from 1970-01-01 to 2001-01-01, the epoch of the stored lastCheck.
constexpr double referenceEpochSeconds = 978'307'200.0;
constexpr Milliseconds checkinTimeout{15'000};
// The installer goes straight to its file as it arrives; it is tens of megabytes, so this cap
// only stops a runaway answer from filling the disk.
constexpr std::size_t installerCap = 1024u * 1024u * 1024u;
constexpr Milliseconds downloadTimeout{30 * 60'000};

// ---------------------------------------------------------------------------------------------
// The server's answer

// A member as text: a string unchanged, a number or Boolean as its decimal text, anything
// else (absent, null, array, object) as "".
std::string memberText(const json& answer, const char* name) {
    const auto it = answer.find(name);
    if (it == answer.end()) {
        return {};
    }
    if (it->is_string()) {
        return it->get<std::string>();
    }
    if (it->is_boolean()) {
        return it->get<bool>() ? "1" : "0";
    }
    if (it->is_number_unsigned()) {
        return std::to_string(it->get<std::uint64_t>());
    }
    if (it->is_number_integer()) {
        return std::to_string(it->get<std::int64_t>());
    }
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // 2100.0 reads as "2100"; anything fractional or huge keeps its JSON spelling.
        if (std::trunc(value) == value && std::fabs(value) < 9.2e18) {
            return std::to_string(static_cast<std::int64_t>(value));
        }
        return it->dump();
    }
    return {};
}

// A decimal integer: an optional sign and digits only; 0 for anything else or out of range.
std::int64_t buildNumber(const std::string& text) {
    return parseDecimalInt64(text).value_or(0);
}

// ---------------------------------------------------------------------------------------------
// The stored form

std::optional<UpdateCheck::State> decodeState(const std::string& bytes) {
    const auto parsed = outsideJson::parse(bytes);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const json& stored = *parsed;
    const auto build = stored.find("build");
    const auto smessage = stored.find("smessage");
    const auto umessage = stored.find("umessage");
    const auto lastCheck = stored.find("lastCheck");
    if (build == stored.end() || !build->is_number_integer() || smessage == stored.end() ||
        !smessage->is_string() || umessage == stored.end() || !umessage->is_string() ||
        lastCheck == stored.end() || !lastCheck->is_number()) {
        return std::nullopt;
    }
    if (build->is_number_unsigned() && build->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    const auto when = instantFromSeconds(lastCheck->get<double>() + referenceEpochSeconds);
    if (!when) {
        return std::nullopt;
    }
    UpdateCheck::State state;
    state.build = build->get<std::int64_t>();
    state.smessage = smessage->get<std::string>();
    state.umessage = umessage->get<std::string>();
    state.lastCheck = *when;
    return state;
}

std::string encodeState(const UpdateCheck::State& state) {
    const json stored = {
        {"build", state.build},
        {"smessage", state.smessage},
        {"umessage", state.umessage},
        {"lastCheck", secondsSinceEpoch(state.lastCheck) - referenceEpochSeconds},
    };
    // Texts came from the server; a malformed byte is replaced rather than failing the write.
    return stored.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::string UpdateCheck::downloadURL() {
    return std::string(downloadBase) + std::string(installerFileName);
}

UpdateCheck::UpdateCheck(std::int64_t currentBuild, SettingsStore& defaults, HttpTransport transport,
                         std::string checkinAddress, std::string downloadAddress)
    : currentBuild_(currentBuild), defaults_(defaults), transport_(std::move(transport)),
      checkinAddress_(std::move(checkinAddress)), downloadAddress_(std::move(downloadAddress)) {}

UpdateCheck::State UpdateCheck::state() const {
    const auto bytes = defaults_.data(stateKey);
    if (!bytes) {
        return State{};
    }
    return decodeState(*bytes).value_or(State{});
}

void UpdateCheck::setState(const State& state) {
    defaults_.setData(stateKey, encodeState(state));
}

bool UpdateCheck::isUpdateAvailable() const {
    return currentBuild_ < state().build;
}

std::string UpdateCheck::message() const {
    const State current = state();
    if (currentBuild_ < current.build) {
        if (!current.umessage.empty()) {
            return current.umessage;
        }
        return "Update available (build " + std::to_string(current.build) + ")";
    }
    return "Harbinet build " + std::to_string(currentBuild_);
}

std::string UpdateCheck::fetch(const std::string& url) const {
    HttpRequest request;
    request.url = url;
    request.timeout = checkinTimeout;
    request.mayLeaveOrigin = true; // the maker's server, not a calendar service's API
    const HttpResponse response = transport_(request);
    if (response.status != 200) {
        throw TransportError(TransportError::Code::badServerResponse);
    }
    return response.body;
}

UpdateCheck::CheckResult UpdateCheck::checkIn() {
    State current = state();
    const std::string url =
        checkinAddress_ + "?code=" + std::string(code) + "&build=" + std::to_string(currentBuild_);
    bool answered = false;
    try {
        const auto answer = outsideJson::parse(fetch(url));
        if (answer && answer->is_object()) {
            current.smessage = memberText(*answer, "smessage");
            current.umessage = memberText(*answer, "umessage");
            current.build = buildNumber(memberText(*answer, "build"));
            answered = true;
        }
    } catch (const std::exception&) {
        // No answer: keep the previous one. The attempt is still recorded below, so a failing
        // server is asked again only after the daily interval.
    }
    current.lastCheck = currentInstant();
    setState(current);
    return CheckResult{answered, currentBuild_ < current.build};
}

std::filesystem::path UpdateCheck::download(const std::filesystem::path& folder,
                                            const std::function<void(const std::filesystem::path&)>& reveal) {
    DownloadFile file(folder, installerFileName);
    HttpRequest request;
    request.url = downloadAddress_;
    request.timeout = downloadTimeout;
    request.mayLeaveOrigin = true; // the download page may hand the installer on to a file host
    request.maxResponseBytes = installerCap;
    request.bodySink = &file;
    const HttpResponse response = transport_(request);
    if (response.status != 200) {
        throw TransportError(TransportError::Code::badServerResponse);
    }
    const std::filesystem::path destination = folder / installerFileName;
    file.commit(destination);
    if (reveal) {
        reveal(destination);
    }
    return destination;
}

} // namespace harbinet
