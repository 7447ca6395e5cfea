#pragma once

// Every preference of the book editor, in one app-wide controller.
//
// Each preference is a member kept in memory and written to the settings store under
// a fixed key the moment it changes; the write is started, never awaited, and the
// member stays authoritative for the run even when the write fails. Readers take the
// members directly. After every change `changed()` is emitted; three revision counters
// tell long-lived listeners about narrower changes (the text layout, the character
// highlight mode, the highlight configuration) and are delivered synchronously inside
// the setter that raises them.
//
// The controller is created once at start-up, after the settings store and before the
// screen tree, and registered in the locator under its type; registration loads every
// preference at once, in a fixed order (see `ConfigGroup` for the places where the
// later groups plug in). It is never torn down while the process runs. UI thread only.

#include "entity/editor/editor_background_entity.h"
#include "entity/sensitive/editor_sensitive_word_entity.h"
#include "event/event_bus.h"
#include "pages/book/highlights/editor_highlight_colors.h"
#include "pages/book/appearance/editor_cursor_config.h"
#include "pages/book/appearance/editor_theme_palette.h"
#include "pages/book/highlights/grid_line_painter.h"

#include <QCoro/QCoroTask>
#include <QMap>

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HiveValue;

// What the controller needs of subsystems that own the real thing. The production set
// answers with what exists today; each owner fills in its piece there when it lands
// (tests put in a double for all of them).
class EditorConfigNeighbours {
public:
    virtual ~EditorConfigNeighbours() = default;

    // KeyboardSoundManager: the names of its sound sets in their fixed order; the first
    // is the default set.
    virtual QStringList keyboardSoundSetNames() const = 0;
    // KeyboardSoundManager.setupSoundConfig: the four values for the next typed keys.
    virtual void setupSoundConfig(bool enabled, const QString &setName, double volume, double playbackRate) = 0;
    // KeyboardSoundManager.testPlaySound: one sample of the configured set at the
    // configured volume and rate (nothing until a player exists).
    virtual void testPlaySound() {}
    // BookEditorLogic.syncFishingReminderTimer: the open book editor hands
    // `isEnableFishingReminder` to its idle reminder; nothing when no editor is open.
    virtual void syncFishingReminderTimer() = 0;
    // SensitiveUtil.clearCustomIndexes: drops the indexes built from the own and the
    // cloud word lists.
    virtual void clearCustomSensitiveIndexes() = 0;
    // The account session.
    virtual bool isLogin() const = 0;
    virtual bool isSessionReady() const = 0;
    virtual std::optional<qint64> userId() const = 0;
    virtual qint64 sessionGeneration() const = 0;
    // The platform's keep-display-awake switch.
    virtual void setKeepAwake(bool on) = 0;

    // The production set: the account session (Account), the keep-awake service, the
    // open book editor's idle reminder, and no sound player until its subsystem plugs in.
    static std::shared_ptr<EditorConfigNeighbours> production();
};

// Which word lists a sensitive-word detection run uses; the lists are the controller's
// snapshots (null when the list does not take part).
struct SensitiveWordSources {
    bool highlight = false;
    bool useLocal = false;
    bool useNovelPlatform = false;
    std::shared_ptr<const QStringList> diyWords;
    std::shared_ptr<const QStringList> cloudWords;
    qint64 sessionGeneration = 0;
};

class EditorConfigLogic : public QObject {
    Q_OBJECT

public:
    using WordList = std::shared_ptr<const QStringList>;

