/*
 * Keeps the process-wide memo display settings: reads them once, loads the chosen font, and
 * publishes changes to listeners. Font loading goes through loadFontFamily, reached from
 * refreshFont at start-up and on font list changes, and from apply when an update picks another
 * family. The two paths share the resolved family and a generation counter that lets a newer
 * result discard an older refresh. Updates queue on a chain of completers, and the coroutine
 * members hold a shared reference to the object, so it must be owned by a shared_ptr.
 */
#include "pages/memo/memo_editor_settings.h"

#include "core/singletons.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/state_error.h"
#include "utils/theme_util.h"

#include <QObject>

namespace {

// Holds the shared instance and, on first use, registers a reset that empties the slot. Tasks
// still running keep the old object alive through their own reference, while the next instancePtr
// call makes a new, uninitialized one.
std::shared_ptr<MemoEditorSettings> &memoEditorSettingsSlot()
{
    static std::shared_ptr<MemoEditorSettings> slot;
    static const bool registered = core::registerSingletonReset([] { memoEditorSettingsSlot().reset(); });
    Q_UNUSED(registered);
    return slot;
}

QString memoFontFamilyOf(const DynamicFontEntity &font)
{
    return font.fontFamily.optional().value_or(QString());
}

// "family|type|path": one load per font file until the font list changes.
QString memoFontLoadKey(const DynamicFontEntity &font)
{
    return memoFontFamilyOf(font) + QLatin1Char('|') + QString::number(font.type.optional().value_or(0))
        + QLatin1Char('|') + font.path.optional().value_or(QString());
}

// The first font wins when several share a family.
std::optional<DynamicFontEntity> memoFontNamed(const QList<DynamicFontEntity> &fonts, const QString &family)
{
    for (const DynamicFontEntity &font : fonts)
        if (memoFontFamilyOf(font) == family) return font;
    return std::nullopt;
}

// Runs one font load and passes its outcome to the completer, on which all callers sharing the
// load wait. The parameters are taken by value because the detached coroutine outlives the call
// that started it.
QCoro::Task<> memoRunFontLoad(std::function<QCoro::Task<>(DynamicFontEntity)> load, DynamicFontEntity font,
                              core::Completer<void> done)
{
    try {
        QCoro::Task<> loading = load(font);
        co_await loading;
        done.complete();
    } catch (...) {
        done.fail(std::current_exception());
    }
}

} // namespace

MemoEditorSettings &MemoEditorSettings::instance()
{
    return *instancePtr();
}

std::shared_ptr<MemoEditorSettings> MemoEditorSettings::instancePtr()
{
    std::shared_ptr<MemoEditorSettings> &slot = memoEditorSettingsSlot();
    if (!slot) slot = std::make_shared<MemoEditorSettings>(applicationDependencies());
    return slot;
}

MemoEditorSettings::Dependencies MemoEditorSettings::applicationDependencies()
{
    Dependencies d;
    d.readStored = [] { return HiveUtil().getString(QString::fromLatin1(kStorageKey)); };
    d.writeStored = [](QString json) { return HiveUtil().setString(QString::fromLatin1(kStorageKey), json); };
    d.fontList = [] { return ThemeUtil::allFontList(); };
    d.loadFont = [](DynamicFontEntity font) -> QCoro::Task<> {
        QCoro::Task<bool> loading = ThemeUtil::loadFontResource(std::move(font));
        const bool loaded = co_await loading;
        // Turns the false result into an exception, the form of failure that the loading code
        // handles.
        if (!loaded) throw StateError(QString::fromUtf8(kFontUnavailable));
    };
    d.watchFontList = [](QObject *context, std::function<void()> onChange) {
        QObject::connect(ThemeUtil::notifier(), &ThemeNotifier::fontListRevisionChanged, context,
                         [onChange](int) { onChange(); });
    };
    return d;
}

MemoEditorSettings::MemoEditorSettings(Dependencies dependencies) : m_dependencies(std::move(dependencies))
{
    // The first update waits on this tail too, so it must start out completed or that update would
    // never run.
    m_updateTail.complete();
}

MemoEditorSettings::~MemoEditorSettings()
{
    m_changes.dispose();
}

QCoro::Task<> MemoEditorSettings::initialize()
{
    const std::shared_ptr<MemoEditorSettings> self = shared_from_this();
    if (m_initialized) co_return;
    // Set before the first suspension, so an overlapping second call returns at once, even while
    // the font is still loading.
    m_initialized = true;

    // Whatever cannot be read or decoded leaves the defaults; nothing is reported.
    try {
        const QString stored = m_dependencies.readStored ? m_dependencies.readStored() : QString();
        if (!stored.isEmpty()) {
            // With exceptions off, malformed text gives a discarded value, which the next check
            // leaves out.
            const core::Json decoded = core::Json::parse(stored.toStdString(), nullptr, false);
            if (!decoded.is_discarded() && decoded.is_object()) m_preferences = MemoEditorPreferences::fromJson(decoded);
        }
    } catch (...) {
        m_preferences = MemoEditorPreferences();
    }

    if (m_dependencies.watchFontList) {
        m_fontListContext = std::make_unique<QObject>();
        // A weak reference, since this object owns the context the callback is tied to; a strong
        // one could keep the settings alive through their own callback.
        const std::weak_ptr<MemoEditorSettings> weak = self;
        m_dependencies.watchFontList(m_fontListContext.get(), [weak] {
            const std::shared_ptr<MemoEditorSettings> settings = weak.lock();
            if (!settings) return;
            // A rebuilt list may offer a different file under the same key, so finished loads are
            // forgotten too. Callers already waiting hold their own completer and still get its
            // result.
            settings->m_fontLoads.clear();
            core::spawnDetached(settings->refreshFont(), QStringLiteral("MemoEditorSettings.fontListChanged"));
        });
    }
    QCoro::Task<> refreshing = refreshFont();
    co_await refreshing;
}

