// The small window the tray icon opens.
#include "Features/Tray/TrayPopup.h"

#include "App/Model/ModelServices.h"
#include "App/Model/ShownMonth.h"
#include "App/Model/SourceOperations.h"
#include "App/Model/UpdateController.h"
#include "App/Month/MiniMonth.h"
#include "App/Month/MonthLogic.h"
#include "App/Preferences/PreferenceEffects.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/PinnedPanel.h"
#include "App/Shell/TrayIcon.h"
#include "App/Shell/WindowManager.h"
#include "App/UI/Contrast.h"
#include "App/UI/LinkButton.h"
#include "App/UI/MenuText.h"
#include "App/UI/MonthIcons.h"
#include "Features/Tray/TrayLogic.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace harbinet {

namespace {

// Lays out one column of widgets when the popup is constructed and afterwards refills them from
// the model. Signals from the model, the sources, the updates and the preferences lead to
// refresh() or to one of its parts, which read the current values again and turn them into texts
// through trayLogic. Clicks go the other way: they store a preference, drive the sync or ask the
// window manager for a window. Whether the desktop panel shows is cached in showing_; refresh()
// only reads it, so refreshShowing() must run first where it may have changed. openAt() fills the
// popup, then measures it, then places and shows it.
constexpr int kWidth = 300;
constexpr int kInset = 14;
constexpr int kCaptionPixels = 11;
constexpr int kCalloutPixels = 12;
constexpr int kBodyPixels = 13;

// Takes the font by value, so the caller's font keeps its size. Sizes are in pixels, the unit the
// row heights are also worked out in.
QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Judges by the window colour itself: a lightness below half counts as dark.
bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

// The text colour made partly transparent, so it blends with whatever lies behind it. Dark looks
// keep slightly more of it (0.6 against 0.55).
QColor secondaryColor(const QPalette& palette) {
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(isDark(palette) ? 0.6f : 0.55f);
    return c;
}

const QColor kOrange = QColor::fromRgbF(1.0f, 0.58f, 0.0f);

// Sets both text roles, since labels draw with WindowText and buttons with ButtonText. The palette
// is copied, changed and set back, which leaves the widget's other colours as they were.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

// A secondary command: link-coloured text, no border, no background; the popup takes no
// keyboard focus.
QPushButton* linkButton(const QString& title, QWidget* parent) {
    auto* button = new LinkButton(title, parent);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// One upcoming event: a colour bar, the title and its caption; the whole row takes clicks.
class EventRow final : public QAbstractButton {
public:
    // The texts are painted by hand and never set as the button's own text, so the accessible name
    // and description must be given here for a screen reader to find them.
    EventRow(QString title, QString caption, QColor bar, QWidget* parent)
        : QAbstractButton(parent), title_(std::move(title)), caption_(std::move(caption)), bar_(bar) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title_);
        setAccessibleDescription(caption_);
    }

    QString title() const { return title_; }
    QString caption() const { return caption_; }

    // The height is the two text lines plus a gap of 1, but at least 26, the height of the colour
    // bar, which would otherwise be cut off. With lines of 16 and 13.5 the sum is 30.5, rounded up
    // to 31. paintEvent adds up the same heights, so the two must change together.
    QSize sizeHint() const override {
        const QFontMetricsF titleMetrics(titleFont());
        const QFontMetricsF captionMetrics(captionFont());
        const double textHeight = titleMetrics.height() + 1 + captionMetrics.height();
        return QSize(kWidth - 2 * kInset - 2, static_cast<int>(std::ceil(std::max(26.0, textHeight))));
    }

protected:
    // QAbstractButton leaves painting to its subclasses, so the whole row is drawn here. The bar
    // is centred on its own: in a row 31 high its top is at (31 - 26) / 2 = 2.5.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, (r.height() - 26) / 2, 4, 26), 2, 2);
        painter.fillPath(bar, bar_);

