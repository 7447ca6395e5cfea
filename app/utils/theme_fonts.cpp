// The font registry of ThemeUtil: what the author can choose for the editor.

#include "utils/theme_util.h"

#include "core/channels/desktop_font_list.h"
#include "entity/font/dynamic_font_entity.h"
#include "core/async.h"
#include "core/singletons.h"
#include "core/worker_task.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QSet>

namespace {

const QString kImportFontListKey = QStringLiteral("importFontList");
const QString kCustomFontFamilyKey = QStringLiteral("customFontFamily");
const QString kShippedFamily = QStringLiteral("LXGWWenKai");
// The shipped Kai face is installed with the system package under this family.
const QString kShippedInstalledFamily = QStringLiteral("LXGW WenKai");

struct FontState {
    QList<DynamicFontEntity> all;
    QList<DynamicFontEntity> imported;
    int revision = 0;
    QHash<QString, QString> realFamilies; // list family → family Qt draws with
    // Font files registered with Qt in this run, by file, with the family Qt gave them
    // (empty: the file could not be registered). A file is registered once per run.
    QHash<QString, QString> registeredFiles;
    // Registrations under way in a worker, by file: later askers wait for the same one.
    QHash<QString, core::Completer<QString>> registering;
    // The bold weight of each family asked for (forgotten when fonts are added).
    QHash<QString, int> boldWeights;
};

FontState &fonts()
{
    static FontState s;
    static const bool registered = core::registerSingletonReset([] { fonts() = FontState(); });
    Q_UNUSED(registered);
    return s;
}

DynamicFontEntity makeEntry(const QString &name, const QString &family, qint64 type = 0, const QString &path = {})
{
    DynamicFontEntity e;
    e.fontName = name;
    e.fontFamily = family;
    e.type = type;
    e.path = path;
    return e;
}

QString familyOf(const DynamicFontEntity &e)
{
    return e.fontFamily.optional().value_or(QString());
}

qint64 typeOf(const DynamicFontEntity &e)
{
    return e.type.optional().value_or(0);
}

// An imported entry as stored; a text that is not a complete font record is skipped
// here and kept in the setting as it is (see saveImported).
std::optional<DynamicFontEntity> decodeImported(const QString &text)
{
    const auto json = core::Json::parse(text.toStdString(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    DynamicFontEntity e = DynamicFontEntity::fromJson(json);
    if (!e.fontName.isSet() || !e.fontFamily.isSet() || !e.type.isSet() || !e.path.isSet()) return std::nullopt;
    return e;
}

QCoro::Task<> saveImported()
{
    // Records this program cannot read (written by another release, or damaged) stay as
    // they were stored and where they were: only the readable ones are rewritten, in
    // order, and entries beyond them (new imports) are appended.
    const QStringList stored = HiveUtil().preferenceStringList(kImportFontListKey);
    const auto &imported = fonts().imported;
    auto encoded = [](const DynamicFontEntity &e) { return QString::fromStdString(e.toJson().dump()); };
    QStringList texts;
    qsizetype next = 0;
    for (const QString &text : stored) {
        if (!decodeImported(text)) texts << text;
        else if (next < imported.size()) texts << encoded(imported[next++]);
    }
    for (; next < imported.size(); ++next) texts << encoded(imported[next]);
    co_await HiveUtil().setStringList(kImportFontListKey, texts);
}

// The family without the foundry Qt adds when several provide it ("C059 [urw]" → "C059").
QString plainFontFamily(const QString &family)
{
    const qsizetype bracket = family.indexOf(QStringLiteral(" ["));
    if (bracket > 0 && family.endsWith(QLatin1Char(']'))) return family.left(bracket);
    return family;
}

} // namespace

const QList<DynamicFontEntity> &ThemeUtil::allFontList()
{
    return fonts().all;
}

const QList<DynamicFontEntity> &ThemeUtil::importFontList()
{
    return fonts().imported;
}

int ThemeUtil::fontListRevision()
{
    return fonts().revision;
}

QString ThemeUtil::customFontFamily()
{
    return HiveUtil().preferenceString(kCustomFontFamilyKey);
}

bool ThemeUtil::isCustomFontAvailable()
{
    const QString chosen = customFontFamily();
    if (chosen.isEmpty()) return true;
    const auto &all = fonts().all;
    return std::any_of(all.begin(), all.end(), [&](const DynamicFontEntity &e) { return familyOf(e) == chosen; });
}

int ThemeUtil::customFontIndex()
{
    const QString chosen = customFontFamily();
    const auto &all = fonts().all;
    for (int i = 0; i < all.size(); ++i)
        if (familyOf(all[i]) == chosen) return i;
    return 0;
}

QCoro::Task<> ThemeUtil::refreshAllFontList()
{
    FontState &state = fonts();
    QList<DynamicFontEntity> all{makeEntry(QStringLiteral("默认字体"), QString()),
                                 makeEntry(QStringLiteral("霞鹜文楷"), kShippedFamily)};
    QList<DynamicFontEntity> imported;
    const QStringList stored = HiveUtil().preferenceStringList(kImportFontListKey);
    for (const QString &text : stored) {
        if (auto e = decodeImported(text)) imported.append(*e);
        else LogUtil::w(QStringLiteral("导入字体记录无法读取，已跳过"));
    }
    all.append(imported);

    QSet<QString> families;
    for (const auto &e : all) families.insert(familyOf(e));
    // The shipped Kai face is drawn by its installed family: the system's entry for that
    // family is the same face, listed once as "霞鹜文楷".
    families.insert(kShippedInstalledFamily);

    auto request = core::DesktopFontList::getFontEntries();
    const QList<core::DesktopFontEntry> system = co_await std::move(request);
    // A family that several foundries provide comes as "C059 [UKWN]" and "C059 [urw]":
    // one choice for the author, drawn by the plain family. A choice stored earlier under
    // one of the marked names keeps that name.
    const QString chosen = customFontFamily();
    QHash<QString, qsizetype> systemByPlainFamily;
    for (const auto &f : system) {
        if (f.fontFamily.isEmpty() || f.fontName.isEmpty() || families.contains(f.fontFamily)) continue;
        const QString plain = plainFontFamily(f.fontFamily);
        if (const auto seen = systemByPlainFamily.constFind(plain); seen != systemByPlainFamily.cend()) {
            if (f.fontFamily == chosen) all[seen.value()].fontFamily = chosen;
            continue;
        }
        if (families.contains(plain)) continue;
        families.insert(f.fontFamily);
        families.insert(plain);
        systemByPlainFamily.insert(plain, all.size());
        all.append(makeEntry(f.fontName, f.fontFamily == chosen ? chosen : plain));
    }
    // Replaced in place: screens holding the lists see the new content with the revision.
    state.boldWeights.clear();
    state.all = all;
    state.imported = imported;
    state.revision += 1;
    Q_EMIT notifier()->fontListRevisionChanged(state.revision);
}

QCoro::Task<> ThemeUtil::applyCachedDynamicFont()
{
    const QString chosen = customFontFamily();
    const auto all = fonts().all;
    if (all.isEmpty()) co_return;
    if (chosen.isEmpty()) {
        auto t = changeFont(all.first());
        co_await std::move(t);
        co_return;
    }
    for (const auto &e : all) {
        if (familyOf(e) == chosen) {
            auto t = changeFont(e);
            co_await std::move(t);
            co_return;
        }
    }
}

QCoro::Task<> ThemeUtil::changeFont(DynamicFontEntity entry)
{
    auto write = HiveUtil().setString(kCustomFontFamilyKey, familyOf(entry));
    co_await std::move(write);
    auto load = loadFontResource(entry);
    co_await std::move(load);
}

QCoro::Task<bool> ThemeUtil::loadFontResource(DynamicFontEntity entry)
{
    const QString family = familyOf(entry);
    const qint64 type = typeOf(entry);
    if (type != 1 && type != 2) {
        if (family == kShippedFamily) fonts().realFamilies.insert(family, kShippedInstalledFamily);
        co_return true;
    }
    const QString relative = entry.path.optional().value_or(QString());
    QString file;
    if (type == 1) {
        file = relative.startsWith(QLatin1Char(':')) ? relative : QStringLiteral(":/") + relative;
    } else {
        try {
            file = FileUtil::absolutePathFromSandBox(relative);
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("字体路径无效，已跳过: ") + QString::fromUtf8(e.what()));
            co_return false;
        }
    }
    FontState &state = fonts();
    QString real;
    if (const auto done = state.registeredFiles.constFind(file); done != state.registeredFiles.cend()) {
        // Registered before in this run (another screen, an earlier opening of the font
        // manager): never again.
        real = done.value();
    } else if (const auto running = state.registering.constFind(file); running != state.registering.cend()) {
        const core::Completer<QString> waiting = running.value();
        real = co_await waiting;
    } else {
        if (!QFile::exists(file)) {
            LogUtil::w(QStringLiteral("字体文件不存在，已跳过"));
            co_return false;
        }
        // Reading a font file takes a while (tens of megabytes for a Chinese face): it is
        // registered in a worker, not on the UI thread.
        const core::Completer<QString> registration;
        state.registering.insert(file, registration);
        QString registered;
        std::exception_ptr failure;
        try {
            QCoro::Task<void> adding = core::runInWorker(
                [file, &registered] {
                    const int id = QFontDatabase::addApplicationFont(file);
                    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
                    if (!families.isEmpty()) registered = families.first();
                },
                "ThemeUtil.registerFont");
            co_await std::move(adding);
        } catch (...) {
            failure = std::current_exception();
        }
        FontState &after = fonts();
        after.registering.remove(file);
        after.boldWeights.clear();
        if (!failure) after.registeredFiles.insert(file, registered);
        auto settling = registration;
        settling.complete(registered);
        if (failure) LogUtil::w(QStringLiteral("字体文件注册失败: ") + core::describeException(failure));
        real = registered;
    }
    if (real.isEmpty()) {
        LogUtil::w(QStringLiteral("字体文件无法注册，已跳过"));
        co_return false;
    }
    fonts().realFamilies.insert(family, real);
    co_return true;
}

QCoro::Task<> ThemeUtil::importFont(DynamicFontEntity entry)
{
    fonts().imported.append(entry);
    auto save = saveImported();
    co_await std::move(save);
    auto refresh = refreshAllFontList();
    co_await std::move(refresh);
}

QCoro::Task<> ThemeUtil::deleteFont(DynamicFontEntity entry)
{
    const QString family = familyOf(entry);
    fonts().imported.removeIf([&](const DynamicFontEntity &e) { return familyOf(e) == family; });
    const QString relative = entry.path.optional().value_or(QString());
    // Only files the import stored are removed: a plain name directly under
    // "vrek_fonts/" (a damaged or foreign record must not delete anything else).
    const QString fontFolder = QStringLiteral("vrek_fonts/");
    const QString storedName = relative.mid(fontFolder.size());
    const bool deletable = relative.startsWith(fontFolder) && !storedName.isEmpty() &&
                           !storedName.contains(QLatin1Char('/')) && !storedName.contains(QLatin1Char('\\')) &&
                           storedName != QStringLiteral("..") && storedName != QStringLiteral(".");
    if (typeOf(entry) == 2 && !relative.isEmpty() && !deletable)
        LogUtil::w(QStringLiteral("字体路径不在导入目录中，未删除文件"));
    if (typeOf(entry) == 2 && deletable) {
        try {
            const QString file = FileUtil::absolutePathFromSandBox(relative);
            if (QFile::exists(file)) QFile::remove(file);
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("字体路径无效，未删除文件: ") + QString::fromUtf8(e.what()));
        }
    }
    fonts().realFamilies.remove(family);
    auto save = saveImported();
    co_await std::move(save);
    auto refresh = refreshAllFontList();
    co_await std::move(refresh);
}

