// Small helpers the editor's sections share: text conversion between the state's UTF-8 and
// Qt, the wall-clock values of the time pickers, the form of a section, combo selection by
// value, the symbol buttons and the preferences the editor's rules read.
#pragma once

#include "App/UI/QtText.h"
#include "Features/Editor/EditorState.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLocale;
class QFormLayout;
class QGroupBox;
class QToolButton;
class QVariant;
class QWidget;

namespace harbinet {

class Preferences;

namespace editorWidgets {

// The pickers show wall-clock fields of the zone beside them; they hold them as UTC date-times
// so that Qt applies no zone of its own (that zone need not be the process zone).
QDateTime wallClock(Instant t, const Calendar& calendar);
Instant fromWallClock(const QDateTime& value, const Calendar& calendar);
// The locale's short date format with the year written in four digits ("dd.MM.yyyy" for
// German's "dd.MM.yy"), so a date picker never leaves the century to be guessed.
QString shortDateFormat(const QLocale& locale);
QDate dateOf(DayKey day);
DayKey dayOf(const QDate& date);

// A borderless form with the editor's label alignment, laid out on `owner`.
QFormLayout* sectionForm(QWidget* owner);
// A group box that stacks `parts` as one grouped block.
QGroupBox* group(QWidget* parent, const std::vector<QWidget*>& parts);
// Gives every form's labels the widest label's width, so that the sections read as one form.
void alignLabels(const std::vector<QFormLayout*>& forms);

void setComboIndexByData(QComboBox* combo, const QVariant& value);
QToolButton* symbolButton(const QString& symbol, const QString& help, QWidget* parent);

// The preferences the rules read, taken at the moment of use.
EditorSettings settingsOf(const Preferences& prefs);

} // namespace editorWidgets
} // namespace harbinet
