// The questions the event editor asks before it changes or drops data: which part of a repeating
// event a save or delete applies to, whether to delete an event, and whether to throw away
// unsaved changes. A contract so the editor runs headless in tests with scripted answers;
// `QtEditorPrompts` asks with message boxes.
#pragma once

#include "App/Model/EditScope.h"

#include <QString>
#include <optional>

class QWidget;

namespace harbinet {

class EditorPrompts {
public:
    enum class ScopeQuestion { save, remove };

    virtual ~EditorPrompts() = default;
    EditorPrompts(const EditorPrompts&) = delete;
    EditorPrompts& operator=(const EditorPrompts&) = delete;

    // "Change a repeating event" / "Delete a repeating event" with "This Event", "All Events"
    // and Cancel; none for Cancel, Esc or a question closed without an answer. Enter picks
    // "This Event", the choice that changes the least.
    virtual std::optional<EditScope> askScope(QWidget* parent, ScopeQuestion question) = 0;
    // The delete confirmation titled `title`; true for "Delete".
    virtual bool confirmDelete(QWidget* parent, const QString& title) = 0;
    // Asked before Esc closes an editor with unsaved changes; true for "Discard".
    virtual bool confirmDiscard(QWidget* parent) = 0;

protected:
    EditorPrompts() = default;
};

class QtEditorPrompts final : public EditorPrompts {
public:
    std::optional<EditScope> askScope(QWidget* parent, ScopeQuestion question) override;
    bool confirmDelete(QWidget* parent, const QString& title) override;
    bool confirmDiscard(QWidget* parent) override;
};

} // namespace harbinet
