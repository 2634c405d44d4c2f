// The editor's category control: a pull-down of the stored categories (chosen ones marked
// "✓ "), a "Clear" entry, the chosen names with their colour dots as the button's label, and a
// "New category" field with "Add" that creates a category and chooses it.
//
// It edits the category list of the editor's state; the stored categories are read every time
// the menu opens, so a category just added is listed at once. Store failures are swallowed: the name is
// still chosen and shows a grey dot.
#pragma once

#include "App/Model/EventCategories.h"

#include <QWidget>
#include <string>

class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace harbinet {

class EditorState;

class CategoryPicker final : public QObject {
    Q_OBJECT

public:
    // The two rows' widgets are made with `parent` as their parent; the caller places them.
    CategoryPicker(EditorState& state, EventCategories categories, QWidget* parent);

    QToolButton* menuButton() const { return button_; }
    QWidget* newCategoryRow() const { return newRow_; }
    QLineEdit* nameField() const { return nameField_; }
    QPushButton* addButton() const { return addButton_; }

    // Redraws the label from the state.
    void refresh();
    // Chooses the name, or unchooses its first entry.
    void toggle(const std::string& name);
    // Creates the typed category and chooses it.
    void add();
    // Enables or disables the menu (the field and Add stay usable as the form has them).
    void setMenuEnabled(bool enabled, const QString& help);

signals:
    // The chosen names changed.
    void changed();

private:
    void fillMenu();

    EditorState& state_;
    EventCategories categories_;
    QToolButton* button_ = nullptr;
    QMenu* menu_ = nullptr;
    QHBoxLayout* label_ = nullptr;
    QWidget* newRow_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QPushButton* addButton_ = nullptr;
};

} // namespace harbinet
