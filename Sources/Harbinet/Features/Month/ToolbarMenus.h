// The month toolbar's two pull-down menus: the category filter menu on the filter button and
// the More menu (with its Time Zone Shift submenu) on both arrangements' More buttons.
//
// Neither menu keeps state: the entries are built from the preferences and the store each time
// a menu opens. The time-zone shift is a display zone: choosing one stores "TimeZoneShift" and
// has the model pass the new zone to every conversion; the process environment is left alone.
#pragma once

#include "App/Month/MonthContext.h"
#include "Records/Category.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QMenu;

namespace harbinet {

class ModelServices;
class MonthToolbar;
class SourceOperations;

class ToolbarMenus final : public QObject {
    Q_OBJECT

public:
    // What the menus need beyond the month model.
    struct Hooks {
        // The categories in store order (by name ignoring case).
        std::function<std::vector<Category>()> categories;
        // "Sync Now": every enabled outside source at once.
        std::function<void()> syncNow;
        // "Print Month…"; none: the window manager's print command, as Ctrl+P sends it.
        std::function<void()> printMonth;
        // This computer's own zone identifier (never the shifted one); none: the user's zone.
        std::function<QString()> systemZone;
        // "Quit"; none: the event loop ends with status 0, as the application's own quit does.
        std::function<void()> quit;
    };

    // The hooks over the application's model: the store's categories, the sources' syncs.
    static Hooks appHooks(ModelServices& model, SourceOperations& sources);

    // Attaches the menus to `toolbar`'s buttons; lives as long as the toolbar (its parent).
    ToolbarMenus(MonthToolbar& toolbar, MonthContext context, Hooks hooks);

    QMenu* categoryMenu() const { return categoryMenu_; }
    QMenu* moreMenu() const { return moreMenu_; }
    QMenu* zoneMenu() const { return zoneMenu_; }

    // Stores the filter (each name once) under "CategoryFilter" and reloads the visible days.
    void setFilter(const QStringList& names);
    // Stores `zoneId` under "TimeZoneShift" (empty: back to this computer's zone), applies it,
    // rebuilds the index at once and makes every view redraw. Choosing the zone already shown
    // does all of it again.
    void chooseZone(const QString& zoneId);

    // Fills the menus as they would open now (each menu does this itself on opening).
    void rebuildCategoryMenu();
    void rebuildMoreMenu();
    void rebuildZoneMenu();

private:
    void runCommand(const QString& id);

    MonthToolbar& toolbar_;
    MonthContext context_;
    Hooks hooks_;
    QMenu* categoryMenu_ = nullptr;
    QMenu* moreMenu_ = nullptr;
    QMenu* zoneMenu_ = nullptr;
};

} // namespace harbinet
