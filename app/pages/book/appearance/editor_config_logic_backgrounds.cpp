// The background members of the editor configuration: what is behind the editor, the
// author's own pictures, the account's cloud list, and the chrome palette derived from
// the background's base colour.

#include "pages/book/appearance/editor_config_logic.h"

#include "core/async.h"
#include "core/json/json.h"
#include "data/http/image_cache_util.h"
#include "pages/book/appearance/editor_background_color_sampler.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// bgType picks the source and bgIndex is a position inside it: 0 is the preset colour table, 1 the
// preset images, 2 the diyBgImageNameList paths and 3 the cloud items. The two values mean
// something only together, so code that changes one has to consider the other.
const char *const kBgTypeKey = "bgType";
const char *const kBgIndexKey = "bgIndex";
const char *const kDiyBgImageNameListKey = "diyBgImageNameList";
// The cloud list is kept as one JSON string holding ownerId, enabled, limit and items, and loading
// reads that string. The three mirror keys below repeat parts of it as separate values and carry
// no owner.
const char *const kCloudBgCacheKey = "editorCloudBackgroundCacheV1";
const char *const kCloudBgEnabledMirrorKey = "cloudBgEnabled";
const char *const kCloudBgLimitMirrorKey = "cloudBgLimit";
const char *const kCloudBgListMirrorKey = "cloudBgList";
const char *const kEditorChromeModeKey = "editorChromeMode";
const char *const kEditorChromeClarityKey = "editorChromeClarity";
const char *const kEditorBackgroundRevealKey = "editorBackgroundReveal";
const char *const kBackgroundBaseColorsKey = "editorBackgroundBaseColors";

QString backgroundsKey(const char *key) { return QString::fromLatin1(key); }

// A stored value of the expected kind, or nothing (a value of another kind is ignored
// like a missing one: one odd value must not keep the editor from opening).
std::optional<HiveValue> backgroundsStored(const char *key, HiveValue::Type type)
{
    std::optional<HiveValue> value = HiveUtil().value(backgroundsKey(key));
    if (!value) return std::nullopt;
    if (value->type() == type) return value;
    // A whole number may be stored as an Int where a Double is expected, so 1 is read as 1.0. The
    // opposite is not accepted: a Double stored under an Int key falls back to the default.
    if (type == HiveValue::Type::Double && value->type() == HiveValue::Type::Int)
        return HiveValue(double(std::get<qint64>(value->storage())));
    LogUtil::w(QStringLiteral("编辑器设置类型不符，使用默认值：key=%1").arg(backgroundsKey(key)));
    return std::nullopt;
}

