// An application model on a temporary database, with fixed clock and zone, in-memory secrets,
// a hand-driven task scheduler and recorded alerts.
#pragma once

#include "App/Model/AppModel.h"
#include "App/Model/ModelServices.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Model/UserAlerts.h"
#include "App/Preferences/Preferences.h"
#include "QtSupport/FakeTaskScheduler.h"
#include "Secrets/MemorySecretStore.h"
#include "Store/CalendarStore.h"
#include "Support/TempDir.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace harbinet::test {

class RecordingAlerts final : public UserAlerts {
public:
    void show(const std::string& message, const std::string& informative) override {
        shown.emplace_back(message, informative);
        if (whileShown) {
            whileShown(); // what goes on while a real alert waits for its OK
        }
    }
    void inform(const std::string& message, const std::string& informative) override {
        shown.emplace_back(message, informative);
    }
    // Answers with `answer` and records the question among `shown`.
    bool ask(const std::string& message, const std::string& informative, const std::string& accept,
             const std::string& reject) override {
        shown.emplace_back(message, informative);
        buttons.emplace_back(accept, reject);
        return answer;
    }
    std::vector<std::pair<std::string, std::string>> shown;
    std::vector<std::pair<std::string, std::string>> buttons;
    bool answer = false;
    std::function<void()> whileShown;
};

struct ModelFixture {
    // `adjust` changes the options before the model is made.
    explicit ModelFixture(Instant now = DayKey::from(2024, 3, 20).noonUTC(),
                          const char* zone = "Europe/Berlin",
                          const std::function<void(AppModel::Options&)>& adjust = {})
        : clockNow(now), preferences(QString::fromStdString(dir.file("prefs.ini"))) {
        AppModel::Options options;
        options.databasePath = dir.path() / "harbinet.db";
        options.fallbackFolder = dir.path();
        options.clock = [this] { return clockNow; };
        options.zone = Calendar::named(zone);
        options.preferences = &preferences;
        options.secrets = secrets;
        options.scheduler = scheduler;
        options.alerts = alerts;
        options.holidayFolder = dir.path() / "no-holidays";
        if (adjust) {
            adjust(options);
        }
        model = std::make_unique<AppModel>(std::move(options));
    }
    ~ModelFixture() {
        model->services().rebuildScheduler().waitIdle();
        model.reset();
    }

    CalendarStore& store() { return model->services().store(); }

    TempDir dir;
    Instant clockNow;
    Preferences preferences;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<FakeTaskScheduler> scheduler = std::make_shared<FakeTaskScheduler>();
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::unique_ptr<AppModel> model;
};

} // namespace harbinet::test
