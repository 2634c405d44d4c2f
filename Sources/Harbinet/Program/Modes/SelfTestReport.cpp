// Recording, printing and writing the self-test's results. See SelfTestReport.h.
#include "Program/Modes/SelfTestReport.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

namespace harbinet {

void SelfTestReport::check(std::string area, std::string name, bool ok, std::string detail) {
    // The line is built from the stored element, since the parameters have been moved from by
    // then. std::endl flushes it, so a result already reported stays visible if a later check
    // crashes or hangs.
    checks_.push_back({std::move(area), std::move(name), ok, std::move(detail)});
    out_ << line(checks_.back()) << std::endl;
}

void SelfTestReport::skip(std::string area, std::string name, std::string why) {
    // The entry keeps `ok` false, so code that tells skips from failures has to look at `skipped`
    // as well.
    checks_.push_back({std::move(area), std::move(name), false, std::move(why), true});
    out_ << line(checks_.back()) << std::endl;
}

std::string SelfTestReport::line(const SelfTestCheck& check) {
    std::string text = check.skipped ? "SKIP" : check.ok ? "PASS" : "FAIL";
    text += "  [" + check.area + "] " + check.name;
    if (!check.detail.empty()) {
        text += " \u2014 " + check.detail;
    }
    return text;
}

std::string SelfTestReport::json(const std::vector<SelfTestCheck>& checks) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const SelfTestCheck& check : checks) {
        // Each inner list starts with a string, so the library builds an object from the pairs;
        // ordered_json keeps the keys in this order.
        array.push_back({{"area", check.area},
                         {"name", check.name},
                         {"ok", check.ok},
                         {"detail", check.detail},
                         {"skipped", check.skipped}});
    }
    // Invalid UTF-8 in a detail (a server's answer) is replaced rather than failing the report.
    const std::string compact = array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // The report escapes every "/" as "\/"; a slash only ever occurs inside a string here.
    std::string escaped;
    escaped.reserve(compact.size() + 16);
    for (const char c : compact) {
        // Going byte by byte cannot split a character, as UTF-8 never uses the byte of "/" inside
        // a longer sequence. "a/b" becomes "a\/b", which JSON parsers read back as "a/b".
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

int SelfTestReport::finish(const std::filesystem::path& folder) {
    {
        // The inner scope closes the file before the summary is printed.
        std::ofstream file(folder / "report.json", std::ios::binary | std::ios::trunc);
        file << json(checks_);
    }
    out_ << summary(checks_) << std::endl;
    // With no checks recorded nothing matches, and the status is 0.
    const bool failed = std::any_of(checks_.begin(), checks_.end(),
                                    [](const SelfTestCheck& c) { return !c.ok && !c.skipped; });
    return failed ? 1 : 0;
}

std::string SelfTestReport::summary(const std::vector<SelfTestCheck>& checks) {
    std::ptrdiff_t passed = 0;
    std::ptrdiff_t failed = 0;
    std::ptrdiff_t skipped = 0;
    for (const SelfTestCheck& c : checks) {
        (c.skipped ? skipped : c.ok ? passed : failed) += 1;
    }
    // Two passed, one failed and one skipped give "2 of 3 checks passed, 1 skipped".
    std::string text = std::to_string(passed) + " of " + std::to_string(passed + failed) + " checks passed";
    if (skipped > 0) {
        text += ", " + std::to_string(skipped) + " skipped";
    }
    return text;
}

} // namespace harbinet
