// Every alert shows its texts as plain text: the update dialog's informative text is the
// check-in server's own message, and a link or an image tag in it must stay characters.
#include "App/Model/QtUserAlerts.h"
#include "QtSupport/OpenAlert.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace harbinet {
namespace {

TEST(QtUserAlerts, ShowEveryTextAsPlainText) {
    const std::string message = "Build <b>7</b> is out";
    const std::string informative =
        R"(<a href="https://elsewhere.example/get">Get it here</a> <img src="file:///etc/hostname">)";
    const struct {
        const char* what;
        std::function<void(QtUserAlerts&)> open;
    } cases[] = {
        {"show", [&](QtUserAlerts& alerts) { alerts.show(message, informative); }},
        {"inform", [&](QtUserAlerts& alerts) { alerts.inform(message, informative); }},
        {"ask", [&](QtUserAlerts& alerts) { alerts.ask(message, informative, "Download", "Not Now"); }},
    };
    for (const auto& c : cases) {
        QtUserAlerts alerts;
        const auto labels = test::labelsOfAlert([&] { c.open(alerts); });
        int texts = 0;
        for (const auto& label : labels) {
            if (label.text == QString::fromStdString(message) ||
                label.text == QString::fromStdString(informative)) {
                ++texts;
                EXPECT_EQ(label.format, Qt::PlainText) << c.what << ": " << label.text.toStdString();
            }
        }
        EXPECT_EQ(texts, 2) << c.what << ": the box did not show both texts as given";
    }
}

} // namespace
} // namespace harbinet
