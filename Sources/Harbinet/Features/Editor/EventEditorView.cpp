// The event editor window's content (see EventEditorView.h).
#include "Features/Editor/EventEditorView.h"

#include "App/Model/EventEditing.h"
#include "App/Model/ModelServices.h"
#include "App/Model/SourceOperations.h"
#include "App/Shell/WindowManager.h"
#include "App/UI/QtText.h"
#include "Features/Editor/EditorAlarmSection.h"
#include "Features/Editor/EditorDetailsSection.h"
#include "Features/Editor/EditorNotesSection.h"
#include "Features/Editor/EditorOverlapWarning.h"
#include "Features/Editor/EditorPrompts.h"
#include "Features/Editor/EditorRepeatSection.h"
#include "Features/Editor/EditorSubjectSection.h"
#include "Features/Editor/EditorTimesSection.h"
#include "Features/Editor/EditorWidgets.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace harbinet {

EventEditorView::EventEditorView(EditorContext context, const CalendarEvent& event,
                                 std::optional<Instant> instanceStart, QString windowKey,
                                 std::optional<DayKey> returnTo, QWidget* parent)
    : QWidget(parent), context_(context),
      state_(event, instanceStart, context.model.now(), context.model.zone()),
      windowKey_(std::move(windowKey)), returnTo_(returnTo) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildForm(outer);
    buildButtons(outer);
    addShortcuts();
    refresh();
    connect(&context_.model, &ModelServices::revisionChanged, this, &EventEditorView::refreshChanged);
    connect(&context_.sources, &SourceOperations::sourcesChanged, this, [this] {
        details_->sourcesChanged();
        refreshChanged();
    });
    // The pickers show the display zone; a shift of it shows at once.
    connect(&context_.model, &ModelServices::zoneChanged, this, [this] {
        state_.current = context_.model.zone();
        refreshChanged();
    });
}

EventEditorView::~EventEditorView() = default;

// ==== Building the form ========================================================================

void EventEditorView::buildForm(QVBoxLayout* outer) {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    page_ = new QWidget(scroll);
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);
    scroll->setWidget(page_);
    outer->addWidget(scroll, 1);

    warning_ = new EditorOverlapWarning(context_.model, context_.month, state_, page_);
    column->addWidget(warning_);
    subject_ = new EditorSubjectSection(context_, state_);
    times_ = new EditorTimesSection(context_, state_);
    alarm_ = new EditorAlarmSection(state_, context_.prefs);
    repeat_ = new EditorRepeatSection(context_, state_);
    notes_ = new EditorNotesSection(state_);
    details_ = new EditorDetailsSection(context_, state_);
    column->addWidget(editorWidgets::group(page_, {subject_, times_}));
    column->addWidget(editorWidgets::group(page_, {alarm_, repeat_}));
    column->addWidget(editorWidgets::group(page_, {notes_}));
    column->addWidget(editorWidgets::group(page_, {details_}));
    column->addStretch(1);
    // One label column for every section, as in a single grouped form.
    editorWidgets::alignLabels({subject_->form(), times_->form(), alarm_->form(), repeat_->form(),
                                notes_->form(), details_->form()});

    connect(subject_, &EditorSubjectSection::edited, this, &EventEditorView::refreshChanged);
    connect(times_, &EditorTimesSection::edited, this, &EventEditorView::refreshChanged);
    connect(alarm_, &EditorAlarmSection::edited, this, &EventEditorView::refreshChanged);
    connect(repeat_, &EditorRepeatSection::edited, this, &EventEditorView::refreshChanged);
    connect(notes_, &EditorNotesSection::edited, this, &EventEditorView::refreshChanged);
    connect(notes_, &EditorNotesSection::mapsRequested, this, &EventEditorView::openMaps);
    connect(details_, &EditorDetailsSection::edited, this, &EventEditorView::refreshChanged);
}

