#pragma once

// The editor's bottom bar, below the panes: for the active pane, what the author wrote in
// this editor run (typed words, speed, writing, idle and focus time), today's progress
// against the writing plan, the chapter's word count with the selected words and an
// estimated fee, the clock, and two buttons (dark theme, the quick-input strip). Above
// the information row, the strip of the book's quick-input phrases: a tap inserts the
// phrase at the caret of the active pane. Hidden entirely by "隐藏底部信息栏".
//
// The bar reads the writing statistics through `EditorBottomBarDisplay`, the bottom bar
// controller's display side; the plan snapshot is loaded at start, on every plan update
// and after every finished sync, and only the latest load is shown.

#include "core/clock.h"
#include "data/local/code_word_plan_snapshot.h"
#include "event/event_bus.h"
#include "pages/book/editor/editor_change_notifier.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EditorBodyTabLogic;
class EditorConfigLogic;
class QFont;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class RichTextEditingController;

struct EditorBottomBarNumbers {
    qint64 writingWordCount = 0;
    qint64 writingTime = 0;
    qint64 sessionSeconds = 0;
    qint64 idleSeconds = 0;
    qint64 focusSeconds = 0;
    qint64 todayPlanAdditionalWordCount = 0;
    bool operator==(const EditorBottomBarNumbers &) const = default;
};

// What the bar reads of the bottom bar controller.
class EditorBottomBarDisplay {
public:
    virtual ~EditorBottomBarDisplay() = default;
    virtual EditorBottomBarNumbers numbers() const = 0;
    // "yyyy-MM-dd HH:mm:ss", renewed every second ("" while none).
    virtual QString timeText() const = 0;
    virtual EditorChangeNotifier &changes() = 0;
    virtual QCoro::Task<CodeWordPlanSnapshot> loadCodeWordPlanSnapshot() = 0;

    // The display of the editor page's registered bottom bar controller.
    static std::shared_ptr<EditorBottomBarDisplay> forPage();
};

class EditorBottomBarWidget : public QWidget {
public:
    static constexpr int kRowHeight = 44;
    static constexpr int kInfoPx = 12;
    static constexpr int kButtonWidth = 35;
    static constexpr int kButtonIconPx = 18;
    static constexpr int kMaxSpeed = 10000;
    static constexpr int kQuickInputMaxLength = 40;
    // While the author types (keys less than kTypingQuietMs apart), the bar is made once
    // the keys pause for kTypingQuietMs, and at least every kTypingMaxWaitMs while they
    // do not, instead of once a key: its figures are read when the author pauses, and
    // making and drawing them for every key cost as much as a good part of the key. The
    // first key after a pause shows at once; so does the clock's second.
    static constexpr int kTypingQuietMs = 100;
    static constexpr int kTypingMaxWaitMs = 1000;

    struct TextInput {
        bool showSpeed = false;
        bool showPlan = false;
        bool showWordCount = false;
        EditorBottomBarNumbers numbers;
        CodeWordPlanSnapshot plan;
        qint64 chapterWordCount = 0;
        // The selected words, when a selection is shown.
        std::optional<qint64> selectionWords;
        double feePer1kWords = 0;
    };
    // One field of the information text, with its rank: where the row is too narrow,
    // the field of the lowest rank goes first.
    struct InfoField {
        QString text;
        int rank = 0;
    };
    // The fields of a pane showing a chapter, in their order; joined by " | " they are
    // the information text.
    static QList<InfoField> infoFields(const TextInput &input);
    static QString infoText(const TextInput &input);
    // What one line of `width` px shows of the fields in `font`: the fields of the lowest
    // ranks left out until the rest fits, the last one cut with an ellipsis.
    static QString fittedInfoLine(const QList<InfoField> &fields, const QFont &font, int width);
    // Words per hour as the statistics page shows it (StatisticDisplay): at most 10000,
    // 0 when either figure is not positive.
    static qint64 speed(qint64 words, qint64 seconds);

    explicit EditorBottomBarWidget(std::shared_ptr<EditorBottomBarDisplay> display = {}, QWidget *parent = nullptr);
    ~EditorBottomBarWidget() override;

