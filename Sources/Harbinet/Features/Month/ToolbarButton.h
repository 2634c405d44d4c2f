// A month-toolbar button: a symbol or a short text, padded 7 by 5 points, on a rounded
// background that shows the pointer (0.1) and a press (0.2) in the foreground colour.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace harbinet {

class ToolbarButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToolbarButton(QWidget* parent = nullptr);

    // Shows the symbol of that name (empty: the text).
    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }
    void setForeground(const QColor& color);
    // The point size of the symbol and text.
    void setTextSize(double pixels);
    bool isHovered() const { return hover_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont labelFont() const;

    QString symbol_;
    QColor foreground_ = Qt::white;
    double textSize_ = 13;
    bool hover_ = false;
};

} // namespace harbinet
