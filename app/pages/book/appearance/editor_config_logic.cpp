/*
 * Holds the editor's settings in memory, backed by the key-value store, and tells listeners when
 * they change. load() reads the groups in a fixed order, brings odd values into range and lets
 * installed group hooks run after the built-in steps. Setters change the member first, start a
 * detached write and then emit, so a slot already reads the new value while the store may still be
 * busy. Derived getters turn stored indexes into sizes, paddings and colours. Cloud word lists are
 * tied to an account and stay hidden unless the current session owns them.
 */
#include "pages/book/appearance/editor_config_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/json/json_fields.h"
#include "core/locator.h"
#include "data/sensitive/sensitive_util.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "pages/book/book_editor_logic.h"
#include "platform/audio/keyboard_sound_manager.h"
#include "platform/keep_awake_service.h"
#include "utils/color_util.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace {

// ---- settings-store keys ----------------------------------------------------------

#define KEY(name) QStringLiteral(name)

// These texts name data already in users' stores: a renamed key would make the old value look
// missing.
const char *const kCharacterHighlightModeKey = "CHARACTER_HIGHLIGHT_MODE";
// Read only while the newer key emptyRowCountIndex is absent, and not written here.
const char *const kLegacyEmptyRowCountKey = "_emptyRowCountIndex";
// The one cloud entry that records its owner; the three keys below mirror its content without an
// owner.
const char *const kCloudSensitiveCacheKey = "editorCloudSensitiveCacheV1";
const char *const kCloudSensitiveEnabledKey = "cloudSensitiveEnabled";
const char *const kCloudSensitiveLimitKey = "cloudSensitiveLimit";
const char *const kCloudSensitiveListKey = "cloudSensitiveList";

// ---- the default neighbours -------------------------------------------------------

class ProductionNeighbours final : public EditorConfigNeighbours {
public:
    QStringList keyboardSoundSetNames() const override { return KeyboardSoundManager::soundSetNames(); }

    void setupSoundConfig(bool enabled, const QString &setName, double volume, double playbackRate) override
    {
        KeyboardSoundManager::instance().setupSoundConfig(enabled, setName, volume, playbackRate);
    }
    void syncFishingReminderTimer() override
    {
        // The timer belongs to an open editor; with none registered there is nothing to sync, and
        // the call does nothing.
        if (Get::isRegistered<BookEditorLogic>()) Get::find<BookEditorLogic>()->syncFishingReminderTimer();
    }
    void clearCustomSensitiveIndexes() override { SensitiveUtil::instance().clearCustomIndexes(); }

    bool isLogin() const override { return Account::instance().isLogin(); }
    // The account's own flag: a session restored at start-up is ready from the first
    // moment, without any ready event.
    bool isSessionReady() const override
    {
        // Readiness is asked for the generation current at this moment, so being ready in an
        // earlier session does not count.
        const Account &account = Account::instance();
        return account.isLogin() && account.isReadyForGeneration(account.sessionGeneration());
    }
    std::optional<qint64> userId() const override { return Account::instance().userId(); }
    qint64 sessionGeneration() const override { return Account::instance().sessionGeneration(); }

    void setKeepAwake(bool on) override { KeepAwakeService::instance().setEnabled(on); }
};

// ---- tolerant reads -----------------------------------------------------------------

template<typename T>
constexpr HiveValue::Type hiveType()
{
    // Types other than the first four fall through to StringList, so T must be one of the five
    // types named here; std::get<T> in readStored depends on that match.
    if constexpr (std::is_same_v<T, bool>) return HiveValue::Type::Bool;
    else if constexpr (std::is_same_v<T, qint64>) return HiveValue::Type::Int;
    else if constexpr (std::is_same_v<T, double>) return HiveValue::Type::Double;
    else if constexpr (std::is_same_v<T, QString>) return HiveValue::Type::String;
    else return HiveValue::Type::StringList;
}

// The stored value of `key` as a T. Missing: nothing. Of another type: nothing and a
// warning, so one odd value never stops the editor from opening; a whole number is
// accepted where a real number is expected.
template<typename T>
std::optional<T> readStored(const QString &key)
{
    // A missing key returns without a warning, since that is normal on a first start. Callers that
    // must tell a missing value from one of the wrong type ask containsKey as well.
    const std::optional<HiveValue> value = HiveUtil().value(key);
    if (!value) return std::nullopt;
    if (value->type() == hiveType<T>()) return std::get<T>(value->storage());
    if constexpr (std::is_same_v<T, double>) {
        if (value->type() == HiveValue::Type::Int) return double(std::get<qint64>(value->storage()));
    }
    LogUtil::w(QStringLiteral("编辑器设置类型不符，使用默认值：key=%1，期望%2，实际%3")
                   .arg(key, HiveValue::typeName(hiveType<T>()), HiveValue::typeName(value->type())));
    return std::nullopt;
}

