/*
 * Decides which shortcuts exist and what a press does, on top of HotKeyService. Combinations are
 * read from the preferences, with built-in defaults, and registered in three groups: the boss key,
 * the editor's keys and the kiosk keys. Presses come back through the singleton, where editor keys
 * are compared with the current settings again before the editor's handler or a sync is started.
 * Matching goes by combination, while removal goes by identifier, so the registered records are
 * kept in members. Registration passes take m_passes first, so that one does not run into another
 * across a co_await.
 */
#include "platform/hot_key_util.h"

#include "core/singletons.h"
#include "data/account/account.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "platform/hot_key_service.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

#include <QWidget>

namespace {

// State shared by the free functions and the singleton. The window is a QPointer, which turns null
// when the widget is destroyed, so no owner has to clear it.
struct HotKeyUtilGlobals {
    std::unique_ptr<HotKeyUtil> util;
    HotKeyUtil::Hooks hooks;
    QPointer<QWidget> mainWindow;
};

HotKeyUtilGlobals &hotKeyUtilGlobals()
{
    static HotKeyUtilGlobals globals;
    static const bool registered = core::registerSingletonReset([] {
        // The reset drops the utility together with its hooks and window, so nothing set earlier
        // carries over to the next instance.
        hotKeyUtilGlobals().util.reset();
        hotKeyUtilGlobals().hooks = {};
        hotKeyUtilGlobals().mainWindow.clear();
    });
    Q_UNUSED(registered);
    return globals;
}

const QString kQuickInputModifierKey = QStringLiteral("hotkey_quick_input_modifier");

bool hotKeyCanOpenLocalContent()
{
    // A hook, when set, replaces the account's answer entirely.
    const auto &hook = hotKeyUtilGlobals().hooks.canOpenLocalContent;
    return hook ? hook() : Account::instance().canOpenLocalContent();
}

void hotKeyStartSync()
{
    const auto &hook = hotKeyUtilGlobals().hooks.startSync;
    if (hook) hook();
    else SyncUtil::instance().startSync(SyncTriggerSource::manual);
}

void hotKeyToggleMainWindow()
{
    const auto &hook = hotKeyUtilGlobals().hooks.toggleMainWindow;
    // With a hook set, the window is not touched at all.
    if (hook) return hook();
    QWidget *window = hotKeyUtilGlobals().mainWindow;
    if (!window) return;
    // Only the minimized state decides: a window that is merely covered by others is minimized,
    // not raised.
    if (window->isMinimized()) {
        // Clears just the minimized bit, so a window that was maximized comes back maximized.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    } else {
        window->showMinimized();
    }
}

// Each call makes a record with a new identifier. Two results for the same letter are the same
// shortcut to isSameHotKey but not to unregister().
HotKeyRecord hotKeyWithControl(QChar letter, bool shift = false)
{
    QStringList mods{hot_key_names::kControl};
    if (shift) mods << hot_key_names::kShift;
    return HotKeyRecord::make(HotKeyKeys::letter(letter), mods);
}

// Registers each record that no registered record matches yet, one after the other;
// `windowOnly`: keys the window recognises itself, never grabbed for the desktop.
QCoro::Task<> registerHotKeysMissing(QList<HotKeyRecord> records, HotKeyService::Handler handler, bool windowOnly)
{
    // `records` is a by-value copy kept in the coroutine, so the loop stays valid if the caller's
    // list changes during an await.
    for (const HotKeyRecord &r : records) {
        // Checked anew in each round, so a record equal to one registered a moment ago is skipped:
        // of two Ctrl+F entries, the first wins.
        if (HotKeyUtil::instance().isRegistered(r)) continue;
        auto reg = windowOnly ? HotKeyService::instance().registerWindowHotKey(r, handler)
                              : HotKeyService::instance().registerHotKey(r, handler);
        // A registration error is rethrown here and ends the pass; the records after it are not
        // tried.
        co_await std::move(reg);
    }
}

// Unregisters (by their own identifiers) the records a registered record matches.
QCoro::Task<> unregisterHotKeysPresent(QList<HotKeyRecord> records)
{
    for (const HotKeyRecord &r : records) {
        // The match may belong to another group. If an editor record equals the boss key, it was
        // skipped at registration, and unregistering its own identifier leaves the boss key alone.
        if (!HotKeyUtil::instance().isRegistered(r)) continue;
        auto unreg = HotKeyService::instance().unregister(r);
        co_await std::move(unreg);
    }
}

} // namespace

HotKeyUtil &HotKeyUtil::instance()
{
    auto &util = hotKeyUtilGlobals().util;
    if (!util) util = std::make_unique<HotKeyUtil>();
    return *util;
}

