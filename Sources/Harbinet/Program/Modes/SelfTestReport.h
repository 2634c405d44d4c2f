// The self-test's results: each printed as one line the moment it is recorded, then written
// together as "report.json", with a summary line and the exit status of the run.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace harbinet {

// One result of the self-test.
struct SelfTestCheck {
    std::string area; // the group of checks, e.g. "Calendar"
    std::string name; // what was tested
    bool ok = false;
    std::string detail;   // for the reader; empty when there is nothing to add
    bool skipped = false; // the check could not run here; then `ok` is false and the detail says why

    friend bool operator==(const SelfTestCheck&, const SelfTestCheck&) = default;
};

class SelfTestReport final {
public:
    explicit SelfTestReport(std::ostream& out) : out_(out) {}

    // Records a result and prints its line.
    void check(std::string area, std::string name, bool ok, std::string detail = {});
    // Records a check that could not run on this system (neither passed nor failed), `why` as
    // its detail, and prints its line.
    void skip(std::string area, std::string name, std::string why);

    const std::vector<SelfTestCheck>& checks() const { return checks_; }

    // "PASS", "FAIL" or "SKIP", two spaces, "[area] ", the name, and " — " with the detail when
    // the detail is not empty.
    static std::string line(const SelfTestCheck& check);
    // The results as one compact JSON array of {"area","name","ok","detail","skipped"} objects
    // in recording order, every "/" written as "\/".
    static std::string json(const std::vector<SelfTestCheck>& checks);
    // "<passed> of <total> checks passed", counting the checks that ran, followed by
    // ", <n> skipped" when some could not run.
    static std::string summary(const std::vector<SelfTestCheck>& checks);

    // Writes "report.json" into `folder` (replacing it; a write error is ignored), prints the
    // summary line and returns the exit status: 0 when nothing failed (skipped checks did not
    // fail), else 1.
    int finish(const std::filesystem::path& folder);

private:
    std::ostream& out_;
    std::vector<SelfTestCheck> checks_;
};

} // namespace harbinet
