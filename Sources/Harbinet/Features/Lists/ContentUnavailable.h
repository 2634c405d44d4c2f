// The application's empty-state view: a large symbol over a line of secondary text, centred
// in all the space it is given. The lists show it in place of an empty list, each with its
// own text and symbol.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace harbinet {

class ContentUnavailable final : public QWidget {
    Q_OBJECT

public:
    // `symbol` names one of the project's symbol images (":/icons/<symbol>.svg").
    ContentUnavailable(const QString& text, const QString& symbol, QWidget* parent = nullptr);

    QString text() const { return text_; }
    QString symbol() const { return symbol_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintSymbol();

    QString text_;
    QString symbol_;
    QLabel* image_ = nullptr;
    QLabel* label_ = nullptr;
};

} // namespace harbinet