void HotKeyUtil::setHooks(Hooks hooks)
{
    hotKeyUtilGlobals().hooks = std::move(hooks);
}

void HotKeyUtil::setMainWindow(QWidget *window)
{
    hotKeyUtilGlobals().mainWindow = window;
}

// Both lists are built once. The kiosk record must keep its identifier, since unregistering later
// relies on it.
HotKeyUtil::HotKeyUtil()
{
    // Ctrl+Q quits on this desktop: the writing lock swallows it.
    m_kioskHotKeys << hotKeyWithControl(QLatin1Char('Q'));
    // Position is the quick input index: key 1 has index 0, key 9 has index 8 and key 0 has index
    // 9.
    for (int digit : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) m_quickInputKeys << HotKeyKeys::digit(digit);
}

// ---- the stored shortcuts ----------------------------------------------------------------

QString HotKeyUtil::typeName(HotKeyType type)
{
    switch (type) {
    case HotKeyType::undo: return QStringLiteral("undo");
    case HotKeyType::redo: return QStringLiteral("redo");
    case HotKeyType::intent: return QStringLiteral("intent");
    case HotKeyType::boos: return QStringLiteral("boos");
    case HotKeyType::sync: return QStringLiteral("sync");
    case HotKeyType::format: return QStringLiteral("format");
    case HotKeyType::currentChapterFindReplace: return QStringLiteral("currentChapterFindReplace");
    case HotKeyType::fullBookFindReplace: return QStringLiteral("fullBookFindReplace");
    case HotKeyType::immersiveMode: return QStringLiteral("immersiveMode");
    }
    return {};
}

QString HotKeyUtil::typeLabel(HotKeyType type)
{
    switch (type) {
    case HotKeyType::boos: return QStringLiteral("老板键");
    case HotKeyType::sync: return QStringLiteral("同步数据");
    case HotKeyType::format: return QStringLiteral("一键排版");
    case HotKeyType::currentChapterFindReplace: return QStringLiteral("本章查找替换");
    case HotKeyType::fullBookFindReplace: return QStringLiteral("全书查找替换");
    case HotKeyType::immersiveMode: return QStringLiteral("沉浸模式");
    // Undo, redo and intent have no label and give an empty string.
    default: return {};
    }
}

const QList<HotKeyType> &HotKeyUtil::allTypes()
{
    static const QList<HotKeyType> types = {
        HotKeyType::undo,   HotKeyType::redo,   HotKeyType::intent,
        HotKeyType::boos,   HotKeyType::sync,   HotKeyType::format,
        HotKeyType::currentChapterFindReplace, HotKeyType::fullBookFindReplace, HotKeyType::immersiveMode,
    };
    return types;
}

// Default records carry a new identifier at each call, so compare them with isSameHotKey and never
// by identifier.
HotKeyRecord HotKeyUtil::getDefaultHotKey(HotKeyType type)
{
    switch (type) {
    case HotKeyType::undo: return hotKeyWithControl(QLatin1Char('Z'));
    case HotKeyType::redo: return hotKeyWithControl(QLatin1Char('Z'), true);
    case HotKeyType::intent: return HotKeyRecord::make(HotKeyKeys::kTab, {});
    case HotKeyType::boos: return hotKeyWithControl(QLatin1Char('B'));
    case HotKeyType::sync: return hotKeyWithControl(QLatin1Char('S'));
    case HotKeyType::format: return hotKeyWithControl(QLatin1Char('L'));
    case HotKeyType::currentChapterFindReplace: return hotKeyWithControl(QLatin1Char('F'));
    case HotKeyType::fullBookFindReplace: return hotKeyWithControl(QLatin1Char('F'), true);
    case HotKeyType::immersiveMode: {
        HotKeyRecord r = hotKeyWithControl(QLatin1Char('K'));
        // The one default that is not "system"; normalized() forces the same scope on stored
        // records.
        r.scope = hot_key_names::kInAppScope;
        return r;
    }
    }
    return hotKeyWithControl(QLatin1Char('Z'));
}

// Makes records comparable: absent modifiers become an empty list, and immersive mode is put in
// the in-app scope whatever was stored. Scope is part of the comparison, so a leftover "system"
// there would keep equal keys from matching. The identifier is kept.
HotKeyRecord HotKeyUtil::normalized(const HotKeyRecord &record, HotKeyType type)
{
    const QString scope = type == HotKeyType::immersiveMode ? hot_key_names::kInAppScope : record.scope;
    if (record.modifiers && record.scope == scope) return record;
    HotKeyRecord out = record;
    out.modifiers = record.modifierList();
    out.scope = scope;
    return out;
}

