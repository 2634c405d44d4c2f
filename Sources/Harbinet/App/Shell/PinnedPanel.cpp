// The desktop calendar: a frameless tool window with rounded corners and a tinted background that
// carries the month view.
#include "App/Shell/PinnedPanel.h"

#include "App/Desktop/X11Workspace.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/StartupTrace.h"
#include "App/UI/ThemeColors.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <cstdio>

namespace harbinet {

namespace {

constexpr qreal cornerRadius = 12.0;
// How close to the edge a press starts a resize instead of a move.
constexpr int resizeGrip = 6;
constexpr int fadeMilliseconds = 150;

// Serves the start-up benchmark (Benchmarks/startup-benchmark.sh) and nothing else: with
// HBT_BENCH_FIRST_PAINT=1 in the environment, once the panel's first paint has finished (the
// content included) one line "first-paint <ms since process start> rss-kb <VmRSS>" goes to
// stderr, and with HBT_BENCH_QUIT=1 as well the application then quits.
void reportFirstPaintForBenchmark() {
    if (qEnvironmentVariableIntValue("HBT_BENCH_FIRST_PAINT") != 1) {
        return;
    }
    std::fprintf(stderr, "first-paint %.1f rss-kb %lld\n", startupTrace::millisecondsSinceProcessStart(),
                 startupTrace::residentKilobytes());
    std::fflush(stderr);
    if (qEnvironmentVariableIntValue("HBT_BENCH_QUIT") == 1) {
        QCoreApplication::quit();
    }
}

} // namespace

PinnedPanel::PinnedPanel(Preferences& prefs, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), prefs_(prefs) {
    setWindowTitle(QStringLiteral("Harbinet"));
    // Clicking the panel focuses it, but showing it must not take focus from other windows.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(panelLogic::initialSize);

    fade_ = new QVariantAnimation(this);
    fade_->setDuration(fadeMilliseconds);
    connect(fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setBackgroundOpacity(value.toDouble()); });

    applySettings();
}

PinnedPanel::~PinnedPanel() = default;

void PinnedPanel::setContent(QWidget* content) {
    if (content_) {
        content_->deleteLater();
    }
    content_ = content;
    if (content) {
        layout()->addWidget(content);
    }
}

void PinnedPanel::setDisplayOptions(const panelLogic::DisplayOptions& options) {
    options_ = options;
}

QString PinnedPanel::screenKey() {
    QStringList names;
    for (const QScreen* screen : QGuiApplication::screens()) {
        names.append(screen->name());
    }
    return panelLogic::screenKey(names);
}

// ---- Settings --------------------------------------------------------------------------------

void PinnedPanel::applySettings() {
    const Theme theme = prefs_.theme();
    background_ = panelLogic::background(theme, themeColors::solidBackground(theme),
                                         QGuiApplication::palette().color(QPalette::Window), options_);
    level_ = panelLogic::stackLevel(prefs_.get(pref::keepOnTop));
    allWorkspaces_ = prefs_.get(pref::showOnAllSpaces);

    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    if (level_ == panelLogic::StackLevel::AboveOthers) {
        flags |= Qt::WindowStaysOnTopHint;
    } else if (level_ == panelLogic::StackLevel::OnDesktop) {
        flags |= Qt::WindowStaysOnBottomHint;
    }
    if (flags != windowFlags()) {
        // Changing window flags hides a window; put it back where it was.
        const bool wasVisible = isVisible();
        const QRect frame = geometry();
        setWindowFlags(flags);
        setFrame(frame);
        if (wasVisible) {
            show();
        }
    }
    if (isVisible()) {
        x11Workspace::apply(*this, allWorkspaces_, level_ == panelLogic::StackLevel::OnDesktop);
    }
    applyLock();
    updateOpacity(false);
    update();
}

void PinnedPanel::applyLock() {
    lock_ = panelLogic::lockState(prefs_.get(pref::locked), size());
    setMinimumSize(lock_.minimum);
    setMaximumSize(lock_.maximum);
}

void PinnedPanel::updateOpacity(bool animated) {
    const Theme theme = prefs_.theme();
    const double target = panelLogic::backgroundOpacity(isKey_, prefs_.get(pref::inactiveOpacity),
                                                        panelLogic::themeInactiveOpacity(theme));
    fade_->stop();
    if (animated && !options_.reduceMotion) {
        fade_->setStartValue(backgroundOpacity_);
        fade_->setEndValue(target);
        fade_->start();
    } else {
        setBackgroundOpacity(target);
    }
}

void PinnedPanel::setBackgroundOpacity(double opacity) {
    backgroundOpacity_ = opacity;
    update();
}

// ---- Frames ----------------------------------------------------------------------------------

void PinnedPanel::saveFrame() {
    QMap<QString, QString> frames = panelLogic::readFrames(prefs_.get(pref::panelFrames));
    frames.insert(screenKey(), panelLogic::frameText(geometry()));
    prefs_.set(pref::panelFrames, panelLogic::framesValue(frames).toMap());
}

void PinnedPanel::restoreFrame() {
    const QMap<QString, QString> frames = panelLogic::readFrames(prefs_.get(pref::panelFrames));
    const QString key = screenKey();
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.append(screen->availableGeometry());
    }
    const auto stored = frames.contains(key) ? std::optional<QString>(frames.value(key)) : std::nullopt;
    if (const std::optional<QRect> frame = panelLogic::restoreTarget(stored, areas)) {
        setFrame(*frame);
        applyLock();
    } else {
        firstPlacement();
    }
}

