// Recording, printing and writing the self-test's results. See SelfTestReport.h.
#include "App/Modes/SelfTestReport.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

namespace harbinet {

void SelfTestReport::check(std::string area, std::string name, bool ok, std::string detail) {
    checks_.push_back({std::move(area), std::move(name), ok, std::move(detail)});
    out_ << line(checks_.back()) << std::endl;
}

std::string SelfTestReport::line(const SelfTestCheck& check) {
    std::string text = check.ok ? "PASS" : "FAIL";
    text += "  [" + check.area + "] " + check.name;
    if (!check.detail.empty()) {
        text += " \u2014 " + check.detail;
    }
    return text;
}

std::string SelfTestReport::json(const std::vector<SelfTestCheck>& checks) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const SelfTestCheck& check : checks) {
        array.push_back(
            {{"area", check.area}, {"name", check.name}, {"ok", check.ok}, {"detail", check.detail}});
    }
    // Invalid UTF-8 in a detail (a server's answer) is replaced rather than failing the report.
    const std::string compact = array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // The report escapes every "/" as "\/"; a slash only ever occurs inside a string here.
    std::string escaped;
    escaped.reserve(compact.size() + 16);
    for (const char c : compact) {
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

int SelfTestReport::finish(const std::filesystem::path& folder) {
    {
        std::ofstream file(folder / "report.json", std::ios::binary | std::ios::trunc);
        file << json(checks_);
    }
    const auto failed =
        std::count_if(checks_.begin(), checks_.end(), [](const SelfTestCheck& c) { return !c.ok; });
    const auto total = static_cast<std::ptrdiff_t>(checks_.size());
    out_ << (total - failed) << " of " << total << " checks passed" << std::endl;
    return failed == 0 ? 0 : 1;
}

} // namespace harbinet
