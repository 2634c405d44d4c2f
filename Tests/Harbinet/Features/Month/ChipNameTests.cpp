// A chip's texts drawn from their kept shapes must give the pixels of a plain drawText.
#include "Features/Month/ChipName.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

// Both ways paint on the same kind of transparent image with the same font, pen and antialiasing,
// so two results can differ only through the text call. The image (160 by 24) is larger than the
// box (up to x 123.75, y 17), so text that spills out of the box shows up in the comparison too.
QImage drawn(const QFont& font, const QRectF& box, const QString& text, bool kept) {
    QImage image(160, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(QColor(20, 60, 200));
    if (kept) {
        chipName::draw(painter, box, text);
    } else {
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    return image;
}

TEST(ChipName, KeptShapesDrawWhatDrawTextDraws) {
    QFont plain;
    plain.setPixelSize(11);
    QFont bold = plain;
    bold.setWeight(QFont::DemiBold);
    QFont italic = plain;
    italic.setItalic(true);
    QFont struck = plain;
    struck.setStrikeOut(true);
    // The fractional left edge and width let a box rounded to whole pixels show up as different
    // pixels.
    const QRectF box(3.5, 1, 120.25, 16);
    for (const QFont& font : {plain, bold, italic, struck}) {
        for (const QString& text :
             {QStringLiteral("7:15a"), QStringLiteral("Budget meeting"),
              QStringLiteral("Far too long a name for the little box it is given here"), QString()}) {
            // Twice: the second draw comes from the kept shape.
            for (int round = 0; round < 2; ++round) {
                EXPECT_EQ(drawn(font, box, text, true), drawn(font, box, text, false))
                    << text.toStdString() << " in " << font.toString().toStdString();
            }
        }
    }
}

TEST(ChipName, ElidedToTheWidthOfEachFont) {
    QFont small;
    small.setPixelSize(9);
    QFont large;
    large.setPixelSize(20);
    const QString name = QStringLiteral("Quarterly planning review");
    // The small font comes back after the large one, so a result kept by name and width without
    // the font would be wrong on a later pass.
    for (const QFont& font : {small, large, small}) {
        for (const double width : {40.0, 80.5, 400.0, 0.0}) {
            EXPECT_EQ(chipName::elided(name, font, width),
                      QFontMetricsF(font).elidedText(name, Qt::ElideRight, width));
        }
    }
}

} // namespace
} // namespace harbinet
