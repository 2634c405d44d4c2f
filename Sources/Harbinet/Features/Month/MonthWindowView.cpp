// The desktop panel's content: the month toolbar across the top and, below it, the month grid,
// optionally with a 170-point column of the months before and after the shown month on its left.
#include "Features/Month/MonthWindowView.h"

#include "App/Month/MiniMonth.h"
#include "App/Month/MonthLogic.h"
#include "App/Month/MonthModel.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "Features/Month/MonthGrid.h"
#include "Features/Month/MonthToolbar.h"

#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace harbinet {
namespace {

// Between the side column and the grid.
constexpr int bodySpacing = 10;

} // namespace

MonthWindowView::MonthWindowView(MonthContext context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* toolbarRow = new QHBoxLayout;
    toolbarRow->setContentsMargins(14, 8, 10, 6);
    toolbar_ = new MonthToolbar(context_, this);
    toolbarRow->addWidget(toolbar_);
    stack->addLayout(toolbarRow);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 0, 10, 10);
    body->setSpacing(bodySpacing);
    side_ = new QWidget(this);
    side_->setFixedWidth(170);
    auto* column = new QVBoxLayout(side_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const auto [before, after] = monthLogic::sideMonths(context_.model.month(), context_.model.calendar());
    const Theme theme = monthLogic::themeFromRaw(context_.prefs.get(pref::theme));
    previous_ = new MiniMonth(context_, before, theme, {}, side_);
    next_ = new MiniMonth(context_, after, theme, {}, side_);
    column->addWidget(previous_);
    column->addWidget(next_);
    column->addStretch(1);
    body->addWidget(side_);
    grid_ = new MonthGrid(context_, false, this);
    grid_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    body->addWidget(grid_, 1);
    stack->addLayout(body, 1);

    connect(&context_.prefs, &Preferences::changed, this, [this] { refresh(); });
    connect(&context_.model, &MonthModel::changed, this, [this] { refresh(); });
    connect(&context_.model, &MonthModel::revisionChanged, this, [this] { refresh(); });
    refresh();
}

double MonthWindowView::sideMonthOpacity() const {
    return monthLogic::contentOpacity(false, context_.model.panelIsKey(),
                                      context_.prefs.get(pref::inactiveOpacity), context_.prefs.theme());
}

void MonthWindowView::refresh() {
    const Preferences& prefs = context_.prefs;
    const Theme theme = monthLogic::themeFromRaw(prefs.get(pref::theme));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, monthLogic::primaryText(theme));
    p.setColor(QPalette::Text, monthLogic::primaryText(theme));
    setPalette(p);

    const bool showSide = prefs.get(pref::showSideMonths);
    if (showSide == side_->isHidden()) {
        side_->setVisible(showSide);
        // The shown panel grows by the side column (and gives it back), so the grid keeps its
        // width and its chips their text; a locked panel keeps its size.
        QWidget* top = window();
        if (top != this && top->isVisible() && !prefs.get(pref::locked)) {
            const int column = side_->width() + bodySpacing;
            const QScreen* screen = top->screen();
            top->setGeometry(monthLogic::frameForSideMonths(top->geometry(), showSide ? column : -column,
                                                            screen != nullptr ? screen->availableGeometry() : QRect()));
        }
    }
    const auto [before, after] = monthLogic::sideMonths(context_.model.month(), context_.model.calendar());
    const double opacity = sideMonthOpacity();
    for (auto [mini, month] : {std::pair{previous_, before}, std::pair{next_, after}}) {
        mini->setMonth(month);
        mini->setTheme(theme);
        mini->setContentOpacity(opacity);
    }
    grid_->setLocked(prefs.get(pref::locked));
}

} // namespace harbinet
