// The settings window's tab view. See SettingsView.h.
#include "Features/Settings/SettingsView.h"

#include "App/UI/MonthIcons.h"
#include "Features/Accounts/AccountsTab.h"
#include "Features/Settings/AdvancedActions.h"
#include "Features/Settings/AdvancedSettings.h"
#include "Features/Settings/AlarmSettings.h"
#include "Features/Settings/CalendarSettings.h"
#include "Features/Settings/GeneralSettings.h"
#include "Features/Settings/SettingsTabInfo.h"
#include "Features/Settings/WheelGuard.h"
#include "Features/Settings/WindowSettings.h"

#include <QIcon>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace harbinet {

namespace {

QWidget* makeAccountsTab(const SettingsContext& context) {
    return new AccountsTab(AccountsContext{context.model, context.sources});
}

} // namespace

SettingsView::SettingsView(const SettingsContext& context, SettingsTab initial, QWidget* parent)
    : QWidget(parent), context_(context) {
    setMinimumSize(620, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    for (const SettingsTab tab : settingsTabInfo::allTabs) {
        QWidget* page = makeContent(tab);
        page->setObjectName(settingsTabInfo::rawValue(tab));
        const QPixmap icon = monthIcons::pixmap(
            settingsTabInfo::symbol(tab), palette().color(QPalette::WindowText), 16, devicePixelRatioF());
        tabs_->addTab(page, QIcon(icon), settingsTabInfo::label(tab));
    }
    layout->addWidget(tabs_);
    new WheelGuard(this);
    selectTab(initial);
    addHiddenShortcuts();
}

SettingsTab SettingsView::currentTab() const {
    return settingsTabInfo::allTabs.at(static_cast<std::size_t>(std::max(0, tabs_->currentIndex())));
}

void SettingsView::selectTab(SettingsTab tab) {
    tabs_->setCurrentIndex(static_cast<int>(tab));
}

QWidget* SettingsView::content(SettingsTab tab) const {
    return tabs_->widget(static_cast<int>(tab));
}

QWidget* SettingsView::makeContent(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return new GeneralSettings(context_);
    case SettingsTab::window:
        return new WindowSettings(context_);
    case SettingsTab::calendar:
        return new CalendarSettings(context_);
    case SettingsTab::accounts:
        return makeAccountsTab(context_);
    case SettingsTab::alarms:
        return new AlarmSettings(context_);
    case SettingsTab::advanced:
        return new AdvancedSettings(context_);
    }
    return new QWidget;
}

void SettingsView::addHiddenShortcuts() {
    auto* dataFolder = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), this);
    dataFolder->setContext(Qt::WindowShortcut);
    connect(dataFolder, &QShortcut::activated, this, [this] { advancedActions::openDataFolder(context_); });
    auto* logging = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), this);
    logging->setContext(Qt::WindowShortcut);
    connect(logging, &QShortcut::activated, this, [this] { advancedActions::toggleLogging(context_); });
}

} // namespace harbinet
