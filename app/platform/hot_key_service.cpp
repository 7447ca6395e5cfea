#include "platform/hot_key_service.h"

#include "core/clock.h"
#include "core/singletons.h"
#include "utils/log_util.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

std::shared_ptr<HotKeyService> &hotKeyServiceSlot()
{
    static std::shared_ptr<HotKeyService> slot;
    static const bool registered = core::registerSingletonReset([] { hotKeyServiceSlot().reset(); });
    Q_UNUSED(registered);
    return slot;
}

// One passive grab: a key code with the modifier state it was grabbed with (the lock
// variants are derived from it).
struct HotKeyGrab {
    xcb_keycode_t keycode = 0;
    uint16_t modifiers = 0;
    bool capsLockIsPart = false;
};

struct HotKeyRegistration {
    HotKeyRecord record;
    HotKeyService::Handler handler;
    QList<HotKeyGrab> grabs; // empty: recognised among the application's key events
};

constexpr uint16_t kHotKeyCoreModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

QStringList hotKeyModifiersOf(Qt::KeyboardModifiers mods)
{
    QStringList names;
    if (mods & Qt::AltModifier) names << hot_key_names::kAlt;
    if (mods & Qt::ControlModifier) names << hot_key_names::kControl;
    if (mods & Qt::MetaModifier) names << hot_key_names::kMeta;
    if (mods & Qt::ShiftModifier) names << hot_key_names::kShift;
    return names;
}

} // namespace

struct DesktopHotKeyService::Private final : public QObject, public QAbstractNativeEventFilter {
    QList<HotKeyRegistration> registrations;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t *symbols = nullptr;
    bool inAppNoticeLogged = false;

    Private()
    {
        if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
            connection = x11->connection();
            if (connection && !xcb_connection_has_error(connection)) {
                root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
                symbols = xcb_key_symbols_alloc(connection);
            } else {
                connection = nullptr;
            }
        }
        if (QCoreApplication *app = QCoreApplication::instance()) {
            app->installEventFilter(this);
            if (connection) app->installNativeEventFilter(this);
        }
    }

    ~Private() override
    {
        if (connection) {
            for (const auto &r : registrations) ungrab(r.grabs);
            xcb_flush(connection);
        }
        if (QCoreApplication *app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
        if (symbols) xcb_key_symbols_free(symbols);
    }

    static QList<uint16_t> lockVariants(const HotKeyGrab &grab)
    {
        // NumLock (Mod2) and CapsLock must not stop a shortcut.
        if (grab.capsLockIsPart) return {grab.modifiers, uint16_t(grab.modifiers | XCB_MOD_MASK_2)};
        return {grab.modifiers, uint16_t(grab.modifiers | XCB_MOD_MASK_LOCK), uint16_t(grab.modifiers | XCB_MOD_MASK_2),
                uint16_t(grab.modifiers | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)};
    }

    void ungrab(const QList<HotKeyGrab> &grabs)
    {
        for (const auto &g : grabs)
            for (uint16_t mods : lockVariants(g)) xcb_ungrab_key(connection, g.keycode, root, mods);
    }

    // Grabs every key code of the record's key; throws (grabbing nothing) when the X
    // server refuses one.
    QList<HotKeyGrab> grab(const HotKeyRecord &record)
    {
        const auto key = record.physicalKey();
        const quint32 sym = key ? HotKeyKeys::keysym(*key) : 0;
        if (!sym) throw HotKeyError(QStringLiteral("无法注册快捷键: ") + hotKeyDesc(record));
        HotKeyGrab base;
        for (const QString &m : record.modifierList()) {
            if (m == hot_key_names::kShift) base.modifiers |= XCB_MOD_MASK_SHIFT;
            else if (m == hot_key_names::kControl) base.modifiers |= XCB_MOD_MASK_CONTROL;
            else if (m == hot_key_names::kAlt) base.modifiers |= XCB_MOD_MASK_1;
            else if (m == hot_key_names::kMeta) base.modifiers |= XCB_MOD_MASK_4;
            else if (m == hot_key_names::kCapsLock) { base.modifiers |= XCB_MOD_MASK_LOCK; base.capsLockIsPart = true; }
            else throw HotKeyError(QStringLiteral("无法注册快捷键: ") + hotKeyDesc(record)); // Fn is not seen by X
        }
        QList<HotKeyGrab> done;
        xcb_keycode_t *codes = symbols ? xcb_key_symbols_get_keycode(symbols, sym) : nullptr;
        for (xcb_keycode_t *c = codes; c && *c != XCB_NO_SYMBOL; ++c) {
            HotKeyGrab g = base;
            g.keycode = *c;
            bool refused = false;
            for (uint16_t mods : lockVariants(g)) {
                xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, root, mods, g.keycode,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
                    std::free(error);
                    refused = true;
                }
            }
            done << g;
            if (refused) {
                ungrab(done);
                xcb_flush(connection);
                std::free(codes);
                throw HotKeyError(QStringLiteral("快捷键已被其他程序占用: ") + hotKeyDesc(record));
            }
        }
        std::free(codes);
        if (done.isEmpty()) throw HotKeyError(QStringLiteral("无法注册快捷键: ") + hotKeyDesc(record));
        xcb_flush(connection);
        return done;
    }

    void deliver(const HotKeyRegistration &r)
    {
        auto handler = r.handler;
        auto record = r.record;
        if (!handler) return;
        core::Scheduler::instance().post([handler, record] { handler(record); });
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || registrations.isEmpty()) return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & ~0x80;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        for (const auto &r : registrations) {
            for (const auto &g : r.grabs) {
                const uint16_t mask = kHotKeyCoreModifiers | (g.capsLockIsPart ? XCB_MOD_MASK_LOCK : 0);
                if (g.keycode != key->detail || (key->state & mask) != g.modifiers) continue;
                if (type == XCB_KEY_PRESS) deliver(r);
                return true; // swallowed: the shortcut belongs to its handler
            }
        }
        return false;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        if (!watched->isWidgetType() && !watched->isWindowType()) return false;
        if (registrations.isEmpty()) return false;
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        std::optional<quint32> key;
        if (keyEvent->nativeVirtualKey() != 0) key = HotKeyKeys::fromKeysym(keyEvent->nativeVirtualKey());
        if (!key) key = HotKeyKeys::fromQtKey(keyEvent->key());
        if (!key) return false;
        HotKeyRecord pressed;
        pressed.usageCode = key;
        pressed.modifiers = hotKeyModifiersOf(keyEvent->modifiers());
        for (const auto &r : registrations) {
            if (!r.grabs.isEmpty()) continue; // the X server delivers it
            pressed.scope = r.record.scope;
            if (!isSameHotKey(pressed, r.record)) continue;
            if (event->type() == QEvent::ShortcutOverride) {
                // Claims the key from the application's own shortcuts; the key press follows.
                event->accept();
                return true;
            }
            if (!keyEvent->isAutoRepeat()) deliver(r);
            return true;
        }
        return false;
    }
};

