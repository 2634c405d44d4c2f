// The two questions the event editor asks before it changes data: which part of a repeating
// event a save or delete applies to, and whether to delete an event. A contract so the editor
// runs headless in tests with scripted answers; `QtEditorPrompts` asks with message boxes.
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

    // "Change a repeating event" / "Delete a repeating event" with "This Event" and
    // "All Events"; none when the question was closed without an answer.
    virtual std::optional<EditScope> askScope(QWidget* parent, ScopeQuestion question) = 0;
    // The delete confirmation titled `title`; true for "Delete".
    virtual bool confirmDelete(QWidget* parent, const QString& title) = 0;

protected:
    EditorPrompts() = default;
};

class QtEditorPrompts final : public EditorPrompts {
public:
    std::optional<EditScope> askScope(QWidget* parent, ScopeQuestion question) override;
    bool confirmDelete(QWidget* parent, const QString& title) override;
};

} // namespace harbinet
