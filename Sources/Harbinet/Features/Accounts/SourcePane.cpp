// The source pane's sections other than the account: the head, the calendars and the sync
// settings and status. See SourcePane.h; the account section is SourcePaneAccount.cpp.
#include "Features/Accounts/SourcePane.h"

#include "App/Model/ModelServices.h"
#include "App/Model/SourceOperations.h"
#include "App/UI/ColorDot.h"
#include "App/UI/ElidedLabel.h"
#include "App/UI/MediumDate.h"
#include "App/UI/MonthIcons.h"
#include "App/UI/OpaqueColor.h"
#include "App/UI/QtText.h"
#include "Features/Accounts/AccountTexts.h"
#include "Features/Accounts/PaneStyle.h"
#include "Records/LocalSource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTime>
#include <QVBoxLayout>

namespace harbinet {
namespace {

constexpr int progressWidth = 120;
constexpr int dotSize = 9;

// The calendar's colour from its red, green and blue bytes (the top byte is not used), or the
// accent colour when it has none.
QColor calendarColor(const SourceCalendar& calendar, const QPalette& palette) {
    if (!calendar.colorInt) {
        return palette.color(QPalette::Highlight);
    }
    return opaqueColor(*calendar.colorInt);
}

// "Mar 5, 2024, 9:41 AM" in the user's locale, in the model's display zone.
QString lastSyncText(Instant instant, const Calendar& zone) {
    const LocalDateTime local = zone.split(instant);
    const QLocale locale;
    return mediumDate(QDate(local.year, local.month, local.day), locale) + QStringLiteral(", ") +
           locale.toString(QTime(local.hour, local.minute), QLocale::ShortFormat);
}

} // namespace

SourcePane::SourcePane(const AccountsContext& context, Source source, QWidget* parent)
    : QWidget(parent), context_(context), source_(std::move(source)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The pane fits its width: long names are shortened, never scrolled to.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(content);

    buildHead(layout);
    accountBox_ = new QGroupBox(QStringLiteral("Account"), content);
    auto* account = new QVBoxLayout(accountBox_);
    // The outcome of the account section's action, under its button (the form goes above it).
    messageLabel_ = paneStyle::plain(QString(), accountBox_);
    messageLabel_->setObjectName(QStringLiteral("message"));
    messageLabel_->setWordWrap(true);
    messageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette warning = messageLabel_->palette();
    warning.setColor(QPalette::WindowText, paneStyle::warning());
    messageLabel_->setPalette(warning);
    messageLabel_->hide();
    account->addWidget(messageLabel_);
    layout->addWidget(accountBox_);
    calendarsBox_ = new QGroupBox(QStringLiteral("Calendars"), content);
    new QVBoxLayout(calendarsBox_);
    layout->addWidget(calendarsBox_);
    buildSync(layout);
    layout->addStretch(1);

    // What the pane shows first: the stored calendars, and the e-mail a Kestrune source is
    // signed in with. Other kinds' accounts are no user name: an Act! account reads "user ·
    // database", which the user-name field would send back as the user.
    if (source_.kind == SourceKind::kestrune) {
        fields_.email = qtText(source_.account);
    }
    reloadCalendars();
    showSource();
    showProgress();
    connect(&context_.model, &ModelServices::revisionChanged, this, [this] { reloadCalendars(); });
    connect(&context_.sources, &SourceOperations::progressChanged, this, [this] { showProgress(); });
}

void SourcePane::buildHead(QVBoxLayout* layout) {
    auto* box = new QGroupBox(layout->parentWidget());
    auto* form = new QFormLayout(box);
    auto* kind = new QWidget(box);
    auto* kindRow = new QHBoxLayout(kind);
    kindRow->setContentsMargins(0, 0, 0, 0);
    auto* symbol = new QLabel(kind);
    symbol->setPixmap(monthIcons::pixmap(qtText(sourceKind::symbol(source_.kind)),
                                         palette().color(QPalette::WindowText), 16, devicePixelRatioF()));
    kindRow->addWidget(paneStyle::plain(qtText(sourceKind::displayName(source_.kind)), kind));
    kindRow->addWidget(symbol);
    kindRow->addStretch(1);
    form->addRow(QStringLiteral("Source"), kind);
    if (source_.id != localSourceId) {
        enabled_ = new QCheckBox(QStringLiteral("Show in the calendar"), box);
        enabled_->setObjectName(QStringLiteral("enabled"));
        connect(enabled_, &QCheckBox::clicked, this,
                [this](bool on) { context_.sources.setSourceEnabled(source_.id, on); });
        form->addRow(enabled_);
    }
    if (source_.kind == SourceKind::local) {
        form->addRow(paneStyle::note(QStringLiteral("Events kept only on this computer."), box));
    }
    layout->addWidget(box);
}

void SourcePane::buildSync(QVBoxLayout* layout) {
    syncBox_ = new QGroupBox(QStringLiteral("Sync"), layout->parentWidget());
    auto* form = new QFormLayout(syncBox_);
    interval_ = new QComboBox(syncBox_);
    interval_->setObjectName(QStringLiteral("interval"));
    for (const auto& choice : accountTexts::intervalChoices) {
        interval_->addItem(qtText(choice.label), choice.minutes);
    }
    connect(interval_, &QComboBox::activated, this, [this](int index) {
        context_.sources.setInterval(source_.id, interval_->itemData(index).toInt());
    });
    form->addRow(QStringLiteral("Sync every"), interval_);

    auto* row = new QWidget(syncBox_);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    syncNow_ = new QPushButton(QStringLiteral("Sync Now"), row);
    syncNow_->setObjectName(QStringLiteral("syncNow"));
    connect(syncNow_, &QPushButton::clicked, this, [this] {
        // Without a connector (the account was never signed in, or signed out) no run would
        // start: say so rather than do nothing.
        if (!context_.sources.canSync(source_.id)) {
            error_->setText(QStringLiteral("\u26A0 ") + qtText(accountTexts::needsSignIn(source_.kind)));
            error_->setVisible(true);
            return;
        }
        context_.sources.sync(source_.id);
    });
    progress_ = new QProgressBar(row);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, 100);
    progress_->setFixedWidth(progressWidth);
    progress_->setTextVisible(false);
    progressText_ = paneStyle::note(QString(), row);
    progressText_->setWordWrap(false);
    // A long progress message is cut at the pane's edge rather than widening it.
    progressText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rowLayout->addWidget(syncNow_);
    rowLayout->addWidget(progress_);
    rowLayout->addWidget(progressText_, 1);
    form->addRow(row);

