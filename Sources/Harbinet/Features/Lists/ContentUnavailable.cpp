// The application's empty-state view: a large symbol over a line of secondary text, centred in all
// the space it is given.
#include "Features/Lists/ContentUnavailable.h"

#include "App/UI/MonthIcons.h"
#include "Features/Lists/ListStyle.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace harbinet {

namespace {

// The symbol's size: about the height of a large title.
constexpr int symbolSize = 40;

} // namespace

ContentUnavailable::ContentUnavailable(const QString& text, const QString& symbol, QWidget* parent)
    : QWidget(parent), text_(text), symbol_(symbol) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    image_ = new QLabel(this);
    image_->setObjectName(QStringLiteral("symbol"));
    image_->setAlignment(Qt::AlignCenter);
    // The text is shown as given: never translated, never read as markup.
    label_ = listStyle::label(text, font(), listStyle::secondaryText(palette()), this);
    label_->setObjectName(QStringLiteral("text"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    layout->addWidget(image_);
    layout->addWidget(label_);
    layout->addStretch(1);
    paintSymbol();
}

void ContentUnavailable::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        paintSymbol();
        QPalette p = label_->palette();
        p.setColor(QPalette::WindowText, listStyle::secondaryText(palette()));
        label_->setPalette(p);
    }
}

void ContentUnavailable::paintSymbol() {
    image_->setPixmap(
        monthIcons::pixmap(symbol_, listStyle::tertiaryText(palette()), symbolSize, devicePixelRatioF()));
}

} // namespace harbinet