        const QFontMetricsF titleMetrics(titleFont());
        const QFontMetricsF captionMetrics(captionFont());
        const double textHeight = titleMetrics.height() + 1 + captionMetrics.height();
        // The bar's width of 4 plus a gap of 6: text starts at 10, and a row 270 wide leaves 260
        // before a title or caption is cut short with an ellipsis.
        const double left = 4 + 6;
        const double width = r.width() - left;
        // Centres title and caption as one block. In a row 31 high with 30.5 of text the title
        // starts at 0.25, and with a title line of 16 the caption follows at 17.25.
        double y = (r.height() - textHeight) / 2;
        painter.setFont(titleFont());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(title_, Qt::ElideRight, width));
        y += titleMetrics.height() + 1;
        painter.setFont(captionFont());
        painter.setPen(secondaryColor(palette()));
        painter.drawText(QRectF(left, y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         captionMetrics.elidedText(caption_, Qt::ElideRight, width));
    }

private:
    // Both fonts are derived from the widget's current font on each call, so measuring and
    // painting agree even after that font changes.
    QFont titleFont() const { return sized(font(), kBodyPixels); }
    QFont captionFont() const { return sized(font(), kCaptionPixels); }

    QString title_;
    QString caption_;
    QColor bar_;
};

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // A plain line is drawn in the palette's WindowText colour, which is why fading that role
    // below makes the divider faint.
    line->setFrameShadow(QFrame::Plain);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.15f);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

// Gives an empty icon when there is no image for the symbol, so the entry simply shows without a
// picture. The size of 16 is in logical pixels; `dpr` adapts it to the screen.
QIcon symbolIcon(const QString& symbol, const QColor& color, qreal dpr) {
    const QPixmap pixmap = monthIcons::pixmap(symbol, color, 16, dpr);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

} // namespace

// The rows are built from top to bottom before followModel() and the first refresh(), because the
// refresh methods use the widget pointers without checking them. `model` is a bundle of
// references, so copying it copies nothing of the model itself. Quit has a working default until
// setQuitAction() replaces it.
TrayPopup::TrayPopup(Model model, WindowManager& windows, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), model_(model), windows_(windows),
      quitAction_([] { QCoreApplication::quit(); }) {
    setObjectName(QStringLiteral("TrayPopup"));
    setAccessibleName(QStringLiteral("Harbinet"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(10);
    // Ties the popup's size to its content, so it grows and shrinks as event rows, the progress
    // bar or the update link come and go, and the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    buildMiniMonth(*layout);
    layout->addWidget(divider(this));
    buildNextEvents(*layout);
    layout->addWidget(divider(this));
    buildSourcePicker(*layout);
    buildSyncRow(*layout);
    buildCommandRow(*layout);
    buildLinkRow(*layout);
    layout->addWidget(divider(this));
    buildUpdateRow(*layout);
    followModel();

    // Read before refresh(), which takes the Show/Hide caption from showing_ and does not ask for
    // the panel itself.
    showing_ = panelShowing();
    refresh();
}

// The mini month; a click on a day opens that day and closes the popup.
void TrayPopup::buildMiniMonth(QVBoxLayout& layout) {
    // The mini month draws in the standard colours of the popup's own light or dark look.
    const MonthContext context{model_.monthViews, model_.state.preferences(), windows_};
    mini_ = new MiniMonth(
        context, model_.month.month(), isDark(palette()) ? Theme::dark : Theme::light,
        [this](DayKey day) {
            windows_.showDay(day);
            hide();
        },
        this);
    // What the popup's width leaves after the insets and the frame on both sides: with a frame of
    // 1 that is 300 - 28 - 2 = 270.
    mini_->setFixedWidth(kWidth - 2 * kInset - 2 * frameWidth());
    layout.addWidget(mini_);
}

// The box the next events fill (rebuildNext).
void TrayPopup::buildNextEvents(QVBoxLayout& layout) {
    // The rows get a widget of their own, so rebuildNext() can empty and refill this layout
    // without touching the rest of the popup.
    auto* nextBox = new QWidget(this);
    next_ = new QVBoxLayout(nextBox);
    next_->setContentsMargins(0, 0, 0, 0);
    next_->setSpacing(5);
    layout.addWidget(nextBox);
}

// "Data Source": the source the views show.
void TrayPopup::buildSourcePicker(QVBoxLayout& layout) {
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(6);
    auto* pickerLabel = new QLabel(QStringLiteral("Data Source"), this);
    picker_ = new QComboBox(this);
    picker_->setAccessibleName(QStringLiteral("Data Source"));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickerLabel->setBuddy(picker_);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(picker_, 1);
    layout.addLayout(pickerRow);
    // activated comes only from a choice by the user, not from refreshSources() setting the index,
    // so a refresh can't write the preference. It also comes when the current entry is picked
    // again; the comparison below turns that into no work.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const QString value = picker_->itemData(index).toString();
        Preferences& p = model_.state.preferences();
        if (value.isEmpty() || p.get(pref::dataSource) == value) {
            return;
        }
        // Stored before the effects run, so a reload that reads the preference finds the new
        // source. followModel() answers a change of this key with a refresh.
        p.set(pref::dataSource, value);
        PreferenceHooks hooks;
        hooks.reloadVisible = [this] { model_.month.reloadVisible(); };
        preferenceEffects::run(pref::dataSource.key(), hooks);
    });
}

