// An accounts tab over an application model on a temporary database, with in-memory secrets,
// a hand-driven task scheduler and a tab whose outside effects are recorded.
#pragma once

#include "App/Model/AppModel.h"
#include "App/Model/ConnectorFactory.h"
#include "App/Model/ModelServices.h"
#include "App/Model/SourceOperations.h"
#include "Features/Accounts/AccountsTab.h"
#include "Features/Accounts/SourcePane.h"
#include "QtSupport/ModelFixture.h"
#include "Store/CalendarStore.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/OAuth/ClientConfiguration.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace harbinet::test {

struct AccountsFixture {
    AccountsFixture() {
        context.outlookScript = [] { return std::optional<std::filesystem::path>(); };
        context.openURL = [this](const std::string& address) { opened.push_back(address); };
        // As the application's start does.
        model().sources().reload();
        tab = std::make_unique<AccountsTab>(context);
    }
    ~AccountsFixture() {
        tab.reset();
        // Sign-ins and removals under way end before the model goes.
        model().services().waitForBackgroundWork();
        models.scheduler->runPosted();
    }

    AppModel& model() { return *models.model; }
    CalendarStore& store() { return models.store(); }
    SourcePane& pane() { return *tab->pane(); }

    // Points the connectors at `configuration` (service addresses and client ids).
    void configure(const std::string& configuration) {
        model().services().connectorFactory().setClientConfiguration(
            ClientConfiguration::parse(configuration));
    }

    // Runs what workers hand to the GUI thread until `done` holds; false after `limit`.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            models.scheduler->runPosted();
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Adds a source through the tab's add menu, whose pane then shows.
    Source add(SourceKind kind) {
        tab->add(kind);
        return *store().source(*tab->selection());
    }

    template <class Widget> Widget* find(const char* name) {
        // Replaced parts of the pane go at the next turn of the event loop.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tab->pane()->findChild<Widget*>(QString::fromLatin1(name));
    }
    void type(const char* field, const QString& text) {
        auto* edit = find<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field;
        edit->setText(text);
    }
    QPushButton* action() { return find<QPushButton>("action"); }
    // Presses the pane's action button and waits for the sign-in to end.
    bool signIn() {
        QPushButton* button = action();
        if (!button || !button->isEnabled()) {
            return false;
        }
        button->click();
        return pumpUntil([this] { return !tab->pane()->busy(); });
    }

    ModelFixture models;
    AccountsContext context{models.model->services(), models.model->sources()};
    std::vector<std::string> opened;
    std::unique_ptr<AccountsTab> tab;
};

} // namespace harbinet::test