    // The groups whose members other parts of the editor settings own. Each plugs its
    // loader in at a fixed place of the load; until one does, its members keep their
    // defaults. In load order:
    //   1 "isScreenAlwaysOn"
    //   2 typingEffect
    //   3 the plain keys "isJumpToRecentChapter" .. "isHideBottomToolBar"
    //   4 gridLines, highlights, then "CHARACTER_HIGHLIGHT_MODE"
    //   5 font weight and colour keys
    //   6 cursor
    //   7 sizes, spacing, formatting, margins
    //   8 backgrounds, chromePalette (with the sampled-colour cache)
    //   9 the sensitive-word switches and own words
    //  10 ownedCloudBackgrounds, then the cloud word list
    //  11 the account events
    enum class ConfigGroup {
        typingEffect,
        gridLines,
        highlights,
        cursor,
        backgrounds,
        chromePalette,
        ownedCloudBackgrounds,
    };
    struct GroupHooks {
        // At the group's place in the load.
        std::function<void(EditorConfigLogic &)> load;
        // After each account event, once the observers have been notified.
        std::function<void(EditorConfigLogic &)> accountChanged;
        // Once the first frame after registration has been drawn.
        std::function<void(EditorConfigLogic &)> ready;
    };
    // Installs (or, with empty hooks, removes) a group for controllers created later.
    static void installGroup(ConfigGroup group, GroupHooks hooks);

    explicit EditorConfigLogic(std::shared_ptr<EditorConfigNeighbours> neighbours = EditorConfigNeighbours::production());
    ~EditorConfigLogic() override;

    // Creates the controller and registers it under its type (loading it); returns the
    // registered one when there is one already.
    static std::shared_ptr<EditorConfigLogic> registerGlobal(
        std::shared_ptr<EditorConfigNeighbours> neighbours = EditorConfigNeighbours::production());

    // Locator hooks: the load on registration, and the close that cancels the account
    // subscriptions.
    void onInit();
    void onClose();
    bool isLoaded() const { return m_loaded; }
    bool isClosed() const { return m_closed; }

    // ---- fixed tables (never stored; an index member selects an entry) ----
    static const QList<int> &fontSizeList();           // 1..30; body font px = value + 10
    static const QList<double> &rowSpacingList();      // 1.0..4.0 in tenths; line height factor
    static const QList<double> &wordSpacingList();     // 1.0..4.0 in tenths; letter spacing px
    static const QList<int> &horizontalMarginList();   // 0..49
    static const QList<int> &bottomMarginList();       // 0..80
    static const QList<int> &emptyRowCountList();      // -1..3; -1 keeps the lines as typed
    static const QStringList &enterChapterLocationList();
    static const QStringList &fontColorList();         // 14 preset body text colours
    static const QStringList &bgColorList();           // 14 preset background colours
    static const QStringList &bgImageList();           // 8 built-in background images
    static const QStringList &bgImageColorList();      // their base colours

    // A stored colour text ("0x" + hexadecimal, or decimal) as 32-bit ARGB; nothing
    // when it is not a number.
    static std::optional<QColor> colorFromText(const QString &text);

    // ---- core members ----
    bool isScreenAlwaysOn() const { return m_isScreenAlwaysOn; }
    bool isJumpToRecentChapter() const { return m_isJumpToRecentChapter; }
    bool isCompletePunctuation() const { return m_isCompletePunctuation; }
    int enterChapterLocationIndex() const { return m_enterChapterLocationIndex; }
    bool isEnableKeyboardSound() const { return m_isEnableKeyboardSound; }
    QString keyboardSoundSetName() const { return m_keyboardSoundSetName; }
    double keyboardSoundPlaybackRate() const { return m_keyboardSoundPlaybackRate; }
    double keyboardSoundVolume() const { return m_keyboardSoundVolume; }
    double feePer1kWords() const { return m_feePer1kWords; }
    bool isShowSystemTime() const { return m_isShowSystemTime; }
    bool isShowWordCount() const { return m_isShowWordCount; }
    bool isShowTodayCodeWordPlan() const { return m_isShowTodayCodeWordPlan; }
    bool isShowRealTimeWriteSpeed() const { return m_isShowRealTimeWriteSpeed; }
    bool isEnableFishingReminder() const { return m_isEnableFishingReminder; }
    bool isShowQuickInput() const { return m_isShowQuickInput; }
    bool isHideBottomToolBar() const { return m_isHideBottomToolBar; }
    int characterHighlightModeIndex() const { return m_characterHighlightModeIndex; }
    bool isChapterFontBold() const { return m_isChapterFontBold; }
    int fontColorIndex() const { return m_fontColorIndex; }
    bool isFontUseDIYColor() const { return m_isFontUseDIYColor; }
    const QStringList &diyFontColorList() const { return m_diyFontColorList; }
    int fontSizeIndex() const { return m_fontSizeIndex; }
    int rowSpacingIndex() const { return m_rowSpacingIndex; }
    int wordSpacingIndex() const { return m_wordSpacingIndex; }
    bool isFormatIntent() const { return m_isFormatIntent; }
    int emptyRowCountIndex() const { return m_emptyRowCountIndex; }
    bool isFormatRemoveSpace() const { return m_isFormatRemoveSpace; }
    int horizontalMarginIndex() const { return m_horizontalMarginIndex; }
    bool isAdaptiveEditorScroll() const { return m_isAdaptiveEditorScroll; }
    int bottomMarginIndex() const { return m_bottomMarginIndex; }

