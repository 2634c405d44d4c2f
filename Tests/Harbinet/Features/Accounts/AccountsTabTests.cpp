// The accounts tab: adding a source of every kind, removing one with everything it owns, and
// the pane's switch, calendar choices and interval.
#include "AccountsFixture.h"
#include "App/Model/ShownMonth.h"
#include "App/Model/SourceOperations.h"
#include "Features/Accounts/AccountTexts.h"
#include "Secrets/SecretKeys.h"
#include "Sync/Engine/SyncEngine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using test::AccountsFixture;

CalendarEvent eventOf(const std::string& sourceId, const std::string& calendarId,
                      const std::string& subject) {
    CalendarEvent event;
    event.sourceId = sourceId;
    event.calendarRemoteId = calendarId;
    event.subject = subject;
    event.start = DayKey::from(2024, 3, 21).noonUTC();
    event.end = event.start + std::chrono::hours(1);
    return event;
}

bool hasGroup(SourcePane& pane, const char* title) {
    for (auto* box : pane.findChildren<QGroupBox*>()) {
        if (box->title() == QString::fromLatin1(title)) {
            return box->isVisibleTo(&pane);
        }
    }
    return false;
}

TEST(AccountsTab, OpensOnTheLocalSourceWhichCannotBeRemoved) {
    AccountsFixture t;
    ASSERT_EQ(t.tab->selection(), std::optional<std::string>("local"));
    ASSERT_NE(t.tab->pane(), nullptr);
    EXPECT_EQ(t.pane().source().id, "local");
    EXPECT_FALSE(t.tab->removeButton()->isEnabled());
    // The local pane: the head with its note, neither account nor sync.
    EXPECT_FALSE(hasGroup(t.pane(), "Account"));
    EXPECT_FALSE(hasGroup(t.pane(), "Sync"));
    EXPECT_EQ(t.find<QCheckBox>("enabled"), nullptr);

    t.tab->select(std::nullopt);
    EXPECT_EQ(t.tab->pane(), nullptr); // "Choose a source"
    EXPECT_FALSE(t.tab->removeButton()->isEnabled());
    t.tab->removeSelected();
    EXPECT_TRUE(t.store().source("local"));
}

TEST(AccountsTab, TheAddMenuAddsEveryKindWithTheModelsIdsAndIntervals) {
    AccountsFixture t;
    const QList<QAction*> actions = t.tab->addMenu()->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(accountTexts::addMenuKinds.size()));
    for (std::size_t i = 0; i < accountTexts::addMenuKinds.size(); ++i) {
        const SourceKind kind = accountTexts::addMenuKinds[i];
        SCOPED_TRACE(std::string(sourceKind::rawValue(kind)));
        QAction* action = actions[static_cast<qsizetype>(i)];
        if (const auto why = accountTexts::unavailableHere(kind)) {
            // Offered, but disabled with the reason: the pane of such a source (one a synced
            // database may hold) is still reached through the tab.
            EXPECT_FALSE(action->isEnabled());
            EXPECT_EQ(action->text().toStdString(),
                      std::string(sourceKind::displayName(kind)) + " (" + std::string(*why) + ")");
            t.tab->add(kind);
        } else {
            EXPECT_TRUE(action->isEnabled());
            EXPECT_EQ(action->text().toStdString(), sourceKind::displayName(kind));
            action->trigger();
        }

        ASSERT_TRUE(t.tab->selection());
        const auto added = t.store().source(*t.tab->selection());
        ASSERT_TRUE(added);
        EXPECT_EQ(added->kind, kind);
        EXPECT_TRUE(added->enabled);
        const int interval = kind == SourceKind::eventKit ? 0 : kind == SourceKind::kestrune ? 5 : 15;
        EXPECT_EQ(added->syncIntervalMin, interval);
        if (kind == SourceKind::eventKit) {
            EXPECT_EQ(added->id, "eventkit");
        } else {
            EXPECT_EQ(added->id.rfind(std::string(sourceKind::rawValue(kind)) + "-", 0), 0u) << added->id;
            EXPECT_EQ(added->id.size(), sourceKind::rawValue(kind).size() + 9);
        }
        // The new source's pane: switch on, an account section, the picker at its interval,
        // no calendars, no last sync, no error.
        ASSERT_NE(t.tab->pane(), nullptr);
        EXPECT_EQ(t.pane().source().id, added->id);
        EXPECT_TRUE(t.find<QCheckBox>("enabled")->isChecked());
        EXPECT_TRUE(hasGroup(t.pane(), "Account"));
        EXPECT_FALSE(hasGroup(t.pane(), "Calendars"));
        EXPECT_EQ(t.find<QComboBox>("interval")->currentData().toInt(), interval);
        EXPECT_TRUE(t.tab->removeButton()->isEnabled());
    }
    // Apple Calendar once; a second Kestrune source stands beside the first.
    t.model().sources().setSourceEnabled("eventkit", false);
    t.model().sources().setInterval("eventkit", 30);
    t.tab->add(SourceKind::eventKit);
    t.tab->add(SourceKind::kestrune);
    int appleCalendars = 0;
    int kestrunes = 0;
    for (const Source& source : t.store().sources()) {
        appleCalendars += source.kind == SourceKind::eventKit;
        kestrunes += source.kind == SourceKind::kestrune;
    }
    EXPECT_EQ(appleCalendars, 1);
    EXPECT_EQ(kestrunes, 2);
    const auto appleCalendar = t.store().source("eventkit");
    EXPECT_TRUE(appleCalendar->enabled);
    EXPECT_EQ(appleCalendar->syncIntervalMin, 0);
    // The list mirrors the model: local first, then by display name byte by byte.
    ASSERT_EQ(t.tab->list()->count(), 12);
    EXPECT_EQ(t.tab->list()->item(0)->data(Qt::UserRole).toString(), QStringLiteral("local"));
    EXPECT_EQ(t.store().sources().back().kind, SourceKind::monday); // "monday.com" after "Zoho CRM"
}

