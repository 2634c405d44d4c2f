// A settings context over a model on a temporary database (ModelFixture), with the desktop
// operations and the effects of a change recorded, so each tab runs headless.
#pragma once

#include "App/Model/ModelServices.h"
#include "Features/Settings/SettingsContext.h"
#include "Features/Settings/SettingsDesktop.h"
#include "QtSupport/ModelFixture.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// gtest prints texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace harbinet::test {

class RecordingDesktop final : public SettingsDesktop {
public:
    void openUrl(const QUrl& url) override { opened.push_back(url); }
    void revealFile(const QString& path) override { revealed.push_back(path); }
    std::optional<QString> chooseSaveFile(const QString& proposedName) override {
        proposals.push_back(proposedName);
        return saveAs;
    }
    QString findProgram(const QString& name) override {
        return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
    }
    bool startProgram(const QString& program, const QStringList& arguments) override {
        started.push_back(QStringList{program} + arguments);
        return true;
    }
    void alert(const QString& message, const QString& informative) override {
        alerts.push_back({message, informative});
    }
    void inform(const QString& message, const QString& informative) override {
        notices.push_back({message, informative});
    }
    bool confirm(const QString& title, const QString& message, const QString& action) override {
        questions.push_back({title, message, action});
        return confirmAnswer;
    }

    std::vector<QUrl> opened;
    std::vector<QString> revealed;
    std::vector<QString> proposals;
    std::optional<QString> saveAs; // the save dialog's answer; none: cancelled
    QStringList installed;         // program names found on PATH
    std::vector<QStringList> started;
    std::vector<QStringList> alerts;
    std::vector<QStringList> notices;
    std::vector<QStringList> questions;
    bool confirmAnswer = false;
};

// The effects of changes, in the order they were asked for: "reload", "rebuild",
// "rebuild now", "panel", "place panel", "alarms", "hot key".
struct SettingsFixture : ModelFixture {
    explicit SettingsFixture(const std::function<void(AppModel::Options&)>& adjust = {})
        : ModelFixture(DayKey::from(2024, 3, 20).noonUTC(), "Europe/Berlin", adjust) {}

    SettingsContext context() {
        SettingsEffects effects;
        effects.reloadVisible = [this] { effects_.push_back("reload"); };
        effects.scheduleRebuild = [this](bool now) { effects_.push_back(now ? "rebuild now" : "rebuild"); };
        effects.applyPanelSettings = [this] { effects_.push_back("panel"); };
        effects.placePanelFirst = [this] { effects_.push_back("place panel"); };
        effects.rescheduleAlarms = [this] { effects_.push_back("alarms"); };
        effects.registerHotKey = [this] { effects_.push_back("hot key"); };
        SettingsPlaces places;
        places.autostartEntry = dir.path() / "config" / "autostart" / "harbinet.desktop";
        places.program = "/opt/Harbinet/bin/harbinet";
        places.logFolder = dir.path() / "logs";
        places.currentDesktop = currentDesktop;
        return SettingsContext{model->services(),
                               model->sources(),
                               model->updates(),
                               preferences,
                               std::move(effects),
                               desktop,
                               std::move(places),
                               [] {
                                   return std::vector<std::string>{"America/New_York", "Europe/Berlin",
                                                                   Calendar::current().zoneId()};
                               }};
    }
    // The effects asked for since the last call.
    std::vector<std::string> takeEffects() { return std::exchange(effects_, {}); }

    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::string currentDesktop;
    std::vector<std::string> effects_;
};

} // namespace harbinet::test