    // Values derived from the members, for the editor panes. An index outside its table
    // reads as the nearest entry, so a reader never indexes past a table.
    int bodyFontPixelSize() const;           // fontSizeList value + 10
    int bodyFontWeight() const;              // 600 bold, 400 otherwise
    double rowSpacingFactor() const;
    double wordSpacingPixels() const;
    int emptyRowCount() const;               // -1 keeps the empty lines as typed
    // Side padding of the editor body for a body `width`: 10 × value + 20, at most
    // (width − 160) / 2, never below 0.
    double horizontalPadding(double width) const;
    // Space kept free below the text for a `visibleHeight`: value % of it + 20.
    double bottomPadding(double visibleHeight) const;
    // The body and title text colour, computed at each call from the current theme.
    QColor currentFontColor() const;

    // Setters that write and notify even when the value is unchanged.
    void setIsScreenAlwaysOn(bool value); // also switches the keep-display-awake lock
    void setIsJumpToRecentChapter(bool value);
    void setIsCompletePunctuation(bool value);
    void setEnterChapterLocationIndex(int value);
    void setIsEnableKeyboardSound(bool value);
    void setKeyboardSoundSetName(const QString &value);
    void setKeyboardSoundPlaybackRate(double value);
    void setKeyboardSoundVolume(double value); // clamped to 0..1 (not a number: 1)
    void setFeePer1kWords(double value);       // not a finite number, or below 0: 0
    void setIsShowSystemTime(bool value);
    void setIsShowWordCount(bool value);
    void setIsShowTodayCodeWordPlan(bool value);
    void setIsShowRealTimeWriteSpeed(bool value);
    void setIsEnableFishingReminder(bool value);
    void setIsShowQuickInput(bool value);
    void setIsHideBottomToolBar(bool value);
    void setIsFontUseDIYColor(bool value);
    void setIsFormatIntent(bool value);
    void setIsFormatRemoveSpace(bool value);
    void setIsAdaptiveEditorScroll(bool value);
    void setFontColorIndex(int value);
    void setEmptyRowCountIndex(int value);
    void setBottomMarginIndex(int value);
    // Setters that do nothing for an unchanged value and otherwise announce a text-layout change.
    void setFontSizeIndex(int value);
    void setRowSpacingIndex(int value);
    void setWordSpacingIndex(int value);
    void setHorizontalMarginIndex(int value);
    void setIsChapterFontBold(bool value);
    // Clamped to 0..3; unchanged: nothing; else stored under "CHARACTER_HIGHLIGHT_MODE".
    void setCharacterHighlightModeIndex(int value);

    // Appends the colour in ColorUtil's text form and stores the whole list.
    void addDiyFontColor(const QColor &color);
    // Removes the colour at `index` when there is one and stores the whole list; the
    // caller adjusts `fontColorIndex` / `isFontUseDIYColor` first.
    void removeDiyFontColor(int index);

