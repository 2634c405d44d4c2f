// The questions the event editor asks before it changes or drops data (see EditorPrompts.h).
#include "Features/Editor/EditorPrompts.h"

#include <QMessageBox>
#include <QPushButton>

namespace harbinet {

std::optional<EditScope> QtEditorPrompts::askScope(QWidget* parent, ScopeQuestion question) {
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::Question);
    box.setText(question == ScopeQuestion::save ? QStringLiteral("Change a repeating event")
                                                : QStringLiteral("Delete a repeating event"));
    box.setInformativeText(QStringLiteral("Apply to this event only, or to all events in the series?"));
    QPushButton* thisEvent = box.addButton(QStringLiteral("This Event"), QMessageBox::AcceptRole);
    QPushButton* allEvents = box.addButton(QStringLiteral("All Events"), QMessageBox::AcceptRole);
    box.setEscapeButton(box.addButton(QMessageBox::Cancel));
    // A hurried Enter changes one occurrence, never the whole series.
    box.setDefaultButton(thisEvent);
    box.exec();
    if (box.clickedButton() == thisEvent) {
        return EditScope::thisEvent;
    }
    if (box.clickedButton() == allEvents) {
        return EditScope::allEvents;
    }
    return std::nullopt;
}

bool QtEditorPrompts::confirmDelete(QWidget* parent, const QString& title) {
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText); // the subject may come from another person's calendar
    box.setIcon(QMessageBox::Warning);
    box.setText(title);
    box.setInformativeText(QStringLiteral("You can get it back with Restore Deleted."));
    QPushButton* remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == remove;
}

bool QtEditorPrompts::confirmDiscard(QWidget* parent) {
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::Question);
    box.setText(QStringLiteral("Discard your changes to this event?"));
    QPushButton* discard = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(QStringLiteral("Keep Editing"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == discard;
}

} // namespace harbinet
