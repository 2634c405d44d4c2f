// Guards the Advanced tab: debug logging's toggle decided from the stored moment, the log
// export (only the last 24 hours, readable by its owner only, cancel, an unwritable target, an
// empty log), the event count, and the reset (no stored key left, defaults in force, database
// and secrets kept, the default hot key registered again).
#include "App/UI/AppLogFile.h"
#include "Features/Settings/AdvancedActions.h"
#include "Features/Settings/AdvancedSettings.h"
#include "SettingsFixture.h"
#include "Support/Files.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <fstream>
#include <sys/stat.h>

namespace harbinet::test {
namespace {

struct AdvancedTab : testing::Test, SettingsFixture {
    AdvancedSettings& view() {
        if (!view_) {
            view_ = std::make_unique<AdvancedSettings>(context());
            view_->show();
        }
        return *view_;
    }
    QPushButton* button(const char* name) { return view().findChild<QPushButton*>(name); }
    double now() const { return secondsSinceEpoch(clockNow); }
    // A log line stamped `hoursAgo` before the fixture's clock.
    std::string line(double hoursAgo, const std::string& text) {
        const Instant at =
            clockNow - std::chrono::milliseconds(static_cast<std::int64_t>(hoursAgo * 3600000));
        const auto seconds = static_cast<std::time_t>(wholeSecondsSinceEpoch(at));
        std::tm fields{};
        gmtime_r(&seconds, &fields);
        char stamp[40];
        std::strftime(stamp, sizeof stamp, "[%Y-%m-%dT%H:%M:%S.000Z]", &fields);
        return std::string(stamp) + " [app] [info] " + text + "\n";
    }

    std::unique_ptr<AdvancedSettings> view_;
};

TEST_F(AdvancedTab, DebugLoggingToggleDecidesFromTheStoredMoment) {
    struct Case {
        std::optional<double> stored;
        double after;
    };
    const Case cases[] = {
        {std::nullopt, now() + 86400}, // absent: off, so on for a day
        {now() - 1, now() + 86400},    // in the past: off
        {now() + 10, 0.0},             // ahead: on, so off
    };
    for (const auto& c : cases) {
        if (c.stored) {
            preferences.set(pref::debugLoggingUntil, *c.stored);
        } else {
            preferences.remove(pref::debugLoggingUntil);
        }
        advancedActions::toggleLogging(context());
        EXPECT_DOUBLE_EQ(preferences.get(pref::debugLoggingUntil), c.after);
    }
    auto* toggle = view().findChild<QCheckBox*>("debugLogging");
    EXPECT_FALSE(toggle->isChecked());
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_DOUBLE_EQ(preferences.get(pref::debugLoggingUntil), now() + 86400);
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_DOUBLE_EQ(preferences.get(pref::debugLoggingUntil), 0.0);
}

TEST_F(AdvancedTab, ExportWritesOnlyTheLastDayOfTheLog) {
    const auto logs = context().places.logFolder;
    std::filesystem::create_directories(logs);
    std::ofstream(logs / "harbinet.2.log") << line(49, "two days ago");
    std::ofstream(logs / "harbinet.1.log") << line(25, "yesterday and a bit") << "  its second line\n"
                                           << line(23, "within the day") << "  its second line\n";
    std::ofstream(logs / "harbinet.log") << line(1, "an hour ago");
    const auto target = dir.path() / "export" / "Harbinet Logs.txt";
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target) << "older export that is replaced";
    desktop->saveAs = QString::fromStdString(target.string());