TEST(AccountsTab, RemovingASourceDeletesItsEventsCalendarsAndSecretsButNotTheDeviceId) {
    AccountsFixture t;
    const Source kestrune = t.add(SourceKind::kestrune);
    t.store().setCalendars({SourceCalendar{kestrune.id + "|kestrune", kestrune.id, "kestrune", "Kestrune",
                                           std::nullopt, true, false}},
                           kestrune.id);
    t.store().save(eventOf(kestrune.id, "kestrune", "Pulled"));
    t.store().save(eventOf("local", "local", "Mine"));
    for (std::string_view field : secretKeys::fields) {
        t.models.secrets->set("x", secretKeys::key(kestrune.id, field));
    }
    t.models.secrets->set("DEVICE", std::string(secretKeys::kestruneDeviceId));
    t.tab->select(kestrune.id);

    t.tab->removeSelected();
    // Until the model has removed it, the source stays selected.
    EXPECT_EQ(t.tab->selection(), std::optional<std::string>(kestrune.id));
    ASSERT_TRUE(t.pumpUntil([&] { return t.tab->selection() == std::optional<std::string>("local"); }));

    EXPECT_FALSE(t.store().source(kestrune.id));
    EXPECT_TRUE(t.store().events(kestrune.id, true).empty());
    EXPECT_TRUE(t.store().calendars(kestrune.id).empty());
    for (std::string_view field : secretKeys::fields) {
        EXPECT_FALSE(t.models.secrets->get(secretKeys::key(kestrune.id, field))) << field;
    }
    EXPECT_EQ(t.models.secrets->get(std::string(secretKeys::kestruneDeviceId)), "DEVICE");
    EXPECT_EQ(t.store().events("local").size(), 1u);
    EXPECT_EQ(t.pane().source().id, "local");
    EXPECT_EQ(t.tab->list()->count(), 1);
}

// "−" removes a source at once; a source holding changes not sent yet asks first, naming how
// many, and keeps everything when the user cancels.
TEST(AccountsTab, RemovingASourceWithUnsentChangesAsksFirst) {
    AccountsFixture t;
    const Source google = t.add(SourceKind::google);
    CalendarEvent sent = eventOf(google.id, "primary", "Sent");
    t.store().save(sent);
    for (const char* subject : {"Edited", "Also edited", "Deleted here"}) {
        CalendarEvent edited = eventOf(google.id, "primary", subject);
        edited.dirty = true;
        t.store().save(edited);
    }
    t.tab->select(google.id);

    t.models.alerts->answer = false;
    t.tab->removeSelected();
    ASSERT_EQ(t.models.alerts->shown.size(), 1u);
    EXPECT_EQ(t.models.alerts->shown[0].first, "Remove Google Calendar?");
    EXPECT_EQ(t.models.alerts->shown[0].second, "3 events of this source have changes that were not sent yet. "
                                                "Removing the account deletes them from this computer.");
    EXPECT_EQ(t.models.alerts->buttons[0], std::make_pair(std::string("Remove"), std::string("Cancel")));
    t.pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(t.store().source(google.id));
    EXPECT_EQ(t.store().events(google.id).size(), 4u);

    t.models.alerts->answer = true;
    t.tab->removeSelected();
    ASSERT_TRUE(t.pumpUntil([&] { return !t.store().source(google.id); }));
    EXPECT_TRUE(t.store().events(google.id, true).empty());

    // Nothing unsent: no question.
    const Source zoho = t.add(SourceKind::zoho);
    t.store().save(eventOf(zoho.id, "events", "Sent"));
    t.tab->select(zoho.id);
    t.tab->removeSelected();
    ASSERT_TRUE(t.pumpUntil([&] { return !t.store().source(zoho.id); }));
    EXPECT_EQ(t.models.alerts->shown.size(), 2u);
}

