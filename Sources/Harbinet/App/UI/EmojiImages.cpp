// Emoji drawn once per font, colour and display, then blitted; drawn ahead on the thread pool.
#include "App/UI/EmojiImages.h"

#include "Util/BoundedCache.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QThreadPool>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace harbinet::emojiImages {

namespace {

using Key = std::tuple<QString, QFont, QRgb, qreal>;

using Drawn = DrawnImage;

Drawn draw(const Key& key) {
    const auto& [emoji, font, pen, devicePixelRatio] = key;
    return drawImage(emoji, font, QColor::fromRgba(pen), devicePixelRatio);
}

// One image asked for ahead: waiting in the queue, being drawn by the pool, done, or taken back
// by the GUI thread (which then draws it itself, or no longer wants it).
struct Ahead {
    explicit Ahead(Key k) : key(std::move(k)) {}
    const Key key;
    std::mutex mutex;
    std::condition_variable done;
    enum class State { Waiting, Drawing, Done, Taken } state = State::Waiting;
    Drawn result;
};

// The images waiting for the pool, drawn one after another by a single task of it, so a start
// on two cores leaves one to the GUI thread.
struct Queue {
    std::mutex mutex;
    std::deque<std::shared_ptr<Ahead>> waiting;
    bool running = false;
};

Queue& queue() {
    static Queue shared;
    return shared;
}

void drawWaiting() {
    Queue& q = queue();
    for (;;) {
        std::shared_ptr<Ahead> next;
        {
            const std::lock_guard lock(q.mutex);
            if (q.waiting.empty()) {
                q.running = false;
                return;
            }
            next = std::move(q.waiting.front());
            q.waiting.pop_front();
        }
        {
            const std::lock_guard lock(next->mutex);
            if (next->state != Ahead::State::Waiting) {
                continue;
            }
            next->state = Ahead::State::Drawing;
        }
        Drawn drawn = draw(next->key);
        {
            const std::lock_guard lock(next->mutex);
            next->result = std::move(drawn);
            next->state = Ahead::State::Done;
        }
        next->done.notify_all();
    }
}

// A calendar uses a few dozen emoji; a flood of them only starts the cache afresh.
constexpr std::size_t cacheCapacity = 512;
// Images asked for ahead and not yet shown; beyond this, the oldest batch is dropped.
constexpr std::size_t aheadCapacity = 128;

BoundedCache<Key, EmojiImage>& cache() {
    static BoundedCache<Key, EmojiImage> drawn(cacheCapacity);
    return drawn;
}

// GUI thread only, as the cache.
std::map<Key, std::shared_ptr<Ahead>>& ahead() {
    static std::map<Key, std::shared_ptr<Ahead>> asked;
    return asked;
}

// The image of `entry`: drawn here if the pool has not started it, else waited for.
Drawn takeBack(Ahead& entry) {
    std::unique_lock lock(entry.mutex);
    if (entry.state == Ahead::State::Waiting) {
        entry.state = Ahead::State::Taken;
        lock.unlock();
        return draw(entry.key);
    }
    entry.done.wait(lock, [&] { return entry.state == Ahead::State::Done; });
    return std::move(entry.result);
}

void dropAhead() {
    for (auto& [key, entry] : ahead()) {
        const std::lock_guard lock(entry->mutex);
        if (entry->state == Ahead::State::Waiting) {
            entry->state = Ahead::State::Taken;
        }
    }
    ahead().clear();
}

} // namespace

DrawnImage drawImage(const QString& emoji, const QFont& font, const QColor& pen, qreal devicePixelRatio) {
    // One layout both measures and draws: every layout of the emoji decodes its bitmap. Text
    // may be drawn on a QImage on any thread; a QPixmap is made on the GUI thread only.
    QTextLayout layout(emoji, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    DrawnImage result;
    result.advance = line.isValid() ? line.naturalTextWidth() : 0;
    const double height = QFontMetricsF(font).height();
    result.image = QImage(std::max(1, static_cast<int>(std::ceil(result.advance * devicePixelRatio))),
                          std::max(1, static_cast<int>(std::ceil(height * devicePixelRatio))),
                          QImage::Format_ARGB32_Premultiplied);
    result.image.setDevicePixelRatio(devicePixelRatio);
    result.image.fill(Qt::transparent);
    if (line.isValid()) {
        QPainter painter(&result.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        // Centred in the font's height, as a line of text centred in a box of that height.
        layout.draw(&painter, QPointF(0, (height - line.height()) / 2));
    }
    return result;
}

const EmojiImage& image(const QString& emoji, const QFont& font, const QColor& pen, qreal devicePixelRatio) {
    Key key{emoji, font, pen.rgba(), devicePixelRatio};
    return cache().get(key, [&] {
        Drawn drawn;
        if (const auto it = ahead().find(key); it != ahead().end()) {
            const std::shared_ptr<Ahead> entry = it->second;
            ahead().erase(it);
            drawn = takeBack(*entry);
        } else {
            drawn = draw(key);
        }
        return EmojiImage{QPixmap::fromImage(std::move(drawn.image)), drawn.advance};
    });
}

void prefetch(const QString& emoji, const QFont& font, const QColor& pen, qreal devicePixelRatio) {
    Key key{emoji, font, pen.rgba(), devicePixelRatio};
    if (cache().find(key) != nullptr || ahead().contains(key)) {
        return;
    }
    if (ahead().size() >= aheadCapacity) {
        dropAhead();
    }
    auto entry = std::make_shared<Ahead>(key);
    ahead().emplace(std::move(key), entry);
    Queue& q = queue();
    const std::lock_guard lock(q.mutex);
    q.waiting.push_back(std::move(entry));
    if (!q.running) {
        q.running = true;
        QThreadPool::globalInstance()->start(drawWaiting);
    }
}

} // namespace harbinet::emojiImages
