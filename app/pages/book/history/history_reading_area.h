#pragma once

// The right side of the chapter history dialog: the version bar, the version itself (a
// backup, plain or compared with the chapter's current text, or a replay frame) and its
// foot (the comparison switch with its legend, or the playback bar).
//
// A backup is read in the editor's own text view, read-only: long chapters are laid out
// paragraph by paragraph as they scroll into view, never as one rich-text document. The
// comparison runs on a worker; a result that arrives after the reader moved on (another
// backup, the switch turned off, a changed current text) is dropped.

#include "core/text_diff.h"
#include "entity/book/chapter_entity.h"
#include "entity/history/history_entity.h"
#include "pages/book/editor/editor_change_notifier.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ChapterHistoryController;
class CustomSwitch;
class EditorTextField;
class HistoryPlaybackBar;
class HistoryVersionBar;
class QLabel;
class QStackedLayout;
class ReplayPreview;
class RichTextEditingController;

// A read-only reader in the history's text style (16 px, line height 1.8, title colour)
// showing `text`.
EditorTextField *makeHistoryReader(RichTextEditingController *text, QWidget *parent);

class HistoryBackupPreview : public QWidget {
public:
    // `backup` with its text.
    explicit HistoryBackupPreview(HistoryEntity backup, QWidget *parent = nullptr);
    ~HistoryBackupPreview() override;

    qint64 backupId() const { return m_backup.id; }
    // Shows the backup against `current` (compared when `showDiff`).
    void present(const ChapterEntity &current, bool showDiff);

    qreal scrollY() const;
    void setScrollY(qreal y);

    // What the reader shows: the title's and body's text (with a comparison, old and new
    // runs in order), whether the body is the "此版本正文为空" line, and the comparison
    // once it has arrived.
    QString titleText() const;
    QString bodyText() const;
    bool showsEmptyBody() const;
    bool isComparisonShown() const { return m_comparisonShown; }
    const QList<core::TextDiffSegment> &bodySegments() const { return m_bodySegments; }
    const QList<core::TextDiffSegment> &titleSegments() const { return m_titleSegments; }
    EditorTextField *field() const { return m_field; }
    RichTextEditingController &text() const { return *m_text; }

    // The worker's comparison of generation `generation`; refused when stale.
    bool acceptComparison(quint64 generation, const QList<core::TextDiffSegment> &segments);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPlainBody();
    void showSegments(const QList<core::TextDiffSegment> &segments);
    void showTitle();
    void placeTitleRow();

    HistoryEntity m_backup;
    QString m_currentTitle;
    QString m_currentContent;
    bool m_showDiff = false;
    bool m_comparisonShown = false;
    bool m_shown = false;
    quint64 m_generation = 0;
    QList<core::TextDiffSegment> m_bodySegments;
    QList<core::TextDiffSegment> m_titleSegments;
    std::unique_ptr<RichTextEditingController> m_text;
    EditorTextField *m_field = nullptr;
    QWidget *m_titleRow = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_empty = nullptr;
};

class HistoryReadingArea : public QWidget {
public:
    HistoryReadingArea(std::shared_ptr<ChapterHistoryController> controller, std::function<void()> restored,
                       QWidget *parent = nullptr);
    ~HistoryReadingArea() override;

    // Narrow layout only: opens the version picker.
    void setPickAction(std::function<void()> pick);
    // Reads the controller again (also done on every notification).
    void apply();

    HistoryVersionBar *versionBar() const { return m_versionBar; }
    HistoryBackupPreview *backupPreview() const { return m_backupPreview; }
    ReplayPreview *replayPreview() const { return m_replayPreview; }
    HistoryPlaybackBar *playbackBar() const { return m_playbackBar; }
    QWidget *comparisonBar() const { return m_comparisonBar; }
    CustomSwitch *comparisonSwitch() const { return m_switch; }
    QWidget *legend() const { return m_legend; }
    // The centred text shown in place of a version; empty when a version is shown.
    QString bodyMessage() const;
    QString replayTitle() const;
    // Where backup `id` was left, if it was shown before.
    std::optional<qreal> storedScroll(qint64 id) const;

private:
    void keepScroll();

    std::shared_ptr<ChapterHistoryController> m_controller;
    HistoryVersionBar *m_versionBar = nullptr;
    QWidget *m_replayTitleBox = nullptr;
    QWidget *m_replayTitle = nullptr;
    QStackedLayout *m_body = nullptr;
    QLabel *m_message = nullptr;
    QString m_messageText;
    ReplayPreview *m_replayPreview = nullptr;
    QWidget *m_backupHolder = nullptr;
    QPointer<HistoryBackupPreview> m_backupPreview;
    HistoryPlaybackBar *m_playbackBar = nullptr;
    QWidget *m_comparisonBar = nullptr;
    CustomSwitch *m_switch = nullptr;
    QWidget *m_legend = nullptr;
    // Scroll positions of the backups shown in this dialog, by backup id.
    QHash<qint64, qreal> m_scrollPositions;
    EditorChangeNotifier::Subscription m_subscription;
};
