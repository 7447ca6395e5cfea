#pragma once

// The memo editor's display settings, one per process: the preferences (stored as one
// JSON text under "memoEditorPreferences"), the font that is really loaded for them, and
// the listeners (the memo editor, the settings tab) told after every change.
//
// Start-up initialises it once, after the font lists. A rebuilt font list (an import, a
// deletion, the system fonts read again) reloads the chosen font; when it is gone the
// editor falls back to the interface font while the stored choice stays. Of overlapping
// font refreshes only the latest applies (a generation); loads of one font file are
// shared (keyed by family, type and path); updates run one after another. UI thread only.

#include "core/async.h"
#include "entity/font/dynamic_font_entity.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/memo/memo_editor_preferences.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

class MemoEditorSettings : public std::enable_shared_from_this<MemoEditorSettings> {
public:
    static constexpr const char *kStorageKey = "memoEditorPreferences";
    static constexpr const char *kFontUnavailable = "字体不可用";
    static constexpr const char *kFontRemoved = "字体已被移除";

    // Where the settings read and write, and the font services they use.
    struct Dependencies {
        std::function<QString()> readStored; // may throw
        std::function<QCoro::Task<>(QString json)> writeStored;
        std::function<QList<DynamicFontEntity>()> fontList;
        // Registers the font's glyph data; fails when it cannot be read.
        std::function<QCoro::Task<>(DynamicFontEntity font)> loadFont;
        // Calls `onChange` after each rebuild of the font list while `context` lives.
        std::function<void(QObject *context, std::function<void()> onChange)> watchFontList;
    };

    static MemoEditorSettings &instance();
    static std::shared_ptr<MemoEditorSettings> instancePtr();
    // The settings store and ThemeUtil's font list.
    static Dependencies applicationDependencies();

    // Made shared (its tasks hold it): std::make_shared<MemoEditorSettings>(…).
    explicit MemoEditorSettings(Dependencies dependencies);
    ~MemoEditorSettings();
    MemoEditorSettings(const MemoEditorSettings &) = delete;
    MemoEditorSettings &operator=(const MemoEditorSettings &) = delete;

    // Runs once (later calls return at once): reads the stored preferences (the defaults
    // for anything unreadable), follows the font list and loads the chosen font.
    QCoro::Task<> initialize();
    bool isInitialized() const { return m_initialized; }

    // Applies new preferences after every earlier update: loads a newly chosen font
    // (its failure, or "字体已被移除" when it left the list meanwhile, fails the update
    // and changes nothing), stores them, then publishes. Out-of-range indexes become
    // their defaults.
    QCoro::Task<> update(MemoEditorPreferences preferences);

    const MemoEditorPreferences &preferences() const { return m_preferences; }
    // The family in use; none for the interface font.
    const std::optional<QString> &resolvedFontFamily() const { return m_resolvedFontFamily; }
    qint64 fontGeneration() const { return m_fontGeneration; }
    // A copy of the current font list.
    QList<DynamicFontEntity> fonts() const;
    // No font chosen, or the chosen one is the one in use.
    bool fontAvailable() const;
    // "跟随界面字体", "字体不可用，已使用默认", or the chosen font's name ("默认字体" when the
    // list has no name for it).
    QString fontLabel() const;

    [[nodiscard]] EditorChangeNotifier::Subscription listen(std::function<void()> listener)
    {
        return m_changes.listen(std::move(listener));
    }

private:
    QCoro::Task<> refreshFont();
    QCoro::Task<std::optional<QString>> loadFontFamily(std::optional<QString> family);
    QCoro::Task<> apply(MemoEditorPreferences preferences);

    Dependencies m_dependencies;
    // Loads in progress or done, by "family|type|path".
    QHash<QString, core::Completer<void>> m_fontLoads;
    // Completes (never fails) when the last requested update has ended.
    core::Completer<void> m_updateTail;
    MemoEditorPreferences m_preferences;
    std::optional<QString> m_resolvedFontFamily;
    bool m_initialized = false;
    qint64 m_fontGeneration = 0;
    std::unique_ptr<QObject> m_fontListContext;
    EditorChangeNotifier m_changes;
};
