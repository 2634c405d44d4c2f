// The grid of 36 fixed emoji the editor offers from its emoji button, shown as a popup under the
// button.
#include "Features/Editor/EmojiPicker.h"

#include "Features/Editor/EditorState.h"

#include <QFont>
#include <QGridLayout>
#include <QToolButton>

namespace harbinet {

EmojiPicker::EmojiPicker(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    QFont font = this->font();
    font.setPointSizeF(17); // the title-2 text size
    int index = 0;
    for (const std::string_view emoji : EditorState::emoji()) {
        const QString text = QString::fromUtf8(emoji.data(), static_cast<qsizetype>(emoji.size()));
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setText(text);
        button->setFont(font);
        button->setFixedWidth(30);
        button->setObjectName(QStringLiteral("emoji%1").arg(index));
        connect(button, &QToolButton::clicked, this, [this, text] { emit picked(text); });
        grid->addWidget(button, index / 6, index % 6, Qt::AlignCenter);
        ++index;
    }
}

} // namespace harbinet