    // What callers do after changing the matching preferences (the setters do not):
    // hand the four keyboard-sound values to the sound player, and the idle-reminder
    // switch to the open book editor.
    void applyKeyboardSoundConfig();
    void applyFishingReminder();
    // Plays one sample of the configured sound set at the configured volume and rate.
    void playKeyboardSoundSample();

    // ---- revision counters ----
    int editorTextLayoutRevision() const { return m_editorTextLayoutRevision; }
    int characterHighlightModeRevision() const { return m_characterHighlightModeRevision; }
    int highlightRevision() const { return m_highlightRevision; }
    // Raises `editorTextLayoutRevision`, then notifies (also after a font family switch).
    void notifyEditorTextLayoutChanged();
    // Raises `highlightRevision` once the highlight configuration has been saved.
    void notifyHighlightConfigurationSaved();

    // ---- writing aids: focus mode, current-line band, dialogue, grid lines ----
    // (editor_config_logic_decorations.cpp)
    EditorFocusMode editorFocusMode() const { return m_editorFocusMode; }
    EditorLineHighlightMode editorLineHighlightMode() const { return m_editorLineHighlightMode; }
    EditorDialogueHighlightMode editorDialogueHighlightMode() const { return m_editorDialogueHighlightMode; }
    const QString &editorLineHighlightColorValue() const { return m_editorLineHighlightColorValue; }
    const QString &editorDialogueHighlightColorValue() const { return m_editorDialogueHighlightColorValue; }
    // Each stores the highlight settings and raises `highlightRevision` when the value
    // changed; an unchanged value does nothing. A colour value that is not readable
    // becomes "automatic"; a preset is kept in the preset's own spelling.
    void setEditorFocusMode(EditorFocusMode mode);
    void setEditorLineHighlightMode(EditorLineHighlightMode mode);
    void setEditorDialogueHighlightMode(EditorDialogueHighlightMode mode);
    void setEditorLineHighlightColorValue(const QString &value);
    void setEditorDialogueHighlightColorValue(const QString &value);
    // The band colour: the font colour at alpha 0.18 (dark) or 0.11 for "automatic" and
    // the presets, a custom colour as it is.
    QColor currentEditorLineHighlightColor() const;
    QColor currentEditorDialogueHighlightColor() const;

    bool gridLineEnabled() const { return m_gridLineEnabled; }
    GridLinePattern gridLinePattern() const { return m_gridLinePattern; }
    GridLineAlignment gridLineAlignment() const { return m_gridLineAlignment; }
    bool gridLineBold() const { return m_gridLineBold; }
    const QString &gridLineColorValue() const { return m_gridLineColorValue; }
    const QStringList &diyGridLineColorList() const { return m_diyGridLineColorList; }
    // Assign and save with notification, even for an unchanged value.
    void setGridLineEnabled(bool value);
    void setGridLinePattern(GridLinePattern value);
    void setGridLineAlignment(GridLineAlignment value);
    void setGridLineBold(bool value);
    void setGridLineColorValue(const QString &value); // unreadable: "automatic"
    void addDiyGridLineColor(const QColor &color);
    void removeDiyGridLineColor(int index);
    qreal gridLineWidth() const { return m_gridLineBold ? 1.75 : 1.0; }
    // The stored colour as it is, or the font colour at alpha 0.38 (bold) or 0.24.
    QColor currentGridLineColor() const;
    // The older single "underlineType" setting (0..4) matching the grid settings.
    int legacyUnderlineType() const;
    static const QStringList &gridLinePresets();
    static const QStringList &gridLinePresetNames();
    static QString gridLinePatternName(GridLinePattern pattern);
    static QString gridLineAlignmentName(GridLineAlignment alignment);

