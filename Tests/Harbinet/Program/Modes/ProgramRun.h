// Runs the harbinet program as a user would, in a temporary folder of its own with its own
// configuration and data folders, and collects its exit status and output.
#pragma once

#include "Support/TempDir.h"

#include <QProcess>
#include <QSettings>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace harbinet::test {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

class ProgramFolder {
public:
    ProgramFolder() { std::filesystem::create_directories(dir.path() / "config" / "Harbinet"); }

    // Runs the program in `dir` with `arguments`; with a database unless `withDatabase` is off,
    // and with `extra` variables besides.
    ProgramRun run(const QStringList& arguments, bool withDatabase = true,
                   const std::vector<std::pair<QString, QString>>& extra = {}) const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(""));
        environment.insert(QStringLiteral("HOME"), path(""));
        environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS"));
        for (const auto& [name, value] : extra) {
            environment.insert(name, value);
        }
        if (withDatabase) {
            environment.insert(QStringLiteral("HBT_DB_PATH"), path("cal.db"));
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(path(""));
        process.start(QStringLiteral(HARBINET_PROGRAM), arguments);
        EXPECT_TRUE(process.waitForFinished(180000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
    }

    QString path(const char* name) const { return QString::fromStdString((dir.path() / name).string()); }
    QSettings preferences() const {
        return QSettings(path("config") + QStringLiteral("/Harbinet/Harbinet.conf"), QSettings::IniFormat);
    }

    TempDir dir;
};

} // namespace harbinet::test