HotKeyRecord HotKeyUtil::getHotKey(HotKeyType type)
{
    // Read again at every call, so a change counts at the next comparison.
    const QString text = HiveUtil::isOpen() ? HiveUtil().preferenceString(settingsKey(type)) : QString();
    std::optional<HotKeyRecord> stored = HotKeyRecord::fromJsonText(text);
    // With the store closed, or with text that gives no record, the default applies.
    return normalized(stored ? *stored : getDefaultHotKey(type), type);
}

// Only stores the record. What is already registered stays as it is until the group is registered
// again, while key-down checks use the new value at once.
QCoro::Task<> HotKeyUtil::setHotKey(HotKeyRecord record, HotKeyType type)
{
    const HotKeyRecord stored = normalized(record, type);
    co_await HiveUtil().setString(settingsKey(type), stored.toJsonText());
}

QString HotKeyUtil::getQuickInputKeyModifier()
{
    const QString stored = HiveUtil::isOpen() ? HiveUtil().preferenceString(kQuickInputModifierKey) : QString();
    // Unset or unknown: Ctrl, this desktop's shortcut key.
    return HotKeyKeys::isModifierName(stored) ? stored : hot_key_names::kControl;
}

QCoro::Task<> HotKeyUtil::setQuickInputKeyModifier(QString modifier)
{
    // Stored unchecked; a name that is not a modifier is read back as Ctrl.
    co_await HiveUtil().setString(kQuickInputModifierKey, modifier);
}

// ---- registrations ------------------------------------------------------------------------

bool HotKeyUtil::isRegistered(const HotKeyRecord &record) const
{
    // Compares with every registration, grabbed or window-only, whichever group made it. Scope
    // counts: Ctrl+K "inapp" does not match Ctrl+K "system".
    for (const HotKeyRecord &r : HotKeyService::instance().registeredHotKeyList())
        if (isSameHotKey(r, record)) return true;
    return false;
}

QCoro::Task<> HotKeyUtil::registerGlobalHotKey()
{
    // The lock object lives until the coroutine ends, so it also covers the awaits below.
    const auto pass = co_await m_passes.lock();
    LogUtil::d(QStringLiteral("注册全局快捷键"));
    const HotKeyRecord boss = getHotKey(HotKeyType::boos);
    if (isRegistered(boss)) co_return;
    // The handler goes through instance() rather than capturing this, so a call that is still
    // queued does not hold a pointer to a replaced utility.
    auto reg = HotKeyService::instance().registerHotKey(boss, [](const HotKeyRecord &pressed) {
        HotKeyUtil::instance().onBossKeyDown(pressed);
    });
    co_await std::move(reg);
}

// Takes no lock: both callers already hold m_passes.
QCoro::Task<> HotKeyUtil::unregisterEditorNow()
{
    LogUtil::d(QStringLiteral("卸载编辑器内的快捷键"));
    // Cleared first, so a press already queued finds no editor handler to call.
    m_editorHandler = nullptr;
    auto unregistering = unregisterHotKeysPresent(m_editorHotKeys);
    co_await std::move(unregistering);
    // Only after the unregistering, which needs the identifiers of these records.
    m_editorHotKeys.clear();
}

QCoro::Task<> HotKeyUtil::unregisterEditor()
{
    const auto pass = co_await m_passes.lock();
    auto unregistering = unregisterEditorNow();
    co_await std::move(unregistering);
}

QCoro::Task<> HotKeyUtil::registerEditorHotKey(int quickInputCount, EditorHandler handler)
{
    const auto pass = co_await m_passes.lock();
    LogUtil::d(QStringLiteral("注册编辑器热键"));
    // The old group is removed in the same pass, before the new records are read, so changed
    // settings leave no old combination behind.
    auto unregistering = unregisterEditorNow();
    co_await std::move(unregistering);
    m_editorHandler = handler;
    // The order is the priority among equal combinations: sync comes first, and quick input keys
    // come after all of these.
    for (HotKeyType type : {HotKeyType::sync, HotKeyType::undo, HotKeyType::redo, HotKeyType::intent,
                            HotKeyType::currentChapterFindReplace, HotKeyType::fullBookFindReplace,
                            HotKeyType::format, HotKeyType::immersiveMode})
        m_editorHotKeys << getHotKey(type);
    const QString modifier = getQuickInputKeyModifier();
    // A negative count becomes 0. A count of 3 with Ctrl as modifier adds Ctrl+1, Ctrl+2 and
    // Ctrl+3.
    const int phrases = std::clamp(quickInputCount, 0, kMaxQuickInputKeys);
    for (int i = 0; i < phrases; ++i) m_editorHotKeys << HotKeyRecord::make(m_quickInputKeys[i], {modifier});
    // The first of equal combinations only, and none that the boss key holds.
    const HotKeyService::Handler dispatch = [](const HotKeyRecord &pressed) {
        HotKeyUtil::instance().onEditorKeyDown(pressed);
    };
    // They act on the open chapter only, so they are the window's own keys: a desktop
    // grab would also hide them from the input method, whose Chinese/Latin switch is
    // Shift pressed alone.
    auto registering = registerHotKeysMissing(m_editorHotKeys, dispatch, true);
    co_await std::move(registering);
}