    // Makes the bar again now; the notifications it follows ask for one pass before the
    // next frame instead (requestRefresh).
    void refresh();
    // How often the bar was made (a key burst asks once per frame).
    int refreshes() const { return m_refreshes; }
    // The information row's text ("" without a chapter in the active pane).
    QString shownInfoText() const { return m_info; }
    // What the row's one line shows at its present width.
    QString visibleInfoLine() const;
    QString shownClockText() const;
    const CodeWordPlanSnapshot &planSnapshot() const { return m_plan; }
    int planLoads() const { return m_planLoads; }
    QWidget *quickInputStrip() const { return m_strip; }
    QStringList shownPhrases() const;
    // Taps: a phrase of the strip, the add and more buttons, the two icon buttons.
    void tapPhrase(int index);
    void showAddQuickInputTextDialog();
    void showBookQuickInputDialog();
    void toggleDarkMode();
    void toggleQuickInput();
    bool isDarkModeButtonActive() const;
    bool isQuickInputButtonActive() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class InfoText;
    class IconButton;
    void loadPlanSnapshot();
    void followActivePane();
    void requestRefresh();
    // Notes a change of the followed body's text (the typing pace is read from these).
    void noteBodyChange();
    void armTypingRefresh(qint64 now);
    void refreshClock(const EditorConfigLogic *config);
    void rebuildStrip();
    std::optional<qint64> selectionWords(const EditorBodyTabLogic &pane);
    // What the bar itself draws: its surface, its border and the strip's bottom line (-1
    // without the strip).
    struct SurfaceLook {
        QColor surface;
        QColor border;
        int stripBottom = -1;
        bool operator==(const SurfaceLook &) const = default;
    };
    SurfaceLook surfaceLook() const;
    SurfaceLook surfaceLook(const EditorConfigLogic *config) const;
    SurfaceLook m_paintedLook;

    std::shared_ptr<EditorBottomBarDisplay> m_display;
    QWidget *m_strip = nullptr;
    QScrollArea *m_stripScroll = nullptr;
    QWidget *m_stripItems = nullptr;
    QHBoxLayout *m_stripLayout = nullptr;
    QStringList m_stripPhrases;
    QWidget *m_row = nullptr;
    InfoText *m_infoView = nullptr;
    QLabel *m_clock = nullptr;
    IconButton *m_darkButton = nullptr;
    IconButton *m_quickButton = nullptr;
    QString m_info;
    CodeWordPlanSnapshot m_plan;
    int m_planLoads = 0;
    bool m_refreshPending = false;
    int m_refreshes = 0;
    // The followed body's text as last seen, and when it changed the last two times.
    const RichTextEditingController *m_seenBody = nullptr;
    quint64 m_seenTextRevision = 0;
    qint64 m_textChangedMs = -1;
    qint64 m_textChangedBeforeMs = -1;
    qint64 m_refreshedMs = -1;
    // The clock's text when the typing last looked at it.
    QString m_clockCheckedText;
    // The pass that follows a pause in the typing (or its longest wait).
    core::TimerHandle m_typingRefresh;
    // What the information row was last made of (none without a chapter): a key
    // refreshes the bar several times (the text, the statistics, the pane), and only a
    // change of these makes its fields again. The plan counts by its loads.
    struct ShownInput {
        bool showSpeed = false;
        bool showPlan = false;
        bool showWordCount = false;
        EditorBottomBarNumbers numbers;
        int planApplied = 0;
        qint64 chapterWordCount = 0;
        std::optional<qint64> selectionWords;
        double feePer1kWords = 0;
        bool operator==(const ShownInput &) const = default;
    };
    std::optional<std::optional<ShownInput>> m_shownInput;
    int m_planApplied = 0;
    // The selected words of the last selection measured (the count of a long selection
    // is not repeated while neither the text nor the selection changed).
    struct SelectionCount {
        const RichTextEditingController *controller = nullptr;
        quint64 revision = 0;
        int start = -1;
        int end = -1;
        qint64 words = 0;
    } m_selectionCount;
    std::vector<EditorChangeNotifier::Subscription> m_subscriptions;
    EditorChangeNotifier::Subscription m_paneSubscription;
    EditorChangeNotifier::Subscription m_bodySubscription;
    std::weak_ptr<EditorBodyTabLogic> m_followedPane;
    std::vector<EventSubscription> m_events;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
