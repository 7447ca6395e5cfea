/*
 * Searches and filters the font catalogue and runs the import, choice, renaming and deletion of
 * fonts as coroutines. An import goes from the file dialog to a worker thread that copies and
 * probes the file, then back to the coroutine, which builds the record for ThemeUtil. The worker
 * reports failure as a value, importFontFile() turns it into a StateError, and pickAndImport()
 * turns that into a toast. Each action awaits its ThemeUtil step before it runs `onChanged`.
 */
#include "pages/book/settings/font_manage_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/later_turn.h"
#include "platform/file_dialog_service.h"
#include "widget/hud_util.h"
#include "utils/file_util.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/state_error.h"
#include "utils/theme_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QString fontFamilyText(const DynamicFontEntity &font)
{
    return font.fontFamily.optional().value_or(QString());
}

QString fontNameText(const DynamicFontEntity &font)
{
    return font.fontName.optional().value_or(QString());
}

// Answers in Filter values but never `all`, so the result compares directly with a chosen filter.
// Whatever is neither imported nor built in counts as a system font.
int fontKind(const DynamicFontEntity &font)
{
    if (ThemeUtil::isImportedFont(font)) return FontManageLogic::imported;
    if (ThemeUtil::isBuiltInFont(font)) return FontManageLogic::builtIn;
    return FontManageLogic::system;
}

// What the worker made of a picked file: the stored file's name, or why there is none.
struct FontCopyOutcome {
    QString storedName;
    // Empty means success: importFontFile() tests only this field, so each failing return below
    // has to set it.
    QString error;     // shown to the author
    QString logDetail; // why, for the log
};

FontCopyOutcome copyFontIntoFolder(const QString &picked, const QString &folder, const QString &stamp)
{
    FontCopyOutcome outcome;
    QFile source(picked);
    if (!source.open(QIODevice::ReadOnly)) {
        outcome.error = FontManageLogic::importFailedText();
        outcome.logDetail = source.errorString();
        return outcome;
    }
    if (source.size() > FontManageLogic::kMaxFontFileBytes) {
        outcome.error = FontManageLogic::tooLargeText();
        outcome.logDetail = QStringLiteral("%1 bytes").arg(source.size());
        return outcome;
    }
    // Asks for one byte more than the limit, so a file that grew after the size check is still
    // caught: 67108865 bytes read is over 67108864 and refused, while memory use stays bounded.
    const QByteArray bytes = source.read(FontManageLogic::kMaxFontFileBytes + 1);
    if (source.error() != QFileDevice::NoError || bytes.size() > FontManageLogic::kMaxFontFileBytes) {
        outcome.error = bytes.size() > FontManageLogic::kMaxFontFileBytes ? FontManageLogic::tooLargeText()
                                                                          : FontManageLogic::importFailedText();
        outcome.logDetail = source.errorString();
        return outcome;
    }
    if (!QDir().mkpath(folder)) {
        outcome.error = FontManageLogic::importFailedText();
        outcome.logDetail = QStringLiteral("无法创建目录");
        return outcome;
    }
    const QString name = QFileInfo(picked).fileName();
    // Created exclusively, so a second import of the same name in the same second gets
    // a name of its own instead of replacing the first one's file.
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        // For a picked "a.ttf" the tries are "<stamp>-a.ttf", "<stamp>-2-a.ttf",
        // "<stamp>-3-a.ttf". The name is filled in last, so a "%1" inside a file name stays as it
        // is.
        const QString stored = attempt == 1 ? stamp + QLatin1Char('-') + name
                                            : QStringLiteral("%1-%2-%3").arg(stamp).arg(attempt).arg(name);
        QFile target(folder + QLatin1Char('/') + stored);
        if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a taken name is worth another number; a missing permission, for one, would fail
            // again on the next try.
            if (target.exists()) continue;
            outcome.error = FontManageLogic::importFailedText();
            outcome.logDetail = target.errorString();
            return outcome;
        }
        // Writes are buffered, so a full disk may show only at flush(). The error text is read
        // before close() and remove(), which can reset it.
        if (target.write(bytes) != bytes.size() || !target.flush()) {
            outcome.logDetail = target.errorString();
            target.close();
            target.remove();
            outcome.error = FontManageLogic::importFailedText();
            return outcome;
        }
        target.close();
        // A file the text renderer cannot read would be chosen and then silently drawn in
        // a fallback face: it is refused here, off the UI thread, and its copy removed.
        const QString storedFile = folder + QLatin1Char('/') + stored;
        const int id = QFontDatabase::addApplicationFont(storedFile);
        const bool readable = id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty();
        if (id >= 0) QFontDatabase::removeApplicationFont(id);
        if (!readable) {
            QFile::remove(storedFile);
            outcome.error = FontManageLogic::unreadableFontText();
            outcome.logDetail = QStringLiteral("字体文件无法识别，未导入");
            return outcome;
        }
        outcome.storedName = stored;
        return outcome;
    }
    outcome.error = FontManageLogic::importFailedText();
    outcome.logDetail = QStringLiteral("同名文件过多");
    return outcome;
}

} // namespace

// Positions follow the Filter values (0 all, 1 imported, 2 system, 3 built in), so the two have to
// change together.
const QStringList &FontManageLogic::filterNames()
{
    static const QStringList names = {QStringLiteral("全部"), QStringLiteral("导入"), QStringLiteral("系统"),
                                      QStringLiteral("内置")};
    return names;
}

QString FontManageLogic::summary(int total, int imported)
{
    return QStringLiteral("共 %1 款字体，导入字体 %2").arg(total).arg(imported);
}

