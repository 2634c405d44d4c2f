// A list row that is itself a button in the plain style: no border and no background, only a
// faint highlight under the pointer. The row's content goes into `layout()`.
//
// From the keyboard it is reached with Tab or the arrow keys (Up and Down move between rows),
// shows the focus with the highlight and a ring, and Return, Enter or Space presses it.
#pragma once

#include <QAbstractButton>

class QHBoxLayout;

namespace harbinet {

class RowButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit RowButton(QWidget* parent = nullptr);

    QHBoxLayout* rowLayout() const { return layout_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QHBoxLayout* layout_ = nullptr;
    bool hovered_ = false;
};

} // namespace harbinet
