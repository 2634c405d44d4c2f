// The editor's questions while a command-line mode draws it: none is ever asked (the pictures
// click nothing), and one that were would be answered with no change.
#pragma once

#include "Features/Editor/EditorPrompts.h"

namespace harbinet {

class ModePrompts final : public EditorPrompts {
public:
    std::optional<EditScope> askScope(QWidget*, ScopeQuestion) override { return std::nullopt; }
    bool confirmDelete(QWidget*, const QString&) override { return false; }
    bool confirmDiscard(QWidget*) override { return false; }
};

} // namespace harbinet