// The sync state: symbol, text and progress of the last or running sync.
void TrayPopup::buildSyncRow(QVBoxLayout& layout) {
    auto* syncRow = new QHBoxLayout;
    syncRow->setSpacing(6);
    syncIcon_ = new QLabel(this);
    syncIcon_->setFixedSize(16, 16);
    auto* syncTextBox = new QVBoxLayout;
    syncTextBox->setSpacing(2);
    syncText_ = new QLabel(this);
    // Messages and errors are shown literally; left to guess, a label would render text that looks
    // like HTML as markup.
    syncText_->setTextFormat(Qt::PlainText);
    syncText_->setWordWrap(true);
    syncText_->setFont(sized(font(), kCaptionPixels));
    syncProgress_ = new QProgressBar(this);
    // The same scale as SyncStatus::percent, so refreshSync() only has to round the value.
    syncProgress_->setRange(0, 100);
    syncProgress_->setTextVisible(false);
    syncProgress_->setFixedHeight(6);
    syncTextBox->addWidget(syncText_);
    syncTextBox->addWidget(syncProgress_);
    syncRow->addWidget(syncIcon_, 0, Qt::AlignVCenter);
    syncRow->addLayout(syncTextBox, 1);
    layout.addLayout(syncRow);
}

// Show/Hide Calendar and Sync Now (or Cancel while a sync runs).
void TrayPopup::buildCommandRow(QVBoxLayout& layout) {
    auto* commandRow = new QHBoxLayout;
    showHide_ = new QPushButton(this);
    // The same chord as the global hot key's default.
    showHide_->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_L));
    // Asks for the panel's state at the moment of the click instead of trusting showing_, as the
    // panel may have been shown or hidden by other means. The popup stays open, so its caption is
    // brought up to date right after.
    connect(showHide_, &QPushButton::clicked, this, [this] {
        if (panelShowing()) {
            windows_.hideCalendar();
        } else {
            windows_.showCalendar();
        }
        refreshShowing();
    });
    sync_ = new QPushButton(this);
    // Decides by the state at the click, not by the caption, so a sync that has just ended is not
    // cancelled but started anew.
    connect(sync_, &QPushButton::clicked, this, [this] {
        if (model_.sources.isSyncing()) {
            model_.sources.cancelSync();
        } else {
            model_.sources.syncAll(true);
        }
    });
    commandRow->addWidget(showHide_);
    commandRow->addStretch(1);
    commandRow->addWidget(sync_);
    layout.addLayout(commandRow);
}

// Settings…, Source Settings… and Quit.
void TrayPopup::buildLinkRow(QVBoxLayout& layout) {
    auto* linkRow = new QHBoxLayout;
    linkRow->setSpacing(12);
    settings_ = linkButton(QStringLiteral("Settings\u2026"), this);
    sourceSettings_ = linkButton(QStringLiteral("Source Settings\u2026"), this);
    quit_ = linkButton(QStringLiteral("Quit"), this);
    connect(settings_, &QPushButton::clicked, this, [this] {
        // A popup window holds the mouse and keyboard while it shows, so it goes away before
        // another window opens.
        hide();
        windows_.showSettings(std::nullopt);
    });
    connect(sourceSettings_, &QPushButton::clicked, this, [this] {
        hide();
        windows_.showSettings(SettingsTab::accounts);
    });
    connect(quit_, &QPushButton::clicked, this, [this] {
        hide();
        // setQuitAction() may have been given an empty function, and calling one would throw; the
        // click then only closes the popup.
        if (quitAction_) {
            quitAction_();
        }
    });
    linkRow->addWidget(settings_);
    linkRow->addWidget(sourceSettings_);
    linkRow->addStretch(1);
    linkRow->addWidget(quit_);
    layout.addLayout(linkRow);
}

