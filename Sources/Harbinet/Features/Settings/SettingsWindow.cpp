// Registers the settings window's content. See SettingsWindow.h.
#include "Features/Settings/SettingsWindow.h"

#include "App/Shell/WindowManager.h"
#include "Features/Settings/SettingsView.h"

namespace harbinet {

void registerSettingsWindow(WindowManager& windows, const SettingsContext& context) {
    windows.setContentFactory(WindowKind::settings, [&windows, context](const WindowContent& content) {
        auto* view = new SettingsView(context, content.settingsTab);
        QObject::connect(&windows, &WindowManager::settingsTabSelected, view, &SettingsView::selectTab);
        return view;
    });
}

} // namespace harbinet