HotKeyService &HotKeyService::instance()
{
    auto &slot = hotKeyServiceSlot();
    if (!slot) slot = std::make_shared<DesktopHotKeyService>();
    return *slot;
}

void HotKeyService::setInstance(std::shared_ptr<HotKeyService> service)
{
    hotKeyServiceSlot() = std::move(service);
}

DesktopHotKeyService::DesktopHotKeyService() : d(std::make_unique<Private>()) {}

DesktopHotKeyService::~DesktopHotKeyService() = default;

bool DesktopHotKeyService::grabsOnX11() const
{
    return d->connection != nullptr;
}

QCoro::Task<> DesktopHotKeyService::registerHotKey(HotKeyRecord record, Handler handler)
{
    QList<HotKeyGrab> grabs;
    if (record.scope == hot_key_names::kSystemScope) {
        if (d->connection) {
            grabs = d->grab(record);
        } else if (!d->inAppNoticeLogged) {
            d->inAppNoticeLogged = true;
            LogUtil::w(QStringLiteral("当前桌面不支持全局快捷键，快捷键仅在本程序窗口内有效"));
        }
    }
    for (qsizetype i = 0; i < d->registrations.size(); ++i) {
        if (d->registrations[i].record.identifier != record.identifier) continue;
        if (d->connection) d->ungrab(d->registrations[i].grabs);
        d->registrations.removeAt(i);
        break;
    }
    d->registrations.append({std::move(record), std::move(handler), std::move(grabs)});
    co_return;
}

QCoro::Task<> DesktopHotKeyService::unregister(HotKeyRecord record)
{
    for (qsizetype i = 0; i < d->registrations.size(); ++i) {
        if (d->registrations[i].record.identifier != record.identifier) continue;
        if (d->connection) {
            d->ungrab(d->registrations[i].grabs);
            xcb_flush(d->connection);
        }
        d->registrations.removeAt(i);
        break;
    }
    co_return;
}

QCoro::Task<> DesktopHotKeyService::unregisterAll()
{
    if (d->connection) {
        for (const auto &r : d->registrations) d->ungrab(r.grabs);
        xcb_flush(d->connection);
    }
    d->registrations.clear();
    co_return;
}

QList<HotKeyRecord> DesktopHotKeyService::registeredHotKeyList() const
{
    QList<HotKeyRecord> out;
    for (const auto &r : d->registrations) out << r.record;
    return out;
}
