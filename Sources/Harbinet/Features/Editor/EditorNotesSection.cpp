// The location and notes rows of the event editor (see EditorNotesSection.h).
#include "Features/Editor/EditorNotesSection.h"

#include "App/UI/QtText.h"
#include "Features/Editor/EditorWidgets.h"
#include "Records/TextLimits.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

namespace harbinet {

using namespace editorWidgets;

EditorNotesSection::EditorNotesSection(EditorState& state, QWidget* parent)
    : QWidget(parent), state_(state), form_(sectionForm(this)) {
    auto* locationRow = new QWidget(this);
    auto* locationLayout = new QHBoxLayout(locationRow);
    locationLayout->setContentsMargins(0, 0, 0, 0);
    location_ = new QLineEdit(locationRow);
    location_->setMaxLength(static_cast<int>(textLimits::locationBytes));
    location_->setObjectName(QStringLiteral("location"));
    mapsButton_ = symbolButton(QStringLiteral("map"), QStringLiteral("Open in Maps"), locationRow);
    mapsButton_->setObjectName(QStringLiteral("mapsButton"));
    locationLayout->addWidget(location_, 1);
    locationLayout->addWidget(mapsButton_);
    form_->addRow(QStringLiteral("Location"), locationRow);
    connect(location_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.draft.location = stdText(text);
        emit edited();
    });
    connect(mapsButton_, &QToolButton::clicked, this, &EditorNotesSection::mapsRequested);

    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setPlaceholderText(QStringLiteral("Notes"));
    notes_->setMinimumHeight(70);
    notes_->setMaximumHeight(110);
    form_->addRow(notes_);
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
        if (!refreshing_) {
            state_.draft.note = stdText(notes_->toPlainText());
        }
    });
}

bool EditorNotesSection::refresh() {
    const CalendarEvent& d = state_.draft;
    bool redrawn = false;
    refreshing_ = true;
    if (location_->text() != qtText(d.location)) {
        location_->setText(qtText(d.location));
        redrawn = true;
    }
    if (mapsButton_->isVisibleTo(this) == d.location.empty()) {
        mapsButton_->setVisible(!d.location.empty());
        redrawn = true;
    }
    if (notes_->toPlainText() != qtText(d.note)) {
        notes_->setPlainText(qtText(d.note));
        redrawn = true;
    }
    refreshing_ = false;
    return redrawn;
}

} // namespace harbinet