QString FontManageLogic::normalizedQuery(const QString &search)
{
    return search.trimmed().toLower();
}

bool FontManageLogic::passesFilter(const DynamicFontEntity &font, int filter)
{
    return filter == all || fontKind(font) == filter;
}

// Entry i describes fonts[i] and holds copies of its texts, so a changed font list needs a new
// index.
FontManageLogic::SearchIndex::SearchIndex(const QList<DynamicFontEntity> &fonts)
{
    m_entries.reserve(fonts.size());
    for (const auto &font : fonts)
        m_entries.append({fontNameText(font).toLower(), fontFamilyText(font).toLower(), fontKind(font)});
}

QList<int> FontManageLogic::SearchIndex::visible(const QString &search, int filter) const
{
    const QString query = normalizedQuery(search);
    QList<int> rows;
    rows.reserve(m_entries.size());
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const Entry &e = m_entries[i];
        if (filter != all && e.kind != filter) continue;
        if (!query.isEmpty() && !e.name.contains(query) && !e.family.contains(query)) continue;
        rows.append(i);
    }
    return rows;
}

// Compares families only. With families a, b, c and "b" stored, the second font is current; with
// nothing stored, the first is; with a stored family that is not listed, none is. `all` is the
// font list here and hides the filter constant of that name.
bool FontManageLogic::isCurrent(const DynamicFontEntity &font, const QString &storedFamily,
                                const QList<DynamicFontEntity> &all)
{
    const QString family = fontFamilyText(font);
    if (!storedFamily.isEmpty()) return family == storedFamily;
    return !all.isEmpty() && family == fontFamilyText(all.first());
}

QCoro::Task<DynamicFontEntity> FontManageLogic::importFontFile(QString pickedPath)
{
    const QString folderName = QString::fromLatin1(kFontFolder);
    QString folder;
    try {
        folder = FileUtil::absolutePathFromSandBox(folderName);
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("导入字体失败: ") + QString::fromUtf8(e.what()));
        // Rethrown as StateError because pickAndImport() catches only that type.
        throw StateError(importFailedText());
    }
    const QString stamp = core::Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    QFuture<FontCopyOutcome> copying = QtConcurrent::run(copyFontIntoFolder, pickedPath, folder, stamp);
    const FontCopyOutcome outcome = co_await core::laterTurn(copying);
    if (!outcome.error.isEmpty()) {
        LogUtil::w(QStringLiteral("导入字体失败: ") + outcome.logDetail);
        throw StateError(outcome.error);
    }
    DynamicFontEntity record;
    record.fontName = QFileInfo(pickedPath).fileName();
    // A generated id, not the family name inside the font file, so the record does not depend on
    // what the file calls itself.
    record.fontFamily = IDUtil::getId();
    record.type = 2;
    // Relative to the sandbox, such as "vrek_fonts/<stamp>-a.ttf", unlike the absolute folder the
    // worker copied into.
    record.path = folderName + QLatin1Char('/') + outcome.storedName;
    co_return record;
}

QCoro::Task<> FontManageLogic::useFont(DynamicFontEntity font, std::function<void()> onChanged)
{
    auto change = ThemeUtil::changeFont(std::move(font));
    co_await std::move(change);
    if (onChanged) onChanged();
}

QCoro::Task<> FontManageLogic::renameFont(DynamicFontEntity font, QString name, std::function<void()> onChanged)
{
    auto rename = ThemeUtil::renameFontName(std::move(font), std::move(name));
    co_await std::move(rename);
    if (onChanged) onChanged();
}

QCoro::Task<> FontManageLogic::deleteFont(DynamicFontEntity font, std::function<void()> onChanged)
{
    // The editor leaves the font before its record goes, or the stored choice would name a deleted
    // font. With a, b, c listed and b stored, deleting b first switches to a; deleting c switches
    // nothing. The first font is never swapped for itself.
    const auto all = ThemeUtil::allFontList();
    if (!all.isEmpty() && isCurrent(font, ThemeUtil::customFontFamily(), all) &&
        fontFamilyText(font) != fontFamilyText(all.first())) {
        auto change = ThemeUtil::changeFont(all.first());
        co_await std::move(change);
    }
    auto remove = ThemeUtil::deleteFont(std::move(font));
    co_await std::move(remove);
    if (onChanged) onChanged();
}

QCoro::Task<bool> FontManageLogic::pickAndImport(std::function<bool()> stillOpen, std::function<void()> onChanged)
{
    auto picking = FileDialogService::instance().openFile(
        {FileTypeGroup{QStringLiteral("font"), {QStringLiteral("ttf"), QStringLiteral("otf")}}});
    const std::optional<QString> picked = co_await std::move(picking);
    // `stillOpen` is asked only here, so closing the manager during the copy does not stop the
    // import, and `onChanged` can run after the close.
    if (!picked || picked->isEmpty() || (stillOpen && !stillOpen())) co_return false;
    DynamicFontEntity record;
    try {
        auto importing = importFontFile(*picked);
        record = co_await std::move(importing);
    } catch (const StateError &e) {
        // C++ forbids co_await inside a catch block, so the toast is started detached and false is
        // returned without waiting for it.
        core::spawnDetached(HUDUtil::showToast(e.message()), QStringLiteral("FontManageLogic.import"));
        co_return false;
    }
    // Outside the try block: an exception from storing the record reaches the caller instead of
    // becoming a toast.
    auto storing = ThemeUtil::importFont(record);
    co_await std::move(storing);
    if (onChanged) onChanged();
    co_return true;
}
