// The accounts tab of the settings window: the list of sources with an add menu of every kind
// and a remove button, beside the pane of the selected source (SourcePane), or "Choose a
// source" when none is selected.
//
// The list mirrors the application model's sources (the local source first, then by display
// name) and follows each reload; a source with a failed last sync carries an orange mark. The
// tab opens on the local source. Adding selects the new source at once; removing keeps the
// source selected until the model has removed it (off the GUI thread), then selects the local
// source. Nothing is asked before a source is removed. GUI thread only.
#pragma once

#include "Features/Accounts/AccountsContext.h"
#include "Records/LocalSource.h"
#include "Records/SourceKind.h"

#include <QWidget>
#include <optional>
#include <string>

class QListWidget;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace harbinet {

class SourcePane;

class AccountsTab final : public QWidget {
    Q_OBJECT
public:
    explicit AccountsTab(AccountsContext context, QWidget* parent = nullptr);

    // The id of the selected source, none when nothing is selected.
    const std::optional<std::string>& selection() const { return selection_; }
    void select(const std::optional<std::string>& sourceId);
    // The pane shown, or null while "Choose a source" is shown.
    SourcePane* pane() const { return pane_; }

    // The add menu's choice of `kind`: adds a source of that kind and selects it.
    void add(SourceKind kind);
    // The remove button: removes the selected source unless it is the local one.
    void removeSelected();

    QListWidget* list() const { return list_; }
    QToolButton* removeButton() const { return remove_; }
    QMenu* addMenu() const { return addMenu_; }

private:
    void showSources();
    void showPane();
    void refreshRemoveButton();

    AccountsContext context_;
    std::optional<std::string> selection_ = std::string(localSourceId);
    QListWidget* list_ = nullptr;
    QMenu* addMenu_ = nullptr;
    QToolButton* remove_ = nullptr;
    QStackedWidget* right_ = nullptr;
    QWidget* empty_ = nullptr;
    SourcePane* pane_ = nullptr;
    bool showingSources_ = false;
};

} // namespace harbinet
