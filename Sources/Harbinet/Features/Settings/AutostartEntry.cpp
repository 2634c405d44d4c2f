// The XDG autostart entry. See AutostartEntry.h.
#include "Features/Settings/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <cstdlib>
#include <fstream>

namespace harbinet::autostartEntry {

namespace {

// Finds, reads, writes and removes the desktop file that starts the program at login. enable()
// builds the whole text through contents() and execValue() before it touches the disk, then
// creates the folder and saves the file; isEnabled() parses such a file line by line, also one
// edited by hand. An empty optional has two meanings here: from execValue() and contents() it is a
// failure, from enable() and disable() it is success, and a value is the reason for the failure.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

std::filesystem::path defaultPath() {
    // The null check comes first because a path can't be made from a null pointer. An empty value
    // isn't absolute, so it falls back to ~/.config like an unset one.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path folder;
    if (config != nullptr && std::filesystem::path(config).is_absolute()) {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        // Without HOME the path becomes relative to the working directory.
        folder = std::filesystem::path(home != nullptr ? home : ".") / ".config";
    }
    return folder / "autostart" / "harbinet.desktop";
}

bool isEnabled(const std::filesystem::path& entry) {
    std::ifstream file(entry);
    // A file that can't be opened, absent or unreadable, counts as off.
    if (!file) {
        return false;
    }
    bool inMainGroup = false;
    std::string line;
    while (std::getline(file, line)) {
        // Trimming also drops the '\r' of a file with Windows line ends, which would otherwise
        // spoil the comparisons below.
        line = trimmed(line);
        if (!line.empty() && line.front() == '[') {
            // Any other group header ends the main group, so a "Hidden" key in a later group has
            // no effect.
            inMainGroup = line == "[Desktop Entry]";
        } else if (inMainGroup) {
            const auto equals = line.find('=');
            // Spaces around '=' are accepted, as in "Hidden = true", but the case must match. The
            // first such line decides; a file without one is on.
            if (equals != std::string::npos && trimmed(line.substr(0, equals)) == "Hidden" &&
                trimmed(line.substr(equals + 1)) == "true") {
                return false;
            }
        }
    }
    return true;
}

std::optional<std::string> execValue(const std::filesystem::path& program) {
    const std::string path = program.string();
    std::string quoted = "\"";
    for (const char c : path) {
        // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 name would be
        // negative there and pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return std::nullopt;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    // The quoting above is read after the string value's own escapes, so every backslash it
    // holds is doubled once more; '%' would start a field code.
    std::string value;
    // A '$' in the path is "\$" after the first pass and "\\$" after this one; a single backslash
    // becomes two, then four. The order of the passes can't be swapped, as the second must also
    // double the backslashes the first one added.
    for (const char c : quoted) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            value += "%%";
        } else {
            value += c;
        }
    }
    return value;
}

std::optional<std::string> contents(const std::filesystem::path& program) {
    const auto exec = execValue(program);
    if (!exec) {
        return std::nullopt;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Harbinet\n"
           "Comment=Desktop calendar\n"
           "Exec=" +
           *exec +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> enable(const std::filesystem::path& entry, const std::filesystem::path& program) {
    // Built first, so a path that can't be quoted leaves the folder and any existing entry as they
    // were.
    const auto text = contents(program);
    if (!text) {
        return "The program's path can't be written into a login entry.";
    }
    const QString file = QString::fromStdString(entry.string());
    // A folder that is already there counts as success.
    if (!QDir().mkpath(QString::fromStdString(entry.parent_path().string()))) {
        return "The folder " + entry.parent_path().string() + " can't be created.";
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure on the
    // way keeps the old entry. A failed write also makes commit() fail, which is why the result of
    // write() isn't tested separately.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        return out.errorString().toStdString();
    }
    out.write(text->data(), static_cast<qint64>(text->size()));
    if (!out.commit()) {
        return out.errorString().toStdString();
    }
    return std::nullopt;
}

std::optional<std::string> disable(const std::filesystem::path& entry) {
    QFile file(QString::fromStdString(entry.string()));
    // An absent file is already the wanted state; remove() runs only when there is something to
    // remove.
    if (!file.exists() || file.remove()) {
        return std::nullopt;
    }
    return file.errorString().toStdString();
}

} // namespace harbinet::autostartEntry
