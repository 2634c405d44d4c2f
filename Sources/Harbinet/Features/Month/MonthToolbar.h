// The strip across the top of the month window: the month's name and year with a badge while
// a time-zone shift is active, the month navigation, the icon buttons, the category filter and
// More menus, the lock and the settings button.
//
// Two arrangements are built; the full one shows whenever its ideal width fits, else the
// compact one (title, navigation, Add, More, lock). While locked, everything but the lock and
// the badge is disabled, so the user can always unlock from here. The menus' entries belong
// to the toolbar-menus feature; this strip only places their buttons.
#pragma once

#include "App/Month/MonthContext.h"
#include "App/Preferences/PreferenceEffects.h"
#include "Features/Month/ToolbarLogic.h"

#include <QWidget>
#include <memory>

class QAbstractButton;
class QLabel;

namespace harbinet {

class ToolbarButton;

class MonthToolbar final : public QWidget {
    Q_OBJECT

public:
    // What a preference written from the toolbar or its menus sets off, on the month model
    // (see PreferenceEffects): the reload, the rebuild and the zone shift.
    static PreferenceHooks preferenceHooks(MonthModel& model);

    explicit MonthToolbar(MonthContext context, QWidget* parent = nullptr);
    ~MonthToolbar() override;

    // Stores the theme after the current one and applies it to the panel and the views.
    void cycleTheme();
    // Flips "Locked" and applies it.
    void toggleLock();
    // Clears the time-zone shift (the badge's action).
    void clearTimeZoneShift();

    toolbarLogic::Arrangement currentArrangement() const;
    // The buttons of the arrangement shown now, by symbol name ("Today" by its text); null when
    // that arrangement has none.
    ToolbarButton* button(const QString& symbolOrText) const;
    // The lock button of the arrangement shown now.
    ToolbarButton* lockButton() const;
    // The time-zone badge of the arrangement shown now; hidden while no shift is active.
    QAbstractButton* badge() const;
    QString title() const;
    // Whether the arrangement shown now says that the month's rows are still being made.
    bool showsLoading() const;
    // The More and category filter buttons, for the menus to attach to.
    ToolbarButton* moreButton(toolbarLogic::Arrangement arrangement) const;
    ToolbarButton* categoryFilterButton() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row;
    std::unique_ptr<Row> buildRow(toolbarLogic::Arrangement arrangement);
    void refresh();
    void chooseArrangement();
    const Row& shownRow() const;

    MonthContext context_;
    std::unique_ptr<Row> full_;
    std::unique_ptr<Row> compact_;
};

} // namespace harbinet