void PinnedPanel::firstPlacement() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen && !QGuiApplication::screens().isEmpty()) {
        screen = QGuiApplication::screens().constFirst();
    }
    if (screen) {
        setFrame(panelLogic::firstPlacement(screen->availableGeometry()));
    }
    applyLock();
}

void PinnedPanel::setFrame(const QRect& frame) {
    // A remembered or default frame is placed as it is; the lock limits follow afterwards.
    settingFrame_ = true;
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(frame);
    settingFrame_ = false;
}

// ---- Events ----------------------------------------------------------------------------------

void PinnedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = background_.borderWidth / 2.0;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(shape, cornerRadius, cornerRadius);
    // Only the background fades; the border and the calendar on top stay opaque.
    painter.setOpacity(std::min(backgroundOpacity_, 1.0));
    painter.fillPath(path, background_.tint);
    painter.setOpacity(1.0);
    painter.strokePath(path, QPen(background_.border, background_.borderWidth));
    if (!painted_) {
        painted_ = true;
        // At the end of this turn of the event loop the content has been painted too.
        QTimer::singleShot(0, this, [this] {
            startupTrace::mark("first paint");
            reportFirstPaintForBenchmark();
            emit firstPainted();
        });
    }
}

void PinnedPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        const bool key = isActiveWindow();
        if (key != isKey_) {
            isKey_ = key;
            emit keyStateChanged(key);
            updateOpacity(true);
        }
    } else if (event->type() == QEvent::WindowStateChange) {
        // A locked panel stays on the desktop even when the window manager minimizes it.
        if (!lock_.movable && (windowState() & Qt::WindowMinimized)) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
        }
    }
}

void PinnedPanel::keyPressEvent(QKeyEvent* event) {
    const panelLogic::Command command = panelLogic::commandFor(event->key(), event->modifiers());
    switch (command) {
    case panelLogic::Command::None:
        QWidget::keyPressEvent(event);
        return;
    case panelLogic::Command::Consume:
        event->accept();
        return;
    default:
        event->accept();
        emit commandRequested(command);
        return;
    }
}

Qt::Edges PinnedPanel::resizeEdgesAt(const QPoint& position) const {
    Qt::Edges edges;
    if (position.x() < resizeGrip) {
        edges |= Qt::LeftEdge;
    } else if (position.x() >= width() - resizeGrip) {
        edges |= Qt::RightEdge;
    }
    if (position.y() < resizeGrip) {
        edges |= Qt::TopEdge;
    } else if (position.y() >= height() - resizeGrip) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

void PinnedPanel::mousePressEvent(QMouseEvent* event) {
    // Presses the calendar does not take land here: the panel moves by its background.
    if (event->button() != Qt::LeftButton || !lock_.movable || !windowHandle()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Qt::Edges edges = lock_.resizable ? resizeEdgesAt(event->position().toPoint()) : Qt::Edges();
    // The window manager neither moves nor resizes a window of the desktop's type: on the
    // desktop level (and where the system refuses) the panel follows the pointer itself.
    const bool started = level_ != panelLogic::StackLevel::OnDesktop &&
                         (edges ? windowHandle()->startSystemResize(edges) : windowHandle()->startSystemMove());
    if (!started) {
        drag_ = Drag{event->globalPosition().toPoint(), geometry(), edges};
        event->accept();
    }
}

void PinnedPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_ && event->button() == Qt::LeftButton) {
        drag_.reset();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PinnedPanel::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ && (event->buttons() & Qt::LeftButton)) {
        const QPoint delta = event->globalPosition().toPoint() - drag_->from;
        QRect frame = drag_->frame;
        if (!drag_->edges) {
            frame.translate(delta);
        } else {
            if (drag_->edges & Qt::LeftEdge) {
                frame.setLeft(std::min(frame.left() + delta.x(), frame.right() - minimumWidth()));
            } else if (drag_->edges & Qt::RightEdge) {
                frame.setRight(frame.right() + delta.x());
            }
            if (drag_->edges & Qt::TopEdge) {
                frame.setTop(std::min(frame.top() + delta.y(), frame.bottom() - minimumHeight()));
            } else if (drag_->edges & Qt::BottomEdge) {
                frame.setBottom(frame.bottom() + delta.y());
            }
        }
        setGeometry(frame);
        event->accept();
        return;
    }
    if (!lock_.resizable) {
        unsetCursor();
    } else {
        const Qt::Edges edges = resizeEdgesAt(event->position().toPoint());
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            const bool topLeftOrBottomRight =
                edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
            setCursor(topLeftOrBottomRight ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else if (horizontal) {
            setCursor(Qt::SizeHorCursor);
        } else if (vertical) {
            setCursor(Qt::SizeVerCursor);
        } else {
            unsetCursor();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void PinnedPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible() && !settingFrame_) {
        emit frameChanged();
    }
}

void PinnedPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible() && !settingFrame_) {
        emit frameChanged();
    }
}

void PinnedPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    x11Workspace::apply(*this, allWorkspaces_, level_ == panelLogic::StackLevel::OnDesktop);
    if (QWindow* window = windowHandle(); window != nullptr && x11Workspace::available()) {
        placeWhenMapped_ = true;
        window->installEventFilter(this);
    }
}

bool PinnedPanel::eventFilter(QObject* watched, QEvent* event) {
    if (placeWhenMapped_ && event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        placeWhenMapped_ = false;
        x11Workspace::apply(*this, allWorkspaces_, level_ == panelLogic::StackLevel::OnDesktop);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace harbinet
