// The building blocks every settings tab shares: a scrollable page of grouped sections, each
// a form of labelled rows, and controls bound to a preference key.
//
// A bound control stores a change the moment it is made (there is no Apply button) and
// follows the key when anything else writes it (another window, the reset), so what a tab
// shows is always what is stored, or the registered default where nothing is. A picker whose
// stored value is none of its choices shows no selected row and leaves the value as it is.
#pragma once

#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "Features/Settings/PickerChoice.h"

#include <QString>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace harbinet::settingsForm {

// A page that scrolls vertically; add sections to `sections`.
struct Page {
    QWidget* widget = nullptr; // the scroll area
    QVBoxLayout* sections = nullptr;
};
Page makePage(QWidget* parent = nullptr);
// A framed section, titled unless `title` is empty, added to the page.
QFormLayout* addSection(const Page& page, const QString& title = {});

// Secondary text in the caption size, wrapped.
QLabel* footnote(const QString& text);
// A label for data shown verbatim (never markup).
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

QCheckBox* checkBox(Preferences& prefs, const PrefKey<bool>& key, const QString& label);

// A picker over an effective value read and written through the two functions; `key` names
// the preference whose change signal refreshes it.
QComboBox* picker(Preferences& prefs, const QString& key, std::vector<PickerChoice> choices,
                  std::function<QVariant()> read, std::function<void(const QVariant&)> write);

template <class T>
QComboBox* picker(Preferences& prefs, const PrefKey<T>& key, std::vector<PickerChoice> choices) {
    return picker(
        prefs, key.key(), std::move(choices), [&prefs, key] { return QVariant::fromValue(prefs.get(key)); },
        [&prefs, key](const QVariant& v) { prefs.set(key, v.value<T>()); });
}

// A multi-line plain-text editor of a text key, `height` pixels high. With `bound`, what is
// typed or pasted is held to `bound` of it before it is shown and stored.
QPlainTextEdit* textEditor(Preferences& prefs, const PrefKey<QString>& key, int height,
                           std::function<QString(const QString&)> bound = {});

// Fills `box` with `choices` again and selects the row of `current` (none when absent),
// without emitting a change.
void fillPicker(QComboBox& box, const std::vector<PickerChoice>& choices, const QVariant& current);

} // namespace harbinet::settingsForm
