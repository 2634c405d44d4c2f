#include "Support/FakeOutlookScript.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace harbinet::test {

FakeOutlookScript::FakeOutlookScript() {
    const auto d = dir.path().string();
    std::ofstream(dir.file("OutlookCalendar.js"))
        << "d='" << d << "'\n"
        << "printf '%s\\n' \"$1\" >> \"$d/calls\"\n"
        << "if [ $# -ge 2 ]; then printf '%s' \"$2\" > \"$d/$1.payload\"; fi\n"
        << "if [ -f \"$d/$1.err\" ]; then cat \"$d/$1.err\" >&2; fi\n"
        << "if [ -f \"$d/$1.out\" ]; then cat \"$d/$1.out\"; fi\n"
        << "if [ -f \"$d/$1.exit\" ]; then exit \"$(cat \"$d/$1.exit\")\"; fi\n";
}

void FakeOutlookScript::answer(const std::string& command, const std::string& output) {
    write(command + ".out", output);
}

void FakeOutlookScript::fail(const std::string& command, int status, const std::string& standardError) {
    write(command + ".exit", std::to_string(status));
    write(command + ".err", standardError);
}

std::vector<std::string> FakeOutlookScript::calls() const {
    std::ifstream in(dir.file("calls"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

nlohmann::json FakeOutlookScript::payload(const std::string& command) const {
    std::ifstream in(dir.file(command + ".payload"));
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
}

OutlookScriptRun FakeOutlookScript::run() const {
    return outlookScriptRunner::make(dir.file("OutlookCalendar.js"), {"/bin/sh", {}},
                                     std::chrono::seconds(60));
}

void FakeOutlookScript::write(const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name)) << text;
}

} // namespace harbinet::test
