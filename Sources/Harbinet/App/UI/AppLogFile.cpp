// The rotating log file and the reading of its recent lines. See AppLogFile.h.
#include "App/UI/AppLogFile.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace harbinet::appLogFile {

namespace {

constexpr const char* loggerNames[] = {"app", "sync"};

std::filesystem::path rotatedFile(const std::filesystem::path& folder, std::size_t index) {
    return index == 0 ? currentFile(folder) : folder / ("harbinet." + std::to_string(index) + ".log");
}

// Digits of `text` from `at` on, exactly `count` of them; none when any is not a digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

void registerLogger(const char* name, const std::vector<spdlog::sink_ptr>& sinks) {
    spdlog::drop(name);
    auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
    logger->set_pattern(pattern, spdlog::pattern_time_type::utc);
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    spdlog::register_logger(logger);
}

} // namespace

std::filesystem::path defaultFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && std::filesystem::path(state).is_absolute()) {
        return std::filesystem::path(state) / "Harbinet";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / ".local" / "state" / "Harbinet";
}

std::filesystem::path currentFile(const std::filesystem::path& folder) {
    return folder / "harbinet.log";
}

std::optional<std::string> install(const std::filesystem::path& folder) {
    std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::stderr_color_sink_mt>()};
    std::optional<std::string> failure;
    try {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        spdlog::file_event_handlers handlers;
        // Every file the sink opens (the first and each one after a rotation) is the user's alone.
        handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
            ::fchmod(::fileno(file), 0600);
        };
        sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            currentFile(folder).string(), maxFileBytes, maxRotatedFiles, false, handlers));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    for (const char* name : loggerNames) {
        registerLogger(name, sinks);
    }
    if (failure) {
        spdlog::get("app")->warn("Log file not opened: {}", *failure);
    }
    return failure;
}

void setDebug(bool on) {
    const auto level = on ? spdlog::level::debug : spdlog::level::info;
    for (const char* name : loggerNames) {
        if (auto logger = spdlog::get(name)) {
            logger->set_level(level);
        }
    }
}

std::optional<std::chrono::system_clock::time_point> lineTime(std::string_view line) {
    // "[YYYY-MM-DDTHH:MM:SS.mmmZ]"
    if (line.size() < 26 || line[0] != '[' || line[5] != '-' || line[8] != '-' || line[11] != 'T' ||
        line[14] != ':' || line[17] != ':' || line[20] != '.' || line[24] != 'Z' || line[25] != ']') {
        return std::nullopt;
    }
    const auto year = digits(line, 1, 4);
    const auto month = digits(line, 6, 2);
    const auto day = digits(line, 9, 2);
    const auto hour = digits(line, 12, 2);
    const auto minute = digits(line, 15, 2);
    const auto second = digits(line, 18, 2);
    const auto millis = digits(line, 21, 3);
    if (!year || !month || !day || !hour || !minute || !second || !millis || *month < 1 || *month > 12 ||
        *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::tm fields{};
    fields.tm_year = *year - 1900;
    fields.tm_mon = *month - 1;
    fields.tm_mday = *day;
    fields.tm_hour = *hour;
    fields.tm_min = *minute;
    fields.tm_sec = *second;
    const std::time_t seconds = ::timegm(&fields);
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(*millis);
}

std::string linesSince(const std::filesystem::path& folder, std::chrono::system_clock::time_point since) {
    std::string out;
    for (std::size_t index = maxRotatedFiles + 1; index-- > 0;) {
        std::ifstream file(rotatedFile(folder, index), std::ios::binary);
        if (!file) {
            continue;
        }
        bool keeping = false;
        std::string line;
        while (std::getline(file, line)) {
            if (const auto time = lineTime(line)) {
                keeping = *time >= since;
            }
            if (keeping) {
                out += line;
                out += '\n';
            }
        }
    }
    return out;
}

} // namespace harbinet::appLogFile