// The update check-in's message, a button when an update can be had.
void TrayPopup::buildUpdateRow(QVBoxLayout& layout) {
    auto* updateRow = new QHBoxLayout;
    // Starts without text; refresh() fills it in and decides whether it shows at all.
    update_ = linkButton(QString(), this);
    update_->setFont(sized(font(), kCalloutPixels));
    connect(update_, &QPushButton::clicked, this, [this] {
        // Empty until setUpdateAction() is called; until then a click does nothing.
        if (updateAction_) {
            updateAction_();
        }
    });
    updateRow->addStretch(1);
    updateRow->addWidget(update_);
    layout.addLayout(updateRow);
}

// Refreshes the parts that show what changed in the model or the preferences.
void TrayPopup::followModel() {
    // The connections below name this popup as their context, so Qt drops them when it is
    // destroyed and no lambda runs with a dangling `this`.
    connect(&model_.state, &ModelServices::revisionChanged, this, [this] { refresh(); });
    // A month step reloads the visible days (a revision of its own, which refreshes all of this);
    // of this popup only the mini month follows the shown month.
    connect(&model_.month, &ShownMonth::monthChanged, this, [this] { refreshMonth(); });
    connect(&model_.state, &ModelServices::zoneChanged, this, [this] { refresh(); });
    connect(&model_.sources, &SourceOperations::sourcesChanged, this, [this] { refresh(); });
    // Progress may be reported often during a sync, so it updates only the sync row and the sync
    // button and leaves the event rows standing.
    connect(&model_.sources, &SourceOperations::progressChanged, this, [this] { refreshSync(); });
    connect(&model_.updates, &UpdateController::changed, this, [this] { refresh(); });
    connect(&model_.state.preferences(), &Preferences::changed, this, [this](const QString& changed) {
        if (changed == pref::dataSource || changed == pref::showPrivate || changed == pref::use24Hour ||
            changed == pref::firstWeekday) {
            refresh();
        }
    });
}

TrayPopup::~TrayPopup() = default;

void TrayPopup::setQuitAction(std::function<void()> quit) {
    quitAction_ = std::move(quit);
}

void TrayPopup::setUpdateAction(std::function<void()> update) {
    updateAction_ = std::move(update);
}

// No panel at all counts as not showing, so the button then offers to show the calendar.
bool TrayPopup::panelShowing() const {
    const PinnedPanel* panel = windows_.panel();
    return panel != nullptr && panel->isVisible();
}

// Can be called at any time after construction, whether the popup shows or not. It does not look
// up the panel's state; callers that need it fresh call refreshShowing() first, as openAt() and
// showEvent() do.
void TrayPopup::refresh() {
    refreshMonth();
    rebuildNext();
    refreshSources();
    refreshSync();
    showHide_->setText(trayLogic::showHideTitle(showing_));
    update_->setVisible(model_.updates.available());
    update_->setText(menuText(QString::fromStdString(model_.updates.message())));
    // While the update controller is busy the link stays visible with its message but takes no
    // clicks.
    update_->setEnabled(!model_.updates.busy());
}

void TrayPopup::refreshMonth() {
    mini_->setMonth(model_.month.month());
    // Asks for a repaint even if the month is the one already shown, since refresh() also runs for
    // changes that leave the month alone.
    mini_->update();
}

