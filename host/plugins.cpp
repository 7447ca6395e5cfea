/*
 * Hands the registry a name and a registration function for each plugin. Four of those functions
 * take the registry alone; the kiosk-mode one also needs the main window, so a lambda supplies it.
 */
#include "plugins.h"

#include "desktop_font_list/desktop_font_list_plugin.h"
#include "desktop_kiosk_mode/desktop_kiosk_mode_plugin.h"
#include "system_speech/system_speech_voice_catalog.h"
#include "vrek_hid_listener/hid_listener_plugin.h"
#include "vrek_platform_device_id/platform_device_id_plugin.h"

namespace host {

void registerPlugins(channel::ChannelRegistry &registry, QWidget *mainWindow)
{
    registry.registerPlugin(QStringLiteral("DesktopFontListPlugin"), &DesktopFontListPlugin::registerWith);
    // The lambda holds only the pointer, so the window must still exist whenever the registry
    // calls it.
    registry.registerPlugin(QStringLiteral("DesktopKioskModePlugin"), [mainWindow](channel::ChannelRegistry &r) {
        DesktopKioskModePlugin::registerWith(r, mainWindow);
    });
    registry.registerPlugin(QStringLiteral("HidListenerPlugin"), &HidListenerPlugin::registerWith);
    registry.registerPlugin(QStringLiteral("PlatformDeviceIdPlugin"), &PlatformDeviceIdPlugin::registerWith);
    registry.registerPlugin(QStringLiteral("SystemSpeechVoiceCatalog"), &SystemSpeechVoiceCatalog::registerWith);
}

} // namespace host
