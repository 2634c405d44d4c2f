// Feeds arbitrary bytes to the update check-in, once as the server's answer and once as the
// answer kept in the preferences. Nothing may escape checkIn() (it never throws), a check-in's
// own record must always read back, and "newer" must follow the build it stored. Any crash,
// sanitizer report or broken invariant is a finding.
#include "Platform/SettingsStore.h"
#include "Updates/UpdateCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

using namespace harbinet;

namespace {

class MapSettings final : public SettingsStore {
public:
    std::optional<std::string> data(const std::string& key) const override {
        const auto it = values_.find(key);
        return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void setData(const std::string& key, const std::string& bytes) override { values_[key] = bytes; }
    void remove(const std::string& key) override { values_.erase(key); }

private:
    std::map<std::string, std::string> values_;
};

constexpr std::int64_t runningBuild = 2000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    MapSettings defaults;
    const HttpTransport server = [&bytes](const HttpRequest& request) {
        return HttpResponse{200, {{"Content-Type", "application/json"}}, bytes, request.url};
    };
    UpdateCheck check(runningBuild, defaults, server, "https://checkin.test/c",
                      "https://download.test/i.dmg");

    const auto result = check.checkIn();
    const UpdateCheck::State stored = check.state();
    if (stored.lastCheck == UpdateCheck::distantPast) {
        std::abort(); // the check-in's own record did not read back
    }
    if (result.newer != (runningBuild < stored.build) || check.isUpdateAvailable() != result.newer) {
        std::abort();
    }
    (void)check.message();

    defaults.setData("UpdateCheckState", bytes);
    (void)check.state();
    (void)check.message();
    return 0;
}
