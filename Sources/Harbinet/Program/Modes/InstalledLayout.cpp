// The installed layout's paths and the desktop entry reader. See InstalledLayout.h.
#include "Program/Modes/InstalledLayout.h"

#include "Sync/OAuth/ClientConfiguration.h"

#include <QCoreApplication>
#include <fstream>

namespace harbinet {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

InstalledLayout InstalledLayout::under(const std::filesystem::path& prefix) {
    const std::filesystem::path share = prefix / "share";
    return {share / "harbinet", share / "icons" / "hicolor" / "scalable" / "apps" / "harbinet.svg",
            share / "applications" / "harbinet.desktop"};
}

InstalledLayout InstalledLayout::ofProgram() {
    return under((std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "..")
                     .lexically_normal());
}

std::filesystem::path InstalledLayout::clientConfiguration() const {
    return resources / std::string(ClientConfiguration::fileName);
}

std::filesystem::path InstalledLayout::holidays() const {
    return resources / "Holidays";
}

std::optional<std::string> desktopEntryValue(const std::filesystem::path& file, const std::string& key) {
    std::ifstream in(file);
    bool inEntry = false;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (line.starts_with('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.starts_with('#')) {
            continue;
        }
        const auto equals = line.find('=');
        if (equals != std::string::npos && trimmed(line.substr(0, equals)) == key) {
            return trimmed(line.substr(equals + 1));
        }
    }
    return std::nullopt;
}

} // namespace harbinet
