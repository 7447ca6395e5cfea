/*
 * Two paths bring a key press to a handler. With an X connection, a system shortcut is grabbed on
 * the root window and its press comes in through the native event filter, which reports the
 * record's identifier to the service. The other shortcuts are matched against Qt key events in an
 * event filter on the application. Both paths end in deliver(), which posts the handler to the
 * scheduler instead of calling it. The registration list decides which path a shortcut takes: its
 * grabbed flag keeps one press from being handled by both. Registering and unregistering must keep
 * that list and the port's grabs in step.
 */
#include "platform/hot_key_service.h"

#include "core/clock.h"
#include "core/singletons.h"
#include "utils/log_util.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

// The reset callback is registered once, on the first access. It only empties the slot, so the
// next HotKeyService::instance() builds a new service.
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
    // X modifier bits without the lock variants; Ctrl+Shift is 4 | 1 = 5.
    uint16_t modifiers = 0;
    // Set when the record names CapsLock itself: the Lock bit is then required and compared
    // instead of ignored.
    bool capsLockIsPart = false;
};

struct HotKeyRegistration {
    HotKeyRecord record;
    HotKeyService::Handler handler;
    bool grabbed = false; // false: recognised among the application's key events
};

// The state bits that must match exactly on a key event. NumLock, CapsLock and the mouse button
// bits are left out, so they cannot make a press miss its grab.
constexpr uint16_t kHotKeyCoreModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Reports four modifiers only; CapsLock and Fn have no flag here. Ctrl+Shift gives {control,
// shift}.
QStringList hotKeyModifiersOf(Qt::KeyboardModifiers mods)
{
    QStringList names;
    if (mods & Qt::AltModifier) names << hot_key_names::kAlt;
    if (mods & Qt::ControlModifier) names << hot_key_names::kControl;
    if (mods & Qt::MetaModifier) names << hot_key_names::kMeta;
    if (mods & Qt::ShiftModifier) names << hot_key_names::kShift;
    return names;
}

// Passive key grabs on the X server's root window.
class X11HotKeyGrabPort final : public HotKeyGrabPort, public QAbstractNativeEventFilter {
public:
    // None when the platform has no X connection.
    static std::shared_ptr<X11HotKeyGrabPort> open()
    {
        // The native interface is null unless Qt runs on its xcb platform, so Wayland and
        // offscreen sessions return no port and the service falls back to key events.
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (!connection || xcb_connection_has_error(connection)) return nullptr;
        return std::make_shared<X11HotKeyGrabPort>(connection);
    }

    explicit X11HotKeyGrabPort(xcb_connection_t *connection) : m_connection(connection)
    {
        // The root of the first screen. The connection belongs to Qt: this class allocates and
        // frees the symbol table but never closes the connection.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(connection);
        if (QCoreApplication *app = QCoreApplication::instance()) app->installNativeEventFilter(this);
    }

    ~X11HotKeyGrabPort() override
    {
        // Ungrab requests are only queued by xcb, so the flush has to follow them.
        for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) ungrabAll(it.value());
        xcb_flush(m_connection);
        if (QCoreApplication *app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
        if (m_symbols) xcb_key_symbols_free(m_symbols);
    }

    // Grabs every key code of the record's key; throws (grabbing nothing) when the X
    // server refuses one.
    void grab(const HotKeyRecord &record) override
    {
        // Key and modifiers are checked before any existing grab is touched, so an unsupported
        // record throws with the earlier grab still in place.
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
        // The record's earlier grab goes first: the new one may be the same combination.
        const QList<HotKeyGrab> earlier = m_grabs.take(record.identifier);
        ungrabAll(earlier);
        // Puts the previous combination back after a failure, on the server and in m_grabs, so a
        // failed change leaves the old shortcut working. These grabs are sent unchecked.
        auto restoreEarlier = [&] {
            for (const auto &g : earlier)
                for (uint16_t mods : lockVariants(g))
                    xcb_grab_key(m_connection, 1, m_root, mods, g.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (!earlier.isEmpty()) m_grabs.insert(record.identifier, earlier);
            xcb_flush(m_connection);
        };
        QList<HotKeyGrab> done;
        // One keysym can sit on several key codes, and each is grabbed. The array ends with
        // XCB_NO_SYMBOL and must be freed with free() on each way out.
        xcb_keycode_t *codes = m_symbols ? xcb_key_symbols_get_keycode(m_symbols, sym) : nullptr;
        for (xcb_keycode_t *c = codes; c && *c != XCB_NO_SYMBOL; ++c) {
            HotKeyGrab g = base;
            g.keycode = *c;
            bool refused = false;
            for (uint16_t mods : lockVariants(g)) {
                // The checked request waits for the server's answer, which is how a combination
                // held by another client shows up as an error.
                xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 1, m_root, mods, g.keycode,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
                    std::free(error);
                    refused = true;
                }
            }
            // Added before the refusal is looked at: some variants of this key code may have been
            // granted, and ungrabAll(done) must release those too.
            done << g;
            if (refused) {
                ungrabAll(done);
                std::free(codes);
                restoreEarlier();
                throw HotKeyError(QStringLiteral("快捷键已被其他程序占用: ") + hotKeyDesc(record));
            }
        }
        std::free(codes);
        // No key code on the current keyboard layout produces the keysym, so nothing was grabbed.
        if (done.isEmpty()) {
            restoreEarlier();
            throw HotKeyError(QStringLiteral("无法注册快捷键: ") + hotKeyDesc(record));
        }
        xcb_flush(m_connection);
        m_grabs.insert(record.identifier, done);
    }

    void ungrab(const HotKeyRecord &record) override
    {
        // Looked up by identifier alone; the combination released is the one stored at grab time,
        // even if the record passed in now differs.
        const auto found = m_grabs.constFind(record.identifier);
        if (found == m_grabs.cend()) return;
        ungrabAll(found.value());
        m_grabs.erase(found);
        xcb_flush(m_connection);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || m_grabs.isEmpty()) return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        // The top bit marks events sent by another client through SendEvent; without clearing it
        // the type comparison would fail.
        const uint8_t type = event->response_type & ~0x80;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
        // Press and release events share one layout, so this cast serves both.
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
            for (const auto &g : it.value()) {
                // Example for Ctrl+B: the grab holds 4. With NumLock on, the state is 4 | 16 = 20,
                // and masking with 77 gives 4 again, a match. With Shift also down it gives 5, no
                // match.
                const uint16_t mask = kHotKeyCoreModifiers | (g.capsLockIsPart ? XCB_MOD_MASK_LOCK : 0);
                if (g.keycode != key->detail || (key->state & mask) != g.modifiers) continue;
                // A release is swallowed as well but reports nothing. The callback must not change
                // m_grabs while this loop runs; the service's callback only posts the handler.
                if (type == XCB_KEY_PRESS && onPressed) onPressed(it.key());
                return true; // swallowed: the shortcut belongs to its handler
            }
        }
        return false;
    }