    // ---- caret ----
    EditorCursorColorMode editorCursorColorMode() const { return m_editorCursorColorMode; }
    EditorCursorStroke editorCursorStroke() const { return m_editorCursorStroke; }
    EditorCursorHeightScale editorCursorHeightScale() const { return m_editorCursorHeightScale; }
    EditorCursorCorner editorCursorCorner() const { return m_editorCursorCorner; }
    EditorCursorBlink editorCursorBlink() const { return m_editorCursorBlink; }
    // The stored custom colour text ("0xaarrggbb"; empty when none was chosen).
    const QString &editorCursorColorValue() const { return m_editorCursorColorValue; }
    // An unchanged value does nothing; otherwise stored and announced. Switching to
    // `custom` without a readable custom colour first takes the current font colour.
    void setEditorCursorColorMode(EditorCursorColorMode value);
    void setEditorCursorStroke(EditorCursorStroke value);
    void setEditorCursorHeightScale(EditorCursorHeightScale value);
    void setEditorCursorCorner(EditorCursorCorner value);
    void setEditorCursorBlink(EditorCursorBlink value);
    // Stores the colour as the custom one, switches to `custom` and announces.
    void setEditorCursorCustomColor(const QColor &color);
    // Every caret choice back to its default (the custom colour text emptied), announced.
    void resetEditorCursorConfig();
    // The custom colour text is not part of the comparison.
    bool isEditorCursorConfigDefault() const;
    // "标准 · 100% · 系统默认": stroke, height and colour-mode labels.
    QString editorCursorSummary() const;
    qreal editorCursorWidth() const { return editor_cursor::strokeWidth(m_editorCursorStroke); }
    std::optional<qreal> editorCursorRadius() const;
    // The readable custom colour, else the current font colour.
    QColor editorCursorCustomColor() const;
    // By colour mode: the theme's primary colour, the font colour, or the custom one.
    QColor editorCursorColor() const;

    // ---- sensitive-word sources ----
    bool isSensitiveHighlight() const { return m_isSensitiveHighlight; }
    bool isUseLocalSensitive() const { return m_isUseLocalSensitive; }
    bool isUseNovelPlatformSensitive() const { return m_isUseNovelPlatformSensitive; }
    bool isUseDiySensitive() const { return m_isUseDiySensitive; }
    // The stored switch, and only while the cloud list belongs to the signed-in account.
    bool isUseCloudSensitive() const;
    // The own words; the same object until their content changes.
    WordList diySensitiveList() const { return m_diySensitiveList; }
    void setIsSensitiveHighlight(bool value);
    void setIsUseLocalSensitive(bool value);
    void setIsUseNovelPlatformSensitive(bool value);
    void setIsUseDiySensitive(bool value);
    void setIsUseCloudSensitive(bool value);
    // Stores the words and notifies; the snapshot is replaced only when they differ.
    void setDiySensitiveList(const QStringList &words);

    // The cloud list belongs to the signed-in account with a ready session.
    bool ownsCloudSensitive() const;
    // Each answers as if there were no cloud list unless the account owns it.
    WordList cloudSensitiveWords() const; // non-empty words, in item order
    QList<EditorSensitiveWordItemEntity> cloudSensitiveList() const;
    qint64 cloudSensitiveLimit() const;
    bool cloudSensitiveEnabled() const;
    // The list the service sent, now owned by the signed-in account; nothing when no
    // account is signed in with a ready session.
    void updateCloudSensitiveWordList(const EditorSensitiveWordListEntity &list);
    void replaceCloudSensitiveWordList(const QList<EditorSensitiveWordItemEntity> &items);
    // Only while the account owns the list.
    void removeCloudSensitiveWord(qint64 id);
    void clearCloudSensitiveWordList();

    // The lists one detection run uses, with the session generation they belong to.
    SensitiveWordSources sensitiveWordSources() const;

