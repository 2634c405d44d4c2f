// The client configuration file and its environment overrides (see ClientConfiguration.h).
#include "Sync/OAuth/ClientConfiguration.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <spdlog/spdlog.h>
#include <sstream>
#include <system_error>

namespace harbinet {
namespace {

// Looks the logger up on each call, since spdlog::get returns null until a logger named "app" is
// registered; until then messages go to the default logger.
std::shared_ptr<spdlog::logger> log() {
    if (auto logger = spdlog::get("app")) {
        return logger;
    }
    return spdlog::default_logger();
}

// Returns a view into the caller's text, so the result must not outlive it. Carriage returns count
// as blank, which keeps CRLF files from leaving one at the end of a value.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool isPlaceholder(std::string_view value) {
    return value.starts_with("$(") || value.find("PLACEHOLDER") != std::string_view::npos;
}

} // namespace

// A variable that is set but empty comes back as an empty string, not nullopt, so it still
// overrides the file.
std::optional<std::string> ClientConfiguration::processEnvironment(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) {
        return std::string(value);
    }
    return std::nullopt;
}

ClientConfiguration ClientConfiguration::parse(std::string_view text, const Environment& environment) {
    ClientConfiguration configuration;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline ends at the text's size; start then passes the size and
        // the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto equals = line.find('=');
        // Only the first equals sign splits, so "A = b=c" gives key "A" and value "b=c". A line
        // without one gets an empty key and is skipped below, before equals + 1 could wrap around
        // to 0.
        const std::string_view key = equals == std::string_view::npos ? "" : trimmed(line.substr(0, equals));
        if (key.empty()) {
            log()->warn("Client configuration: line {} is not \"KEY = value\"; skipped", lineNumber);
            continue;
        }
        // A key that appears twice keeps its later value.
        configuration.values_.insert_or_assign(std::string(key),
                                               std::string(trimmed(line.substr(equals + 1))));
    }
    // Must follow the loop, so that the environment wins over the file.
    configuration.applyEnvironment(environment);
    return configuration;
}

ClientConfiguration ClientConfiguration::load(const std::filesystem::path& file,
                                              const Environment& environment) {
    std::error_code error;
    // With the error code this overload doesn't throw; a failed check counts as no file, leaving
    // just the environment.
    if (!std::filesystem::exists(file, error)) {
        return parse("", environment);
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        log()->error("Client configuration: can't read {}", file.string());
        return parse("", environment);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), environment);
}

void ClientConfiguration::applyEnvironment(const Environment& environment) {
    if (!environment) {
        return;
    }
    for (const auto key : keys) {
        if (auto value = environment(std::string(key))) {
            values_.insert_or_assign(std::string(key), std::move(*value));
        }
    }
}

// Absent, empty and placeholder values all come back as an empty string.
std::string ClientConfiguration::value(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || isPlaceholder(it->second)) {
        return {};
    }
    return it->second;
}

std::vector<std::string> ClientConfiguration::zohoScopeList() const {
    std::vector<std::string> scopes;
    const std::string text = value(zohoScopes);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        // Skips empty entries: "a,,b" gives "a" and "b", and an empty text gives no scopes.
        if (end > start) {
            scopes.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return scopes;
}

} // namespace harbinet
