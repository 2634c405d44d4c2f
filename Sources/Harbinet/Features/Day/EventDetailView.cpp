// The read-only card of one event occurrence (the "view:" window): a colour bar beside the title
// and the time, then the location, contacts, categories, whether it repeats or has an alarm, and
// the note; Close (Esc) and Edit (Return).
#include "Features/Day/EventDetailView.h"

#include "App/Month/MonthModel.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/WindowManager.h"
#include "App/UI/MonthIcons.h"
#include "App/UI/OpaqueColor.h"
#include "Features/Day/DetailLogic.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStringList>
#include <QVBoxLayout>

namespace harbinet {

namespace {

// Builds the whole card once from its own copy of the event, adding a row only for details that
// are present. Afterwards only the colour bar is computed anew, by an event filter that asks for
// the categories at each paint. Closing and editing find the card's window by its key in the
// window manager, and then either reopen the day it came from or hand that day on to the editor.
QColor secondary(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.55);
    return color;
}

// Labels with event text are made through this helper, so the plain text format holds for each of
// them.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Subjects, notes, locations and contacts come from outside sources: never rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The event, key and category source are moved into members, so the body must read the members and
// not the emptied parameters. note_ stays null when the note is absent or hidden.
EventDetailView::EventDetailView(MonthContext context, CategorySource categories, CalendarEvent event,
                                 std::optional<Instant> instanceStart, QString windowKey,
                                 std::optional<DayKey> returnTo, QWidget* parent)
    : QWidget(parent), context_(context), categories_(std::move(categories)), event_(std::move(event)),
      instanceStart_(instanceStart), windowKey_(std::move(windowKey)), returnTo_(returnTo) {
    const bool showPrivate = context_.prefs.get(pref::showPrivate);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(20, 34, 20, 20);
    layout_->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    bar_ = new QWidget(this);
    bar_->setFixedSize(6, 40);
    // The bar is a plain QWidget without a paint method of its own; eventFilter() paints it.
    bar_->installEventFilter(this);
    header->addWidget(bar_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    title_ = plainLabel(detailLogic::title(event_, showPrivate), this);
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    time_ = plainLabel(detailLogic::timeText(event_, instanceStart_, context_.model.calendar(),
                                             context_.prefs.get(pref::use24Hour), QLocale()),
                       this);
    QPalette timePalette = time_->palette();
    timePalette.setColor(QPalette::WindowText, secondary(palette()));
    time_->setPalette(timePalette);
    column->addWidget(title_);
    column->addWidget(time_);
    header->addLayout(column, 1);
    layout_->addLayout(header);

    // The order of these blocks is both the order on the card and the order lineTexts() returns.
    if (!event_.location.empty()) {
        addLine(QStringLiteral("mappin.and.ellipse"), QString::fromStdString(event_.location), true);
    }
    if (!event_.contacts.empty()) {
        addLine(QStringLiteral("person.2"), detailLogic::contactsText(event_.contacts), false);
    }
    if (!event_.categories.empty()) {
        QStringList names;
        for (const std::string& name : event_.categories) {
            names.append(QString::fromStdString(name));
        }
        addLine(QStringLiteral("tag"), names.join(QStringLiteral(", ")), false);
    }
    if (event_.isRecurring()) {
        addLine(QStringLiteral("repeat"), QStringLiteral("Repeats"), false);
    }
    // A negative value means no alarm; 0 counts as one.
    if (event_.alarmMins >= 0) {
        addLine(QStringLiteral("bell"), QStringLiteral("Alarm"), false);
    }
    if (detailLogic::showsNote(event_, showPrivate)) {
        note_ = plainLabel(QString::fromStdString(event_.note), this);
        note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        note_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // A long note scrolls within this height instead of stretching the card.
        scroll->setMaximumHeight(220);
        scroll->setWidget(note_);
        layout_->addWidget(scroll);
    }
    // Takes up spare height, keeping the details at the top and the buttons at the bottom.
    layout_->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    edit_ = new QPushButton(QStringLiteral("Edit"), this);
    edit_->setDefault(true);
    edit_->setAutoDefault(true);
    buttons->addWidget(close_);
    buttons->addWidget(edit_);
    layout_->addLayout(buttons);
    // The lambda is needed: clicked carries a bool, false for these buttons, which a direct
    // connection would pass as `toDay` and so keep the day window from coming back.
    connect(close_, &QPushButton::clicked, this, [this] { closeWindow(); });
    connect(edit_, &QPushButton::clicked, this, &EventDetailView::edit);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { closeWindow(); });
    // A default button reacts to Return only inside a dialog, so shortcuts cover other windows.
    // Return and the keypad's Enter are separate keys and need one each.
    for (const auto enter : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(enter), this);
        connect(shortcut, &QShortcut::activated, this, &EventDetailView::edit);
    }
}

// Also records the label in lines_, which lineTexts() reads. Only the text label goes in, not the
// icon.
void EventDetailView::addLine(const QString& symbol, const QString& text, bool selectable) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        monthIcons::pixmap(symbol, palette().color(QPalette::WindowText), 16, devicePixelRatioF()));
    icon->setFixedSize(18, 18);
    auto* label = plainLabel(text, this);
    if (selectable) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    layout_->addLayout(row);
    lines_.push_back(label);
}

QStringList EventDetailView::lineTexts() const {
    QStringList texts;
    for (const QLabel* label : lines_) {
        texts.append(label->text());
    }
    return texts;
}

QColor EventDetailView::barColor() const {
    // Calling an empty std::function throws, so a missing source counts as an empty list, which
    // leads to the colour for no category.
    const Argb argb = detailLogic::barColor(event_, categories_ ? categories_() : std::vector<Category>{});
    return opaqueColor(argb);
}

bool EventDetailView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_ && event->type() == QEvent::Paint) {
        QPainter painter(bar_);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A radius of 3 is half the bar's width of 6, which makes its ends fully round.
        shape.addRoundedRect(QRectF(bar_->rect()), 3, 3);
        painter.fillPath(shape, barColor());
        // Marks the paint event as handled, so the widget's own painting does not follow. The
        // bar's other events take the normal path below.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The window may already be gone, in which case only the return to the day remains. returnTo_ is
// read after close(), which relies on the window manager deleting the card later and not at once.
void EventDetailView::closeWindow(bool toDay) {
    if (QWidget* window = context_.windows.window(windowKey_)) {
        window->close();
    }
    if (toDay && returnTo_) {
        context_.windows.showDay(*returnTo_);
    }
}

void EventDetailView::edit() {
    // Copies keep the editor's arguments independent of the card, whose window is closed before
    // they are used.
    const CalendarEvent event = event_;
    const std::optional<Instant> start = instanceStart_;
    const std::optional<DayKey> returnTo = returnTo_;
    // False keeps the day window from opening next to the editor.
    closeWindow(false);
    context_.windows.showEditor(event, start, returnTo); // the editor goes back to the day instead
}

} // namespace harbinet
