// The two questions the event editor asks before it changes data: which part of a repeating event
// a save or delete applies to, and whether to delete an event.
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
    box.setDefaultButton(allEvents);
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

} // namespace harbinet