// Throws away the header and all rows and makes them again from the model, so there is no matching
// of old rows to new events.
void TrayPopup::rebuildNext() {
    while (QLayoutItem* item = next_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The old widget is only marked for deletion, because this can run while one of the
            // rows is still handling its click, and deleting the sender there would crash. Until
            // the event loop deletes it, it would still be drawn over the new rows, so it is
            // hidden at once.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget; the two are released
        // separately.
        delete item;
    }
    QWidget* box = next_->parentWidget();
    auto* header = new QLabel(QStringLiteral("Next"), box);
    header->setFont(sized(font(), kCaptionPixels, QFont::DemiBold));
    setTextColor(header, secondaryColor(palette()));
    next_->addWidget(header);

    const std::vector<EventInstance> upcoming = model_.month.upcoming();
    if (upcoming.empty()) {
        auto* none = new QLabel(QStringLiteral("Nothing coming up"), box);
        none->setFont(sized(font(), kCalloutPixels));
        setTextColor(none, secondaryColor(palette()));
        next_->addWidget(none);
    }
    const Preferences& prefs = model_.state.preferences();
    const bool showPrivate = prefs.get(pref::showPrivate);
    const bool use24Hour = prefs.get(pref::use24Hour);
    for (const EventInstance& instance : upcoming) {
        // The title is masked before the row is made, so a hidden private event reads "Private" in
        // the accessible name and in nextTexts() too, not just on screen.
        auto* row = new EventRow(
            trayLogic::rowTitle(instance, showPrivate),
            trayLogic::when(instance, model_.state.now(), model_.state.zone(), use24Hour, QLocale()),
            trayLogic::barColor(instance.colorInt, monthLogic::accent()), box);
        row->setObjectName(QStringLiteral("nextEventRow"));
        // Captures its own copy of the instance: `upcoming` is gone by the time of a click, and
        // the model may have changed since.
        connect(row, &QAbstractButton::clicked, this, [this, instance] {
            hide();
            windows_.showEditor(instance);
        });
        next_->addWidget(row);
    }
    // Rows made while the popup shows would otherwise appear only after the event loop's turn.
    for (int i = 0; i < next_->count(); ++i) {
        // This layout holds widgets only, so widget() is never null here; a spacer or nested
        // layout added to it would need a check.
        next_->itemAt(i)->widget()->show();
    }
}

void TrayPopup::refreshSources() {
    const auto choices = trayLogic::sourceChoices(model_.sources.list());
    const QString stored = model_.state.preferences().get(pref::dataSource);
    QStringList shown;
    for (const auto& choice : choices) {
        // Titles and values in one flat list, such as "All sources", "all", then a pair for each
        // enabled source. Comparing it with the last list tells whether the entries must be made
        // again.
        shown << choice.title << choice.value;
    }
    // Clearing, filling and selecting change the current index several times. The blocker lasts to
    // the end of the method and keeps those steps from being announced as changes.
    const QSignalBlocker blocker(picker_);
    if (shown != shownChoices_) {
        shownChoices_ = shown;
        picker_->clear();
        const QColor ink = palette().color(QPalette::ButtonText);
        for (const auto& choice : choices) {
            // The last argument is the item data that the picker's activated handler reads back as
            // the value to store.
            picker_->addItem(symbolIcon(choice.symbol, ink, devicePixelRatioF()), choice.title, choice.value);
        }
    }
    // A disabled or removed source shows "All sources" (the first choice), as the views then
    // show every source.
    picker_->setCurrentIndex(trayLogic::chosenIndex(choices, stored).value_or(0));

    // A running sync can be cancelled whatever the sources are, so syncing alone enables the
    // button. refreshSync() sets the same two properties, because a progress change calls only
    // that method.
    const bool syncing = model_.sources.isSyncing();
    sync_->setText(trayLogic::syncTitle(syncing));
    sync_->setEnabled(syncing || trayLogic::canSyncNow(model_.sources.list()));
}

// Works out one status and applies it to the symbol, the text and the bar together, so the three
// can't disagree.
void TrayPopup::refreshSync() {
    const auto status =
        trayLogic::syncStatus(model_.sources.progress(), model_.sources.list(), model_.state.zone(),
                              model_.state.preferences().get(pref::use24Hour));
    syncSymbol_ = status.symbol;
    const QColor secondary = secondaryColor(palette());
    // The orange of an error darkened on a light popup until it reads at 4.5:1.
    const QColor tint =
        status.orange ? contrast::readableOn(kOrange, palette().color(QPalette::Window), contrast::text) : secondary;
    syncIcon_->setPixmap(monthIcons::pixmap(status.symbol, tint, 16, devicePixelRatioF()));
    syncText_->setText(status.text);
    // Only a running sync has its text in the full text colour; otherwise the text shares the
    // symbol's tint, orange or secondary.
    setTextColor(syncText_, status.state == trayLogic::SyncStatus::State::active
                                ? palette().color(QPalette::WindowText)
                                : tint);
    // An error shows on at most two lines.
    const QFontMetrics metrics(syncText_->font());
    // With a line spacing of 14 an error gets at most 28 pixels. The other states must set the
    // limit back, or the cap of an earlier error would stay on the label.
    syncText_->setMaximumHeight(
        status.state == trayLogic::SyncStatus::State::error ? 2 * metrics.lineSpacing() : QWIDGETSIZE_MAX);
    syncProgress_->setVisible(status.state == trayLogic::SyncStatus::State::active);
    // Rounded to the nearest whole percent, so 41.6 shows as 42.
    syncProgress_->setValue(static_cast<int>(std::lround(status.percent)));

    const bool syncing = model_.sources.isSyncing();
    sync_->setText(trayLogic::syncTitle(syncing));
    sync_->setEnabled(syncing || trayLogic::canSyncNow(model_.sources.list()));
}

