// Offscreen pictures of views. See Snapshot.h.
#include "Program/Modes/Snapshot.h"

#include <QApplication>
#include <QColor>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace harbinet::snapshot {
namespace {

QPalette darkPalette() {
    QPalette p;
    const QColor window(0x32, 0x32, 0x32);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xe8, 0xe8, 0xe8);
    const QColor disabled(0x80, 0x80, 0x80);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x5a, 0x5a, 0x5a));
    p.setColor(QPalette::Midlight, QColor(0x4a, 0x4a, 0x4a));
    p.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x80, 0xed));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x5a, 0xa0, 0xff));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabled);
    }
    return p;
}

} // namespace

QPalette appearance(bool dark) {
    if (dark) {
        return darkPalette();
    }
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        const QPalette light = fusion->standardPalette();
        delete fusion;
        return light;
    }
    return QPalette(QColor(0xef, 0xef, 0xef));
}

void settle(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool write(QWidget* view, QSize size, const std::filesystem::path& file, bool dark, Background background) {
    // The host stands in for a borderless window that is never put on the screen.
    auto host = std::make_unique<QWidget>();
    host->setAttribute(Qt::WA_DontShowOnScreen);
    host->setPalette(appearance(dark));
    host->setAutoFillBackground(background == Background::window);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(view);
    host->setFixedSize(size);
    host->ensurePolished();
    layout->activate();
    // Shown, though never on a screen: every widget gets the show and resize events a window
    // being opened gives, so a view sets itself up as it would (a scroll position, a refresh),
    // a tab widget lays out its pages, and a scroll area whose page is taller than the picture
    // shows the bar that says there is more instead of cutting the page off.
    host->show();
    settle(400);
    layout->activate();

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        host->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    if (image.isNull()) {
        return false;
    }
    return image.save(QString::fromStdString(file.string()), "PNG");
}

} // namespace harbinet::snapshot