int backgroundsStoredInt(const char *key, int fallback)
{
    const auto value = backgroundsStored(key, HiveValue::Type::Int);
    if (!value) return fallback;
    // Clamped before narrowing, so a stored 3000000000 becomes 2147483647 instead of wrapping to a
    // negative index.
    return int(std::clamp<qint64>(std::get<qint64>(value->storage()), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

double backgroundsUnit(double value)
{
    // NaN has to be caught here because std::clamp compares with it and would hand it back
    // unchanged. Infinities also become the middle value 0.5 rather than an end of the range.
    if (!std::isfinite(value)) return 0.5;
    return std::clamp(value, 0.0, 1.0);
}

// The preset tables parsed once: the palette reads the current entry on every paint.
using BackgroundsParsedTable = std::vector<std::optional<QRgb>>;

BackgroundsParsedTable parseBackgroundsTable(const QStringList &table)
{
    BackgroundsParsedTable parsed;
    parsed.reserve(table.size());
    for (const QString &text : table) {
        const auto color = EditorConfigLogic::colorFromText(text);
        // Unreadable and fully transparent entries become empty slots instead of being dropped, so
        // position n in the parsed table still matches position n in the source list and bgIndex
        // needs no translation.
        parsed.push_back(color && color->alpha() != 0 ? std::optional<QRgb>(color->rgba()) : std::nullopt);
    }
    return parsed;
}

std::optional<QRgb> backgroundsTableColor(const BackgroundsParsedTable &table, int index)
{
    if (index < 0 || index >= int(table.size())) return std::nullopt;
    return table[size_t(index)];
}

const BackgroundsParsedTable &parsedBgColorTable()
{
    // A function-local static is built on first use, so the table is parsed once and later calls
    // return the same reference.
    static const BackgroundsParsedTable table = parseBackgroundsTable(EditorConfigLogic::bgColorList());
    return table;
}

const BackgroundsParsedTable &parsedBgImageColorTable()
{
    static const BackgroundsParsedTable table = parseBackgroundsTable(EditorConfigLogic::bgImageColorList());
    return table;
}

} // namespace

// ---- load ---------------------------------------------------------------------------------

void EditorConfigLogic::loadBackgroundGroup()
{
    // The stored pair is taken as it is, without checking the index against any list. The
    // accessors for the current background do that check on each read and answer with transparent
    // or an empty string when it fails.
    m_bgType = backgroundsStoredInt(kBgTypeKey, 0);
    m_bgIndex = backgroundsStoredInt(kBgIndexKey, 0);
    if (auto list = backgroundsStored(kDiyBgImageNameListKey, HiveValue::Type::StringList))
        m_diyBgImageNameList = std::get<QStringList>(list->storage());
}

void EditorConfigLogic::loadChromePaletteGroup()
{
    loadBackgroundBaseColorCache();
    const auto storedMode = backgroundsStored(kEditorChromeModeKey, HiveValue::Type::String);
    const QString storedName = storedMode ? std::get<QString>(storedMode->storage()) : QString();
    m_editorChromeMode = editorChromeModeFromName(storedName).value_or(EditorChromeMode::adaptive);
    // The name differs when nothing was stored, or when the stored name was not recognised and
    // adaptive took its place. Writing the name back leaves a valid value for the next start.
    if (editorChromeModeName(m_editorChromeMode) != storedName)
        write(backgroundsKey(kEditorChromeModeKey), HiveValue(editorChromeModeName(m_editorChromeMode)));
    auto loadUnit = [this](const char *key) {
        const auto stored = backgroundsStored(key, HiveValue::Type::Double);
        if (!stored) {
            // The default is written only when the key is absent. If a value of another kind is
            // there, 0.5 is used in memory and the stored value is left untouched.
            if (!HiveUtil().containsKey(backgroundsKey(key))) write(backgroundsKey(key), HiveValue(0.5));
            return 0.5;
        }
        return backgroundsUnit(std::get<double>(stored->storage()));
    };
    m_editorChromeClarity = loadUnit(kEditorChromeClarityKey);
    m_editorBackgroundReveal = loadUnit(kEditorBackgroundRevealKey);
}

void EditorConfigLogic::loadCloudBgCache()
{
    // Items and owner are cleared first, so each early return below leaves a list that belongs to
    // nobody, and ownsCloudBg() then hides it.
    m_cloudBgItems.clear();
    m_cloudBgOwnerId.reset();
    const auto stored = backgroundsStored(kCloudBgCacheKey, HiveValue::Type::String);
    if (!stored) return;
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and so ends the load on the next line.
    const core::Json json = core::Json::parse(std::get<QString>(stored->storage()).toStdString(), nullptr, false);
    if (!json.is_object()) return;
    const auto owner = json.find("ownerId");
    // A null owner is valid, since saveCloudBgList() writes null when no owner is set. The items
    // are then loaded, but they stay hidden because ownsCloudBg() needs an owner id.
    if (owner == json.end() || !(owner->is_null() || owner->is_number_integer())) {
        LogUtil::w(QStringLiteral("云端背景缓存的归属无法识别，已忽略"));
        return;
    }
    if (owner->is_number_integer()) {
        // The JSON parser stores non-negative integers as unsigned, so this is the usual branch
        // for an id. Values beyond the signed 64-bit range are capped at its maximum instead of
        // turning negative.
        m_cloudBgOwnerId = owner->is_number_unsigned()
            ? qint64(std::min<quint64>(owner->get<quint64>(), quint64(std::numeric_limits<qint64>::max())))
            : owner->get<qint64>();
    }
    const auto list = EditorBackgroundListEntity::fromJson(json);
    m_cloudBgEnabled = list.enabled;
    m_cloudBgLimit = list.limit;
    m_cloudBgItems = list.items;
}

void EditorConfigLogic::onBackgroundsReady()
{
    preloadAllDiyBgImages();
    startBackgroundBaseColorRefresh();
}

void EditorConfigLogic::startBackgroundBaseColorRefresh()
{
    // A QCoro task starts running as soon as it is called, so the request number is raised, and a
    // cached colour applied, before this method returns. Only the file, network and sampling work
    // finishes later.
    core::spawnDetached(refreshCurrentBackgroundBaseColor(), QStringLiteral("EditorConfigLogic.refreshBaseColor"));
}

// ---- background members -----------------------------------------------------------------------

void EditorConfigLogic::setBgType(int value)
{
    m_bgType = value;
    write(backgroundsKey(kBgTypeKey), HiveValue(value));
    // The palette is invalidated before the signal so that a slot reading it during changed() gets
    // one built for the new background. The refresh comes last and may emit changed() again once a
    // sampled colour is set or cleared.
    invalidateEditorThemePalette();
    emit changed();
    startBackgroundBaseColorRefresh();
}

void EditorConfigLogic::setBgIndex(int value)
{
    m_bgIndex = value;
    write(backgroundsKey(kBgIndexKey), HiveValue(value));
    invalidateEditorThemePalette();
    emit changed();
    startBackgroundBaseColorRefresh();
}

void EditorConfigLogic::addDiyBgImage(const QString &path)
{
    // Appending leaves the existing positions alone, so the selection keeps pointing at the same
    // picture and the palette needs no rebuild.
    m_diyBgImageNameList.append(path);
    write(backgroundsKey(kDiyBgImageNameListKey), HiveValue(m_diyBgImageNameList));
    emit changed();
}

void EditorConfigLogic::removeDiyBgImage(int index)
{
    if (index < 0 || index >= m_diyBgImageNameList.size()) return;
    // Worked out before the list and the selection change, as both are modified below. With index
    // 2 selected, removing 0 moves the selection to 1 and keeps the same picture, removing 2 falls
    // back to type 0 and index 0, and removing 3 leaves the selection as it was.
    const bool affected = m_bgType == 2 && m_bgIndex >= index;
    const QString path = m_diyBgImageNameList.at(index);
    removeBackgroundBaseColorCache(2, path);
    m_diyBgImageNameList.removeAt(index);
    write(backgroundsKey(kDiyBgImageNameListKey), HiveValue(m_diyBgImageNameList));
    if (m_bgType == 2) {
        if (index < m_bgIndex) {
            m_bgIndex -= 1;
            write(backgroundsKey(kBgIndexKey), HiveValue(m_bgIndex));
        } else if (index == m_bgIndex) {
            m_bgType = 0;
            m_bgIndex = 0;
            write(backgroundsKey(kBgTypeKey), HiveValue(0));
            write(backgroundsKey(kBgIndexKey), HiveValue(0));
        }
    }
    if (affected) invalidateEditorThemePalette();
    emit changed();
    if (affected) startBackgroundBaseColorRefresh();
}

QCoro::Task<std::optional<QString>> EditorConfigLogic::cachedImageFile(QString path)
{
    // A path resolved earlier is answered without suspending, so callers may get their result
    // within the same call.
    if (auto it = m_resolvedDiyBgFiles.constFind(path); it != m_resolvedDiyBgFiles.constEnd()) co_return *it;
    QPointer<EditorConfigLogic> self(this);
    QCoro::Task<std::optional<QString>> lookup = FileUtil::getFileFromSandBox(path);
    const std::optional<QString> file = co_await std::move(lookup);
    // The object may have been destroyed during the wait, hence the guard before touching the map.
    // A failed lookup is not remembered, so the next request for that path tries again.
    if (file && self) self->m_resolvedDiyBgFiles.insert(path, *file);
    co_return file;
}

void EditorConfigLogic::resolveDiyBgImageFile(const QString &path, QObject *context,
                                              std::function<void(std::optional<QString>)> done)
{
    // The lambda captures nothing and takes everything as by-value parameters. Parameters are
    // copied into the coroutine frame, whereas captures would live in the temporary lambda object,
    // which is gone at the end of this statement while the coroutine may still be waiting.
    core::spawnDetached(
        [](QPointer<EditorConfigLogic> self, QString p, QPointer<QObject> ctx,
           std::function<void(std::optional<QString>)> callback) -> QCoro::Task<> {
            if (!self) co_return;
            QCoro::Task<std::optional<QString>> lookup = self->cachedImageFile(p);
            const std::optional<QString> file = co_await std::move(lookup);
            // The callback is dropped when the context object is gone, and a null context means it
            // never runs. A failed lookup is still reported, as an empty optional. For a path
            // already resolved the callback runs before resolveDiyBgImageFile() returns, so
            // callers must be ready for that.
            if (ctx) callback(file);
        }(QPointer<EditorConfigLogic>(this), path, QPointer<QObject>(context), std::move(done)),
        QStringLiteral("EditorConfigLogic.resolveDiyBg"));
}

void EditorConfigLogic::preloadAllDiyBgImages()
{
    for (const QString &path : m_diyBgImageNameList) {
        // Each path gets its own task, so a slow lookup does not hold up the others. The result is
        // discarded here; the useful effect is the entry cachedImageFile() leaves in the map.
        core::spawnDetached(
            [](QPointer<EditorConfigLogic> self, QString p) -> QCoro::Task<> {
                if (!self) co_return;
                QCoro::Task<std::optional<QString>> lookup = self->cachedImageFile(p);
                co_await std::move(lookup);
            }(QPointer<EditorConfigLogic>(this), path),
            QStringLiteral("EditorConfigLogic.preloadDiyBg"));
    }
}

QColor EditorConfigLogic::currentBgColor() const
{
    // Transparent stands for "no colour of this kind". currentBackgroundBaseColor() tests for
    // alpha 0 and then uses the page colour, which also covers an index outside the table.
    if (m_bgType != 0) return QColor(Qt::transparent);
    const auto color = backgroundsTableColor(parsedBgColorTable(), m_bgIndex);
    return color ? QColor::fromRgba(*color) : QColor(Qt::transparent);
}

QColor EditorConfigLogic::currentBgImageColor() const
{
    if (m_bgType != 1) return QColor(Qt::transparent);
    const auto color = backgroundsTableColor(parsedBgImageColorTable(), m_bgIndex);
    return color ? QColor::fromRgba(*color) : QColor(Qt::transparent);
}

QString EditorConfigLogic::currentNormalBgImagePath() const
{
    if (m_bgType != 1 || m_bgIndex < 0 || m_bgIndex >= bgImageList().size()) return {};
    return bgImageList().at(m_bgIndex);
}

QString EditorConfigLogic::currentDiyBgImagePath() const
{
    if (m_bgType != 2 || m_bgIndex < 0 || m_bgIndex >= m_diyBgImageNameList.size()) return {};
    return m_diyBgImageNameList.at(m_bgIndex);
}

QString EditorConfigLogic::currentCloudBgKey() const
{
    // The key depends on the account as well as on the index: after a sign-out it is empty
    // although type, index and items are unchanged.
    if (m_bgType != 3 || !ownsCloudBg() || m_bgIndex < 0 || m_bgIndex >= m_cloudBgItems.size()) return {};
    return m_cloudBgItems.at(m_bgIndex).qiniuKey;
}

// ---- cloud list ---------------------------------------------------------------------------------

bool EditorConfigLogic::ownsCloudBg() const
{
    // Items stay in memory when the account changes, so ownership is worked out on each call from
    // the live session instead of being stored as a flag. The list, the limit and the current key
    // all go through this check.
    if (!m_neighbours->isLogin() || !m_neighbours->isSessionReady() || !m_cloudBgOwnerId) return false;
    const auto user = m_neighbours->userId();
    return user && *user == *m_cloudBgOwnerId;
}

QList<EditorBackgroundItemEntity> EditorConfigLogic::cloudBgList() const
{
    return ownsCloudBg() ? m_cloudBgItems : QList<EditorBackgroundItemEntity>();
}

qint64 EditorConfigLogic::cloudBgLimit() const { return ownsCloudBg() ? m_cloudBgLimit : 0; }

int EditorConfigLogic::cloudBgDisplayLimit() const
{
    const qint64 limit = cloudBgLimit();
    // A zero or negative limit, including the 0 reported for a list the user does not own, shows
    // the default. Larger values are capped to fit an int.
    if (limit > 0) return int(std::min<qint64>(limit, std::numeric_limits<int>::max()));
    return kDefaultCloudBgDisplayLimit;
}

bool EditorConfigLogic::beginCloudBgLoad(bool force)
{
    // A true result must be matched by finishCloudBgLoad(). Until then each further call returns
    // false, even a forced one.
    if (m_cloudBgLoading) return false;
    // Ownership is part of the test, so a list loaded for one account does not stop the load for
    // the next one.
    if (!force && m_cloudBgLoaded && ownsCloudBg()) return false;
    m_cloudBgLoading = true;
    if (force) m_cloudBgLoaded = false;
    return true;
}

void EditorConfigLogic::finishCloudBgLoad(bool success)
{
    m_cloudBgLoading = false;
    // A failure leaves the flag as it was. After a forced start it is already false, so the next
    // ordinary request loads again.
    if (success) m_cloudBgLoaded = true;
}

void EditorConfigLogic::saveCloudBgList()
{
    core::Json stored = core::Json::object();
    stored["ownerId"] = m_cloudBgOwnerId ? core::Json(*m_cloudBgOwnerId) : core::Json(nullptr);
    stored["enabled"] = m_cloudBgEnabled;
    stored["limit"] = m_cloudBgLimit;
    core::Json items = core::Json::array();
    QStringList mirror;
    for (const auto &item : m_cloudBgItems) {
        items.push_back(item.toJson());
        // The mirror holds each item as its own JSON string, while the main cache nests the items
        // as objects.
        mirror.append(QString::fromStdString(item.toJson().dump()));
    }
    stored["items"] = std::move(items);
    write(backgroundsKey(kCloudBgCacheKey), HiveValue(QString::fromStdString(stored.dump())));
    write(backgroundsKey(kCloudBgEnabledMirrorKey), HiveValue(m_cloudBgEnabled));
    write(backgroundsKey(kCloudBgLimitMirrorKey), HiveValue(m_cloudBgLimit));
    write(backgroundsKey(kCloudBgListMirrorKey), HiveValue(mirror));
}

void EditorConfigLogic::updateCloudBgList(const EditorBackgroundListEntity &list)
{
    if (!m_neighbours->isLogin() || !m_neighbours->isSessionReady()) return;
    const auto user = m_neighbours->userId();
    if (!user) return;
    // Owner and items are replaced together, because ownsCloudBg() vouches for the items through
    // this id.
    m_cloudBgOwnerId = *user;
    m_cloudBgEnabled = list.enabled;
    m_cloudBgLimit = list.limit;
    m_cloudBgItems = list.items;
    saveCloudBgList();
    if (m_bgType == 3) {
        const auto selected = std::find_if(m_cloudBgItems.cbegin(), m_cloudBgItems.cend(),
                                           [](const EditorBackgroundItemEntity &item) { return item.selected; });
        // An item marked selected overrides the local index: if the third item carries the mark,
        // the index becomes 2. Without a mark an index still in range is kept, and one out of
        // range, as with an empty list, falls back to preset colour 0.
        if (selected != m_cloudBgItems.cend()) {
            m_bgIndex = int(selected - m_cloudBgItems.cbegin());
            write(backgroundsKey(kBgIndexKey), HiveValue(m_bgIndex));
        } else if (m_bgIndex < 0 || m_bgIndex >= m_cloudBgItems.size()) {
            m_bgType = 0;
            m_bgIndex = 0;
            write(backgroundsKey(kBgTypeKey), HiveValue(0));
            write(backgroundsKey(kBgIndexKey), HiveValue(0));
        }
    }
    invalidateEditorThemePalette();
    emit changed();
    startBackgroundBaseColorRefresh();
}

void EditorConfigLogic::selectCloudBg(int index)
{
    if (index < 0 || index >= m_cloudBgItems.size()) return;
    // Exactly one item ends up marked, and the list is saved with that mark before the type and
    // index are stored.
    for (int i = 0; i < m_cloudBgItems.size(); ++i) m_cloudBgItems[i].selected = i == index;
    saveCloudBgList();
    setBgType(3);
    // Both setters start a refresh. The second raises the request number, so a result still
    // pending from the first is discarded.
    setBgIndex(index);
}

void EditorConfigLogic::removeCloudBg(int index)
{
    if (index < 0 || index >= m_cloudBgItems.size()) return;
    // The cached colour is found by the item's key, so it has to be dropped while the item is
    // still in the list.
    removeBackgroundBaseColorCache(3, m_cloudBgItems.at(index).qiniuKey);
    m_cloudBgItems.removeAt(index);
    saveCloudBgList();
    if (m_bgType == 3) {
        if (index < m_bgIndex) {
            // The items after the removed one move down by one: with 3 selected, removing 1 gives
            // index 2 and the same picture.
            setBgIndex(m_bgIndex - 1);
        } else if (index == m_bgIndex) {
            setBgType(0);
            setBgIndex(0);
        }
    }
    emit changed();
}

// ---- chrome palette ---------------------------------------------------------------------------

void EditorConfigLogic::setEditorChromeMode(EditorChromeMode mode)
{
    m_editorChromeMode = mode;
    write(backgroundsKey(kEditorChromeModeKey), HiveValue(editorChromeModeName(mode)));
    invalidateEditorThemePalette();
    emit changed();
}

void EditorConfigLogic::setEditorChromeClarity(double value)
{
    m_editorChromeClarity = backgroundsUnit(value);
    write(backgroundsKey(kEditorChromeClarityKey), HiveValue(m_editorChromeClarity));
    invalidateEditorThemePalette();
    emit changed();
}

void EditorConfigLogic::setEditorBackgroundReveal(double value)
{
    m_editorBackgroundReveal = backgroundsUnit(value);
    write(backgroundsKey(kEditorBackgroundRevealKey), HiveValue(m_editorBackgroundReveal));
    invalidateEditorThemePalette();
    emit changed();
}

bool EditorConfigLogic::isNormalBgStyle() const { return m_bgType == 0 && m_bgIndex == 0 && !isDarkTheme(); }

QColor EditorConfigLogic::currentBackgroundBaseColor() const
{
    // The dark theme ignores the chosen background altogether and works from the page colour.
    if (isDarkTheme()) return ThemeUtil::pageBgColor();
    if (m_bgType == 0 || m_bgType == 1) {
        const QColor color = m_bgType == 0 ? currentBgColor() : currentBgImageColor();
        return color.alpha() == 0 ? ThemeUtil::pageBgColor() : color;
    }
    return m_sampledBackgroundBaseColor.value_or(QColor::fromRgba(kUnsampledImageBaseArgb));
}

const EditorThemePalette &EditorConfigLogic::editorThemePalette() const
{
    const bool dark = isDarkTheme();
    PaletteKey key;
    key.dark = dark;
    key.bgType = m_bgType;
    key.bgIndex = m_bgIndex;
    // The key gathers the settings that feed the palette, with the background reduced to its base
    // colour. A new setting used in the inputs below must also go into the key, or a hit would
    // return a palette built from its old value.
    key.base = currentBackgroundBaseColor().rgba();
    key.mode = m_editorChromeMode;
    key.clarity = m_editorChromeClarity;
    key.reveal = m_editorBackgroundReveal;
    key.normal = m_bgType == 0 && m_bgIndex == 0 && !dark;
    if (m_editorThemePalette && key == m_editorThemePaletteKey) return *m_editorThemePalette;

    EditorThemePalette::Inputs in;
    in.baseColor = RgbaF::fromArgb(key.base);
    in.containerColor = RgbaF::fromColor(ThemeUtil::containerColor());
    in.pageBgColor = RgbaF::fromColor(ThemeUtil::pageBgColor());
    in.containerShadowColor = RgbaF::fromColor(ThemeUtil::containerShadowColor());
    in.subtitleColor = RgbaF::fromColor(ThemeUtil::subtitleColor());
    in.clarity = m_editorChromeClarity;
    in.surfaceOpacity = EditorChromeSettings::surfaceOpacityForReveal(m_editorBackgroundReveal);
    in.darkMode = dark;
    in.hasBackground = m_bgType != 0;
    in.isNormalBgStyle = key.normal;
    in.isImageBackground = m_bgType == 2 || m_bgType == 3;
    in.chromeMode = m_editorChromeMode;
    in.titleColor = RgbaF::fromColor(ThemeUtil::titleColor());
    in.mutedTextColor = RgbaF::fromColor(ThemeUtil::mutedTextColor());
    in.separatorColor = RgbaF::fromColor(ThemeUtil::containerSeparatorColor());
    m_editorThemePaletteKey = key;
    // Callers hold a reference into this member, so a rebuild replaces what they see. Copy the
    // palette if it must outlive the next change.
    m_editorThemePalette.emplace(EditorThemePalette::resolve(in));
    return *m_editorThemePalette;
}

// ---- sampled base colours -----------------------------------------------------------------------

QString EditorConfigLogic::backgroundBaseColorKey(int type, const QString &source)
{
    // The type prefix keeps equal names from different sources apart: "2:a.png" is an own picture
    // and "3:a.png" a cloud one.
    return QString::number(type) + QLatin1Char(':') + source;
}

QString EditorConfigLogic::currentBackgroundSource() const
{
    if (m_bgType == 2) return currentDiyBgImagePath();
    if (m_bgType == 3) return currentCloudBgKey();
    return {};
}

std::optional<QRgb> EditorConfigLogic::cachedBackgroundBaseColor(const QString &key) const
{
    for (const auto &entry : m_backgroundBaseColorCache)
        if (entry.first == key) return entry.second;
    return std::nullopt;
}

void EditorConfigLogic::putBackgroundBaseColor(const QString &key, QRgb argb)
{
    // Replacing an existing entry keeps one colour per key. When a stored list repeats a key, the
    // last colour read wins.
    for (auto &entry : m_backgroundBaseColorCache) {
        if (entry.first == key) {
            entry.second = argb;
            return;
        }
    }
    m_backgroundBaseColorCache.append({key, argb});
}

void EditorConfigLogic::loadBackgroundBaseColorCache()
{
    m_backgroundBaseColorCache.clear();
    const auto stored = backgroundsStored(kBackgroundBaseColorsKey, HiveValue::Type::StringList);
    if (!stored) return;
    for (const QString &text : std::get<QStringList>(stored->storage())) {
        const core::Json entry = core::Json::parse(text.toStdString(), nullptr, false);
        // A damaged entry is skipped on its own, so the remaining colours still load.
        if (!entry.is_object()) continue;
        const auto key = entry.find("key");
        const auto color = entry.find("color");
        if (key == entry.end() || !key->is_string() || color == entry.end() || !color->is_number()) continue;
        const QString keyText = QString::fromStdString(key->get<std::string>());
        if (keyText.isEmpty()) continue;
        qint64 value = 0;
        if (color->is_number_float()) {
            const double d = color->get<double>();
            if (!std::isfinite(d)) continue;
            value = qint64(d);
        } else if (color->is_number_unsigned()) {
            value = qint64(color->get<quint64>() & 0xFFFFFFFFu);
        } else {
            value = color->get<qint64>();
        }
        // Only the low 32 bits count, so a colour stored as a signed number reads correctly:
        // -16777216 becomes 0xFF000000, opaque black.
        putBackgroundBaseColor(keyText, QRgb(quint64(value) & 0xFFFFFFFFu));
    }
}

void EditorConfigLogic::persistBackgroundBaseColorCache() const
{
    QStringList texts;
    for (const auto &entry : m_backgroundBaseColorCache) {
        core::Json json = core::Json::object();
        json["key"] = entry.first.toStdString();
        json["color"] = quint64(entry.second);
        texts.append(QString::fromStdString(json.dump()));
    }
    write(backgroundsKey(kBackgroundBaseColorsKey), HiveValue(texts));
}

void EditorConfigLogic::removeBackgroundBaseColorCache(int type, const QString &source)
{
    if (source.isEmpty()) return;
    const QString key = backgroundBaseColorKey(type, source);
    const auto removed = m_backgroundBaseColorCache.removeIf([&](const auto &entry) { return entry.first == key; });
    if (removed > 0) persistBackgroundBaseColorCache();
}

void EditorConfigLogic::clearSampledBackgroundBaseColor()
{
    // Leaving early when there is no sample avoids a palette rebuild and a signal for nothing.
    if (!m_sampledBackgroundBaseColor) return;
    m_sampledBackgroundBaseColor.reset();
    invalidateEditorThemePalette();
    emit changed();
}

QCoro::Task<> EditorConfigLogic::cacheBackgroundBaseColor(int type, QByteArray bytes, QString source)
{
    if (source.isEmpty() || (type != 2 && type != 3)) co_return;
    QPointer<EditorConfigLogic> self(this);
    QCoro::Task<std::optional<QColor>> sampling = EditorBackgroundColorSampler::sample(std::move(bytes));
    const std::optional<QColor> color = co_await std::move(sampling);
    // After the wait the object may be destroyed or closed, and self must be tested before its
    // members. From here on the code goes through self, not this.
    if (!color || !self || self->m_closed) co_return;
    self->putBackgroundBaseColor(backgroundBaseColorKey(type, source), color->rgba());
    self->persistBackgroundBaseColorCache();
    // The colour is cached for its picture in any case, but it is shown only if that picture is
    // still the current background.
    if (type == self->m_bgType && source == self->currentBackgroundSource()) {
        self->m_sampledBackgroundBaseColor = *color;
        self->invalidateEditorThemePalette();
        emit self->changed();
    }
}

QCoro::Task<> EditorConfigLogic::refreshCurrentBackgroundBaseColor()
{
    // Raised before any early return, so switching to a preset also cancels a sample in progress.
    // If request 5 is waiting when request 6 starts, 5 no longer matches and its result is
    // dropped.
    const quint64 requestId = ++m_backgroundBaseColorRequestId;
    const int type = m_bgType;
    const QString source = currentBackgroundSource();
    if ((type != 2 && type != 3) || source.isEmpty()) {
        clearSampledBackgroundBaseColor();
        co_return;
    }
    const QString key = backgroundBaseColorKey(type, source);
    if (const auto cached = cachedBackgroundBaseColor(key)) {
        // The signal is sent only when the colour really differs, so repeated refreshes of the
        // same picture stay silent.
        if (!m_sampledBackgroundBaseColor || m_sampledBackgroundBaseColor->rgba() != *cached) {
            m_sampledBackgroundBaseColor = QColor::fromRgba(*cached);
            invalidateEditorThemePalette();
            emit changed();
        }
        co_return;
    }
    clearSampledBackgroundBaseColor();

    QPointer<EditorConfigLogic> self(this);
    // The number alone is not enough: a sign-out can empty the cloud key without starting a new
    // request, so type and source are compared as well.
    auto stillCurrent = [self, requestId, type, source]() {
        return self && !self->m_closed && self->m_backgroundBaseColorRequestId == requestId && self->m_bgType == type
               && self->currentBackgroundSource() == source;
    };
    QByteArray bytes;
    if (type == 2) {
        QCoro::Task<std::optional<QString>> lookup = cachedImageFile(source);
        const std::optional<QString> file = co_await std::move(lookup);
        if (file) {
            QFile f(*file);
            if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
        }
    } else {
        try {
            QCoro::Task<QByteArray> fetch = ImageCacheUtil::getBytes(source);
            bytes = co_await std::move(fetch);
        } catch (const std::exception &error) {
            LogUtil::d(QStringLiteral("加载网络图片失败: ") + QString::fromUtf8(error.what()));
            co_return;
        }
    }
    // A missing or unreadable file ends here with no bytes and nothing cached, so a later refresh
    // tries again. The currency check saves sampling a picture that is no longer shown, and it is
    // repeated after sampling because that step waits too.
    if (bytes.isEmpty() || !stillCurrent()) co_return;
    QCoro::Task<std::optional<QColor>> sampling = EditorBackgroundColorSampler::sample(bytes);
    const std::optional<QColor> color = co_await std::move(sampling);
    if (!color || !stillCurrent()) co_return;
    self->putBackgroundBaseColor(key, color->rgba());
    self->m_sampledBackgroundBaseColor = *color;
    self->persistBackgroundBaseColorCache();
    self->invalidateEditorThemePalette();
    emit self->changed();
}