QCoro::Task<> HotKeyUtil::registerKioskHotKey()
{
    const auto pass = co_await m_passes.lock();
    LogUtil::d(QStringLiteral("注册Kiosk模式禁用的快捷键"));
    // Set before the await, so the boss key stops acting even while the registration is still
    // under way.
    m_kioskActive = true;
    const HotKeyService::Handler swallow = [](const HotKeyRecord &pressed) {
        HotKeyUtil::instance().onKioskKeyDown(pressed);
    };
    // Not window-only: where grabs are available, the key is taken from the whole desktop.
    auto registering = registerHotKeysMissing(m_kioskHotKeys, swallow, false);
    co_await std::move(registering);
}

QCoro::Task<> HotKeyUtil::unregisterKioskHotKey()
{
    const auto pass = co_await m_passes.lock();
    LogUtil::d(QStringLiteral("卸载Kiosk模式禁用的快捷键"));
    m_kioskActive = false;
    auto unregistering = unregisterHotKeysPresent(m_kioskHotKeys);
    co_await std::move(unregistering);
}

QCoro::Task<> HotKeyUtil::unregisterAll()
{
    const auto pass = co_await m_passes.lock();
    LogUtil::d(QStringLiteral("卸载所有快捷键"));
    // m_editorHotKeys is left filled; the next editor pass skips records that are no longer
    // registered and then clears the list.
    m_editorHandler = nullptr;
    auto all = HotKeyService::instance().unregisterAll();
    co_await std::move(all);
}

// ---- key-down -----------------------------------------------------------------------------

void HotKeyUtil::onEditorKeyDown(const HotKeyRecord &pressed)
{
    // The shortcut stays registered while paused or without access, so the key is still consumed
    // but does nothing.
    if (!hotKeyCanOpenLocalContent() || m_paused) return;
    LogUtil::i(QStringLiteral("按下热键: ") + hotKeyDesc(pressed));
    // Independent checks in this order: a combination set for several types runs each.
    if (isSameHotKey(pressed, getHotKey(HotKeyType::sync))) hotKeyStartSync();
    for (HotKeyType type : {HotKeyType::undo, HotKeyType::redo, HotKeyType::intent}) {
        if (isSameHotKey(pressed, getHotKey(type))) callEditorHandler(type, std::nullopt);
    }
    const QStringList mods = pressed.modifierList();
    const auto key = pressed.physicalKey();
    // Exactly one modifier, the configured one, makes a quick input key. With Ctrl configured,
    // Ctrl+3 gives index 2, while Ctrl+Shift+3 gives none.
    if (mods.size() == 1 && mods.first() == getQuickInputKeyModifier() && key) {
        const int index = int(m_quickInputKeys.indexOf(*key));
        if (index >= 0) callEditorHandler(std::nullopt, index);
    }
    for (HotKeyType type : {HotKeyType::currentChapterFindReplace, HotKeyType::fullBookFindReplace,
                            HotKeyType::format, HotKeyType::immersiveMode}) {
        if (isSameHotKey(pressed, getHotKey(type))) callEditorHandler(type, std::nullopt);
    }
}

// Callers pass exactly one of the two arguments: a type for a command, or an index for a quick
// input phrase.
void HotKeyUtil::callEditorHandler(std::optional<HotKeyType> type, std::optional<int> quickInputIndex)
{
    // A copy: the handler may register the editor group again, which replaces it.
    const EditorHandler handler = m_editorHandler;
    if (handler) handler(type, quickInputIndex);
}

void HotKeyUtil::onBossKeyDown(const HotKeyRecord &pressed)
{
    // In kiosk mode the boss key must not minimize the window, so the press is consumed without
    // effect.
    if (m_paused || m_kioskActive) return;
    LogUtil::i(QStringLiteral("按下热键: ") + hotKeyDesc(pressed));
    hotKeyToggleMainWindow();
}

// Logging is all that is needed: the registration itself already keeps the key from going further.
void HotKeyUtil::onKioskKeyDown(const HotKeyRecord &pressed)
{
    LogUtil::i(QStringLiteral("拦截了热键: ") + hotKeyDesc(pressed));
}