private:
    static QList<uint16_t> lockVariants(const HotKeyGrab &grab)
    {
        // NumLock (Mod2) and CapsLock must not stop a shortcut.
        if (grab.capsLockIsPart) return {grab.modifiers, uint16_t(grab.modifiers | XCB_MOD_MASK_2)};
        // X matches a grab's modifiers exactly, so each lock state needs its own grab. Ctrl (4)
        // becomes 4, 6, 20 and 22.
        return {grab.modifiers, uint16_t(grab.modifiers | XCB_MOD_MASK_LOCK), uint16_t(grab.modifiers | XCB_MOD_MASK_2),
                uint16_t(grab.modifiers | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)};
    }

    void ungrabAll(const QList<HotKeyGrab> &grabs)
    {
        for (const auto &g : grabs)
            for (uint16_t mods : lockVariants(g)) xcb_ungrab_key(m_connection, g.keycode, m_root, mods);
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t *m_symbols = nullptr;
    QHash<QString, QList<HotKeyGrab>> m_grabs; // by the record's identifier
};

} // namespace

struct DesktopHotKeyService::Private final : public QObject {
    // Holds at most one entry per identifier, in order of registration.
    QList<HotKeyRegistration> registrations;
    std::shared_ptr<HotKeyGrabPort> grabs;
    bool inAppNoticeLogged = false;

    explicit Private(std::shared_ptr<HotKeyGrabPort> port) : grabs(std::move(port))
    {
        if (grabs) {
            // The callback captures this, so the destructor has to clear it: the port is shared
            // and may outlive the service.
            grabs->onPressed = [this](const QString &identifier) {
                for (const auto &r : registrations)
                    if (r.grabbed && r.record.identifier == identifier) deliver(r);
            };
        }
        if (QCoreApplication *app = QCoreApplication::instance()) app->installEventFilter(this);
    }

    ~Private() override
    {
        if (grabs) {
            for (const auto &r : registrations)
                if (r.grabbed) grabs->ungrab(r.record);
            grabs->onPressed = nullptr;
        }
    }

    void release(const HotKeyRegistration &r)
    {
        if (r.grabbed && grabs) grabs->ungrab(r.record);
    }