TEST(AccountsTab, ThePaneStoresTheSwitchTheCalendarChoiceAndTheInterval) {
    AccountsFixture t;
    const Source source = t.add(SourceKind::kestrune);
    t.store().setCalendars(
        {SourceCalendar{source.id + "|a", source.id, "a", "Alpha", 0xFF336699u, true, false},
         SourceCalendar{source.id + "|b", source.id, "b", "Beta", std::nullopt, true, true}},
        source.id);
    // The pane reads the calendars when it is shown and after each revision.
    t.model().shownMonth().reloadVisible();
    ASSERT_EQ(t.pane().calendars().size(), 2u);
    EXPECT_TRUE(hasGroup(t.pane(), "Calendars"));
    QList<QCheckBox*> toggles = t.pane().findChildren<QCheckBox*>(QStringLiteral("calendar"));
    ASSERT_EQ(toggles.size(), 2);

    // Names beside the boxes, shortened rather than widening the pane.
    const QList<QLabel*> names = t.pane().findChildren<QLabel*>(QStringLiteral("calendarName"));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0]->text(), QStringLiteral("Alpha"));
    EXPECT_LT(names[0]->minimumSizeHint().width(), 100);

    toggles[1]->click(); // Beta off
    EXPECT_FALSE(t.store().calendars(source.id)[1].included);
    EXPECT_TRUE(t.store().calendars(source.id)[0].included);
    EXPECT_FALSE(t.pane().calendars()[1].included);

    auto* interval = t.find<QComboBox>("interval");
    const int thirty = interval->findData(30);
    interval->setCurrentIndex(thirty);
    emit interval->activated(thirty);
    EXPECT_EQ(t.store().source(source.id)->syncIntervalMin, 30);
    EXPECT_EQ(interval->currentData().toInt(), 30);

    t.find<QCheckBox>("enabled")->click();
    EXPECT_FALSE(t.store().source(source.id)->enabled);
    EXPECT_FALSE(t.find<QCheckBox>("enabled")->isChecked());
}

// Sync Now on an account that was never signed in says that it needs a sign-in.
TEST(AccountsTab, SyncNowWithoutASignInSaysSo) {
    AccountsFixture t;
    const Source google = t.add(SourceKind::google);
    ASSERT_FALSE(t.model().sources().canSync(google.id));
    t.find<QPushButton>("syncNow")->click();
    auto* error = t.find<QLabel>("error");
    EXPECT_TRUE(error->isVisibleTo(&t.pane()));
    EXPECT_EQ(error->text(),
              QString::fromUtf8("\u26A0 Sign in to Google Calendar first: this account is not signed in."));
    EXPECT_FALSE(t.model().sources().isSyncing());
}

TEST(AccountsTab, TheListAndPaneFollowTheStoredErrorAndLastSync) {
    AccountsFixture t;
    Source source = t.add(SourceKind::kestrune);
    source.lastError = "Kestrune answered 500 to getdata.php.";
    t.store().saveSource(source);
    t.model().sources().reload();
    EXPECT_NE(
        t.tab->list()->itemWidget(t.tab->list()->item(1))->findChild<QWidget*>(QStringLiteral("errorMark")),
        nullptr);
    auto* error = t.find<QLabel>("error");
    EXPECT_TRUE(error->isVisibleTo(&t.pane()));
    EXPECT_TRUE(error->text().endsWith(QStringLiteral("Kestrune answered 500 to getdata.php.")));
    EXPECT_EQ(error->textFormat(), Qt::PlainText);

    source.lastError.reset();
    source.lastSync = DayKey::from(2024, 3, 20).noonUTC();
    t.store().saveSource(source);
    t.model().sources().reload();
    EXPECT_EQ(
        t.tab->list()->itemWidget(t.tab->list()->item(1))->findChild<QWidget*>(QStringLiteral("errorMark")),
        nullptr);
    EXPECT_FALSE(t.find<QLabel>("error")->isVisibleTo(&t.pane()));
    // Noon UTC in Berlin, in the tests' US English.
    EXPECT_EQ(t.find<QLabel>("lastSync")->text(), QStringLiteral("Mar 20, 2024, 1:00 PM"));
}

TEST(AccountsTab, WhileASyncRunsSyncNowIsOffAndTheProgressShows) {
    AccountsFixture t;
    const Source source = t.add(SourceKind::kestrune);
    auto* syncNow = t.find<QPushButton>("syncNow");
    auto* bar = t.find<QProgressBar>("progress");
    EXPECT_TRUE(syncNow->isEnabled());
    EXPECT_FALSE(bar->isVisibleTo(&t.pane()));

    t.model().sources().setProgress(SyncProgress{source.id, true, 55, "Saving", std::nullopt});
    EXPECT_FALSE(syncNow->isEnabled());
    EXPECT_TRUE(bar->isVisibleTo(&t.pane()));
    EXPECT_EQ(bar->value(), 55);
    // Another source's run changes nothing here.
    t.model().sources().setProgress(SyncProgress{"local", false, 100, "", std::nullopt});
    EXPECT_FALSE(syncNow->isEnabled());

    t.model().sources().setProgress(SyncProgress{source.id, false, 100, "Done", std::nullopt});
    EXPECT_TRUE(syncNow->isEnabled());
    EXPECT_FALSE(bar->isVisibleTo(&t.pane()));
}

} // namespace
} // namespace harbinet
