// A list row that is itself a button in the plain style: no border and no background, only a
// faint highlight under the pointer. The row's content goes into `layout()`.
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

private:
    QHBoxLayout* layout_ = nullptr;
    bool hovered_ = false;
};

} // namespace harbinet
