#include "pages/settings/logics/settings_logic.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "data/local/bak_util.h"
#include "data/local/database_diagnostic_export.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/bookshelf/logics/bookshelf_setting_util.h"
#include "pages/main/utils/app_links.h"
#include "platform/file_dialog_service.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"
#include "utils/local_log_writer.h"
#include "utils/log_util.h"
#include "utils/state_error.h"
#include "widget/app_jump_util.h"
#include "widget/hud_util.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <optional>

namespace {

constexpr qint64 kDiagnosticLoadingMs = 86'400'000;

std::unique_ptr<SettingsDesktop> &settingsDesktopSlot()
{
    static std::unique_ptr<SettingsDesktop> desktop;
    static const bool registered = core::registerSingletonReset([] { settingsDesktopSlot().reset(); });
    Q_UNUSED(registered);
    return desktop;
}

bool settingsOpenFolder(const QString &folder)
{
    const auto &open = SettingsDesktop::instance().openFolder;
    return open ? open(folder) : QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// The account is still the one a diagnostic export started for.
bool diagnosticAccountUnchanged(const SettingsActionRow &row, qint64 generation, qint64 userId)
{
    const Account &account = Account::instance();
    return row.alive && account.sessionGeneration() == generation && account.userId().value_or(0) == userId;
}

QString settingsErrorText(std::exception_ptr error)
{
    return core::describeException(error);
}

// What the user is told of a failed diagnostic export: a refusal of the export in the
// state things are in is shown as it is; anything else as a storage failure.
QString diagnosticFailureToast(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StateError &refused) {
        return refused.message();
    } catch (...) {
    }
    return QStringLiteral("数据库诊断包导出失败，请检查存储空间后重试");
}

QString logExportFailureToast(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FileSystemError &failure) {
        return failure.message();
    } catch (...) {
    }
    return QStringLiteral("导出日志失败");
}

QCoro::Task<> settingsDismissLoading(std::optional<HUDLoadingController> &loading)
{
    if (!loading) co_return;
    QCoro::Task<> dismissing = loading->dismiss();
    co_await std::move(dismissing);
}

} // namespace

void SettingsActionRow::setBusy(bool value)
{
    busy = value;
    if (alive && changed) changed();
}

SettingsDesktop &SettingsDesktop::instance()
{
    auto &slot = settingsDesktopSlot();
    if (!slot) slot = std::make_unique<SettingsDesktop>();
    return *slot;
}

// ---- general tab -------------------------------------------------------------------------

const QStringList &SettingsLogic::autoSyncLabels()
{
    static const QStringList labels{QStringLiteral("不自动同步"), QStringLiteral("1分钟"),  QStringLiteral("3分钟"),
                                    QStringLiteral("5分钟"),     QStringLiteral("10分钟"), QStringLiteral("30分钟"),
                                    QStringLiteral("1小时")};
    return labels;
}

const QList<int> &SettingsLogic::autoSyncMinutes()
{
    static const QList<int> minutes{0, 1, 3, 5, 10, 30, 60};
    return minutes;
}

int SettingsLogic::autoSyncPosition(qint64 minutes)
{
    return int(autoSyncMinutes().indexOf(int(minutes)));
}

QCoro::Task<> SettingsLogic::setAutoSyncDuration(qint64 minutes)
{
    QCoro::Task<> storing = SyncUtil::instance().setAutoSyncDuration(minutes);
    co_await std::move(storing);
    SyncUtil::instance().checkAutoSyncTimer();
}

QCoro::Task<> SettingsLogic::toggleCreateBookEntry(bool shown)
{
    QCoro::Task<> storing = BookshelfSettingUtil::setShowCreateBookEntry(!shown);
    co_await std::move(storing);
    eventBus.fire(BookshelfCreateEntryChangedEvent());
}

// ---- hot key tab -------------------------------------------------------------------------

std::optional<HotKeyRecord> SettingsLogic::capturedHotKey(int qtKey, quint32 keysym, Qt::KeyboardModifiers modifiers)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return std::nullopt;
    default: break;
    }
    std::optional<quint32> usage = keysym ? HotKeyKeys::fromKeysym(keysym) : std::nullopt;
    if (!usage) usage = HotKeyKeys::fromQtKey(qtKey);
    if (!usage) return std::nullopt;
    QStringList held;
    if (modifiers & Qt::AltModifier) held << hot_key_names::kAlt;
    if (modifiers & Qt::ControlModifier) held << hot_key_names::kControl;
    if (modifiers & Qt::MetaModifier) held << hot_key_names::kMeta;
    if (modifiers & Qt::ShiftModifier) held << hot_key_names::kShift;
    return HotKeyRecord::make(*usage, HotKeyKeys::ordered(held), hot_key_names::kSystemScope);
}

