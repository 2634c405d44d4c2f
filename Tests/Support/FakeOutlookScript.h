// A stand-in for the Outlook automation script: a small shell script that logs each command,
// keeps the payload, and answers with prepared standard output, standard error and exit status
// per command. It runs through the real script runner with /bin/sh as the interpreter.
#pragma once

#include "Support/TempDir.h"
#include "Sync/Connectors/OutlookMac/OutlookScript.h"
#include "Sync/Connectors/OutlookMac/OutlookScriptRunner.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace harbinet::test {

class FakeOutlookScript {
public:
    FakeOutlookScript();

    // What `command` prints on standard output.
    void answer(const std::string& command, const std::string& output);
    // `command` prints `standardError` and exits with `status`.
    void fail(const std::string& command, int status, const std::string& standardError);
    // The commands run so far, in order.
    std::vector<std::string> calls() const;
    // The payload of the last run of `command`, parsed.
    nlohmann::json payload(const std::string& command) const;
    // A runner of this script.
    OutlookScriptRun run() const;
    OutlookScript script() const { return OutlookScript(run()); }

private:
    void write(const std::string& name, const std::string& text);
    TempDir dir;
};

} // namespace harbinet::test
