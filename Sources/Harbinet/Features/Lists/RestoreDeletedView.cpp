// The content of the "restore" window: the events the user deleted, most recently deleted first,
// each with a Restore button.
#include "Features/Lists/RestoreDeletedView.h"

#include "App/Model/EventEditing.h"
#include "App/Model/EventLookup.h"
#include "App/Model/ModelServices.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "Features/Lists/ContentUnavailable.h"
#include "Features/Lists/ListLogic.h"
#include "Features/Lists/ListRows.h"
#include "Features/Lists/ListStyle.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace harbinet {

RestoreDeletedView::RestoreDeletedView(ModelServices& model, EventEditing& editing, QWidget* parent)
    : QWidget(parent), model_(model), editing_(editing) {
    auto* layout = new QVBoxLayout(this);
    // The desktop draws the title bar above the content, not over it: no inset for it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* body = new QWidget(this);
    stack_ = new QStackedLayout(body);
    empty_ = new ContentUnavailable(QStringLiteral("Nothing to restore"), QStringLiteral("trash"), body);
    list_ = new ListRows(body);
    stack_->addWidget(empty_);
    stack_->addWidget(list_);
    layout->addWidget(body, 1);
    rebuild();
}

void RestoreDeletedView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window brought forward again is shown again without being rebuilt: the list stays
    // as it was until a Restore or a new window.
    if (!event->spontaneous() && !shownOnce_) {
        shownOnce_ = true;
        reload();
    }
}

void RestoreDeletedView::reload() {
    items_ = EventLookup(model_).deletedEvents();
    rebuild();
}

void RestoreDeletedView::restore(std::int64_t eventId) {
    editing_.restore(eventId);
    reload();
}

void RestoreDeletedView::rebuild() {
    std::vector<QWidget*> rows;
    rows.reserve(items_.size());
    const QLocale locale;
    const bool use24Hour = model_.preferences().get(pref::use24Hour);
    for (const CalendarEvent& event : items_) {
        auto* row = new QWidget(list_->canvas());
        row->setObjectName(QStringLiteral("deletedRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->addWidget(listStyle::titleAndCaption(QString::fromStdString(event.subject),
                                                   listLogic::deletedDetail(event, model_.zone(), locale, use24Hour),
                                                   row),
                        1);
        auto* button = new QPushButton(QStringLiteral("Restore"), row);
        button->setObjectName(QStringLiteral("restore"));
        line->addWidget(button);
        const std::int64_t id = event.id();
        connect(button, &QPushButton::clicked, this, [this, id] { restore(id); });
        rows.push_back(row);
    }
    list_->setRows(rows);
    stack_->setCurrentWidget(items_.empty() ? static_cast<QWidget*>(empty_) : list_);
}

} // namespace harbinet
