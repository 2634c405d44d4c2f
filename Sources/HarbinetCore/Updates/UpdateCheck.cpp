#include "Updates/UpdateCheck.h"
#include "Util/DecimalText.h"

#include "Sync/Transport/TransportError.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace harbinet {
namespace {

using json = nlohmann::json;

constexpr const char* stateKey = "UpdateCheckState";
// Seconds from 1970-01-01 to 2001-01-01, the epoch of the stored lastCheck.
constexpr double referenceEpochSeconds = 978'307'200.0;
constexpr Milliseconds checkinTimeout{15'000};
// The installer arrives in memory before it is written; it is tens of megabytes, so this cap
// only stops a runaway answer.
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
std::int64_t buildNumber(const std::string& text) { return parseDecimalInt64(text).value_or(0); }

// ---------------------------------------------------------------------------------------------
// The stored form

std::optional<UpdateCheck::State> decodeState(const std::string& bytes) {
    const json stored = json::parse(bytes, nullptr, false);
    if (stored.is_discarded() || !stored.is_object()) {
        return std::nullopt;
    }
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

// ---------------------------------------------------------------------------------------------
// Saving the installer

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Writes `bytes` to a new file with a unique name in `folder` and returns its path. The file
// is created exclusively, readable and writable by the user only, and never executable.
std::filesystem::path writeTemporary(const std::filesystem::path& folder, const std::string& bytes) {
    std::string name = (folder / ("." + std::string(UpdateCheck::installerFileName) + ".XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        throwFileError("Can't save the download", folder, errno);
    }
    const std::filesystem::path temporary = name;
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        throwFileError("Can't save the download", temporary, error);
    }
    return temporary;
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
        const json answer = json::parse(fetch(url), nullptr, false);
        if (!answer.is_discarded() && answer.is_object()) {
            current.smessage = memberText(answer, "smessage");
            current.umessage = memberText(answer, "umessage");
            current.build = buildNumber(memberText(answer, "build"));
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
    const std::filesystem::path destination = folder / installerFileName;
    HttpRequest request;
    request.url = downloadAddress_;
    request.timeout = downloadTimeout;
    request.maxResponseBytes = installerCap;
    const HttpResponse response = transport_(request);
    if (response.status != 200) {
        throw TransportError(TransportError::Code::badServerResponse);
    }
    const std::filesystem::path temporary = writeTemporary(folder, response.body);
    // rename(2) replaces a file of the same name atomically, so the destination is either the
    // old file or the complete new one, never a partial download.
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throwFileError("Can't save the download", destination, error);
    }
    if (reveal) {
        reveal(destination);
    }
    return destination;
}

} // namespace harbinet
