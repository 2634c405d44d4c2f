// The zones a person picks from and their labels. See ZoneChoices.h.
#include "App/UI/ZoneChoices.h"

#include "Util/Calendar.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <cstdlib>

namespace harbinet::zoneChoices {

QString offsetText(int offsetSeconds) {
    if (offsetSeconds == 0) {
        return QStringLiteral("UTC");
    }
    const int minutes = std::abs(offsetSeconds) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(offsetSeconds < 0 ? QStringLiteral("\u2212") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString label(std::string_view zoneId, Instant at) {
    QString id = QString::fromUtf8(zoneId.data(), static_cast<qsizetype>(zoneId.size()));
    const auto calendar = Calendar::named(zoneId);
    if (!calendar) {
        return id;
    }
    const QString offset = offsetText(calendar->offsetSeconds(at));
    // Etc/ names no place and its signs run against ISO 8601: the offset says it all.
    if (zoneId.starts_with("Etc/")) {
        return offset;
    }
    id.replace(QLatin1Char('_'), QLatin1Char(' '));
    const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return id == offset ? id : id + QStringLiteral(" (") + offset + QLatin1Char(')');
    }
    return id.mid(slash + 1) + QStringLiteral(", ") + id.left(slash) + QStringLiteral(" (") + offset +
           QLatin1Char(')');
}

void makeFilterable(QComboBox& combo) {
    combo.setEditable(true);
    combo.setInsertPolicy(QComboBox::NoInsert);
    QCompleter* completer = combo.completer();
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setMaxVisibleItems(12);
    // Typed text that matches no entry goes back to the chosen entry when the field is left.
    QObject::connect(combo.lineEdit(), &QLineEdit::editingFinished, &combo, [&combo] {
        if (combo.currentIndex() >= 0 && combo.lineEdit()->text() != combo.itemText(combo.currentIndex())) {
            combo.lineEdit()->setText(combo.itemText(combo.currentIndex()));
        }
    });
}

} // namespace harbinet::zoneChoices