void EventEditorView::buildButtons(QVBoxLayout* outer) {
    // The message of a change that did not happen.
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("changeError"));
    error_->setTextFormat(Qt::PlainText); // the database's or a server's words
    error_->setWordWrap(true);
    error_->setContentsMargins(12, 6, 12, 0);
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, Qt::red);
    error_->setPalette(errorPalette);
    error_->hide();
    outer->addWidget(error_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    outer->addWidget(divider);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(12, 12, 12, 12);
    delete_ = new QPushButton(QStringLiteral("Delete"), this);
    delete_->setObjectName(QStringLiteral("deleteButton"));
    duplicate_ = new QPushButton(QStringLiteral("Duplicate"), this);
    duplicate_->setObjectName(QStringLiteral("duplicateButton"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setObjectName(QStringLiteral("saveButton"));
    save_->setDefault(true);
    for (QPushButton* button : {delete_, duplicate_, cancel_}) {
        button->setAutoDefault(false);
    }
    buttons->addWidget(delete_);
    buttons->addWidget(duplicate_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    outer->addLayout(buttons);
    delete_->setVisible(state_.original.has_value());
    duplicate_->setVisible(state_.original.has_value());
    connect(delete_, &QPushButton::clicked, this, &EventEditorView::requestDelete);
    connect(duplicate_, &QPushButton::clicked, this, &EventEditorView::duplicate);
    connect(cancel_, &QPushButton::clicked, this, &EventEditorView::cancel);
    connect(save_, &QPushButton::clicked, this, &EventEditorView::trySave);
}

void EventEditorView::addShortcuts() {
    auto* saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(saveKey, &QShortcut::activated, this, &EventEditorView::trySave);
    for (const auto returnKey : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | returnKey), this);
        connect(shortcut, &QShortcut::activated, this, &EventEditorView::trySave);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &EventEditorView::escape);
}

// ==== Redrawing from the state =================================================================

void EventEditorView::refresh() {
    subject_->invalidate();
    times_->invalidate();
    alarm_->invalidate();
    repeat_->invalidate();
    details_->invalidate();
    refreshChanged();
    keepNaturalHeight();
}

void EventEditorView::refreshChanged() {
    bool redrawn = subject_->refresh();
    redrawn = times_->refresh() || redrawn;
    redrawn = alarm_->refresh() || redrawn;
    redrawn = repeat_->refresh() || redrawn;
    redrawn = notes_->refresh() || redrawn;
    redrawn = details_->refresh() || redrawn;
    redrawn = warning_->refresh() || redrawn;
    if (redrawn) {
        keepNaturalHeight();
    }
}

void EventEditorView::keepNaturalHeight() {
    // A resizable scroll area would squeeze the rows to their minimum heights rather than
    // scroll; the form keeps its natural height instead.
    page_->layout()->activate();
    page_->setMinimumHeight(page_->layout()->sizeHint().height());
}

void EventEditorView::openMaps() {
    // The location comes from other people's calendars: it is only ever one query value of a
    // fixed https address, never a scheme or a command.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(state_.mapsUrl()), QUrl::StrictMode);
    if (url.isValid()) {
        QDesktopServices::openUrl(url);
    }
}

// ==== Save, delete, duplicate ==================================================================

void EventEditorView::trySave() {
    if (state_.saveNeedsScopeQuestion()) {
        if (const auto scope = context_.prompts.askScope(this, EditorPrompts::ScopeQuestion::save)) {
            doSave(*scope);
        }
        return;
    }
    doSave(EditScope::allEvents);
}

void EventEditorView::doSave(EditScope scope) {
    const CalendarEvent event = state_.eventToSave(scope);
    const ChangeResult result = context_.editing.save(event, state_.original, state_.instanceStart, scope);
    if (result.isOk()) {
        closeWindow();
    } else {
        showError(result.message);
    }
}

void EventEditorView::requestDelete() {
    if (!state_.original) {
        return;
    }
    if (state_.deleteNeedsScopeQuestion()) {
        if (const auto scope = context_.prompts.askScope(this, EditorPrompts::ScopeQuestion::remove)) {
            doDelete(*scope);
        }
        return;
    }
    if (context_.prompts.confirmDelete(this, qtText(state_.deleteConfirmationTitle()))) {
        doDelete(EditScope::allEvents);
    }
}

void EventEditorView::doDelete(EditScope scope) {
    if (!state_.original) {
        return;
    }
    const ChangeResult result = context_.editing.deleteEvent(*state_.original, state_.instanceStart, scope);
    if (result.isOk()) {
        closeWindow();
    } else {
        showError(result.message);
    }
}

void EventEditorView::duplicate() {
    const CalendarEvent copy = state_.duplicate();
    WindowManager& windows = context_.windows;
    const std::optional<DayKey> returnTo = returnTo_;
    closeWindow(false);
    windows.showEditor(copy, std::nullopt, returnTo); // the copy's editor goes back to the day
}

void EventEditorView::cancel() {
    closeWindow();
}

void EventEditorView::escape() {
    if (state_.hasChanges() && !context_.prompts.confirmDiscard(this)) {
        return;
    }
    closeWindow();
}

void EventEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        if (!state_.original) {
            subject_->focusSubject();
        }
    }
}

void EventEditorView::closeWindow(bool toDay) {
    // The window manager deletes the window later, so this view outlives the handler.
    if (QWidget* window = context_.windows.window(windowKey_)) {
        window->close();
    }
    if (toDay && returnTo_) {
        context_.windows.showDay(*returnTo_);
    }
}

void EventEditorView::showError(const std::string& message) {
    error_->setText(qtText(message));
    error_->setVisible(!message.empty());
}

QString EventEditorView::errorMessage() const {
    return error_->isVisible() ? error_->text() : QString();
}

} // namespace harbinet