    // Handler and record are copied into the posted call, so the registration may be removed or
    // replaced before it runs. A call already posted is not withdrawn by unregistering.
    void deliver(const HotKeyRegistration &r)
    {
        auto handler = r.handler;
        auto record = r.record;
        if (!handler) return;
        core::Scheduler::instance().post([handler, record] { handler(record); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        // An application-wide filter sees the events of every object; only windows and widgets
        // count. Returning true at the window also keeps the press from reaching a widget and
        // matching twice.
        if (!watched->isWidgetType() && !watched->isWindowType()) return false;
        if (registrations.isEmpty()) return false;
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        std::optional<quint32> key;
        // The native key is tried first; the Qt key is the fallback when there is none or it maps
        // to no known key.
        if (keyEvent->nativeVirtualKey() != 0) key = HotKeyKeys::fromKeysym(keyEvent->nativeVirtualKey());
        if (!key) key = HotKeyKeys::fromQtKey(keyEvent->key());
        if (!key) return false;
        HotKeyRecord pressed;
        pressed.usageCode = key;
        pressed.modifiers = hotKeyModifiersOf(keyEvent->modifiers());
        for (const auto &r : registrations) {
            if (r.grabbed) continue; // the X server delivers it
            // Takes over the registration's scope so that scope never decides the match: a
            // "system" record registered for the window must match here too.
            pressed.scope = r.record.scope;
            if (!isSameHotKey(pressed, r.record)) continue;
            if (event->type() == QEvent::ShortcutOverride) {
                // Claims the key from the application's own shortcuts; the key press follows.
                event->accept();
                return true;
            }
            // Auto-repeat is consumed without calling the handler again, so holding the key runs
            // it once. The handler gets the stored record with its identifier, not `pressed`.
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
    // The former service is destroyed here if nobody else owns it, which releases its grabs. After
    // a null pointer, the next instance() call creates the desktop service.
    hotKeyServiceSlot() = std::move(service);
}

DesktopHotKeyService::DesktopHotKeyService() : DesktopHotKeyService(X11HotKeyGrabPort::open()) {}

DesktopHotKeyService::DesktopHotKeyService(std::shared_ptr<HotKeyGrabPort> grabs)
    : d(std::make_unique<Private>(std::move(grabs)))
{
}

DesktopHotKeyService::~DesktopHotKeyService() = default;

bool DesktopHotKeyService::grabsOnX11() const
{
    return d->grabs != nullptr;
}

namespace {

// Contains no suspension point, and a QCoro task starts at once, so the work is finished when the
// call returns and `d` is not used later. A HotKeyError from the grab is rethrown where the task
// is awaited.
QCoro::Task<> addHotKeyRegistration(DesktopHotKeyService::Private *d, HotKeyRecord record,
                                    HotKeyService::Handler handler, bool grab)
{
    bool grabbed = false;
    if (grab && record.scope == hot_key_names::kSystemScope) {
        if (d->grabs) {
            // Grabbing comes before any change to the list: if it throws, the earlier registration
            // stays listed and the port has restored its grab.
            d->grabs->grab(record);
            grabbed = true;
        } else if (!d->inAppNoticeLogged) {
            d->inAppNoticeLogged = true;
            LogUtil::w(QStringLiteral("当前桌面不支持全局快捷键，快捷键仅在本程序窗口内有效"));
        }
    }
    for (qsizetype i = 0; i < d->registrations.size(); ++i) {
        if (d->registrations[i].record.identifier != record.identifier) continue;
        const HotKeyRegistration replaced = d->registrations.takeAt(i);
        // A grab under the same identifier was just replaced by the new one.
        if (replaced.grabbed && !grabbed) d->release(replaced);
        break;
    }
    d->registrations.append({std::move(record), std::move(handler), grabbed});
    co_return;
}

} // namespace

QCoro::Task<> DesktopHotKeyService::registerHotKey(HotKeyRecord record, Handler handler)
{
    return addHotKeyRegistration(d.get(), std::move(record), std::move(handler), true);
}

QCoro::Task<> DesktopHotKeyService::registerWindowHotKey(HotKeyRecord record, Handler handler)
{
    return addHotKeyRegistration(d.get(), std::move(record), std::move(handler), false);
}

QCoro::Task<> DesktopHotKeyService::unregister(HotKeyRecord record)
{
    for (qsizetype i = 0; i < d->registrations.size(); ++i) {
        if (d->registrations[i].record.identifier != record.identifier) continue;
        // The grab is released first, while the stored entry still exists; only the identifier of
        // the argument matters.
        d->release(d->registrations[i]);
        d->registrations.removeAt(i);
        break;
    }
    co_return;
}

QCoro::Task<> DesktopHotKeyService::unregisterAll()
{
    for (const auto &r : d->registrations) d->release(r);
    d->registrations.clear();
    co_return;
}

QList<HotKeyRecord> DesktopHotKeyService::registeredHotKeyList() const
{
    QList<HotKeyRecord> out;
    // Returns copies, so callers may register or unregister while walking the list.
    for (const auto &r : d->registrations) out << r.record;
    return out;
}
