// The editor's category control.
#include "Features/Editor/CategoryPicker.h"

#include "App/UI/ColorDot.h"
#include "App/UI/MenuText.h"
#include "App/UI/OpaqueColor.h"
#include "App/UI/QtText.h"
#include "Features/Editor/EditorState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace harbinet {

namespace {

QPixmap dot(Argb color, qreal ratio) {
    return colorDot(opaqueColor(color), 8, ratio);
}

} // namespace

CategoryPicker::CategoryPicker(EditorState& state, EventCategories categories, QWidget* parent)
    : QObject(parent), state_(state), categories_(categories) {
    button_ = new QToolButton(parent);
    button_->setObjectName(QStringLiteral("categoriesButton"));
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    menu_ = new QMenu(button_);
    button_->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &CategoryPicker::fillMenu);
    label_ = new QHBoxLayout(button_);
    label_->setContentsMargins(6, 2, 22, 2);
    label_->setSpacing(4);

    newRow_ = new QWidget(parent);
    auto* row = new QHBoxLayout(newRow_);
    row->setContentsMargins(0, 0, 0, 0);
    nameField_ = new QLineEdit(newRow_);
    nameField_->setObjectName(QStringLiteral("newCategoryField"));
    nameField_->setPlaceholderText(QStringLiteral("New category"));
    addButton_ = new QPushButton(QStringLiteral("Add"), newRow_);
    addButton_->setObjectName(QStringLiteral("addCategoryButton"));
    addButton_->setAutoDefault(false);
    row->addWidget(nameField_, 1);
    row->addWidget(addButton_);
    const auto updateAdd = [this] {
        addButton_->setEnabled(!EditorState::trimSpaceSeparators(nameField_->text().toStdString()).empty());
    };
    connect(nameField_, &QLineEdit::textChanged, this, updateAdd);
    connect(nameField_, &QLineEdit::returnPressed, this, &CategoryPicker::add);
    connect(addButton_, &QPushButton::clicked, this, &CategoryPicker::add);
    updateAdd();
    refresh();
}

void CategoryPicker::fillMenu() {
    menu_->clear();
    for (const Category& category : categories_.list()) {
        const auto& chosen = state_.draft.categories;
        const bool selected = std::find(chosen.begin(), chosen.end(), category.name) != chosen.end();
        const QString text = (selected ? QStringLiteral("\u2713 ") : QString()) + qtText(category.name);
        QAction* action = menu_->addAction(menuText(text));
        const std::string name = category.name;
        connect(action, &QAction::triggered, this, [this, name] { toggle(name); });
    }
    menu_->addSeparator();
    QAction* clear = menu_->addAction(QStringLiteral("Clear"));
    connect(clear, &QAction::triggered, this, [this] {
        state_.clearCategories();
        refresh();
        emit changed();
    });
}

void CategoryPicker::refresh() {
    while (QLayoutItem* item = label_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto addLabel = [this](const QString& text, bool secondary) {
        auto* label = new QLabel(button_);
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (secondary) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
            label->setPalette(palette);
        }
        label_->addWidget(label);
        label->show(); // made after the button was shown
    };
    const auto& chosen = state_.draft.categories;
    if (chosen.empty()) {
        addLabel(QStringLiteral("None"), true);
    } else {
        const std::vector<Category> stored = categories_.list();
        for (const std::string& name : chosen) {
            auto* group = new QWidget(button_);
            group->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* layout = new QHBoxLayout(group);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(3);
            auto* mark = new QLabel(group);
            mark->setPixmap(dot(EditorState::dotColor(stored, name), button_->devicePixelRatioF()));
            auto* text = new QLabel(group);
            text->setTextFormat(Qt::PlainText);
            text->setText(qtText(name));
            layout->addWidget(mark);
            layout->addWidget(text);
            label_->addWidget(group);
            group->show();
        }
    }
    label_->activate();
    button_->setFixedSize(label_->sizeHint().expandedTo(QSize(60, 24)));
}

void CategoryPicker::toggle(const std::string& name) {
    state_.toggleCategory(name);
    refresh();
    emit changed();
}

void CategoryPicker::add() {
    const std::string name = EditorState::trimSpaceSeparators(nameField_->text().toStdString());
    if (name.empty()) {
        return;
    }
    try {
        categories_.ensure({name});
    } catch (const std::exception&) {
        // Chosen all the same; without a stored category its dot is grey.
    }
    state_.selectAddedCategory(name);
    nameField_->clear();
    refresh();
    emit changed();
}

void CategoryPicker::setMenuEnabled(bool enabled, const QString& help) {
    button_->setEnabled(enabled);
    button_->setToolTip(help);
}

} // namespace harbinet
