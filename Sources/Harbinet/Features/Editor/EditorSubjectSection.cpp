// The subject and activity rows of the event editor (see EditorSubjectSection.h).
#include "Features/Editor/EditorSubjectSection.h"

#include "App/Preferences/Preferences.h"
#include "App/UI/QtText.h"
#include "Features/Editor/EditorWidgets.h"
#include "Features/Editor/EmojiPicker.h"
#include "Records/TextLimits.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace harbinet {

using namespace editorWidgets;

EditorSubjectSection::EditorSubjectSection(EditorContext context, EditorState& state, QWidget* parent)
    : QWidget(parent), context_(context), state_(state), form_(sectionForm(this)) {
    auto* subjectRow = new QWidget(this);
    auto* subjectLayout = new QHBoxLayout(subjectRow);
    subjectLayout->setContentsMargins(0, 0, 0, 0);
    subjectLayout->setSpacing(8);
    subject_ = new QLineEdit(subjectRow);
    subject_->setObjectName(QStringLiteral("subject"));
    subject_->setPlaceholderText(QStringLiteral("Subject"));
    subject_->setMaxLength(static_cast<int>(textLimits::subjectBytes)); // characters here; bytes on save
    subject_->setFrame(false);
    QFont subjectFont = subject_->font();
    subjectFont.setPointSizeF(17);
    subjectFont.setWeight(QFont::DemiBold);
    subject_->setFont(subjectFont);
    emojiButton_ = symbolButton(QStringLiteral("face.smiling"), QStringLiteral("Add an emoji"), subjectRow);
    emojiButton_->setObjectName(QStringLiteral("emojiButton"));
    subjectLayout->addWidget(subject_, 1);
    subjectLayout->addWidget(emojiButton_);
    form_->addRow(subjectRow);
    connect(subject_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.draft.subject = stdText(text);
        emit edited();
    });
    // Out of typing, a subject longer than the field shows its start, whichever way it runs
    // (the start of a right-to-left text is at the right edge).
    connect(subject_, &QLineEdit::editingFinished, this, [this] { subject_->setCursorPosition(0); });
    connect(emojiButton_, &QToolButton::clicked, this, &EditorSubjectSection::showEmojiPicker);

    activity_ = new QComboBox(this);
    activity_->setObjectName(QStringLiteral("activity"));
    form_->addRow(QStringLiteral("Activity"), activity_);
    connect(activity_, &QComboBox::activated, this, [this](int index) {
        state_.setActivity(stdText(activity_->itemData(index).toString()), settingsOf(context_.prefs));
        invalidate();
        emit edited();
    });
}

bool EditorSubjectSection::refresh() {
    bool redrawn = false;
    if (subject_->text() != qtText(state_.draft.subject)) {
        subject_->setText(qtText(state_.draft.subject));
        redrawn = true;
    }
    ShownActivity now;
    for (const QString& type : context_.prefs.activityTypes()) {
        now.types.push_back(stdText(type));
    }
    now.activityType = state_.draft.activityType;
    now.rowShown = EditorState::showsActivityRow(now.types, settingsOf(context_.prefs));
    if (shownActivity_ == now) {
        return redrawn;
    }
    {
        const QSignalBlocker block(activity_);
        activity_->clear();
        for (const auto& [value, label] : EditorState::activityChoices(now.types)) {
            activity_->addItem(qtText(label), qtText(value));
        }
        setComboIndexByData(activity_, qtText(now.activityType));
    }
    form_->setRowVisible(activity_, now.rowShown);
    shownActivity_ = std::move(now);
    return true;
}

void EditorSubjectSection::showEmojiPicker() {
    if (!emojiPicker_) {
        emojiPicker_ = new EmojiPicker(this);
        connect(emojiPicker_, &EmojiPicker::picked, this, [this](const QString& emoji) {
            state_.pickEmoji(stdText(emoji));
            emojiPicker_->hide();
            emit edited();
        });
    }
    if (emojiPicker_->isVisible()) {
        emojiPicker_->hide();
        return;
    }
    emojiPicker_->adjustSize();
    emojiPicker_->move(emojiButton_->mapToGlobal(
        QPoint(emojiButton_->width() - emojiPicker_->width(), emojiButton_->height())));
    emojiPicker_->show();
}

void EditorSubjectSection::focusSubject() {
    subject_->setFocus(Qt::OtherFocusReason);
}

} // namespace harbinet