    // ---- backgrounds ----
    // 0 colour, 1 built-in picture, 2 own picture, 3 cloud picture.
    int bgType() const { return m_bgType; }
    int bgIndex() const { return m_bgIndex; }
    // Relative paths ("vrek_images/background_<ms>.png") of the own pictures.
    const QStringList &diyBgImageNameList() const { return m_diyBgImageNameList; }
    static constexpr int kMaxDiyBgImages = 3;
    static constexpr int kDefaultCloudBgDisplayLimit = 3;
    static QString diyBgImageFolder() { return QStringLiteral("vrek_images"); }
    // Both store, drop the palette, notify and refresh the sampled colour, even for an
    // unchanged value.
    void setBgType(int value);
    void setBgIndex(int value);
    // Appends and stores the list; checks no limit (the caller does).
    void addDiyBgImage(const QString &path);
    // Removes the picture from the list (the file stays on disk) and keeps the current
    // background on the same picture, or falls back to colour 0 when it was the one.
    void removeDiyBgImage(int index);
    // The absolute file of an own picture, remembered after the first found look-up.
    QCoro::Task<std::optional<QString>> cachedImageFile(QString path);
    // The same for callers that do not await: `done` runs on the UI thread while
    // `context` lives.
    void resolveDiyBgImageFile(const QString &path, QObject *context, std::function<void(std::optional<QString>)> done);
    // Starts the look-up of every own picture without waiting.
    void preloadAllDiyBgImages();

    // The colour of a colour background, and the base colour of a built-in picture;
    // transparent when the type differs or the index is outside the table.
    QColor currentBgColor() const;
    QColor currentBgImageColor() const;
    QString currentNormalBgImagePath() const;
    QString currentDiyBgImagePath() const;
    QString currentCloudBgKey() const;

    // The cloud list belongs to the signed-in account with a ready session.
    bool ownsCloudBg() const;
    // Each answers as if there were no list unless the account owns it.
    QList<EditorBackgroundItemEntity> cloudBgList() const;
    qint64 cloudBgLimit() const;
    // The limit when the list is owned and the limit is above 0, else 3.
    int cloudBgDisplayLimit() const;
    bool isCloudBgLoading() const { return m_cloudBgLoading; }
    bool isCloudBgLoaded() const { return m_cloudBgLoaded; }
    // Whether a list load may start now (and marks it running); a running load refuses,
    // and without `force` an owned list loaded once refuses too.
    bool beginCloudBgLoad(bool force);
    void finishCloudBgLoad(bool success);
    // The list the service sent, now owned by the signed-in account; nothing when no
    // account is signed in with a ready session.
    void updateCloudBgList(const EditorBackgroundListEntity &list);
    void selectCloudBg(int index);
    void removeCloudBg(int index);

    // ---- chrome palette ----
    EditorChromeMode editorChromeMode() const { return m_editorChromeMode; }
    double editorChromeClarity() const { return m_editorChromeClarity; }
    double editorBackgroundReveal() const { return m_editorBackgroundReveal; }
    void setEditorChromeMode(EditorChromeMode mode);
    void setEditorChromeClarity(double value);   // clamped to 0..1
    void setEditorBackgroundReveal(double value); // clamped to 0..1
    // The plain white page: colour background 0 in the light theme.
    bool isNormalBgStyle() const;
    // Resolved once per distinct input and cached.
    const EditorThemePalette &editorThemePalette() const;
    QColor chromeSurfaceColor() const { return editorThemePalette().surfaceColor(); }
    QColor chromeControlSurfaceColor() const { return editorThemePalette().controlSurfaceColor(); }
    QColor chromeDividerColor() const { return editorThemePalette().dividerColor(); }
    QColor chromeHoverColor() const { return editorThemePalette().hoverColor(); }
    QColor chromeSelectedColor() const { return editorThemePalette().selectedColor(); }
    QColor chromeControlOutlineColor() const { return editorThemePalette().controlOutlineColor(); }
    QColor chromeInactiveTrackColor() const { return editorThemePalette().inactiveTrackColor(); }
    QColor chromeSecondaryTextColor() const { return editorThemePalette().secondaryTextColor(); }
    QColor chromeBrandTextColor() const { return editorThemePalette().brandTextColor(); }
    QColor chromeBrandSecondaryTextColor() const { return editorThemePalette().brandSecondaryTextColor(); }
    // The colour the palette is derived from.
    QColor currentBackgroundBaseColor() const;
    static constexpr QRgb kUnsampledImageBaseArgb = 0xFFE5E1D8u;
    // "2:<path>" or "3:<key>".
    static QString backgroundBaseColorKey(int type, const QString &source);
    QString currentBackgroundSource() const;
    std::optional<QColor> sampledBackgroundBaseColor() const { return m_sampledBackgroundBaseColor; }
    // The sampled colours by key, in insertion order.
    const QList<QPair<QString, QRgb>> &backgroundBaseColorCache() const { return m_backgroundBaseColorCache; }
    // Samples a picture just added and remembers its colour; applies it when it is the
    // current background.
    QCoro::Task<> cacheBackgroundBaseColor(int type, QByteArray bytes, QString source);
    // Brings the sampled colour up to date for the current background; a refresh
    // overtaken by a newer one, or by a change of background, stores nothing.
    QCoro::Task<> refreshCurrentBackgroundBaseColor();

