// The one conversion between the core's text (UTF-8 in std::string) and Qt's QString, used at
// the boundary wherever a view or the model hands text across. Any thread; no errors (invalid
// UTF-8 becomes U+FFFD, as QString::fromUtf8 does).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace harbinet {

inline QString qtText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string stdText(const QString& text) {
    return text.toStdString();
}

} // namespace harbinet
