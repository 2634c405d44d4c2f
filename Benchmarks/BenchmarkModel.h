// The application model the benchmarks of the model and its windows run on: its own database,
// preferences and in-memory keyring in a temporary folder that goes with it, a fixed clock, a
// fixed zone and no holiday files. A benchmark's fixture derives from it, so the windows it makes
// over the model go (in its own destructor) before the model does.
// GUI thread only, like the model; made after the QApplication.
#pragma once

#include "App/Model/AppModel.h"
#include "App/Preferences/Preferences.h"
#include "Secrets/MemorySecretStore.h"

#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace harbinet::benchData {

struct BenchmarkModel {
    // `name` tells the folders of the fixtures of one process apart.
    BenchmarkModel(const std::string& name, Instant now, const Calendar& zone)
        : folder(std::filesystem::temp_directory_path() /
                 ("harbinet-bench-" + std::to_string(::getpid()) + "-" + name)) {
        std::filesystem::create_directories(folder);
        prefs = std::make_unique<Preferences>(QString::fromStdString((folder / "prefs.ini").string()));
        AppModel::Options options;
        options.databasePath = folder / "harbinet.db";
        options.fallbackFolder = folder;
        options.clock = [now] { return now; };
        options.zone = zone;
        options.preferences = prefs.get();
        options.secrets = std::make_shared<MemorySecretStore>();
        options.holidayFolder = folder / "none";
        model = std::make_unique<AppModel>(std::move(options));
    }
    ~BenchmarkModel() {
        model.reset();
        prefs.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    BenchmarkModel(const BenchmarkModel&) = delete;
    BenchmarkModel& operator=(const BenchmarkModel&) = delete;

    std::filesystem::path folder;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<AppModel> model;
};

} // namespace harbinet::benchData
