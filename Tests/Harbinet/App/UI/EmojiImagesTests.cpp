// Guards the emoji images drawn ahead on the thread pool: an image asked for while it waits, while
// it is drawn or after it is done is the one of its own emoji, drawn as the GUI thread draws it,
// and asking ahead for more than is kept loses nothing.
#include "App/UI/EmojiImages.h"

#include <QFontDatabase>
#include <QImage>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <vector>

namespace harbinet {
namespace {

QImage pixels(const emojiImages::EmojiImage& image) {
    return image.pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class EmojiImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A colour emoji takes no colour from the pen, so the same emoji in two pens must come out
        // the same; without the colour font, fallback glyphs would take the pen's colour.
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"))) {
            GTEST_SKIP() << "the colour emoji font is not installed";
        }
        font_.setPixelSize(13);
    }

    QFont font_;
};

TEST_F(EmojiImagesTest, ImageAskedAheadIsItsOwnEmojiAsTheGuiThreadDrawsIt) {
    // Several emoji asked for ahead in one pen, then asked for in reverse order (some still waiting,
    // one perhaps being drawn, some done) and compared with the same emoji drawn here in another.
    const std::vector<QString> emoji = {QStringLiteral("\U0001F382"), QStringLiteral("\U0001F465"),
                                        QStringLiteral("\U0001F389"), QStringLiteral("\U0001F37D\uFE0F"),
                                        QStringLiteral("\U0001F9B7"), QStringLiteral("\U0001F4DE")};
    const QColor ahead(200, 30, 30);
    const QColor here(30, 30, 200);
    for (const auto& e : emoji) {
        emojiImages::prefetch(e, font_, ahead, 1.0);
    }
    std::vector<QImage> drawnAhead;
    for (auto it = emoji.rbegin(); it != emoji.rend(); ++it) {
        const auto& image = emojiImages::image(*it, font_, ahead, 1.0);
        EXPECT_GT(image.advance, 0);
        drawnAhead.insert(drawnAhead.begin(), pixels(image));
    }
    for (std::size_t i = 0; i < emoji.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage drawnHere = pixels(emojiImages::image(emoji[i], font_, here, 1.0));
        EXPECT_EQ(drawnAhead[i], drawnHere);
        if (i > 0) {
            EXPECT_NE(drawnAhead[i], drawnAhead[i - 1]);
        }
    }
}

TEST_F(EmojiImagesTest, MoreAskedAheadThanKeptLosesNothing) {
    // Far more keys than are kept waiting: the oldest batch is dropped, and every image asked for
    // afterwards, dropped or not, is still drawn.
    const QString cake = QStringLiteral("\U0001F382");
    for (int size = 8; size < 8 + 300; ++size) {
        QFont font = font_;
        font.setPixelSize(size);
        emojiImages::prefetch(cake, font, Qt::black, 1.0);
    }
    for (int size = 8; size < 8 + 300; size += 37) {
        QFont font = font_;
        font.setPixelSize(size);
        const auto& image = emojiImages::image(cake, font, Qt::black, 1.0);
        EXPECT_GT(image.advance, 0) << size;
        EXPECT_GE(image.pixmap.height(), size) << size;
    }
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace
} // namespace harbinet