    EditorConfigNeighbours &neighbours() const { return *m_neighbours; }

signals:
    // Any preference, or the account the cloud lists are shown for, changed.
    void changed();
    void editorTextLayoutRevisionChanged(int revision);
    void characterHighlightModeRevisionChanged(int revision);
    void highlightRevisionChanged(int revision);

private:
    void load();
    void runGroupLoad(ConfigGroup group);
    void loadPlainKeys();
    void loadFontKeys();
    void loadLayoutKeys();
    void loadSensitiveGroup();
    void loadCloudSensitiveCache();
    void subscribeAccountEvents();
    void onAccountEvent(bool sessionChanged);

    void write(const QString &key, const HiveValue &value) const;
    void setAndNotify(bool &member, bool value, const char *key);
    void setAndNotify(int &member, int value, const char *key);
    void setAndNotify(double &member, double value, const char *key);
    void setLayout(int &member, int value, const char *key);
    void saveCloudSensitiveList();
    void refreshCloudSensitiveWords();
    bool isDarkTheme() const;

    void loadEditorCursorConfig();
    void saveEditorCursorConfig(bool notify);
    void loadGridLineConfig();
    void saveGridLineConfig(bool notify);
    void loadEditorHighlightConfig();
    void saveEditorHighlightConfig();

    void loadBackgroundGroup();
    void loadChromePaletteGroup();
    void loadCloudBgCache();
    void onBackgroundsReady();
    void saveCloudBgList();
    void startBackgroundBaseColorRefresh();
    void invalidateEditorThemePalette() { m_editorThemePalette.reset(); }
    void loadBackgroundBaseColorCache();
    void persistBackgroundBaseColorCache() const;
    void removeBackgroundBaseColorCache(int type, const QString &source);
    void putBackgroundBaseColor(const QString &key, QRgb argb);
    std::optional<QRgb> cachedBackgroundBaseColor(const QString &key) const;
    void clearSampledBackgroundBaseColor();

    std::shared_ptr<EditorConfigNeighbours> m_neighbours;
    bool m_loaded = false;
    bool m_closed = false;
    mutable bool m_warnedDarkMode = false;
    std::vector<EventSubscription> m_subscriptions;

    bool m_isScreenAlwaysOn = false;
    bool m_isJumpToRecentChapter = false;
    bool m_isCompletePunctuation = false;
    int m_enterChapterLocationIndex = 0;
    bool m_isEnableKeyboardSound = false;
    QString m_keyboardSoundSetName;
    double m_keyboardSoundPlaybackRate = 1.0;
    double m_keyboardSoundVolume = 1.0;
    double m_feePer1kWords = 0.0;
    bool m_isShowSystemTime = false;
    bool m_isShowWordCount = false;
    bool m_isShowTodayCodeWordPlan = false;
    bool m_isShowRealTimeWriteSpeed = false;
    bool m_isEnableFishingReminder = false;
    bool m_isShowQuickInput = false;
    bool m_isHideBottomToolBar = false;
    int m_characterHighlightModeIndex = 1;
    bool m_isChapterFontBold = false;
    int m_fontColorIndex = 0;
    bool m_isFontUseDIYColor = false;
    QStringList m_diyFontColorList;
    int m_fontSizeIndex = 9;
    int m_rowSpacingIndex = 0;
    int m_wordSpacingIndex = 0;
    bool m_isFormatIntent = false;
    int m_emptyRowCountIndex = 0;
    bool m_isFormatRemoveSpace = false;
    int m_horizontalMarginIndex = 0;
    bool m_isAdaptiveEditorScroll = false;
    int m_bottomMarginIndex = 0;

