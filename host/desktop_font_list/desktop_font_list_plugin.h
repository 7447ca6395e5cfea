#pragma once

// "desktop_font_list": every installed font family with a display name in the
// user's language, cleaned of weight words, and its regular face's PostScript name.

#include "channel/method_channel.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace host {

class DesktopFontListPlugin {
public:
    static void registerWith(channel::ChannelRegistry &registry);

    static void handle(const channel::MethodCall &call, const channel::Reply &reply);

    // One entry per family, in the font database's order; nothing sorted, merged
    // or filtered.
    static QVariantList fontEntries();
    // Removes every occurrence of the weight words, in their fixed order.
    static QString cleanFontName(QString name);
    // "Linux " followed by the system's own version text.
    static QString platformVersion();
};

} // namespace host
