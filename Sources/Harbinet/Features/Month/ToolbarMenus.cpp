// The month toolbar's two pull-down menus: the category filter menu on the filter button and the
// More menu (with its Time Zone Shift submenu) on both arrangements' More buttons.
#include "Features/Month/ToolbarMenus.h"

#include "App/Model/EventCategories.h"
#include "App/Model/ModelServices.h"
#include "App/Model/SourceOperations.h"
#include "App/Month/MonthModel.h"
#include "App/Preferences/PreferenceEffects.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/WindowManager.h"
#include "Features/Month/MenuLogic.h"
#include "Features/Month/MonthToolbar.h"
#include "Features/Month/ToolbarButton.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace harbinet {

namespace {

void popUnder(QMenu* menu, QWidget* button) {
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

} // namespace

ToolbarMenus::Hooks ToolbarMenus::appHooks(ModelServices& model, SourceOperations& sources) {
    Hooks hooks;
    hooks.categories = [&model] { return EventCategories(model).list(); };
    hooks.syncNow = [&sources] { sources.syncAll(true); };
    return hooks;
}

ToolbarMenus::ToolbarMenus(MonthToolbar& toolbar, MonthContext context, Hooks hooks)
    : QObject(&toolbar), toolbar_(toolbar), context_(context), hooks_(std::move(hooks)) {
    if (!hooks_.systemZone) {
        // Read once, before anything could be shown shifted; the shift never touches it anyway.
        hooks_.systemZone = [id = QString::fromStdString(Calendar::current().zoneId())] { return id; };
    }
    if (!hooks_.quit) {
        hooks_.quit = [] { QCoreApplication::exit(0); };
    }
    if (!hooks_.printMonth) {
        hooks_.printMonth = [this] { emit context_.windows.panelCommand(panelLogic::Command::PrintMonth); };
    }
    categoryMenu_ = new QMenu(&toolbar);
    moreMenu_ = new QMenu(&toolbar);
    zoneMenu_ = new QMenu(QStringLiteral("Time Zone Shift"), moreMenu_);
    connect(categoryMenu_, &QMenu::aboutToShow, this, &ToolbarMenus::rebuildCategoryMenu);
    connect(moreMenu_, &QMenu::aboutToShow, this, &ToolbarMenus::rebuildMoreMenu);
    connect(zoneMenu_, &QMenu::aboutToShow, this, &ToolbarMenus::rebuildZoneMenu);

    if (ToolbarButton* filter = toolbar.categoryFilterButton()) {
        connect(filter, &QAbstractButton::clicked, categoryMenu_,
                [this, filter] { popUnder(categoryMenu_, filter); });
    }
    for (const auto arrangement : {toolbarLogic::Arrangement::full, toolbarLogic::Arrangement::compact}) {
        if (ToolbarButton* more = toolbar.moreButton(arrangement)) {
            connect(more, &QAbstractButton::clicked, moreMenu_, [this, more] { popUnder(moreMenu_, more); });
        }
    }
}

void ToolbarMenus::setFilter(const QStringList& names) {
    QStringList set;
    for (const QString& name : names) {
        if (!set.contains(name)) {
            set.push_back(name);
        }
    }
    // Clearing stores the empty list; the key stays.
    context_.prefs.set(pref::categoryFilter, set);
    preferenceEffects::run(pref::categoryFilter.key(), MonthToolbar::preferenceHooks(context_.model));
}

void ToolbarMenus::chooseZone(const QString& zoneId) {
    context_.prefs.set(pref::timeZoneShift, zoneId);
    preferenceEffects::run(pref::timeZoneShift.key(), MonthToolbar::preferenceHooks(context_.model));
    context_.model.notifyChanged();
}

void ToolbarMenus::rebuildCategoryMenu() {
    categoryMenu_->clear();
    const std::vector<Category> categories =
        hooks_.categories ? hooks_.categories() : std::vector<Category>{};
    const QStringList filter = context_.prefs.get(pref::categoryFilter);
    const auto entries = menuLogic::categoryEntries(categories, filter);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (entry.kind == menuLogic::MenuEntry::Kind::separator) {
            categoryMenu_->addSeparator();
            continue;
        }
        QAction* action = categoryMenu_->addAction(entry.title);
        if (i == 0) {
            connect(action, &QAction::triggered, this, [this] { setFilter({}); });
        } else {
            const QString name = QString::fromStdString(categories[i - 2].name);
            connect(action, &QAction::triggered, this, [this, name] {
                setFilter(menuLogic::toggledFilter(context_.prefs.get(pref::categoryFilter), name));
            });
        }
    }
}

void ToolbarMenus::rebuildMoreMenu() {
    moreMenu_->clear();
    for (const auto& entry : menuLogic::moreEntries()) {
        switch (entry.kind) {
        case menuLogic::MenuEntry::Kind::separator:
            moreMenu_->addSeparator();
            break;
        case menuLogic::MenuEntry::Kind::submenu:
            moreMenu_->addMenu(zoneMenu_);
            break;
        case menuLogic::MenuEntry::Kind::toggle: {
            QAction* action = moreMenu_->addAction(entry.title);
            action->setCheckable(true);
            action->setChecked(context_.prefs.value(entry.id).toBool());
            const QString prefName = entry.id;
            connect(action, &QAction::triggered, this, [this, prefName] {
                // The new value is stored first; the follow-up reads it.
                context_.prefs.setValue(prefName, !context_.prefs.value(prefName).toBool());
                preferenceEffects::run(prefName, MonthToolbar::preferenceHooks(context_.model));
            });
            break;
        }
        case menuLogic::MenuEntry::Kind::command: {
            QAction* action = moreMenu_->addAction(entry.title);
            const QString id = entry.id;
            connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
            break;
        }
        }
    }
}

void ToolbarMenus::rebuildZoneMenu() {
    zoneMenu_->clear();
    const auto entries = menuLogic::zoneEntries(context_.prefs.get(pref::timeZoneShift),
                                                menuLogic::systemZoneName(hooks_.systemZone()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (entry.kind == menuLogic::MenuEntry::Kind::separator) {
            zoneMenu_->addSeparator();
            continue;
        }
        QAction* action = zoneMenu_->addAction(entry.title);
        if (i == 0) {
            // The same as pressing the toolbar's zone badge.
            connect(action, &QAction::triggered, &toolbar_, &MonthToolbar::clearTimeZoneShift);
        } else {
            const QString id = entry.id;
            connect(action, &QAction::triggered, this, [this, id] { chooseZone(id); });
        }
    }
}

void ToolbarMenus::runCommand(const QString& id) {
    WindowManager& windows = context_.windows;
    if (id == QLatin1String("add")) {
        windows.showEditor(context_.model.newEvent(std::nullopt), std::nullopt);
    } else if (id == QLatin1String("search")) {
        windows.showSearch();
    } else if (id == QLatin1String("theme")) {
        toolbar_.cycleTheme();
    } else if (id == QLatin1String("alarms")) {
        windows.showAlarms();
    } else if (id == QLatin1String("print")) {
        hooks_.printMonth();
    } else if (id == QLatin1String("restore")) {
        windows.showRestoreDeleted();
    } else if (id == QLatin1String("sync")) {
        if (hooks_.syncNow) {
            hooks_.syncNow();
        }
    } else if (id == QLatin1String("settings")) {
        windows.showSettings();
    } else if (id == QLatin1String("hide")) {
        windows.hideCalendar();
    } else if (id == QLatin1String("quit")) {
        hooks_.quit();
    }
}

} // namespace harbinet