    int m_editorTextLayoutRevision = 0;
    int m_characterHighlightModeRevision = 0;
    int m_highlightRevision = 0;

    bool m_isSensitiveHighlight = false;
    bool m_isUseLocalSensitive = true;
    bool m_isUseNovelPlatformSensitive = false;
    bool m_isUseDiySensitive = false;
    bool m_isUseCloudSensitiveStored = false;
    WordList m_diySensitiveList;
    std::optional<qint64> m_cloudSensitiveOwnerId;
    bool m_cloudSensitiveEnabled = false;
    qint64 m_cloudSensitiveLimit = 0;
    QList<EditorSensitiveWordItemEntity> m_cloudSensitiveItems;
    WordList m_cloudSensitiveWords;

    EditorFocusMode m_editorFocusMode = EditorFocusMode::off;
    EditorLineHighlightMode m_editorLineHighlightMode = EditorLineHighlightMode::off;
    EditorDialogueHighlightMode m_editorDialogueHighlightMode = EditorDialogueHighlightMode::off;
    QString m_editorLineHighlightColorValue = QStringLiteral("automatic");
    QString m_editorDialogueHighlightColorValue = QStringLiteral("automatic");
    QStringList m_diyEditorLineHighlightColorList;
    QStringList m_diyEditorDialogueHighlightColorList;
    EditorCursorColorMode m_editorCursorColorMode = EditorCursorColorMode::system;
    QString m_editorCursorColorValue;
    EditorCursorStroke m_editorCursorStroke = EditorCursorStroke::standard;
    EditorCursorHeightScale m_editorCursorHeightScale = EditorCursorHeightScale::full;
    EditorCursorCorner m_editorCursorCorner = EditorCursorCorner::system;
    EditorCursorBlink m_editorCursorBlink = EditorCursorBlink::system;
    bool m_gridLineEnabled = false;
    GridLinePattern m_gridLinePattern = GridLinePattern::shortDash;
    GridLineAlignment m_gridLineAlignment = GridLineAlignment::rowBottom;
    bool m_gridLineBold = false;
    QString m_gridLineColorValue = QStringLiteral("automatic");
    QStringList m_diyGridLineColorList;

    int m_bgType = 0;
    int m_bgIndex = 0;
    QStringList m_diyBgImageNameList;
    QMap<QString, QString> m_resolvedDiyBgFiles;
    std::optional<qint64> m_cloudBgOwnerId;
    bool m_cloudBgEnabled = false;
    qint64 m_cloudBgLimit = 0;
    QList<EditorBackgroundItemEntity> m_cloudBgItems;
    bool m_cloudBgLoading = false;
    bool m_cloudBgLoaded = false;

    EditorChromeMode m_editorChromeMode = EditorChromeMode::adaptive;
    double m_editorChromeClarity = 0.5;
    double m_editorBackgroundReveal = 0.5;
    QList<QPair<QString, QRgb>> m_backgroundBaseColorCache;
    std::optional<QColor> m_sampledBackgroundBaseColor;
    quint64 m_backgroundBaseColorRequestId = 0;
    // What the cached palette was resolved from: the eight inputs compared as values.
    struct PaletteKey {
        bool dark = false;
        int bgType = 0;
        int bgIndex = 0;
        QRgb base = 0;
        EditorChromeMode mode = EditorChromeMode::adaptive;
        double clarity = 0.0;
        double reveal = 0.0;
        bool normal = false;
        bool operator==(const PaletteKey &) const = default;
    };
    mutable std::optional<EditorThemePalette> m_editorThemePalette;
    mutable PaletteKey m_editorThemePaletteKey;
};