    button("exportLogs")->click();
    EXPECT_EQ(desktop->proposals, (std::vector<QString>{"Harbinet Logs.txt"}));
    EXPECT_EQ(readFile(target), line(23, "within the day") + "  its second line\n" + line(1, "an hour ago"));
    EXPECT_EQ(desktop->revealed, (std::vector<QString>{desktop->saveAs.value()}));
    EXPECT_TRUE(desktop->alerts.empty());
}

TEST_F(AdvancedTab, ExportIsReadableByItsOwnerOnlyWhateverTheUmask) {
    const auto logs = context().places.logFolder;
    std::filesystem::create_directories(logs);
    std::ofstream(logs / "harbinet.log") << line(1, "signed in as ann@example.org");
    // The usual umask, which leaves new files readable by everyone.
    const mode_t before = ::umask(022);
    struct Case {
        const char* what;
        bool existing; // replaces an export left readable by everyone
    };
    for (const Case c : {Case{"new file", false}, Case{"replaced file", true}}) {
        SCOPED_TRACE(c.what);
        const auto target = dir.path() / (std::string(c.what) + ".txt");
        if (c.existing) {
            std::ofstream(target) << "older export";
            std::filesystem::permissions(target, std::filesystem::perms(0644));
        }
        desktop->saveAs = QString::fromStdString(target.string());
        button("exportLogs")->click();
        EXPECT_EQ(readFile(target), line(1, "signed in as ann@example.org"));
        EXPECT_EQ(std::filesystem::status(target).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    ::umask(before);
    EXPECT_TRUE(desktop->alerts.empty());
}

TEST_F(AdvancedTab, ExportCancelledEmptyAndUnwritable) {
    // Nothing logged in the last day: said so, and no empty file written.
    const auto empty = dir.path() / "empty.txt";
    desktop->saveAs = QString::fromStdString(empty.string());
    button("exportLogs")->click();
    EXPECT_TRUE(desktop->proposals.empty());
    EXPECT_FALSE(std::filesystem::exists(empty));
    ASSERT_EQ(desktop->notices.size(), 1u);
    EXPECT_EQ(desktop->notices[0][0], "Nothing to export");

    const auto logs = context().places.logFolder;
    std::filesystem::create_directories(logs);
    std::ofstream(logs / "harbinet.log") << line(1, "an hour ago");
    desktop->saveAs.reset();
    button("exportLogs")->click(); // cancelled
    EXPECT_TRUE(desktop->revealed.empty());
    EXPECT_TRUE(desktop->alerts.empty());
    desktop->saveAs = QString::fromStdString(empty.string());
    button("exportLogs")->click();
    EXPECT_EQ(readFile(empty), line(1, "an hour ago"));
    EXPECT_EQ(desktop->revealed.size(), 1u);

    desktop->saveAs = QString::fromStdString((dir.path() / "no such folder" / "logs.txt").string());
    button("exportLogs")->click();
    ASSERT_EQ(desktop->alerts.size(), 1u);
    EXPECT_EQ(desktop->alerts[0][0], "Couldn't export logs");
    EXPECT_FALSE(desktop->alerts[0][1].isEmpty());
    EXPECT_EQ(desktop->revealed.size(), 1u);
}

TEST_F(AdvancedTab, ResetLeavesNoStoredKeyAndKeepsDatabaseAndSecrets) {
    store().save(CalendarEvent("Dentist", clockNow, clockNow + std::chrono::hours(1), false));
    secrets->set(std::string("refresh-token"), "google-1.refresh");
    preferences.set(pref::theme, QStringLiteral("light"));
    preferences.set(pref::hotkeyCode, 11);
    preferences.set(pref::panelFrames, QVariantMap{{"screens", "0 0 10 10"}});
    preferences.setValue(QStringLiteral("HBT-settings"), QByteArray("frame"));
    EXPECT_EQ(view().findChild<QLabel*>("eventCount")->text(), "1");

    // Cancel changes nothing.
    button("resetAll")->click();
    ASSERT_EQ(desktop->questions.size(), 1u);
    EXPECT_EQ(desktop->questions[0],
              (QStringList{
                  "Reset Harbinet?",
                  "Settings and window positions go back to their defaults. Your events and accounts stay.",
                  "Reset Settings"}));
    EXPECT_EQ(preferences.get(pref::theme), "light");
    EXPECT_TRUE(takeEffects().empty());

    desktop->confirmAnswer = true;
    button("resetAll")->click();
    preferences.sync();
    EXPECT_TRUE(QSettings(preferences.fileName(), preferences.format()).allKeys().isEmpty());
    EXPECT_EQ(preferences.get(pref::theme), "darkTransparent");
    EXPECT_EQ(preferences.hotkeyCode(), 37u);
    EXPECT_EQ(store().eventCount(), 1);
    EXPECT_EQ(secrets->get("google-1.refresh"), "refresh-token");
    EXPECT_EQ(takeEffects(), (std::vector<std::string>{"panel", "rebuild", "hot key"}));
}

} // namespace
} // namespace harbinet::test
