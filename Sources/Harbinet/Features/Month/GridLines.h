// The thin lines between the month grid's cells, laid over the cells. The lines never take the
// pointer: clicks, hovering and drops reach the cells below.
#pragma once

#include <QColor>
#include <QWidget>

namespace harbinet {

class GridLines final : public QWidget {
    Q_OBJECT

public:
    explicit GridLines(QWidget* parent = nullptr);

    void setStyle(int columns, int rows, double leading, const QColor& color, double width, double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int columns_ = 7;
    int rows_ = 6;
    double leading_ = 0;
    QColor color_;
    double width_ = 1;
    double opacity_ = 1;
};

} // namespace harbinet
