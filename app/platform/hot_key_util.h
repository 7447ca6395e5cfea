#pragma once

// The application's keyboard shortcuts: what each is set to (settings key "hotkey_" +
// the type's name, JSON), and the three groups registered with the hot key service:
// the boss key (while the main page exists), the editor group (while an editor window
// has focus) and the kiosk group (while the writing lock holds the window, so that
// Ctrl+Q is swallowed).
//
// Every register and unregister pass holds one lock, taken in the order asked: a focus
// loss that unregisters the editor group while it is still being registered takes
// effect after that registration, so no grab outlives the focus.

#include "core/async_mutex.h"
#include "platform/hot_key_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

// The index of each value is fixed: the editor's handler dispatches on it.
enum class HotKeyType {
    undo = 0,
    redo = 1,
    intent = 2,
    boos = 3,
    sync = 4,
    format = 5,
    currentChapterFindReplace = 6,
    fullBookFindReplace = 7,
    immersiveMode = 8,
};

class HotKeyUtil {
public:
    using EditorHandler = std::function<void(std::optional<HotKeyType> hotKeyType, std::optional<int> quickInputIndex)>;
    static constexpr int kMaxQuickInputKeys = 10;

    // What the shortcuts reach outside this class; tests replace them.
    struct Hooks {
        std::function<bool()> canOpenLocalContent; // unset: the account's answer
        std::function<void()> startSync;           // unset: a manual cloud sync
        std::function<void()> toggleMainWindow;    // unset: minimise or restore the main window
    };

    static HotKeyUtil &instance();
    static void setHooks(Hooks hooks);
    static void setMainWindow(QWidget *window);

    // ---- the stored shortcuts ----
    static QString typeName(HotKeyType type);
    static QString settingsKey(HotKeyType type) { return QStringLiteral("hotkey_") + typeName(type); }
    // The label on the hot key tab; empty for the types it does not show.
    static QString typeLabel(HotKeyType type);
    static const QList<HotKeyType> &allTypes();
    static HotKeyRecord getHotKey(HotKeyType type);
    static HotKeyRecord getDefaultHotKey(HotKeyType type);
    static QCoro::Task<> setHotKey(HotKeyRecord record, HotKeyType type);
    static HotKeyRecord normalized(const HotKeyRecord &record, HotKeyType type);
    static QString getQuickInputKeyModifier();
    static QCoro::Task<> setQuickInputKeyModifier(QString modifier);

    // ---- registrations ----
    QCoro::Task<> registerGlobalHotKey();
    QCoro::Task<> registerEditorHotKey(int quickInputCount, EditorHandler handler);
    QCoro::Task<> unregisterEditor();
    QCoro::Task<> registerKioskHotKey();
    QCoro::Task<> unregisterKioskHotKey();
    QCoro::Task<> unregisterAll();
    bool isRegistered(const HotKeyRecord &record) const;

    bool paused() const { return m_paused; }
    void setPaused(bool paused) { m_paused = paused; }
    bool kioskActive() const { return m_kioskActive; }
    const QList<HotKeyRecord> &kioskHotKeys() const { return m_kioskHotKeys; }
    const QList<HotKeyRecord> &editorHotKeys() const { return m_editorHotKeys; }
    const QList<quint32> &quickInputKeys() const { return m_quickInputKeys; }
    bool hasEditorHandler() const { return bool(m_editorHandler); }

    // What a key-down of an editor registration does (the dispatch order of the types).
    void onEditorKeyDown(const HotKeyRecord &pressed);
    void onBossKeyDown(const HotKeyRecord &pressed);
    void onKioskKeyDown(const HotKeyRecord &pressed);

    HotKeyUtil();

private:
    QCoro::Task<> unregisterEditorNow();
    void callEditorHandler(std::optional<HotKeyType> type, std::optional<int> quickInputIndex);

    core::AsyncMutex m_passes;
    bool m_paused = false;
    bool m_kioskActive = false;
    QList<HotKeyRecord> m_kioskHotKeys;
    QList<HotKeyRecord> m_editorHotKeys;
    QList<quint32> m_quickInputKeys;
    EditorHandler m_editorHandler;
};
