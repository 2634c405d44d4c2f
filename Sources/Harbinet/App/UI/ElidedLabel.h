// A one-line plain-text label that shortens its text with an ellipsis when the row is too
// narrow, instead of pushing the row's buttons out of the window. `text()` stays the full
// text; the full text (bounded to a few lines) is also the tooltip while it is cut.
#pragma once

#include <QLabel>

namespace harbinet {

class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // Sets the full text (hides QLabel::setText so that the tooltip follows).
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
};

} // namespace harbinet