QCoro::Task<> SettingsLogic::storeHotKey(HotKeyRecord record, HotKeyType type)
{
    QCoro::Task<> storing = HotKeyUtil::setHotKey(record, type);
    co_await std::move(storing);
    eventBus.fire(HotKeyChangedEvent());
}

const QStringList &SettingsLogic::quickInputModifiers()
{
    static const QStringList names{hot_key_names::kControl, hot_key_names::kMeta, hot_key_names::kAlt};
    return names;
}

QString SettingsLogic::modifierLabel(const QString &modifier)
{
    return HotKeyKeys::modifierLabel(modifier);
}

// ---- backup tab --------------------------------------------------------------------------

QCoro::Task<> SettingsLogic::backupNow()
{
    toast(QStringLiteral("后台已开始备份，请稍后"));
    QCoro::Task<BookBackupResult> running = BakUtil::doOnceBak(false);
    const BookBackupResult result = co_await std::move(running);
    toast(result.message());
}

QCoro::Task<> SettingsLogic::openBackupFolder()
{
    QCoro::Task<QString> reading = BakUtil::getBakDirectory();
    const QString folder = co_await std::move(reading);
    if (!settingsOpenFolder(folder)) toast(QStringLiteral("无法打开目录"));
}

QCoro::Task<> SettingsLogic::openDataFolder()
{
    QCoro::Task<QString> reading = FileUtil::getAbsolutePathFromSandBox(QString());
    const QString folder = co_await std::move(reading);
    QDir().mkpath(folder);
    if (!settingsOpenFolder(folder)) toast(QStringLiteral("无法打开目录"));
}

QCoro::Task<bool> SettingsLogic::chooseBackupFolder()
{
    QCoro::Task<std::optional<QString>> choosing = FileDialogService::instance().chooseFolder();
    const std::optional<QString> folder = co_await std::move(choosing);
    if (!folder || folder->isEmpty()) co_return false;
    QCoro::Task<> storing = BakUtil::modifyBakDirectory(*folder);
    co_await std::move(storing);
    co_return true;
}

