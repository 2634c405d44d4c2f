// The strip across the top of the month window: the month's name and year with a badge while a
// time-zone shift is active, the month navigation, the icon buttons, the category filter and More
// menus, the lock and the settings button.
#include "Features/Month/MonthToolbar.h"

#include "App/Month/MonthLogic.h"
#include "App/Month/MonthModel.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/PinnedPanel.h"
#include "App/Shell/WindowManager.h"
#include "App/UI/ElidedLabel.h"
#include "App/UI/MonthIcons.h"
#include "Features/Month/ToolbarButton.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>

namespace harbinet {

namespace {

// The time-zone badge: the globe and the zone's abbreviation on an orange capsule. A plain
// button: no hover or press background.
class ZoneBadge final : public QAbstractButton {
public:
    // Without a focus policy of its own, a click on the badge leaves the keyboard focus where it
    // was.
    explicit ZoneBadge(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::NoFocus); }

    void setForeground(const QColor& c) {
        foreground_ = c;
        update();
    }

    // The width is the left padding 6, the globe's slot 13, a gap of 3, the text and the right
    // padding 6. Text 24.3 wide gives 52.3, rounded up to 53 so that the last letter is not cut.
    // paintEvent() uses the same offsets, so the two have to be changed together.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(labelFont());
        const double w = 6 + 13 + 3 + metrics.horizontalAdvance(text()) + 6;
        return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(metrics.height())) + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        const QRectF r = rect();
        // A radius of half the height turns the short sides into half circles.
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        painter.fillPath(capsule, QColor::fromRgbF(1.0f, 0.58f, 0.0f, 0.25f));
        // The device pixel ratio is passed along so that the 12 pixel globe can be rendered for
        // the screen the badge is on.
        const QPixmap globe =
            monthIcons::pixmap(QStringLiteral("globe"), foreground_, 12, devicePixelRatioF());
        painter.drawPixmap(QPointF(6, (r.height() - 12) / 2), globe);
        painter.setFont(labelFont());
        painter.setPen(foreground_);
        painter.drawText(r.adjusted(6 + 13 + 3, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    // Shared by sizeHint() and paintEvent(), so the text is measured in the font it is drawn in.
    QFont labelFont() const {
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        return f;
    }

    QColor foreground_ = Qt::white;
};

} // namespace

// The widgets of one arrangement. The pointers do not own: the widgets belong to the container
// through Qt's parent links, and the container belongs to the toolbar. The members categories and
// loading aside, refresh() treats both rows alike, and categories stays null in the compact one.
struct MonthToolbar::Row {
    QWidget* container = nullptr;
    ElidedLabel* title = nullptr;
    ZoneBadge* badge = nullptr;
    QLabel* loading = nullptr; // shown while some of the month's rows are still being made
    ToolbarButton* lock = nullptr;
    ToolbarButton* more = nullptr;
    ToolbarButton* categories = nullptr;
    std::map<QString, ToolbarButton*> buttons; // by role
    std::vector<QWidget*> lockable;            // disabled while locked
};

// Both rows are built once and kept; only their visibility changes later. They have to exist
// before the first refresh(), which writes to both.
MonthToolbar::MonthToolbar(MonthContext context, QWidget* parent) : QWidget(parent), context_(context) {
    full_ = buildRow(toolbarLogic::Arrangement::full);
    compact_ = buildRow(toolbarLogic::Arrangement::compact);
    connect(&context_.prefs, &Preferences::changed, this, [this] { refresh(); });
    connect(&context_.model, &MonthModel::changed, this, [this] { refresh(); });
    connect(&context_.model, &MonthModel::revisionChanged, this, [this] { refresh(); });
    refresh();
}

// Defined here, where Row is a complete type, as the unique_ptr members need it to delete their
// rows.
MonthToolbar::~MonthToolbar() = default;

std::unique_ptr<MonthToolbar::Row> MonthToolbar::buildRow(toolbarLogic::Arrangement arrangement) {
    const bool full = arrangement == toolbarLogic::Arrangement::full;
    auto row = std::make_unique<Row>();
    row->container = new QWidget(this);
    auto* layout = new QHBoxLayout(row->container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(full ? 6 : 4);

    auto* titleBox = new QHBoxLayout;
    titleBox->setSpacing(8);
    // At the panel's narrowest the title gives way to the buttons, shortened with an ellipsis,
    // rather than running under them.
    row->title = new ElidedLabel(QString(), row->container);
    QFont titleFont = row->title->font();
    titleFont.setPixelSize(full ? 22 : 17);
    titleFont.setWeight(QFont::DemiBold);
    row->title->setFont(titleFont);
    row->title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With the zone badge shown the narrowest panel leaves room for little more than the
    // ellipsis.
    row->title->setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(QStringLiteral("\u2026")));
    row->title->setAccessibleDescription(QStringLiteral("header"));
    row->badge = new ZoneBadge(row->container);
    connect(row->badge, &QAbstractButton::clicked, this, &MonthToolbar::clearTimeZoneShift);
    titleBox->addWidget(row->title, 0, Qt::AlignBaseline);
    titleBox->addWidget(row->badge, 0, Qt::AlignVCenter);
    row->loading = new QLabel(QStringLiteral("Loading\u2026"), row->container);
    row->loading->setAccessibleName(QStringLiteral("Loading"));
    row->loading->setVisible(false);
    titleBox->addWidget(row->loading, 0, Qt::AlignVCenter);
    layout->addLayout(titleBox);
    layout->addSpacing(full ? 12 : 6);
    // Takes up the spare width, which keeps the title at the left and the buttons at the right.
    layout->addStretch(1);

    Row* r = row.get();
    // Makes a button, wires its click and files it under its role, the key by which refresh()
    // finds its symbol and tooltip. A lockable button is also disabled while the month is locked.
    const auto make = [this, r](const QString& role, const std::function<void()>& action,
                                bool lockable = true) {
        auto* button = new ToolbarButton(r->container);
        connect(button, &QAbstractButton::clicked, this, action);
        r->buttons[role] = button;
        if (lockable) {
            r->lockable.push_back(button);
        }
        return button;
    };

    auto* navigation = new QHBoxLayout;
    navigation->setSpacing(2);
    navigation->addWidget(make(QStringLiteral("previous"), [this] { context_.model.shiftMonth(-1); }));
    // Moves to the month of the model's current time, then reloads, also when that month is
    // already shown. This role has no entry in the faces of refresh(), so the text and tooltip set
    // below stay as they are.
    ToolbarButton* today = make(QStringLiteral("today"), [this] {
        MonthModel& model = context_.model;
        model.setMonth(model.calendar().startOfDay(model.now()));
        model.reloadVisible();
    });
    today->setText(QStringLiteral("Today"));
    today->setToolTip(toolbarLogic::todayTooltip());
    navigation->addWidget(today);
    navigation->addWidget(make(QStringLiteral("next"), [this] { context_.model.shiftMonth(1); }));
    layout->addLayout(navigation);

    const auto addEvent = [this] {
        const CalendarEvent event = context_.model.newEvent(std::nullopt);
        context_.windows.showEditor(event, std::nullopt);
    };
    // The preference is switched first, so the effects run for its key with the new value in
    // place. The buttons capture this lambda by copy because the local one is gone when buildRow()
    // returns.
    const auto toggle = [this](const PrefKey<bool>& key) {
        context_.prefs.toggle(key);
        preferenceEffects::run(key.key(), preferenceHooks(context_.model));
    };
    if (full) {
        auto* divider = new QFrame(row->container);
        divider->setFrameShape(QFrame::VLine);
        divider->setFixedHeight(16);
        layout->addWidget(divider);
        layout->addWidget(make(QStringLiteral("add"), addEvent));
        layout->addWidget(make(QStringLiteral("search"), [this] { context_.windows.showSearch(); }));
        layout->addWidget(make(QStringLiteral("theme"), [this] { cycleTheme(); }));
        layout->addWidget(make(QStringLiteral("holidays"), [toggle] { toggle(pref::showHolidays); }));
        layout->addWidget(make(QStringLiteral("private"), [toggle] { toggle(pref::showPrivate); }));
        layout->addWidget(make(QStringLiteral("completed"), [toggle] { toggle(pref::showCompleted); }));
        // The click action is empty; the button is handed out through categoryFilterButton(), and
        // the More button likewise through moreButton().
        row->categories = make(QStringLiteral("categories"), [] {});
        layout->addWidget(row->categories);
        layout->addWidget(make(QStringLiteral("alarms"), [this] { context_.windows.showAlarms(); }));
        row->more = make(QStringLiteral("more"), [] {});
        layout->addWidget(row->more);
        // Not lockable: a lock button disabled by the lock could not be used to unlock again.
        row->lock = make(
            QStringLiteral("lock"), [this] { toggleLock(); }, false);
        layout->addWidget(row->lock);
        layout->addWidget(make(QStringLiteral("settings"), [this] { context_.windows.showSettings(); }));
    } else {
        // The narrow row keeps only Add, More and the lock beside the navigation.
        layout->addWidget(make(QStringLiteral("add"), addEvent));
        row->more = make(QStringLiteral("more"), [] {});
        layout->addWidget(row->more);
        row->lock = make(
            QStringLiteral("lock"), [this] { toggleLock(); }, false);
        layout->addWidget(row->lock);
    }
    return row;
}

// Brings both rows up to date, the hidden one too, so that a resize can swap them without another
// refresh. It ends by choosing the arrangement again, since a longer title or a badge changes the
// width the full row needs.
void MonthToolbar::refresh() {
    const Preferences& prefs = context_.prefs;
    const MonthModel& model = context_.model;
    const QColor foreground = monthLogic::primaryText(prefs.theme());
    const bool locked = prefs.get(pref::locked);
    const QString title = monthLogic::monthTitle(model.month(), model.calendar(), QLocale());
    // Whether there is a badge depends on shiftZone(), not on the stored text being non-empty. The
    // time comes from the model, so the badge and the grid go by the same clock.
    const auto badge =
        prefs.shiftZone()
            ? toolbarLogic::timeZoneBadge(prefs.get(pref::timeZoneShift),
                                          QDateTime::fromMSecsSinceEpoch(millisSinceEpoch(model.now())))
            : std::nullopt;
    const bool filtering = !prefs.get(pref::categoryFilter).isEmpty();
    // Keyed by the role names given in buildRow(). A new button needs an entry here to get a
    // symbol; a role that is not found keeps its own text and tooltip.
    const std::map<QString, toolbarLogic::ButtonFace> faces{
        {QStringLiteral("previous"), toolbarLogic::previousMonth()},
        {QStringLiteral("next"), toolbarLogic::nextMonth()},
        {QStringLiteral("add"), toolbarLogic::add()},
        {QStringLiteral("search"), toolbarLogic::search()},
        {QStringLiteral("theme"), toolbarLogic::changeTheme()},
        {QStringLiteral("holidays"), toolbarLogic::holidays(prefs.get(pref::showHolidays))},
        {QStringLiteral("private"), toolbarLogic::privateEvents(prefs.get(pref::showPrivate))},
        {QStringLiteral("completed"), toolbarLogic::completed(prefs.get(pref::showCompleted))},
        {QStringLiteral("categories"), toolbarLogic::categoryFilter(filtering)},
        {QStringLiteral("alarms"), toolbarLogic::alarms(model.hasDueAlarms())},
        {QStringLiteral("more"), toolbarLogic::more()},
        {QStringLiteral("lock"), toolbarLogic::lock(locked)},
        {QStringLiteral("settings"), toolbarLogic::settings()},
    };
    for (Row* row : {full_.get(), compact_.get()}) {
        const bool full = row == full_.get();
        QPalette palette = row->title->palette();
        palette.setColor(QPalette::WindowText, foreground);
        row->title->setPalette(palette);
        row->title->setText(title);
        QPalette faint = row->loading->palette();
        QColor dim = foreground;
        dim.setAlphaF(0.6F);
        faint.setColor(QPalette::WindowText, dim);
        row->loading->setPalette(faint);
        row->loading->setVisible(model.loading());
        row->badge->setVisible(badge.has_value());
        if (badge) {
            row->badge->setText(badge->text);
            row->badge->setToolTip(badge->tooltip);
            row->badge->setForeground(foreground);
            row->badge->updateGeometry();
        }
        for (auto& [role, button] : row->buttons) {
            button->setForeground(foreground);
            if (const auto it = faces.find(role); it != faces.end()) {
                button->setSymbol(it->second.symbol);
                // The compact arrangement's Add has no tooltip.
                button->setToolTip(!full && role == QStringLiteral("add") ? QString() : it->second.tooltip);
            }
        }
        // The lock button is not in this list, so it stays enabled.
        for (QWidget* w : row->lockable) {
            w->setEnabled(!locked);
        }
        row->lock->setAccessibleName(toolbarLogic::lockAccessibleName(locked));
        // Drops the layout's cached sizes, so that the size hint read in chooseArrangement()
        // reflects the new title and badge.
        row->container->layout()->invalidate();
    }
    chooseArrangement();
}

// Compares the width the full row asks for with the width there is. Both containers get the
// toolbar's whole area, so the hidden one is already in place when it is its turn.
void MonthToolbar::chooseArrangement() {
    const bool full = toolbarLogic::arrangement(full_->container->sizeHint().width(), width()) ==
                      toolbarLogic::Arrangement::full;
    full_->container->setVisible(full);
    compact_->container->setVisible(!full);
    full_->container->setGeometry(rect());
    compact_->container->setGeometry(rect());
}

void MonthToolbar::resizeEvent(QResizeEvent*) {
    chooseArrangement();
}

// The preferred size is that of the full row, whichever one is shown.
QSize MonthToolbar::sizeHint() const {
    return full_->container->sizeHint();
}

// A minimum width of 0 lets the window become narrower than either row's preferred width; the
// title then shrinks.
QSize MonthToolbar::minimumSizeHint() const {
    return QSize(0, compact_->container->sizeHint().height());
}

toolbarLogic::Arrangement MonthToolbar::currentArrangement() const {
    // Asks whether the row would show if the toolbar did. A plain isVisible() would be false for
    // both rows while the window is hidden, and the answer would then be compact every time.
    return full_->container->isVisibleTo(this) ? toolbarLogic::Arrangement::full
                                               : toolbarLogic::Arrangement::compact;
}

const MonthToolbar::Row& MonthToolbar::shownRow() const {
    return currentArrangement() == toolbarLogic::Arrangement::full ? *full_ : *compact_;
}

// Looks only in the row shown now. The text counts only for a button without a symbol, as with
// "Today". Symbols come from the faces in refresh() and may vary with the state, so a lookup has
// to use the current one. Null when nothing matches.
ToolbarButton* MonthToolbar::button(const QString& symbolOrText) const {
    for (const auto& [role, b] : shownRow().buttons) {
        if (b->symbol() == symbolOrText || (b->symbol().isEmpty() && b->text() == symbolOrText)) {
            return b;
        }
    }
    return nullptr;
}

ToolbarButton* MonthToolbar::lockButton() const {
    return shownRow().lock;
}

// Returned even while no shift is active; the badge is then merely hidden.
QAbstractButton* MonthToolbar::badge() const {
    return shownRow().badge;
}

QString MonthToolbar::title() const {
    return shownRow().title->text();
}

bool MonthToolbar::showsLoading() const {
    // isHidden() reports the label's own flag, so the answer holds even when the window is not on
    // screen.
    return !shownRow().loading->isHidden();
}

// Reaches the button of either row, shown or not, since each arrangement has a More button of its
// own.
ToolbarButton* MonthToolbar::moreButton(toolbarLogic::Arrangement arrangement) const {
    return arrangement == toolbarLogic::Arrangement::full ? full_->more : compact_->more;
}

ToolbarButton* MonthToolbar::categoryFilterButton() const {
    // The compact row has no such button, so the full row's is returned even while that row is
    // hidden.
    return full_->categories;
}

// The hooks hold the model by reference, so they must not be kept longer than the model lives. In
// this class they are built anew for each run.
PreferenceHooks MonthToolbar::preferenceHooks(MonthModel& model) {
    PreferenceHooks hooks;
    hooks.reloadVisible = [&model] { model.reloadVisible(); };
    hooks.scheduleRebuild = [&model](bool immediately) { model.scheduleRebuild(immediately); };
    hooks.shiftZone = [&model] { model.applyTimeZoneShift(); };
    return hooks;
}

// The new theme is stored before the panel applies its settings. There may be no panel, hence the
// check. The notification at the end reaches the model's other listeners, such as the month grid.
void MonthToolbar::cycleTheme() {
    context_.prefs.setTheme(toolbarLogic::nextTheme(context_.prefs.theme()));
    if (PinnedPanel* panel = context_.windows.panel()) {
        panel->applySettings();
    }
    context_.model.notifyChanged();
}

void MonthToolbar::toggleLock() {
    // Stored before applyLock() runs, so that anything reading the preference from there on finds
    // the new state.
    context_.prefs.set(pref::locked, !context_.prefs.get(pref::locked));
    if (PinnedPanel* panel = context_.windows.panel()) {
        panel->applyLock();
    }
    context_.model.notifyChanged();
}

void MonthToolbar::clearTimeZoneShift() {
    // An empty string means no shift. Storing it is not enough: the effects run for this key with
    // hooks that can have the model apply the changed shift, and only then are the listeners
    // notified.
    context_.prefs.set(pref::timeZoneShift, QString());
    preferenceEffects::run(pref::timeZoneShift.key(), preferenceHooks(context_.model));
    context_.model.notifyChanged();
}

} // namespace harbinet
