// The desktop panel's rules that are not pixels: its stacking level, lock limits, background
// opacity, keys, and the memory of its frame per set of attached screens.
#include "App/Shell/PanelLogic.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace harbinet::panelLogic {

StackLevel stackLevel(int keepOnTop) {
    switch (keepOnTop) {
    case 1:
        return StackLevel::AboveOthers;
    case 2:
        return StackLevel::OnDesktop;
    default:
        return StackLevel::Normal;
    }
}

LockState lockState(bool locked, QSize current) {
    if (locked) {
        return LockState{false, false, current, current};
    }
    return LockState{true, true, unlockedMinimum, unlockedMaximum};
}

double backgroundOpacity(bool isKey, double inactiveOpacity, double themeDefault) {
    if (isKey) {
        return 1.0;
    }
    const double value = inactiveOpacity < 0 ? themeDefault : inactiveOpacity;
    // Written so that NaN fails the comparison and lands on the floor.
    return value >= 0.1 ? value : 0.1;
}

double themeInactiveOpacity(Theme t) {
    switch (t) {
    case Theme::lightTransparent:
        return 0.4;
    case Theme::highContrastLight:
    case Theme::highContrastDark:
        return 0.7;
    case Theme::light:
    case Theme::dark:
    case Theme::darkTransparent:
        break;
    }
    return 0.5;
}

Background background(Theme t, const QColor& solid, const QColor& window, const DisplayOptions& options) {
    const bool dark = theme::isDark(t);
    Background result;
    if (theme::isTransparent(t) && !options.reduceTransparency) {
        result.tint = solid;
    } else {
        QColor colour = solid;
        if (theme::isTransparent(t)) {
            colour = dark ? QColor::fromRgbF(0.2f, 0.2f, 0.2f) : window;
        }
        if (options.increaseContrast && !theme::isHighContrast(t)) {
            colour = dark ? QColor(Qt::black) : QColor(Qt::white);
        }
        result.tint = colour;
    }
    if (theme::isHighContrast(t) || options.increaseContrast) {
        result.borderWidth = 2.0;
        result.border = dark ? QColor(Qt::white) : QColor(Qt::black);
    } else {
        result.borderWidth = 0.5;
        result.border = QColor::fromRgbF(1.0f, 1.0f, 1.0f, dark ? 0.15f : 0.4f);
    }
    return result;
}

Command commandFor(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::ControlModifier)) {
        switch (key) {
        case Qt::Key_N:
            return Command::NewEvent;
        case Qt::Key_F:
            return Command::Search;
        case Qt::Key_P:
            return Command::PrintMonth;
        case Qt::Key_R:
            return Command::RestoreDeleted;
        case Qt::Key_Comma:
            return Command::Settings;
        default:
            break;
        }
    }
    switch (key) {
    case Qt::Key_Escape:
        return Command::Consume;
    case Qt::Key_Home:
        return Command::Today;
    case Qt::Key_Left:
        return Command::PreviousMonth;
    case Qt::Key_Right:
        return Command::NextMonth;
    default:
        return Command::None;
    }
}

QString escapeScreenName(const QString& name) {
    QString escaped;
    escaped.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'%') {
            escaped += QStringLiteral("%25");
        } else if (c == u'-') {
            escaped += QStringLiteral("%2D");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QString screenKey(const QStringList& screenNames) {
    QStringList parts;
    for (const QString& name : screenNames) {
        if (!name.isEmpty()) {
            parts.append(escapeScreenName(name));
        }
    }
    // Text order, not numeric: "10" sorts before "9".
    std::sort(parts.begin(), parts.end());
    return parts.join(u'-');
}

QString frameText(const QRect& frame) {
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

std::optional<QRect> parseFrameText(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*\{\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*,\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*\}\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const double value = match.captured(i + 1).toDouble(&ok);
        // Beyond a few million points no screen arrangement exists; such text is damaged.
        if (!ok || !std::isfinite(value) || std::abs(value) > 1e7) {
            return std::nullopt;
        }
        values[i] = static_cast<int>(std::lround(value));
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

QMap<QString, QString> readFrames(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QVariantMap) {
        return {};
    }
    QMap<QString, QString> frames;
    const QVariantMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString) {
            return {};
        }
        frames.insert(it.key(), it.value().toString());
    }
    return frames;
}

QVariant framesValue(const QMap<QString, QString>& frames) {
    QVariantMap map;
    for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
        map.insert(it.key(), it.value());
    }
    return map;
}

std::optional<QRect> restoreTarget(const std::optional<QString>& stored, const QList<QRect>& availableAreas) {
    if (!stored) {
        return std::nullopt;
    }
    const std::optional<QRect> frame = parseFrameText(*stored);
    if (!frame) {
        return std::nullopt;
    }
    for (const QRect& area : availableAreas) {
        if (area.intersects(*frame)) {
            return frame;
        }
    }
    return std::nullopt;
}

QRect firstPlacement(const QRect& available) {
    const int width = std::min(available.width() - 10, initialSize.width());
    const int height = std::min(available.height() - 10, initialSize.height());
    // Qt's y grows downward, so "top edge minus height minus 5" becomes "top plus 5".
    const int x = available.x() + available.width() - width - 5;
    const int y = available.y() + 5;
    return QRect(x, y, width, height);
}

} // namespace harbinet::panelLogic