    lastSyncLabel_ = new QLabel(QStringLiteral("Last sync"), syncBox_);
    lastSync_ = paneStyle::plain(QString(), syncBox_);
    lastSync_->setObjectName(QStringLiteral("lastSync"));
    form->addRow(lastSyncLabel_, lastSync_);
    error_ = paneStyle::plain(QString(), syncBox_);
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    QPalette orange = error_->palette();
    orange.setColor(QPalette::WindowText, paneStyle::warning());
    error_->setPalette(orange);
    form->addRow(error_);
    layout->addWidget(syncBox_);
}

void SourcePane::setSource(Source source) {
    source_ = std::move(source);
    showSource();
}

void SourcePane::showSource() {
    const bool outside = source_.kind != SourceKind::local;
    if (enabled_) {
        enabled_->setChecked(source_.enabled);
    }
    accountBox_->setVisible(outside);
    syncBox_->setVisible(outside);
    if (outside) {
        showAccount();
    }
    int index = -1;
    for (int i = 0; i < interval_->count(); ++i) {
        if (interval_->itemData(i).toInt() == source_.syncIntervalMin) {
            index = i;
        }
    }
    interval_->setCurrentIndex(index);
    lastSyncLabel_->setVisible(source_.lastSync.has_value());
    lastSync_->setVisible(source_.lastSync.has_value());
    if (source_.lastSync) {
        lastSync_->setText(lastSyncText(*source_.lastSync, context_.model.zone()));
    }
    // The sync error of a kind this system cannot serve gives the other system's steps; the
    // account section already says why it cannot work here.
    error_->setVisible(source_.lastError.has_value() && !accountTexts::unavailableHere(source_.kind));
    error_->setText(QStringLiteral("\u26A0 ") + qtText(source_.lastError.value_or(std::string())));
}

void SourcePane::reloadCalendars() {
    calendars_ = context_.sources.calendars(source_.id);
    showCalendars();
}

void SourcePane::showCalendars() {
    // The toggles are replaced later: the one that was clicked may still be in its signal.
    if (calendarsContent_) {
        calendarsContent_->hide();
        calendarsContent_->deleteLater();
    }
    calendarsContent_ = new QWidget(calendarsBox_);
    auto* list = new QVBoxLayout(calendarsContent_);
    list->setContentsMargins(0, 0, 0, 0);
    for (const SourceCalendar& calendar : calendars_) {
        auto* row = new QWidget(calendarsContent_);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* toggle = new QCheckBox(row);
        toggle->setObjectName(QStringLiteral("calendar"));
        toggle->setProperty("calendarId", qtText(calendar.id));
        toggle->setChecked(calendar.included);
        toggle->setIcon(QIcon(colorDot(calendarColor(calendar, palette()), dotSize, devicePixelRatioF())));
        toggle->setAccessibleName(qtText(calendar.name));
        connect(toggle, &QCheckBox::clicked, this,
                [this, calendar](bool on) { setCalendarIncluded(calendar, on); });
        rowLayout->addWidget(toggle);
        // The name beside the box, shortened with an ellipsis when the pane is narrow, so a long
        // name never widens the pane past the window ("read-only" stays in sight).
        auto* name = new ElidedLabel(qtText(calendar.name), row);
        name->setObjectName(QStringLiteral("calendarName"));
        name->setBuddy(toggle);
        rowLayout->addWidget(name, 1);
        if (calendar.readOnly) {
            QLabel* readOnly = paneStyle::note(QStringLiteral("read-only"), row);
            readOnly->setWordWrap(false);
            rowLayout->addWidget(readOnly);
        }
        list->addWidget(row);
    }
    calendarsBox_->layout()->addWidget(calendarsContent_);
    calendarsBox_->setVisible(!calendars_.empty());
}

void SourcePane::setCalendarIncluded(const SourceCalendar& calendar, bool included) {
    context_.sources.setCalendarIncluded(source_.id, calendar.id, included);
    reloadCalendars();
}

void SourcePane::showProgress() {
    const auto& table = context_.sources.progress();
    const auto entry = table.find(source_.id);
    const bool running = entry != table.end() && entry->second.running;
    // A run that ended may have stored the calendars without changing an event, which sets off
    // no rebuild (and so no new revision): the first sync after a sign-in brings them this way.
    if (syncRunning_ && !running) {
        reloadCalendars();
    }
    syncRunning_ = running;
    syncNow_->setEnabled(!running);
    progress_->setVisible(running);
    progressText_->setVisible(running);
    if (running) {
        progress_->setValue(static_cast<int>(entry->second.percent));
        progressText_->setText(qtText(entry->second.message));
    }
}

} // namespace harbinet