QCoro::Task<> ThemeUtil::renameFontName(DynamicFontEntity entry, QString name)
{
    const QString family = familyOf(entry);
    for (auto &e : fonts().imported)
        if (familyOf(e) == family) e.fontName = name;
    auto save = saveImported();
    co_await std::move(save);
    auto refresh = refreshAllFontList();
    co_await std::move(refresh);
}

bool ThemeUtil::isImportedFont(const DynamicFontEntity &entry)
{
    return typeOf(entry) > 1;
}

bool ThemeUtil::isBuiltInFont(const DynamicFontEntity &entry)
{
    const QString family = familyOf(entry);
    return typeOf(entry) == 0 && (family.isEmpty() || family == kShippedFamily);
}

bool ThemeUtil::isSystemFont(const DynamicFontEntity &entry)
{
    return typeOf(entry) == 0 && !isBuiltInFont(entry);
}

QString ThemeUtil::fontSourceName(const DynamicFontEntity &entry)
{
    if (isImportedFont(entry)) return QStringLiteral("导入");
    if (isBuiltInFont(entry)) return QStringLiteral("内置");
    return QStringLiteral("系统");
}

QString ThemeUtil::resolveFontFamily(const QString &family)
{
    if (family.isEmpty()) return family;
    const auto &map = fonts().realFamilies;
    const auto it = map.constFind(family);
    if (it != map.cend()) return it.value();
    return family == kShippedFamily ? kShippedInstalledFamily : family;
}

QFont::Weight ThemeUtil::boldWeightOf(const QString &family)
{
    QHash<QString, int> &known = fonts().boldWeights;
    if (const auto found = known.constFind(family); found != known.cend()) return QFont::Weight(found.value());
    int best = 0;
    for (const QString &style : QFontDatabase::styles(family)) {
        if (QFontDatabase::italic(family, style)) continue;
        const int weight = QFontDatabase::weight(family, style);
        if (weight >= QFont::DemiBold && (best == 0 || weight < best)) best = weight;
    }
    const int weight = best > 0 ? best : int(QFont::Bold);
    known.insert(family, weight);
    return QFont::Weight(weight);
}
