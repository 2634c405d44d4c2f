// The categories, flags, "Show as" and calendar rows of the event editor (see
// EditorDetailsSection.h).
#include "Features/Editor/EditorDetailsSection.h"

#include "App/Model/EventCategories.h"
#include "App/Model/ModelServices.h"
#include "App/Model/SourceOperations.h"
#include "App/UI/QtText.h"
#include "Features/Editor/CategoryPicker.h"
#include "Features/Editor/EditorWidgets.h"
#include "Records/SourceKind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace harbinet {

using namespace editorWidgets;

EditorDetailsSection::EditorDetailsSection(EditorContext context, EditorState& state, QWidget* parent)
    : QWidget(parent), context_(context), state_(state), form_(sectionForm(this)) {
    categories_ = new CategoryPicker(state_, EventCategories(context_.model), this);
    form_->addRow(QStringLiteral("Categories"), categories_->menuButton());
    form_->addRow(categories_->newCategoryRow());
    connect(categories_, &CategoryPicker::changed, this, [this] {
        shownRows_.reset();
        emit edited();
    });
    buildFlags();
    buildChoices();
}

void EditorDetailsSection::buildFlags() {
    auto* flags = new QWidget(this);
    auto* flagLayout = new QHBoxLayout(flags);
    flagLayout->setContentsMargins(0, 0, 0, 0);
    private_ = new QCheckBox(QStringLiteral("Private"), flags);
    private_->setObjectName(QStringLiteral("private"));
    completed_ = new QCheckBox(QStringLiteral("Completed"), flags);
    completed_->setObjectName(QStringLiteral("completed"));
    flagLayout->addWidget(private_);
    flagLayout->addWidget(completed_);
    flagLayout->addStretch(1);
    form_->addRow(flags);
    connect(private_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            state_.draft.isPrivate = on;
        }
    });
    connect(completed_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            state_.draft.completed = on;
        }
    });
}

void EditorDetailsSection::buildChoices() {
    showAs_ = new QComboBox(this);
    showAs_->setObjectName(QStringLiteral("showAs"));
    int status = 0;
    for (const std::string_view text : EditorState::busyTexts()) {
        showAs_->addItem(qtText(text), status++);
    }
    form_->addRow(QStringLiteral("Show as"), showAs_);
    connect(showAs_, &QComboBox::activated, this, [this](int index) {
        state_.draft.busyStatus = showAs_->itemData(index).toInt();
        shownRows_.reset();
        emit edited();
    });

    calendar_ = new QComboBox(this);
    calendar_->setObjectName(QStringLiteral("calendar"));
    form_->addRow(QStringLiteral("Calendar"), calendar_);
    connect(calendar_, &QComboBox::activated, this, [this](int index) {
        state_.setCalendar(stdText(calendar_->itemData(index).toString()));
        invalidate();
        emit edited();
    });
}

void EditorDetailsSection::invalidate() {
    shownRows_.reset();
    shownCalendars_.reset();
}

void EditorDetailsSection::sourcesChanged() {
    ++sourcesGeneration_;
}

bool EditorDetailsSection::refresh() {
    refreshing_ = true;
    const bool rows = refreshRows();
    const bool calendars = refreshCalendars();
    refreshing_ = false;
    return rows || calendars;
}

bool EditorDetailsSection::refreshRows() {
    const CalendarEvent& d = state_.draft;
    ShownRows now{sourcesGeneration_,
                  d.sourceId,
                  d.categories,
                  d.isPrivate,
                  d.completed,
                  d.busyStatus,
                  settingsOf(context_.prefs).editScreenFormat};
    if (shownRows_ == now) {
        return false;
    }
    const bool appleCalendar = state_.sourceKind(context_.sources.list()) == SourceKind::eventKit;
    categories_->setMenuEnabled(
        !appleCalendar,
        appleCalendar ? QStringLiteral("Apple Calendar uses the calendar's colour instead of categories")
                      : QString());
    categories_->refresh();
    private_->setChecked(now.isPrivate);
    completed_->setChecked(now.completed);
    {
        const QSignalBlocker block(showAs_);
        setComboIndexByData(showAs_, now.busyStatus);
    }
    form_->setRowVisible(showAs_, now.editScreenFormat != 1);
    shownRows_ = std::move(now);
    return true;
}

bool EditorDetailsSection::refreshCalendars() {
    ShownCalendars now{sourcesGeneration_, state_.calendarValue()};
    if (shownCalendars_ == now) {
        return false;
    }
    {
        const QSignalBlocker block(calendar_);
        calendar_->clear();
        const SourceOperations& sources = context_.sources;
        const auto choices = state_.calendarChoices(
            sources.list(), [&sources](const std::string& id) { return sources.calendars(id); });
        for (const CalendarChoice& choice : choices) {
            calendar_->addItem(qtText(choice.label), qtText(choice.value));
        }
        setComboIndexByData(calendar_, qtText(now.value));
    }
    calendar_->setEnabled(!state_.original.has_value());
    shownCalendars_ = std::move(now);
    return true;
}

} // namespace harbinet
