// The self-test mode: checks of the installation, the calendar store, the alarms, the outside
// services and the views, each printed as it is made, then "report.json" and a summary line.
//
// It runs in place of the normal start on the database of HBT_DB_PATH, without starting the
// model, and writes into that database: the demo data when it has no events, and on every run
// a weekly test series and a test event that it then moves. It finds its own rows by id, so a
// second run on the same database passes too, and once its checks are done it removes every
// event and category it wrote and rebuilds the index, so the user's calendar holds what it
// held before.
#pragma once

#include "Program/Modes/InstalledLayout.h"
#include "Program/Modes/ModeViews.h"
#include "Program/Modes/SelfTestProbes.h"
#include "Program/Modes/SelfTestReport.h"

#include <filesystem>
#include <ostream>

namespace harbinet::selfTest {

// What the checks look at besides the model.
struct Environment {
    InstalledLayout layout;
    selfTestProbes::Settings services;
    HttpTransport transport;

    // The running program's installation, client configuration and service settings.
    static Environment ofProgram(const AppModel& model);
};

// Every check, in order, into `report`; pictures go into `folder`.
void runChecks(const ModeViews& views, const std::filesystem::path& folder, const Environment& environment,
               SelfTestReport& report);

// The whole mode: creates `folder` (with its parents; errors ignored), runs the checks,
// writes the report and returns the exit status (0 when every check passed, else 1).
int run(const ModeViews& views, const std::filesystem::path& folder, std::ostream& out, std::ostream& err);

} // namespace harbinet::selfTest