QCoro::Task<> MemoEditorSettings::refreshFont()
{
    const std::shared_ptr<MemoEditorSettings> self = shared_from_this();
    // If one refresh takes generation 5 and another takes 6 while the first is loading, the first
    // finds 6 afterwards and leaves without publishing.
    const qint64 generation = ++m_fontGeneration;
    std::optional<QString> family;
    try {
        QCoro::Task<std::optional<QString>> loading = loadFontFamily(m_preferences.fontFamily);
        family = co_await loading;
    } catch (...) {
        LogUtil::w(QStringLiteral("备忘录显示字体不可用，使用默认字体：") + core::describeException(std::current_exception())
                   + QLatin1Char('\n'));
        // Only the family in use falls back; the chosen one in the preferences is kept, so a later
        // refresh can try it again.
        family.reset();
    }
    if (m_fontGeneration != generation) co_return;
    m_resolvedFontFamily = family;
    m_changes.notify();
}

// Returns the family once its font is loaded, none when no family is asked for, and throws when
// the list lacks it or the load fails.
QCoro::Task<std::optional<QString>> MemoEditorSettings::loadFontFamily(std::optional<QString> family)
{
    const std::shared_ptr<MemoEditorSettings> self = shared_from_this();
    if (!family) co_return std::nullopt;
    const std::optional<DynamicFontEntity> font = memoFontNamed(fonts(), *family);
    if (!font) throw StateError(QString::fromUtf8(kFontUnavailable));
    const QString key = memoFontLoadKey(*font);
    if (!m_fontLoads.contains(key)) {
        core::Completer<void> load;
        // Stored before the load starts, so a second caller for the same key waits on it instead
        // of starting another. A successful entry stays and lets later calls finish without
        // loading again.
        m_fontLoads.insert(key, load);
        core::spawnDetached(memoRunFontLoad(m_dependencies.loadFont, *font, load),
                            QStringLiteral("MemoEditorSettings.loadFont"));
    }
    const core::Completer<void> load = m_fontLoads.value(key);
    // The handler only notes the failure, because co_await is not allowed inside a catch block.
    bool failed = false;
    try {
        co_await load;
    } catch (...) {
        failed = true;
    }
    if (failed) {
        // A later attempt loads the file again.
        m_fontLoads.remove(key);
        co_await load; // rethrows the failure
    }
    co_return family;
}

QCoro::Task<> MemoEditorSettings::update(MemoEditorPreferences preferences)
{
    const std::shared_ptr<MemoEditorSettings> self = shared_from_this();
    // The JSON round trip checks the indexes: a display scale of 7 comes back as 1.
    const MemoEditorPreferences normalized = MemoEditorPreferences::fromJson(preferences.toJson());
    const core::Completer<void> previous = m_updateTail;
    core::Completer<void> tail;
    // The tail is replaced before anything is awaited, so a call arriving meanwhile queues behind
    // this one.
    m_updateTail = tail;
    co_await previous; // a tail never fails
    std::exception_ptr error;
    try {
        QCoro::Task<> applying = apply(normalized);
        co_await applying;
    } catch (...) {
        // Held back until the tail has completed; leaving earlier would block every later update.
        error = std::current_exception();
    }
    tail.complete();
    if (error) std::rethrow_exception(error);
}

QCoro::Task<> MemoEditorSettings::apply(MemoEditorPreferences preferences)
{
    const std::shared_ptr<MemoEditorSettings> self = shared_from_this();
    // When the family does not change, the one in use is kept, including none after a failed load.
    std::optional<QString> loaded = m_resolvedFontFamily;
    if (preferences.fontFamily != m_preferences.fontFamily) {
        QCoro::Task<std::optional<QString>> loading = loadFontFamily(preferences.fontFamily);
        loaded = co_await loading;
        // The list is looked up again because it may have changed while the load was suspended.
        if (preferences.fontFamily && !memoFontNamed(fonts(), *preferences.fontFamily))
            throw StateError(QString::fromUtf8(kFontRemoved));
    }
    // Stored before any member changes, so a failed write leaves the current preferences in force
    // and listeners untold.
    QCoro::Task<> writing = m_dependencies.writeStored(QString::fromStdString(preferences.toJson().dump()));
    co_await writing;
    // Makes a refresh still loading the previous font stale, so it cannot overwrite the family set
    // below.
    ++m_fontGeneration;
    m_preferences = preferences;
    m_resolvedFontFamily = loaded;
    m_changes.notify();
}

QList<DynamicFontEntity> MemoEditorSettings::fonts() const
{
    return m_dependencies.fontList ? m_dependencies.fontList() : QList<DynamicFontEntity>();
}

bool MemoEditorSettings::fontAvailable() const
{
    // Also false while a chosen font is still loading for the first time, as no family is resolved
    // yet.
    return !m_preferences.fontFamily || m_resolvedFontFamily == m_preferences.fontFamily;
}

QString MemoEditorSettings::fontLabel() const
{
    if (!m_preferences.fontFamily) return QStringLiteral("跟随界面字体");
    if (!fontAvailable()) return QStringLiteral("字体不可用，已使用默认");
    const std::optional<DynamicFontEntity> font = memoFontNamed(fonts(), *m_preferences.fontFamily);
    if (!font) return QStringLiteral("默认字体");
    return font->fontName.optional().value_or(QStringLiteral("默认字体"));
}
