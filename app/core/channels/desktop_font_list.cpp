/*
 * Fetches the installed fonts through a replaceable platform object and caches the cleaned list.
 * DesktopFontList::getFontEntries answers from the cache when it can; otherwise it awaits the
 * platform's raw reply, has convert turn it into entries and then drops the incomplete ones. The
 * cache and the platform slot are process-wide and are emptied together by one singleton reset.
 */
#include "core/channels/desktop_font_list.h"

#include "core/host_channel.h"
#include "core/singletons.h"

namespace core {

namespace {

std::shared_ptr<DesktopFontListPlatform> &platformSlot()
{
    static std::shared_ptr<DesktopFontListPlatform> slot;
    return slot;
}

QList<DesktopFontEntry> &fontCache()
{
    static QList<DesktopFontEntry> cache;
    static const bool registered = registerSingletonReset([] {
        fontCache().clear();
        platformSlot().reset();
    });
    Q_UNUSED(registered);
    return cache;
}

} // namespace

DesktopFontListPlatform &DesktopFontListPlatform::instance()
{
    auto &slot = platformSlot();
    if (!slot) slot = std::make_shared<MethodChannelDesktopFontList>();
    return *slot;
}

void DesktopFontListPlatform::setInstance(std::shared_ptr<DesktopFontListPlatform> platform)
{
    // Passing null makes the next instance() call build the method-channel implementation again.
    platformSlot() = std::move(platform);
}

QCoro::Task<QVariant> MethodChannelDesktopFontList::getFontEntries()
{
    static const MethodChannel channel(QStringLiteral("desktop_font_list"));
    co_return co_await channel.invokeMethod(QStringLiteral("getFontEntries"));
}

QList<DesktopFontEntry> DesktopFontList::convert(const QVariant &reply)
{
    QList<DesktopFontEntry> out;
    // The type must match exactly: even a QStringList gives an empty result.
    if (reply.typeId() != QMetaType::QVariantList) return out;
    const auto list = reply.toList();
    for (const auto &element : list) {
        DesktopFontEntry entry;
        if (element.typeId() == QMetaType::QVariantMap) {
            const auto map = element.toMap();
            const auto family = map.value(QStringLiteral("fontFamily"));
            entry.fontFamily = family.isValid() && !family.isNull() ? family.toString() : QString();
            const auto name = map.value(QStringLiteral("fontName"));
            // A missing name falls back to the family, so a map with only fontFamily "Inter"
            // yields "Inter" for both. An element that isn't a map still adds an entry, with both
            // fields empty.
            entry.fontName = name.isValid() && !name.isNull() ? name.toString() : entry.fontFamily;
        }
        out.append(entry);
    }
    return out;
}

QCoro::Task<QList<DesktopFontEntry>> DesktopFontList::getFontEntries()
{
    // Copies on return: QCoro moves from an lvalue given to co_return, which would
    // empty the cache itself.
    if (!fontCache().isEmpty()) co_return QList<DesktopFontEntry>(fontCache());

    const QVariant reply = co_await DesktopFontListPlatform::instance().getFontEntries();
    auto &cache = fontCache();
    // Another call may have filled the cache while this one waited.
    if (!cache.isEmpty()) co_return QList<DesktopFontEntry>(cache);
    cache.append(convert(reply));
    // Filtering happens here and not in convert, whose output keeps one entry per element. If
    // nothing survives, the cache stays empty and the next call asks the host again.
    cache.removeIf([](const DesktopFontEntry &e) { return e.fontFamily.isEmpty() || e.fontName.isEmpty(); });
    co_return QList<DesktopFontEntry>(cache);
}

} // namespace core