void TrayPopup::refreshShowing() {
    showing_ = panelShowing();
    showHide_->setText(trayLogic::showHideTitle(showing_));
}

// Covers a popup shown without openAt(). On the way through openAt() the same refresh runs a
// second time, which changes nothing if the model stayed the same.
void TrayPopup::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    refreshShowing();
    refresh();
}

// Reads the widgets rather than the model, so it reports what the popup holds now, each row as
// "title | caption". The header is told apart by its text, so renaming "Next" in rebuildNext()
// needs the same change here.
QStringList TrayPopup::nextTexts() const {
    QStringList texts;
    for (int i = 0; i < next_->count(); ++i) {
        QWidget* w = next_->itemAt(i)->widget();
        // EventRow declares no Q_OBJECT, so qobject_cast can't be used for it.
        if (auto* row = dynamic_cast<EventRow*>(w)) {
            texts << row->title() + QStringLiteral(" | ") + row->caption();
        } else if (auto* label = qobject_cast<QLabel*>(w); label && label->text() != QLatin1String("Next")) {
            texts << label->text();
        }
    }
    return texts;
}

// `index` counts event rows from 0 and skips the header. For index 1 the header at layout position
// 0 is passed over, the row at 1 is counted and the row at 2 is clicked. An index outside the rows
// does nothing.
void TrayPopup::pressRow(int index) {
    int seen = 0;
    for (int i = 0; i < next_->count(); ++i) {
        if (auto* row = dynamic_cast<EventRow*>(next_->itemAt(i)->widget())) {
            if (seen++ == index) {
                row->click();
                // Leaves at once, because the click may have led to a rebuild that replaced the
                // items of this layout.
                return;
            }
        }
    }
}

void TrayPopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Starts the clock anew on each hide, whatever caused it; toggleAt() reads it.
    sinceHidden_.start();
}

void TrayPopup::toggleAt(const QRect& trayGeometry) {
    if (isVisible()) {
        hide();
        return;
    }
    // A click on the tray icon while the popup shows first closes the popup (a click outside
    // it), then reaches the icon: that click meant "close", not "open again".
    if (sinceHidden_.isValid() && sinceHidden_.elapsed() < 300) {
        return;
    }
    openAt(trayGeometry);
}

void TrayPopup::attachTo(TrayIcon& icon) {
    // The icon keeps the callback, and either object may be destroyed before the other. These
    // pointers turn null then, and the click does nothing.
    QPointer<TrayPopup> popup(this);
    QPointer<TrayIcon> tray(&icon);
    icon.setOnClick([popup, tray] {
        if (popup && tray) {
            // Many StatusNotifier hosts report no geometry; the popup then opens at the pointer.
            popup->toggleAt(tray->geometry());
        }
    });
}

void TrayPopup::openAt(const QRect& trayGeometry) {
    // The content comes first and adjustSize() after it, because popupPosition() needs the final
    // size to centre the popup and keep it on the screen.
    refreshShowing();
    refresh();
    adjustSize();
    const QPoint cursor = QCursor::pos();
    // Used only to find the screen; the position itself is worked out from the tray rectangle and
    // the pointer.
    const QPoint anchor = trayGeometry.isEmpty() ? cursor : trayGeometry.center();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    // screenAt() finds nothing for a point that lies on no screen, such as a tray rectangle
    // outside the desktop.
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    // Without any screen the area is the popup's own size at the origin, where the only position
    // that fits is (0, 0).
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(QPoint(0, 0), size());
    // Moved before it is shown, so it does not appear at its old place first.
    move(trayLogic::popupPosition(trayGeometry, size(), area, cursor));
    show();
    raise();
    activateWindow();
}

} // namespace harbinet
