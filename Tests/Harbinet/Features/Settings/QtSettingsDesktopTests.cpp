// The settings' alerts show their texts as plain text: they carry file names and other
// programs' errors, and a link or an image tag in one must stay characters.
#include "Features/Settings/QtSettingsDesktop.h"
#include "QtSupport/OpenAlert.h"

#include <functional>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

TEST(QtSettingsDesktop, AlertsShowEveryTextAsPlainText) {
    const QString first = QStringLiteral("Couldn't export to <b>Calendars</b>");
    const QString second =
        QStringLiteral(R"(<a href="https://elsewhere.example/">help</a> <img src="file:///etc/hostname">)");
    const struct {
        const char* what;
        std::function<void(QtSettingsDesktop&)> open;
    } cases[] = {
        {"alert", [&](QtSettingsDesktop& desktop) { desktop.alert(first, second); }},
        {"inform", [&](QtSettingsDesktop& desktop) { desktop.inform(first, second); }},
        {"confirm",
         [&](QtSettingsDesktop& desktop) { desktop.confirm(first, second, QStringLiteral("Remove")); }},
    };
    for (const auto& c : cases) {
        QtSettingsDesktop desktop;
        const auto labels = test::labelsOfAlert([&] { c.open(desktop); });
        int texts = 0;
        for (const auto& label : labels) {
            if (label.text == first || label.text == second) {
                ++texts;
                EXPECT_EQ(label.format, Qt::PlainText) << c.what << ": " << label.text.toStdString();
            }
        }
        EXPECT_EQ(texts, 2) << c.what << ": the box did not show both texts as given";
    }
}

} // namespace
} // namespace harbinet
