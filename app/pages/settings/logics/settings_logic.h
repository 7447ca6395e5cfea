#pragma once

// What the settings dialog's tabs do beyond showing: the stores they write, the events
// they fire, the files they export. The tabs call these and redraw from the stored
// values; none of them keeps a setting of its own.

#include "platform/hot_key_util.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A row action's state that outlives the row's coroutine: one action at a time
// (`busy`), and whether the row still exists.
struct SettingsActionRow {
    bool busy = false;
    bool alive = true;
    // Runs after `busy` changed while the row exists.
    std::function<void()> changed{};

    void setBusy(bool value);
};

// The desktop edges the tabs reach; tests replace them.
struct SettingsDesktop {
    // Opens a folder in the system file browser; false when nothing could open it.
    std::function<bool(const QString &folder)> openFolder{};
    static SettingsDesktop &instance();
};

class SettingsLogic {
public:
    // ---- general tab ----
    static const QStringList &autoSyncLabels();
    static const QList<int> &autoSyncMinutes();
    // The position of `minutes` among the choices, or -1.
    static int autoSyncPosition(qint64 minutes);
    // Stores the interval and restarts (or, for 0, stops) the periodic sync.
    static QCoro::Task<> setAutoSyncDuration(qint64 minutes);
    // Stores the opposite of the shown value and tells the bookshelf.
    static QCoro::Task<> toggleCreateBookEntry(bool shown);

    // ---- hot key tab ----
    // The record for a key-down of `qtKey` (physical `keysym` when the platform gave one)
    // with `modifiers` held; none for a modifier key pressed alone or an unknown key.
    static std::optional<HotKeyRecord> capturedHotKey(int qtKey, quint32 keysym, Qt::KeyboardModifiers modifiers);
    static QCoro::Task<> storeHotKey(HotKeyRecord record, HotKeyType type);
    // The quick-input choices: stored names and what is shown.
    static const QStringList &quickInputModifiers();
    static QString modifierLabel(const QString &modifier);

    // ---- backup tab ----
    static QCoro::Task<> backupNow();
    static QCoro::Task<> openBackupFolder();
    static QCoro::Task<> openDataFolder();
    // Asks for a folder and stores it; true when the folder changed.
    static QCoro::Task<bool> chooseBackupFolder();
    static QCoro::Task<> exportDatabaseDiagnostics(std::shared_ptr<SettingsActionRow> row, qint64 generation,
                                                   qint64 userId);

    // ---- about tab ----
    static QCoro::Task<> openLogFolder(std::shared_ptr<SettingsActionRow> row);
    static QCoro::Task<> exportLogs(std::shared_ptr<SettingsActionRow> row);
    static QCoro::Task<> clearLogs(std::shared_ptr<SettingsActionRow> row);
    // Opens an http(s) address in the browser; anything else is refused with a toast.
    static void openWebAddress(const QString &address);

    // The maker's pages: the web site's base address, the Weibo page and the account
    // name are settings (keys below); unset, the build's defaults.
    static constexpr const char *kWeiboUrlKey = "officialWeiboUrl";
    static constexpr const char *kAccountNameKey = "officialAccountName";
    static QString webSiteAddress(const QString &path);
    static QString webSiteHost();
    static QString weiboAddress();
    static QString officialAccountName();

    // Runs `task`; a failure is logged and told as a failed save. `then` runs either way.
    static QCoro::Task<> runThen(QCoro::Task<> task, std::function<void()> then);

    static void toast(const QString &message);
};
