// The grid of 36 fixed emoji the editor offers from its emoji button, shown as a popup under
// the button. Choosing one hands it to `picked`; what the emoji does is the editor's business.
#pragma once

#include <QFrame>
#include <QString>

namespace harbinet {

class EmojiPicker final : public QFrame {
    Q_OBJECT

public:
    explicit EmojiPicker(QWidget* parent = nullptr);

signals:
    void picked(const QString& emoji);
};

} // namespace harbinet