QCoro::Task<> SettingsLogic::exportDatabaseDiagnostics(std::shared_ptr<SettingsActionRow> row, qint64 generation,
                                                       qint64 userId)
{
    if (!row->alive || row->busy || !diagnosticAccountUnchanged(*row, generation, userId)) co_return;
    row->setBusy(true);
    std::optional<HUDLoadingController> loading =
        HUDUtil::showDelayedLoading(QStringLiteral("正在导出数据库诊断包"), kDiagnosticLoadingMs);
    std::shared_ptr<DatabaseDiagnosticExport> package;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::shared_ptr<DatabaseDiagnosticExport>> creating =
            DatabaseDiagnosticExport::create(generation, userId);
        package = co_await std::move(creating);
        QCoro::Task<> dismissing = settingsDismissLoading(loading);
        co_await std::move(dismissing);
        if (diagnosticAccountUnchanged(*row, generation, userId)) {
            QCoro::Task<std::optional<QString>> choosing = FileDialogService::instance().getSaveLocation(
                QFileInfo(package->zipFile()).fileName(), {FileTypeGroup{QStringLiteral("数据库诊断包"), {QStringLiteral("zip")}}});
            const std::optional<QString> target = co_await std::move(choosing);
            if (target && diagnosticAccountUnchanged(*row, generation, userId)) {
                QCoro::Task<> saving = package->saveTo(*target);
                co_await std::move(saving);
                toast(QStringLiteral("数据库诊断包已保存"));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> dismissing = settingsDismissLoading(loading);
        co_await std::move(dismissing);
        LogUtil::e(QStringLiteral("导出数据库诊断包失败: ") + settingsErrorText(failure));
        toast(diagnosticFailureToast(failure));
    }
    QCoro::Task<> dismissing = settingsDismissLoading(loading);
    co_await std::move(dismissing);
    if (package) {
        try {
            package->release();
        } catch (...) {
            LogUtil::w(QStringLiteral("诊断包临时目录清理失败"));
        }
    }
    row->setBusy(false);
}

// ---- about tab ---------------------------------------------------------------------------

QCoro::Task<> SettingsLogic::openLogFolder(std::shared_ptr<SettingsActionRow> row)
{
    if (row->busy || !row->alive) co_return;
    row->setBusy(true);
    std::exception_ptr failure;
    try {
        QCoro::Task<> flushing = LogUtil::flush();
        co_await std::move(flushing);
        QCoro::Task<QString> reading = LogUtil::getLogsDirectory();
        const QString folder = co_await std::move(reading);
        if (!settingsOpenFolder(folder)) throw FileSystemError(QStringLiteral("无法打开目录"), folder);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        LogUtil::e(QStringLiteral("打开日志目录失败"), settingsErrorText(failure));
        toast(QStringLiteral("打开日志目录失败"));
    }
    row->setBusy(false);
}

QCoro::Task<> SettingsLogic::exportLogs(std::shared_ptr<SettingsActionRow> row)
{
    if (row->busy || !row->alive) co_return;
    row->setBusy(true);
    std::optional<HUDLoadingController> loading = HUDUtil::showDelayedLoading(QStringLiteral("正在导出日志"));
    std::shared_ptr<LocalLogExport> archive;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::shared_ptr<LocalLogExport>> exporting = LogUtil::exportLogs();
        archive = co_await std::move(exporting);
        QCoro::Task<> dismissing = settingsDismissLoading(loading);
        co_await std::move(dismissing);
        if (!archive) {
            toast(QStringLiteral("最近7天暂无日志"));
        } else if (row->alive) {
            QCoro::Task<std::optional<QString>> choosing = FileDialogService::instance().getSaveLocation(
                QFileInfo(archive->file()).fileName(), {FileTypeGroup{QStringLiteral("日志压缩包"), {QStringLiteral("zip")}}});
            const std::optional<QString> target = co_await std::move(choosing);
            if (target) {
                QCoro::Task<> saving = archive->saveTo(*target);
                co_await std::move(saving);
                toast(QStringLiteral("日志已导出"));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> dismissing = settingsDismissLoading(loading);
        co_await std::move(dismissing);
        LogUtil::e(QStringLiteral("导出日志失败"), settingsErrorText(failure));
        toast(logExportFailureToast(failure));
    }
    if (archive) {
        std::exception_ptr releaseFailure;
        try {
            QCoro::Task<> releasing = archive->release();
            co_await std::move(releasing);
        } catch (...) {
            releaseFailure = std::current_exception();
        }
        if (releaseFailure) LogUtil::w(QStringLiteral("清理临时日志压缩包失败，下次启动重试"));
    }
    row->setBusy(false);
}

QCoro::Task<> SettingsLogic::clearLogs(std::shared_ptr<SettingsActionRow> row)
{
    if (row->busy || !row->alive) co_return;
    row->setBusy(true);
    std::optional<HUDLoadingController> loading = HUDUtil::showDelayedLoading(QStringLiteral("正在清理日志"));
    std::exception_ptr failure;
    try {
        QCoro::Task<> clearing = LogUtil::clearLogs();
        co_await std::move(clearing);
    } catch (...) {
        failure = std::current_exception();
    }
    QCoro::Task<> dismissing = settingsDismissLoading(loading);
    co_await std::move(dismissing);
    if (failure) {
        LogUtil::e(QStringLiteral("清理本机日志失败"), settingsErrorText(failure));
        toast(QStringLiteral("日志未完全清理，请重试"));
    } else {
        toast(QStringLiteral("历史日志已清理，新日志将继续记录"));
    }
    row->setBusy(false);
}

void SettingsLogic::openWebAddress(const QString &address)
{
    // Addresses are settings: only web pages leave the application.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!AppJumpUtil::isWebAddress(url)) {
        toast(QStringLiteral("跳转链接错误"));
        return;
    }
    if (!AppJumpUtil::openWebAddress(url)) toast(QStringLiteral("无法打开浏览器"));
}

QString SettingsLogic::webSiteAddress(const QString &path)
{
    QUrl base(AppLinks::homePageUrl());
    base.setPath(path);
    return base.toString();
}

QString SettingsLogic::webSiteHost()
{
    return QUrl(AppLinks::homePageUrl()).host();
}

namespace {
QString aboutSetting(const char *key, const QString &defaultValue)
{
    if (!HiveUtil::isOpen()) return defaultValue;
    const QString stored = HiveUtil().preferenceString(QString::fromLatin1(key)).trimmed();
    return stored.isEmpty() ? defaultValue : stored;
}
} // namespace

QString SettingsLogic::weiboAddress()
{
    return aboutSetting(kWeiboUrlKey, QStringLiteral("https://weibo.com/"));
}

QString SettingsLogic::officialAccountName()
{
    return aboutSetting(kAccountNameKey, QStringLiteral("Sorvantine"));
}

QCoro::Task<> SettingsLogic::runThen(QCoro::Task<> task, std::function<void()> then)
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        LogUtil::e(QStringLiteral("保存设置失败：") + settingsErrorText(failure));
        toast(QStringLiteral("保存失败，请稍后重试"));
    }
    if (then) then();
}

void SettingsLogic::toast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("Settings.toast"));
}
