// The shared building blocks of the settings tabs. See SettingsForm.h.
#include "Features/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

namespace harbinet::settingsForm {

Page makePage(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(16, 12, 16, 12);
    sections->setSpacing(12);
    sections->addStretch(1);
    scroll->setWidget(content);
    return {scroll, sections};
}

QFormLayout* addSection(const Page& page, const QString& title) {
    auto* group = new QGroupBox(title);
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Before the closing stretch, so sections stack from the top.
    page.sections->insertWidget(page.sections->count() - 1, group);
    return form;
}

QLabel* footnote(const QString& text) {
    auto* label = plainLabel(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QCheckBox* checkBox(Preferences& prefs, const PrefKey<bool>& key, const QString& label) {
    auto* box = new QCheckBox(label);
    box->setChecked(prefs.get(key));
    QObject::connect(box, &QCheckBox::toggled, box, [&prefs, key](bool on) { prefs.set(key, on); });
    QObject::connect(&prefs, &Preferences::changed, box, [&prefs, key, box](const QString& changed) {
        if (changed == key && box->isChecked() != prefs.get(key)) {
            const QSignalBlocker quiet(box);
            box->setChecked(prefs.get(key));
        }
    });
    return box;
}

void fillPicker(QComboBox& box, const std::vector<PickerChoice>& choices, const QVariant& current) {
    const QSignalBlocker quiet(&box);
    box.clear();
    int selected = -1;
    for (const auto& choice : choices) {
        if (selected < 0 && choice.value == current) {
            selected = box.count();
        }
        box.addItem(choice.label, choice.value);
    }
    box.setCurrentIndex(selected);
}

QComboBox* picker(Preferences& prefs, const QString& key, std::vector<PickerChoice> choices,
                  std::function<QVariant()> read, std::function<void(const QVariant&)> write) {
    auto* box = new QComboBox;
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fillPicker(*box, choices, read());
    QObject::connect(box, &QComboBox::activated, box, [box, write](int index) {
        if (index >= 0) {
            write(box->itemData(index));
        }
    });
    QObject::connect(&prefs, &Preferences::changed, box, [box, key, read](const QString& changed) {
        if (changed != key) {
            return;
        }
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(box->findData(read()));
    });
    return box;
}

QPlainTextEdit* textEditor(Preferences& prefs, const PrefKey<QString>& key, int height,
                           std::function<QString(const QString&)> bound) {
    auto* editor = new QPlainTextEdit(bound ? bound(prefs.get(key)) : prefs.get(key));
    editor->setFixedHeight(height);
    editor->setTabChangesFocus(true);
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, [&prefs, key, editor, bound] {
        QString text = editor->toPlainText();
        if (bound && bound(text) != text) {
            text = bound(text);
            QTextCursor cursor = editor->textCursor();
            const int position = std::min(cursor.position(), static_cast<int>(text.size()));
            const QSignalBlocker quiet(editor);
            editor->setPlainText(text);
            cursor = editor->textCursor();
            cursor.setPosition(position);
            editor->setTextCursor(cursor);
        }
        prefs.set(key, text);
    });
    QObject::connect(&prefs, &Preferences::changed, editor,
                     [&prefs, key, editor, bound](const QString& changed) {
                         if (changed != key) {
                             return;
                         }
                         // Only a change from elsewhere replaces the text: typing must keep its cursor.
                         const QString stored = bound ? bound(prefs.get(key)) : prefs.get(key);
                         if (editor->toPlainText() != stored) {
                             const QSignalBlocker quiet(editor);
                             editor->setPlainText(stored);
                         }
                     });
    return editor;
}

} // namespace harbinet::settingsForm