std::optional<int> readStoredInt(const QString &key)
{
    const auto value = readStored<qint64>(key);
    if (!value) return std::nullopt;
    // The store holds 64-bit integers. Clamping before the cast keeps the direction of a huge
    // value: 5000000000 becomes 2147483647 instead of wrapping, and a later clampIndex then picks
    // the last entry.
    return int(std::clamp<qint64>(*value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int clampIndex(int value, qsizetype size)
{
    // The table must have at least one entry, because std::clamp is undefined when the upper bound
    // is below the lower one. With 30 entries, -4 gives 0 and 99 gives 29.
    return std::clamp(value, 0, int(size) - 1);
}

double sanitizeFee(double value)
{
    // NaN, infinities and negative fees all become 0, so later sums stay finite.
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

double sanitizeVolume(double value)
{
    // NaN has to be tested first, because std::clamp would hand it back unchanged. Infinity needs
    // no test of its own and ends at 1.0.
    return std::isnan(value) ? 1.0 : std::clamp(value, 0.0, 1.0);
}

// Awaits a store write and keeps its failure from leaving the detached task. Both parameters are
// taken by value: the coroutine outlives the setter that started it, and references would dangle
// after the first suspension.
QCoro::Task<> settleWrite(QCoro::Task<> write, QString key)
{
    try {
        co_await std::move(write);
    } catch (const HiveError &) {
        // The store logs each failed batch once and writes it again with the next one.
    } catch (...) {
        LogUtil::w(QStringLiteral("编辑器设置写入失败：key=%1，%2")
                       .arg(key, core::describeException(std::current_exception())));
    }
}

std::map<EditorConfigLogic::ConfigGroup, EditorConfigLogic::GroupHooks> &groupRegistry()
{
    // A function-local static is built on first use, so a group may be installed even during
    // static initialisation of another source file. The map has no lock; installs and loads belong
    // on the same thread.
    static std::map<EditorConfigLogic::ConfigGroup, EditorConfigLogic::GroupHooks> groups;
    return groups;
}

QStringList latin1List(std::initializer_list<const char *> texts)
{
    QStringList out;
    out.reserve(qsizetype(texts.size()));
    for (const char *text : texts) out.append(QString::fromLatin1(text));
    return out;
}

const EditorConfigLogic::WordList &emptyWordList()
{
    // One shared object stands for "no words", so callers get a non-null list and the same pointer
    // each time.
    static const EditorConfigLogic::WordList empty = std::make_shared<const QStringList>();
    return empty;
}

// Replaces `snapshot` only when the words differ, so the word indexes built from the
// old object stay valid.
void replaceSnapshotIfChanged(EditorConfigLogic::WordList &snapshot, const QStringList &words)
{
    if (snapshot && *snapshot == words) return;
    // Makes a new object rather than editing the old one: whoever still holds the previous
    // snapshot keeps a list that does not change under them.
    snapshot = std::make_shared<const QStringList>(words);
}

} // namespace

// ---- EditorConfigNeighbours -----------------------------------------------------------

std::shared_ptr<EditorConfigNeighbours> EditorConfigNeighbours::production()
{
    return std::make_shared<ProductionNeighbours>();
}

// ---- tables -------------------------------------------------------------------------------

const QList<int> &EditorConfigLogic::fontSizeList()
{
    // Index 0 is size 1 and index 29 is size 30. bodyFontPixelSize adds 10 to the entry.
    static const QList<int> list = [] {
        QList<int> l;
        for (int i = 1; i <= 30; ++i) l << i;
        return l;
    }();
    return list;
}

namespace {
QList<double> spacingTable()
{
    QList<double> l;
    // Each step is computed from i instead of adding 0.1 repeatedly, which would pile up rounding
    // errors. The 31 entries run from 1.0 to 4.0; index 8 is 1.8.
    for (int i = 0; i <= 30; ++i) l << 1.0 + i / 10.0;
    return l;
}
QList<int> countingTable(int last)
{
    QList<int> l;
    // `last` is included, so countingTable(49) has 50 entries and each value equals its index.
    for (int i = 0; i <= last; ++i) l << i;
    return l;
}
} // namespace

const QList<double> &EditorConfigLogic::rowSpacingList()
{
    static const QList<double> list = spacingTable();
    return list;
}

const QList<double> &EditorConfigLogic::wordSpacingList()
{
    static const QList<double> list = spacingTable();
    return list;
}

const QList<int> &EditorConfigLogic::horizontalMarginList()
{
    static const QList<int> list = countingTable(49);
    return list;
}

const QList<int> &EditorConfigLogic::bottomMarginList()
{
    static const QList<int> list = countingTable(80);
    return list;
}

const QList<int> &EditorConfigLogic::emptyRowCountList()
{
    // Value and index differ by one: index 0 means -1 and index 2 means 1. The store keeps the
    // index, not the value.
    static const QList<int> list = {-1, 0, 1, 2, 3};
    return list;
}

const QStringList &EditorConfigLogic::enterChapterLocationList()
{
    static const QStringList list = {QStringLiteral("定位至顶部"), QStringLiteral("定位至底部"),
                                     QStringLiteral("上次输入位置")};
    return list;
}

const QStringList &EditorConfigLogic::fontColorList()
{
    // The store keeps a position in this table, so reordering the entries would change the colour
    // of authors who already chose one. Entry 0 is also the fallback and the one replaced in the
    // dark theme, see currentFontColor.
    static const QStringList list = latin1List({
        "0xFF252a38", "0xFF93b0ce", "0xFF4a8e98", "0xFF71afb8", "0xFF5379b4",
        "0xFF746450", "0xFF4f767c", "0xFF6376ab", "0xFFae5a57", "0xFF95bc92",
        "0xFF4d473e", "0xFFa54e76", "0xFF636e7b", "0xFFd6b884",
    });
    return list;
}

const QStringList &EditorConfigLogic::bgColorList()
{
    static const QStringList list = latin1List({
        "0xFFffffff", "0xFFf0f1f3", "0xFFeef6f7", "0xFFcdddee", "0xFFeee0ce",
        "0xFFcadec9", "0xFFe2d5c3", "0xFFdddeed", "0xFFf2e9ed", "0xFFe2f3ef",
        "0xFFefdede", "0xFFcae0e3", "0xFFf3eee4", "0xFFf1f4f9",
    });
    return list;
}

const QStringList &EditorConfigLogic::bgImageList()
{
    static const QStringList list = [] {
        QStringList l;
        for (int i = 1; i <= 8; ++i) l << QStringLiteral("assets/images/theme/book_editor_background_%1.png").arg(i);
        return l;
    }();
    return list;
}

const QStringList &EditorConfigLogic::bgImageColorList()
{
    // Eight entries, as many as bgImageList builds.
    static const QStringList list = latin1List({
        "0xFFf3f3f3", "0xFFecece3", "0xFFb0d2f9", "0xFFe3fae8",
        "0xFFf7e5e4", "0xFFeddbcd", "0xFFdec392", "0xFFd9c7a4",
    });
    return list;
}

std::optional<QColor> EditorConfigLogic::colorFromText(const QString &text)
{
    const auto argb = EditorHighlightColors::parseColorInt(text);
    if (!argb) return std::nullopt;
    // fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor would drop. As ARGB,
    // 0xFF252a38 is alpha 255, red 37, green 42, blue 56.
    return QColor::fromRgba(QRgb(*argb));
}

// ---- life cycle -----------------------------------------------------------------------------

void EditorConfigLogic::installGroup(ConfigGroup group, GroupHooks hooks)
{
    // Hooks with no function at all remove the group; otherwise they replace the earlier set
    // whole, without merging. An installed load hook does not run for a logic that has already
    // loaded.
    if (!hooks.load && !hooks.accountChanged && !hooks.ready) groupRegistry().erase(group);
    else groupRegistry()[group] = std::move(hooks);
}

// Reads nothing from the store; that waits for onInit. Without given neighbours the production
// ones are used, and both word lists start as the shared empty list so that they are never null.
EditorConfigLogic::EditorConfigLogic(std::shared_ptr<EditorConfigNeighbours> neighbours)
    : m_neighbours(neighbours ? std::move(neighbours) : EditorConfigNeighbours::production()),
      m_diySensitiveList(emptyWordList()), m_cloudSensitiveWords(emptyWordList())
{
}

EditorConfigLogic::~EditorConfigLogic() = default;

std::shared_ptr<EditorConfigLogic> EditorConfigLogic::registerGlobal(std::shared_ptr<EditorConfigNeighbours> neighbours)
{
    // An instance that is already registered wins, and the neighbours passed in are then ignored.
    if (Get::isRegistered<EditorConfigLogic>()) return Get::find<EditorConfigLogic>();
    return Get::put(std::make_shared<EditorConfigLogic>(std::move(neighbours)));
}

void EditorConfigLogic::onInit()
{
    // A second call must not load again: that would overwrite members with stored values while a
    // detached write may still be on its way.
    if (m_loaded) return;
    load();
}

void EditorConfigLogic::onClose()
{
    // The flag covers work that is already queued, such as the next-frame callback from load(),
    // which clearing the subscriptions does not reach.
    m_closed = true;
    m_subscriptions.clear();
}

void EditorConfigLogic::runGroupLoad(ConfigGroup group)
{
    const auto &groups = groupRegistry();
    // A group without an installed hook, or with hooks but no load function, is skipped.
    if (auto it = groups.find(group); it != groups.end() && it->second.load) it->second.load(*this);
}

// Reads all groups from the store. Within a group the built-in read comes first and the hook after
// it, so a hook finds the members filled. Account events are subscribed after the reads, so no
// handler is registered by this load while members are half filled.
void EditorConfigLogic::load()
{
    // 1. The keep-awake lock follows the stored switch at once, on or off.
    m_isScreenAlwaysOn = readStored<bool>(KEY("isScreenAlwaysOn")).value_or(false);
    m_neighbours->setKeepAwake(m_isScreenAlwaysOn);
    // 2.
    loadTypingEffect();
    runGroupLoad(ConfigGroup::typingEffect);
    // 3.
    loadPlainKeys();
    // 4.
    loadGridLineConfig();
    runGroupLoad(ConfigGroup::gridLines);
    loadEditorHighlightConfig();
    runGroupLoad(ConfigGroup::highlights);
    {
        const QString key = QString::fromLatin1(kCharacterHighlightModeKey);
        const auto stored = readStoredInt(key);
        // Writes the default only when the key is absent. A value of another type also gives no
        // `stored`, but it is left in the store.
        if (!stored && !HiveUtil().containsKey(key)) write(key, HiveValue(1));
        // Only the member is brought into range: a stored 9 acts as 3 and stays 9 in the store.
        m_characterHighlightModeIndex = std::clamp(stored.value_or(1), 0, 3);
    }
    // 5.
    loadFontKeys();
    // 6.
    loadEditorCursorConfig();
    runGroupLoad(ConfigGroup::cursor);
    // 7.
    loadLayoutKeys();
    // 8.
    loadBackgroundGroup();
    runGroupLoad(ConfigGroup::backgrounds);
    loadChromePaletteGroup();
    runGroupLoad(ConfigGroup::chromePalette);
    // 9.
    loadSensitiveGroup();
    // 10.
    loadCloudBgCache();
    runGroupLoad(ConfigGroup::ownedCloudBackgrounds);
    // Has to follow loadSensitiveGroup(), which fills the same members from the ownerless mirrors;
    // the other way round those would replace the owned list.
    loadCloudSensitiveCache();
    // 11.
    subscribeAccountEvents();
    m_loaded = true;

    // Puts the ready step one frame later, so that load() returns first.
    core::Scheduler::instance().nextFrame(
        [this] {
            // onClose() may have run between load() and this frame.
            if (m_closed) return;
            onBackgroundsReady();
            for (ConfigGroup group : {ConfigGroup::backgrounds, ConfigGroup::chromePalette}) {
                const auto &groups = groupRegistry();
                if (auto it = groups.find(group); it != groups.end() && it->second.ready) it->second.ready(*this);
            }
        },
        this);
}

void EditorConfigLogic::loadPlainKeys()
{
    HiveUtil hive;
    auto loadBool = [&](const QString &key, bool fallback, bool writeDefault) {
        // A readable value is taken as it is. Otherwise the fallback applies, and it is stored
        // only if the caller asks for that and the key is absent, so a value of the wrong type is
        // not overwritten.
        if (auto v = readStored<bool>(key)) return *v;
        if (writeDefault && !hive.containsKey(key)) write(key, HiveValue(fallback));
        return fallback;
    };
    auto loadDouble = [&](const QString &key, double fallback) {
        // Whole numbers pass too: a stored integer 1 is read as 1.0 and is not rewritten.
        if (auto v = readStored<double>(key)) return *v;
        if (!hive.containsKey(key)) write(key, HiveValue(fallback));
        return fallback;
    };

    m_isJumpToRecentChapter = loadBool(KEY("isJumpToRecentChapter"), true, true);
    m_isCompletePunctuation = loadBool(KEY("isCompletePunctuation"), false, true);
    m_enterChapterLocationIndex =
        clampIndex(readStoredInt(KEY("enterChapterLocationIndex")).value_or(0), enterChapterLocationList().size());
    m_isEnableKeyboardSound = loadBool(KEY("isEnableKeyboardSound"), false, false);
    {
        const QString key = KEY("keyboardSoundSetName");
        const QStringList names = m_neighbours->keyboardSoundSetNames();
        const std::optional<QString> stored = readStored<QString>(key);
        // With no set names to compare against, the stored name is kept instead of being judged
        // unknown.
        if (stored && (names.isEmpty() || names.contains(*stored))) {
            m_keyboardSoundSetName = *stored;
        } else {
            // None stored, or a set this release does not have: the first set, as the
            // settings show it, and stored so that both agree from now on.
            m_keyboardSoundSetName = names.value(0);
            // Two cases write: a readable but unknown name, and an absent key. A value of another
            // type gives no `stored` while its key exists, so it stays.
            if (!names.isEmpty() && (stored || !hive.containsKey(key))) write(key, HiveValue(m_keyboardSoundSetName));
        }
    }
    // Cleaned after the read, in memory only: a stored 2.5 plays as 1.0 and the store keeps 2.5.
    m_keyboardSoundVolume = sanitizeVolume(loadDouble(KEY("keyboardSoundVolume"), 1.0));
    m_keyboardSoundPlaybackRate = loadDouble(KEY("keyboardSoundPlaybackRate"), 1.0);
    m_feePer1kWords = sanitizeFee(loadDouble(KEY("feePer1kWords"), 0.0));
    m_isShowSystemTime = loadBool(KEY("isShowSystemTime"), true, true);
    m_isShowWordCount = loadBool(KEY("isShowWordCount"), true, true);
    m_isShowTodayCodeWordPlan = loadBool(KEY("isShowTodayCodeWordPlan"), true, true);
    m_isShowRealTimeWriteSpeed = loadBool(KEY("isShowRealTimeWriteSpeed"), true, true);
    m_isEnableFishingReminder = loadBool(KEY("isEnableFishingReminder"), false, false);
    m_isShowQuickInput = loadBool(KEY("isShowQuickInput"), false, false);
    m_isHideBottomToolBar = loadBool(KEY("isHideBottomToolBar"), false, false);
}

// Unlike the plain keys, these write no defaults. The own-colour switch must be known before the
// index is judged, because it decides which list the index points into.
void EditorConfigLogic::loadFontKeys()
{
    m_isChapterFontBold = readStored<bool>(KEY("isChapterFontBold")).value_or(false);
    m_fontColorIndex = readStoredInt(KEY("fontColorIndex")).value_or(0);
    m_isFontUseDIYColor = readStored<bool>(KEY("isFontUseDIYColor")).value_or(false);
    m_diyFontColorList = readStored<QStringList>(KEY("diyFontColorList")).value_or(QStringList());
    // A preset index is brought into the preset table; an own-colour index that points
    // nowhere is left alone and shows the first preset (see currentFontColor), so the
    // author's choice comes back once the colour list is in order again.
    if (!m_isFontUseDIYColor) m_fontColorIndex = clampIndex(m_fontColorIndex, fontColorList().size());
}

void EditorConfigLogic::loadLayoutKeys()
{
    HiveUtil hive;
    auto loadIndex = [&](const QString &key, int fallback, bool writeDefault, qsizetype tableSize) {
        auto v = readStoredInt(key);
        // The fallback is stored before clamping, so it must itself be a valid index of its table.
        if (!v && writeDefault && !hive.containsKey(key)) write(key, HiveValue(fallback));
        // Readers index the tables directly: an index from an older or damaged store is
        // brought into range here (and left as it is in the store).
        return clampIndex(v.value_or(fallback), tableSize);
    };
    auto loadBool = [&](const QString &key, bool fallback, bool writeDefault) {
        if (auto v = readStored<bool>(key)) return *v;
        if (writeDefault && !hive.containsKey(key)) write(key, HiveValue(fallback));
        return fallback;
    };

    m_fontSizeIndex = loadIndex(KEY("fontSizeIndex"), 6, true, fontSizeList().size());
    m_rowSpacingIndex = loadIndex(KEY("rowSpacingIndex"), 8, true, rowSpacingList().size());
    m_wordSpacingIndex = loadIndex(KEY("wordSpacingIndex"), 1, true, wordSpacingList().size());
    m_isFormatIntent = loadBool(KEY("isFormatIntent"), true, true);
    {
        const QString key = KEY("emptyRowCountIndex");
        const bool exists = hive.containsKey(key);
        // The new key decides by its presence, not by its readability: if it exists with a wrong
        // type, the legacy value is not consulted and the index becomes 0.
        std::optional<int> raw = exists ? readStoredInt(key) : readStoredInt(QString::fromLatin1(kLegacyEmptyRowCountKey));
        const int value = raw.value_or(0);
        // A legacy value of 7 is clamped to 4, the last entry, and stored under the new key. The
        // same 7 under the new key is also rewritten as 4, while a valid 2 causes no write.
        m_emptyRowCountIndex = clampIndex(value, emptyRowCountList().size());
        // The legacy key stays as it is; a stored value of another type is left alone too.
        if (!exists || (raw && m_emptyRowCountIndex != value)) write(key, HiveValue(m_emptyRowCountIndex));
    }
    m_isFormatRemoveSpace = loadBool(KEY("isFormatRemoveSpace"), false, false);
    m_horizontalMarginIndex = loadIndex(KEY("horizontalMarginIndex"), 0, false, horizontalMarginList().size());
    m_isAdaptiveEditorScroll = loadBool(KEY("isAdaptiveEditorScroll"), true, true);
    m_bottomMarginIndex = loadIndex(KEY("bottomMarginIndex"), 0, false, bottomMarginList().size());
}

void EditorConfigLogic::loadSensitiveGroup()
{
    m_isSensitiveHighlight = readStored<bool>(KEY("isSensitiveHighlight")).value_or(false);
    {
        const QString key = KEY("isUseLocalSensitive");
        const auto v = readStored<bool>(key);
        if (!v && !HiveUtil().containsKey(key)) write(key, HiveValue(true));
        m_isUseLocalSensitive = v.value_or(true);
    }
    m_isUseNovelPlatformSensitive = readStored<bool>(KEY("isUseNovelPlatformSensitive")).value_or(false);
    m_isUseDiySensitive = readStored<bool>(KEY("isUseDiySensitive")).value_or(false);
    // Goes through the snapshot helper so that loading identical words keeps the existing object.
    replaceSnapshotIfChanged(m_diySensitiveList, readStored<QStringList>(KEY("diySensitiveList")).value_or(QStringList()));
    // This is only the author's switch. isUseCloudSensitive() combines it with ownership, so the
    // choice survives a change of account.
    m_isUseCloudSensitiveStored = readStored<bool>(KEY("isUseCloudSensitive")).value_or(false);

    // The mirrors carry no owner: whatever they hold is replaced or hidden by the owned
    // cache read later in the load.
    m_cloudSensitiveEnabled = readStored<bool>(QString::fromLatin1(kCloudSensitiveEnabledKey)).value_or(false);
    m_cloudSensitiveLimit = readStored<qint64>(QString::fromLatin1(kCloudSensitiveLimitKey)).value_or(0);
    m_cloudSensitiveItems.clear();
    for (const QString &text : readStored<QStringList>(QString::fromLatin1(kCloudSensitiveListKey)).value_or(QStringList())) {
        // With exceptions turned off, broken text gives a discarded value that is not an object,
        // so a damaged entry is skipped and the rest still load.
        const core::Json item = core::Json::parse(text.toStdString(), nullptr, false);
        if (!item.is_object()) continue;
        m_cloudSensitiveItems.append(EditorSensitiveWordItemEntity::fromJson(item));
    }
}

void EditorConfigLogic::loadCloudSensitiveCache()
{
    m_cloudSensitiveItems.clear();
    // Without an owner the cloud getters show nothing. The reset therefore hides whatever the
    // mirrors supplied unless a usable cache follows.
    m_cloudSensitiveOwnerId.reset();
    const auto text = readStored<QString>(QString::fromLatin1(kCloudSensitiveCacheKey));
    if (text) {
        const core::Json stored = core::Json::parse(text->toStdString(), nullptr, false);
        if (stored.is_object()) {
            const auto owner = stored.find("ownerId");
            // A missing or null owner is accepted and the list is read, but with no owner set it
            // stays hidden. An owner of another type, such as a string, rejects the whole cache.
            const bool ownerReadable = owner == stored.end() || owner->is_null() || owner->is_number_integer();
            if (ownerReadable) {
                if (owner != stored.end() && owner->is_number_integer()) {
                    // An unsigned value above the signed 64-bit range is capped instead of turning
                    // negative: 9223372036854775808 becomes 9223372036854775807. Negative numbers
                    // take the signed branch.
                    m_cloudSensitiveOwnerId = owner->is_number_unsigned()
                        ? qint64(std::min<quint64>(owner->get<quint64>(), quint64(std::numeric_limits<qint64>::max())))
                        : owner->get<qint64>();
                }
                const auto list = EditorSensitiveWordListEntity::fromJson(stored);
                m_cloudSensitiveEnabled = list.enabled;
                m_cloudSensitiveLimit = list.limit;
                m_cloudSensitiveItems = list.items;
            } else {
                LogUtil::w(QStringLiteral("云端敏感词缓存的归属无法识别，已忽略"));
            }
        }
    }
    // Runs also when no cache was usable, so that the word snapshot matches the list emptied
    // above.
    refreshCloudSensitiveWords();
}

void EditorConfigLogic::subscribeAccountEvents()
{
    // Clearing first keeps a repeated call from handling each event twice.
    m_subscriptions.clear();
    m_subscriptions.push_back(
        eventBus.on<AccountSessionChangedEvent>([this](const AccountSessionChangedEvent &) { onAccountEvent(true); }));
    m_subscriptions.push_back(
        eventBus.on<AccountSessionReadyEvent>([this](const AccountSessionReadyEvent &) { onAccountEvent(false); }));
    m_subscriptions.push_back(
        eventBus.on<UserInfoUpdatedEvent>([this](const UserInfoUpdatedEvent &) { onAccountEvent(false); }));
}

// Handles a session change, a session becoming ready and updated user data. The palette is
// invalidated before changed() goes out, so slots do not read colours cached for the earlier
// state. The group hooks come last.
void EditorConfigLogic::onAccountEvent(bool sessionChanged)
{
    if (m_closed) return;
    // The own and cloud word indexes were built for the previous account.
    if (sessionChanged) m_neighbours->clearCustomSensitiveIndexes();
    // The cloud lists are not reloaded: their getters check the owner at every call.
    invalidateEditorThemePalette();
    emit changed();
    startBackgroundBaseColorRefresh();
    for (ConfigGroup group : {ConfigGroup::chromePalette, ConfigGroup::backgrounds}) {
        const auto &groups = groupRegistry();
        if (auto it = groups.find(group); it != groups.end() && it->second.accountChanged) it->second.accountChanged(*this);
    }
}

// ---- writes and setters -------------------------------------------------------------------

void EditorConfigLogic::write(const QString &key, const HiveValue &value) const
{
    // Despite its name, setBool receives a HiveValue of any type here: strings, lists and numbers
    // take this path too.
    QCoro::Task<> task = HiveUtil().setBool(key, value);
    // Nobody waits for the result. The member already holds the new value, so a failed write does
    // not undo the setting in the running editor.
    core::spawnDetached(settleWrite(std::move(task), key), QStringLiteral("EditorConfigLogic.write"));
}

// Shared path of the plain setters. It does not compare with the old value, so setting the same
// value again still writes and emits. The overloads differ in the type they store, which must
// match what the loader of that key reads back.
void EditorConfigLogic::setAndNotify(bool &member, bool value, const char *key)
{
    member = value;
    write(QString::fromLatin1(key), HiveValue(value));
    emit changed();
}

void EditorConfigLogic::setAndNotify(int &member, int value, const char *key)
{
    member = value;
    write(QString::fromLatin1(key), HiveValue(value));
    emit changed();
}

void EditorConfigLogic::setAndNotify(double &member, double value, const char *key)
{
    member = value;
    write(QString::fromLatin1(key), HiveValue(value));
    emit changed();
}

void EditorConfigLogic::setLayout(int &member, int value, const char *key)
{
    // Returns early for an equal value, because a new layout revision tells listeners that the
    // text must be laid out again.
    if (member == value) return;
    member = value;
    write(QString::fromLatin1(key), HiveValue(value));
    notifyEditorTextLayoutChanged();
}

void EditorConfigLogic::setIsScreenAlwaysOn(bool value)
{
    m_isScreenAlwaysOn = value;
    write(KEY("isScreenAlwaysOn"), HiveValue(value));
    // The switch acts at once, as it does in load(), without waiting for the write.
    m_neighbours->setKeepAwake(value);
    emit changed();
}

void EditorConfigLogic::setIsJumpToRecentChapter(bool value) { setAndNotify(m_isJumpToRecentChapter, value, "isJumpToRecentChapter"); }
void EditorConfigLogic::setIsCompletePunctuation(bool value) { setAndNotify(m_isCompletePunctuation, value, "isCompletePunctuation"); }
void EditorConfigLogic::setEnterChapterLocationIndex(int value) { setAndNotify(m_enterChapterLocationIndex, value, "enterChapterLocationIndex"); }
// Changes the setting only. The sound manager learns of this and the other sound values through
// applyKeyboardSoundConfig().
void EditorConfigLogic::setIsEnableKeyboardSound(bool value) { setAndNotify(m_isEnableKeyboardSound, value, "isEnableKeyboardSound"); }

void EditorConfigLogic::setKeyboardSoundSetName(const QString &value)
{
    m_keyboardSoundSetName = value;
    write(KEY("keyboardSoundSetName"), HiveValue(value));
    emit changed();
}

void EditorConfigLogic::setKeyboardSoundPlaybackRate(double value) { setAndNotify(m_keyboardSoundPlaybackRate, value, "keyboardSoundPlaybackRate"); }
// Cleaned before storing, unlike at load time, so member and store agree: 1.7 is kept as 1.0 in
// both.
void EditorConfigLogic::setKeyboardSoundVolume(double value) { setAndNotify(m_keyboardSoundVolume, sanitizeVolume(value), "keyboardSoundVolume"); }
void EditorConfigLogic::setFeePer1kWords(double value) { setAndNotify(m_feePer1kWords, sanitizeFee(value), "feePer1kWords"); }
void EditorConfigLogic::setIsShowSystemTime(bool value) { setAndNotify(m_isShowSystemTime, value, "isShowSystemTime"); }
void EditorConfigLogic::setIsShowWordCount(bool value) { setAndNotify(m_isShowWordCount, value, "isShowWordCount"); }
void EditorConfigLogic::setIsShowTodayCodeWordPlan(bool value) { setAndNotify(m_isShowTodayCodeWordPlan, value, "isShowTodayCodeWordPlan"); }
void EditorConfigLogic::setIsShowRealTimeWriteSpeed(bool value) { setAndNotify(m_isShowRealTimeWriteSpeed, value, "isShowRealTimeWriteSpeed"); }
// The running timer is not touched here; applyFishingReminder() does that.
void EditorConfigLogic::setIsEnableFishingReminder(bool value) { setAndNotify(m_isEnableFishingReminder, value, "isEnableFishingReminder"); }
void EditorConfigLogic::setIsShowQuickInput(bool value) { setAndNotify(m_isShowQuickInput, value, "isShowQuickInput"); }
void EditorConfigLogic::setIsHideBottomToolBar(bool value) { setAndNotify(m_isHideBottomToolBar, value, "isHideBottomToolBar"); }
void EditorConfigLogic::setIsFontUseDIYColor(bool value) { setAndNotify(m_isFontUseDIYColor, value, "isFontUseDIYColor"); }
void EditorConfigLogic::setIsFormatIntent(bool value) { setAndNotify(m_isFormatIntent, value, "isFormatIntent"); }
void EditorConfigLogic::setIsFormatRemoveSpace(bool value) { setAndNotify(m_isFormatRemoveSpace, value, "isFormatRemoveSpace"); }
void EditorConfigLogic::setIsAdaptiveEditorScroll(bool value) { setAndNotify(m_isAdaptiveEditorScroll, value, "isAdaptiveEditorScroll"); }
// Not clamped, because the index may refer to the presets or to the own colours;
// currentFontColor() checks it against the right list.
void EditorConfigLogic::setFontColorIndex(int value) { setAndNotify(m_fontColorIndex, value, "fontColorIndex"); }
// Stored as given; emptyRowCount() clamps on each read, and so does bottomPadding() for the index
// below.
void EditorConfigLogic::setEmptyRowCountIndex(int value) { setAndNotify(m_emptyRowCountIndex, value, "emptyRowCountIndex"); }
void EditorConfigLogic::setBottomMarginIndex(int value) { setAndNotify(m_bottomMarginIndex, value, "bottomMarginIndex"); }

// These four go through setLayout and raise the layout revision, which the setters above do not.
void EditorConfigLogic::setFontSizeIndex(int value) { setLayout(m_fontSizeIndex, value, "fontSizeIndex"); }
void EditorConfigLogic::setRowSpacingIndex(int value) { setLayout(m_rowSpacingIndex, value, "rowSpacingIndex"); }
void EditorConfigLogic::setWordSpacingIndex(int value) { setLayout(m_wordSpacingIndex, value, "wordSpacingIndex"); }
void EditorConfigLogic::setHorizontalMarginIndex(int value) { setLayout(m_horizontalMarginIndex, value, "horizontalMarginIndex"); }

void EditorConfigLogic::setIsChapterFontBold(bool value)
{
    if (m_isChapterFontBold == value) return;
    m_isChapterFontBold = value;
    write(KEY("isChapterFontBold"), HiveValue(value));
    notifyEditorTextLayoutChanged();
}

void EditorConfigLogic::setCharacterHighlightModeIndex(int value)
{
    // Clamped before the comparison, so asking for 7 while 3 is set counts as no change and raises
    // no revision.
    const int clamped = std::clamp(value, 0, 3);
    if (clamped == m_characterHighlightModeIndex) return;
    m_characterHighlightModeIndex = clamped;
    write(QString::fromLatin1(kCharacterHighlightModeKey), HiveValue(clamped));
    ++m_characterHighlightModeRevision;
    emit characterHighlightModeRevisionChanged(m_characterHighlightModeRevision);
    emit changed();
}

void EditorConfigLogic::addDiyFontColor(const QColor &color)
{
    // Appended at the end, so indexes already pointing into the list keep their colour. Duplicates
    // are allowed, and the new colour is not selected.
    m_diyFontColorList.append(ColorUtil::toHex(color));
    write(KEY("diyFontColorList"), HiveValue(m_diyFontColorList));
    emit changed();
}

void EditorConfigLogic::removeDiyFontColor(int index)
{
    // An index outside the list is ignored, without a write or a signal.
    if (index < 0 || index >= m_diyFontColorList.size()) return;
    m_diyFontColorList.removeAt(index);
    write(KEY("diyFontColorList"), HiveValue(m_diyFontColorList));
    emit changed();
}

void EditorConfigLogic::applyKeyboardSoundConfig()
{
    // Hands over all four values together, so after several setters one call is enough.
    m_neighbours->setupSoundConfig(m_isEnableKeyboardSound, m_keyboardSoundSetName, m_keyboardSoundVolume,
                                   m_keyboardSoundPlaybackRate);
}

void EditorConfigLogic::applyFishingReminder()
{
    m_neighbours->syncFishingReminderTimer();
}

void EditorConfigLogic::playKeyboardSoundSample()
{
    m_neighbours->testPlaySound();
}

void EditorConfigLogic::notifyEditorTextLayoutChanged()
{
    // The counter moves before either signal, so slots of both see the new revision. The specific
    // signal goes first, then the general one.
    ++m_editorTextLayoutRevision;
    emit editorTextLayoutRevisionChanged(m_editorTextLayoutRevision);
    emit changed();
}

void EditorConfigLogic::notifyHighlightConfigurationSaved()
{
    // Raises only the highlight revision; changed() is not emitted here.
    ++m_highlightRevision;
    emit highlightRevisionChanged(m_highlightRevision);
}

// ---- derived values ---------------------------------------------------------------------------

int EditorConfigLogic::bodyFontPixelSize() const
{
    // The default index 6 gives entry 7 and so 17 pixels; the whole range is 11 to 40. The clamp
    // is needed because the setter takes any number.
    return fontSizeList().at(clampIndex(m_fontSizeIndex, fontSizeList().size())) + 10;
}

int EditorConfigLogic::bodyFontWeight() const
{
    return m_isChapterFontBold ? 600 : 400;
}

double EditorConfigLogic::rowSpacingFactor() const
{
    return rowSpacingList().at(clampIndex(m_rowSpacingIndex, rowSpacingList().size()));
}

double EditorConfigLogic::wordSpacingPixels() const
{
    // The table is shared in shape with the row spacing, but here the entry counts as pixels, not
    // as a factor: index 1 adds 1.1 pixels.
    return wordSpacingList().at(clampIndex(m_wordSpacingIndex, wordSpacingList().size()));
}

int EditorConfigLogic::emptyRowCount() const
{
    return emptyRowCountList().at(clampIndex(m_emptyRowCountIndex, emptyRowCountList().size()));
}

double EditorConfigLogic::horizontalPadding(double width) const
{
    const int value = horizontalMarginList().at(clampIndex(m_horizontalMarginIndex, horizontalMarginList().size()));
    // The margin grows by 10 per step from 20, but both sides together leave at least 160 for the
    // text while the width allows it. At width 800, index 5 gives min(70, 320) = 70; at 180 the
    // limit gives 10; at 100 it would be -30 and becomes 0.
    return std::max(0.0, std::min(10.0 * value + 20.0, (width - 160.0) / 2.0));
}

double EditorConfigLogic::bottomPadding(double visibleHeight) const
{
    const int value = bottomMarginList().at(clampIndex(m_bottomMarginIndex, bottomMarginList().size()));
    // The entry is a percentage of the visible height plus a fixed 20: height 600 with entry 50
    // gives 320.
    return visibleHeight * value / 100.0 + 20.0;
}

// An own colour is used if its index lies in the list and its text can be parsed; otherwise the
// presets decide.
QColor EditorConfigLogic::currentFontColor() const
{
    if (m_isFontUseDIYColor) {
        if (m_fontColorIndex >= 0 && m_fontColorIndex < m_diyFontColorList.size()) {
            if (auto color = colorFromText(m_diyFontColorList.at(m_fontColorIndex))) return *color;
        }
    }
    // An own colour that points nowhere shows the first preset.
    const int index = m_isFontUseDIYColor ? 0 : clampIndex(m_fontColorIndex, fontColorList().size());
    // In the dark theme the first preset turns into a light grey, red, green and blue 233 at 80
    // percent opacity. The other presets stay as chosen in both themes.
    if (index == 0 && isDarkTheme()) return QColor::fromRgba(0xCCE9E9E9u);
    // Dereferenced without a check, so each text in fontColorList() must be one that
    // colorFromText() can parse.
    return *colorFromText(fontColorList().at(index));
}

bool EditorConfigLogic::isDarkTheme() const
{
    try {
        return ThemeUtil::isDarkMode();
    } catch (const std::exception &error) {
        // A damaged appearance setting must not stop the editor from drawing its text.
        if (!m_warnedDarkMode) {
            // Remembered so that the warning is logged once per object; this runs for each colour
            // lookup on the first preset.
            m_warnedDarkMode = true;
            LogUtil::w(QStringLiteral("读取深色模式失败，按浅色处理：") + QString::fromUtf8(error.what()));
        }
        return false;
    }
}

// ---- sensitive words --------------------------------------------------------------------------

bool EditorConfigLogic::isUseCloudSensitive() const
{
    // The stored switch alone is not enough: after a change of account it reads as off, and it is
    // on again once the owner is back.
    return m_isUseCloudSensitiveStored && ownsCloudSensitive();
}

void EditorConfigLogic::setIsSensitiveHighlight(bool value) { setAndNotify(m_isSensitiveHighlight, value, "isSensitiveHighlight"); }
void EditorConfigLogic::setIsUseLocalSensitive(bool value) { setAndNotify(m_isUseLocalSensitive, value, "isUseLocalSensitive"); }
void EditorConfigLogic::setIsUseNovelPlatformSensitive(bool value) { setAndNotify(m_isUseNovelPlatformSensitive, value, "isUseNovelPlatformSensitive"); }
void EditorConfigLogic::setIsUseDiySensitive(bool value) { setAndNotify(m_isUseDiySensitive, value, "isUseDiySensitive"); }
// Stores the choice even when the session owns no list; the getter may then still answer false.
void EditorConfigLogic::setIsUseCloudSensitive(bool value) { setAndNotify(m_isUseCloudSensitiveStored, value, "isUseCloudSensitive"); }

void EditorConfigLogic::setDiySensitiveList(const QStringList &words)
{
    // The write and the signal below happen even for identical words, but the snapshot object then
    // stays the same.
    replaceSnapshotIfChanged(m_diySensitiveList, words);
    write(KEY("diySensitiveList"), HiveValue(words));
    emit changed();
}

// True only while a recorded owner, a login, a ready session and an equal user id come together.
// It is asked anew on each call, so a change of account hides the lists without any of them being
// cleared.
bool EditorConfigLogic::ownsCloudSensitive() const
{
    if (!m_cloudSensitiveOwnerId || !m_neighbours->isLogin() || !m_neighbours->isSessionReady()) return false;
    const std::optional<qint64> user = m_neighbours->userId();
    return user && *user == *m_cloudSensitiveOwnerId;
}

EditorConfigLogic::WordList EditorConfigLogic::cloudSensitiveWords() const
{
    return ownsCloudSensitive() ? m_cloudSensitiveWords : emptyWordList();
}

QList<EditorSensitiveWordItemEntity> EditorConfigLogic::cloudSensitiveList() const
{
    return ownsCloudSensitive() ? m_cloudSensitiveItems : QList<EditorSensitiveWordItemEntity>();
}

qint64 EditorConfigLogic::cloudSensitiveLimit() const
{
    return ownsCloudSensitive() ? m_cloudSensitiveLimit : 0;
}

bool EditorConfigLogic::cloudSensitiveEnabled() const
{
    return ownsCloudSensitive() && m_cloudSensitiveEnabled;
}

void EditorConfigLogic::updateCloudSensitiveWordList(const EditorSensitiveWordListEntity &list)
{
    // Without a ready session there is no account to record as owner, so the list is dropped and
    // the old one stays.
    if (!m_neighbours->isLogin() || !m_neighbours->isSessionReady()) return;
    const std::optional<qint64> user = m_neighbours->userId();
    if (!user) return;
    m_cloudSensitiveOwnerId = user;
    m_cloudSensitiveEnabled = list.enabled;
    m_cloudSensitiveLimit = list.limit;
    m_cloudSensitiveItems = list.items;
    saveCloudSensitiveList();
    emit changed();
}

void EditorConfigLogic::replaceCloudSensitiveWordList(const QList<EditorSensitiveWordItemEntity> &items)
{
    if (!m_neighbours->isLogin() || !m_neighbours->isSessionReady()) return;
    const std::optional<qint64> user = m_neighbours->userId();
    if (!user) return;
    // Takes the current user as owner, as updateCloudSensitiveWordList does, but replaces only the
    // words and leaves enabled and limit alone.
    m_cloudSensitiveOwnerId = user;
    m_cloudSensitiveItems = items;
    saveCloudSensitiveList();
    emit changed();
}

void EditorConfigLogic::removeCloudSensitiveWord(qint64 id)
{
    // Another account's list is not this account's to edit, even though the store holds it.
    if (!ownsCloudSensitive()) return;
    // An unknown id removes nothing; the list is still saved and changed() is still emitted.
    m_cloudSensitiveItems.removeIf([id](const EditorSensitiveWordItemEntity &item) { return item.id == id; });
    saveCloudSensitiveList();
    emit changed();
}

void EditorConfigLogic::clearCloudSensitiveWordList()
{
    if (!ownsCloudSensitive()) return;
    // The owner stays recorded, so the session now owns an empty list rather than none.
    m_cloudSensitiveItems.clear();
    saveCloudSensitiveList();
    emit changed();
}

void EditorConfigLogic::refreshCloudSensitiveWords()
{
    QStringList words;
    words.reserve(m_cloudSensitiveItems.size());
    for (const auto &item : std::as_const(m_cloudSensitiveItems))
        if (!item.word.isEmpty()) words.append(item.word);
    replaceSnapshotIfChanged(m_cloudSensitiveWords, words);
}

void EditorConfigLogic::saveCloudSensitiveList()
{
    // Comes first, so that the words match the items before the caller emits changed().
    refreshCloudSensitiveWords();

    core::Json items = core::Json::array();
    QStringList mirror;
    mirror.reserve(m_cloudSensitiveItems.size());
    for (const auto &item : std::as_const(m_cloudSensitiveItems)) {
        core::Json json = item.toJson();
        // Each item becomes one JSON text in the mirror, the form loadSensitiveGroup() parses; the
        // cache keeps the same items as real JSON objects.
        mirror.append(QString::fromStdString(json.dump()));
        items.push_back(std::move(json));
    }
    core::Json stored = core::Json::object();
    stored["ownerId"] = m_cloudSensitiveOwnerId ? core::Json(*m_cloudSensitiveOwnerId) : core::Json(nullptr);
    stored["enabled"] = m_cloudSensitiveEnabled;
    stored["limit"] = m_cloudSensitiveLimit;
    stored["items"] = std::move(items);

    // Four separate writes. At the next start the owned cache is read after the mirrors and
    // decides what is shown.
    write(QString::fromLatin1(kCloudSensitiveCacheKey), HiveValue(QString::fromStdString(stored.dump())));
    write(QString::fromLatin1(kCloudSensitiveEnabledKey), HiveValue(m_cloudSensitiveEnabled));
    write(QString::fromLatin1(kCloudSensitiveLimitKey), HiveValue(m_cloudSensitiveLimit));
    write(QString::fromLatin1(kCloudSensitiveListKey), HiveValue(mirror));
}

SensitiveWordSources EditorConfigLogic::sensitiveWordSources() const
{
    SensitiveWordSources sources;
    // Filled in even when highlighting is off, so the result still tells which session it belongs
    // to.
    sources.sessionGeneration = m_neighbours->sessionGeneration();
    sources.highlight = m_isSensitiveHighlight;
    if (!m_isSensitiveHighlight) return sources;
    sources.useLocal = m_isUseLocalSensitive;
    sources.useNovelPlatform = m_isUseNovelPlatformSensitive;
    if (m_isUseDiySensitive) sources.diyWords = m_diySensitiveList;
    // Needs both the author's switch and the enabled flag that came with the list; each of the two
    // calls also checks the owner.
    if (isUseCloudSensitive() && cloudSensitiveEnabled()) sources.cloudWords = m_cloudSensitiveWords;
    return sources;
}

// ---- typing effect --------------------------------------------------------------------------

void EditorConfigLogic::loadTypingEffect()
{
    // A missing or unreadable value is treated as index 0, and no default is written.
    m_typingEffect = typing_effect::fromIndex(readStoredInt(QStringLiteral("typingEffectIndex")).value_or(0));
}

void EditorConfigLogic::setTypingEffectIndex(int index)
{
    const TypingEffectType effect = typing_effect::fromIndex(index);
    // Compares effects, not numbers, so two indexes that map to the same effect count as no
    // change.
    if (effect == m_typingEffect) return;
    m_typingEffect = effect;
    // Stores the index of the resolved effect, not the number passed in.
    write(QStringLiteral("typingEffectIndex"), HiveValue(typing_effect::index(effect)));
    emit changed();
}
