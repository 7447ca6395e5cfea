#pragma once

// Installed fonts, asked of the host over "desktop_font_list".

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace core {

struct DesktopFontEntry {
    QString fontFamily; // the family used to draw text
    QString fontName;   // the name shown to the user
    bool operator==(const DesktopFontEntry &) const = default;
};

class DesktopFontListPlatform {
public:
    virtual ~DesktopFontListPlatform() = default;
    // The host's raw answer to "getFontEntries".
    virtual QCoro::Task<QVariant> getFontEntries() = 0;

    static DesktopFontListPlatform &instance();
    static void setInstance(std::shared_ptr<DesktopFontListPlatform> platform);
};

class MethodChannelDesktopFontList final : public DesktopFontListPlatform {
public:
    QCoro::Task<QVariant> getFontEntries() override;
};

class DesktopFontList {
public:
    // The installed fonts, asked of the host once: the first non-empty answer is kept
    // for the process; an empty one is not, so the next call asks again. A host
    // error is not caught: the caller's future fails.
    static QCoro::Task<QList<DesktopFontEntry>> getFontEntries();

    // Turns the host's answer into entries (exposed for tests).
    static QList<DesktopFontEntry> convert(const QVariant &reply);
};

} // namespace core
