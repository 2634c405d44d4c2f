// Guards the Alarms tab: the snooze choices, the reschedule on every change of the sound
// setting (and only of it), a stored snooze length outside the list, and which program opens
// the desktop's notification settings (no button where there is none).
#include "Features/Settings/AlarmSettings.h"
#include "Features/Settings/NotificationSettingsTool.h"
#include "SettingsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace harbinet::test {
namespace {

TEST(NotificationSettings, ProgramForTheRunningDesktop) {
    struct Case {
        const char* desktop;
        QStringList installed;
        std::optional<NotificationSettingsTool> tool;
    };
    const Case cases[] = {
        {"GNOME",
         {"gnome-control-center"},
         NotificationSettingsTool{"/usr/bin/gnome-control-center", {"notifications"}}},
        {"ubuntu:GNOME",
         {"gnome-control-center"},
         NotificationSettingsTool{"/usr/bin/gnome-control-center", {"notifications"}}},
        {"KDE",
         {"systemsettings5"},
         NotificationSettingsTool{"/usr/bin/systemsettings5", {"kcm_notifications"}}},
        {"KDE",
         {"systemsettings", "systemsettings5"},
         NotificationSettingsTool{"/usr/bin/systemsettings", {"kcm_notifications"}}},
        {"XFCE", {"xfce4-notifyd-config"}, NotificationSettingsTool{"/usr/bin/xfce4-notifyd-config", {}}},
        {"GNOME", {}, std::nullopt},                    // not installed
        {"i3", {"gnome-control-center"}, std::nullopt}, // no settings program known
        {"", {"gnome-control-center"}, std::nullopt},
    };
    for (const auto& c : cases) {
        RecordingDesktop desktop;
        desktop.installed = c.installed;
        EXPECT_EQ(NotificationSettingsTool::find(c.desktop,
                                                 [&](const QString& n) { return desktop.findProgram(n); }),
                  c.tool)
            << c.desktop;
    }
}

struct AlarmTab : testing::Test, SettingsFixture {
    AlarmSettings& view() {
        if (!view_) {
            view_ = std::make_unique<AlarmSettings>(context());
        }
        return *view_;
    }
    std::unique_ptr<AlarmSettings> view_;
};

TEST_F(AlarmTab, SoundChangesRescheduleAndTheOtherSettingsDoNot) {
    auto* sound = view().findChild<QCheckBox*>("alarmSound");
    EXPECT_TRUE(sound->isChecked());
    sound->click();
    sound->click();
    EXPECT_TRUE(preferences.get(pref::alarmSound));
    EXPECT_EQ(takeEffects(), (std::vector<std::string>{"alarms", "alarms"}));

    preferences.set(pref::snoozeMinutes, 10);
    view().findChild<QCheckBox*>("alarmWindowOnTop")->click();
    EXPECT_FALSE(preferences.get(pref::alarmWindowOnTop));
    EXPECT_TRUE(takeEffects().empty());
}

TEST_F(AlarmTab, SnoozeChoicesAndAValueOutsideThem) {
    auto* snooze = view().findChild<QComboBox*>("snoozeMinutes");
    QStringList labels;
    for (int i = 0; i < snooze->count(); ++i) {
        labels << snooze->itemText(i);
    }
    EXPECT_EQ(labels,
              (QStringList{"1 minute", "5 minutes", "10 minutes", "15 minutes", "30 minutes", "60 minutes"}));
    EXPECT_EQ(snooze->currentText(), "5 minutes");
    emit snooze->activated(3);
    EXPECT_EQ(preferences.get(pref::snoozeMinutes), 15);
    preferences.set(pref::snoozeMinutes, 7);
    EXPECT_EQ(snooze->currentIndex(), -1);
    EXPECT_EQ(preferences.get(pref::snoozeMinutes), 7);
    // Out of range, the value reads as the nearest end, which the picker offers.
    preferences.set(pref::snoozeMinutes, 0);
    EXPECT_EQ(snooze->currentText(), "1 minute");
}

TEST_F(AlarmTab, NotificationSettingsButtonOnlyWhereADesktopProgramExists) {
    EXPECT_EQ(view().findChild<QPushButton*>("notificationSettings"), nullptr);
    view_.reset();
    currentDesktop = "GNOME";
    desktop->installed = {"gnome-control-center"};
    auto* button = view().findChild<QPushButton*>("notificationSettings");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Notification Settings…");
    button->click();
    ASSERT_EQ(desktop->started.size(), 1u);
    EXPECT_EQ(desktop->started[0], (QStringList{"/usr/bin/gnome-control-center", "notifications"}));
}

} // namespace
} // namespace harbinet::test
