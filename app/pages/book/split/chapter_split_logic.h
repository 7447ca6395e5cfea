#pragma once

// The controller of one chapter split dialog: the analysed chapter, the applied split
// settings and their draft, the split points, the segments with their titles, the
// preview cuts, the selected segment and the three kinds of message. The analysis and
// the word-count search run in a background worker; a result that comes back after the
// dialog closed, or after a newer generation started, is dropped.

#include "core/async.h"
#include "entity/book/chapter_entity.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "utils/chapter_split/chapter_split_engine.h"

#include <QCoro/QCoroTask>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>

class ChapterSplitLogic : public std::enable_shared_from_this<ChapterSplitLogic> {
public:
    using Document = std::shared_ptr<const ChapterSplitDocument>;
    // What saving runs (the commit by default; tests put a failing one in).
    using Committer = std::function<QCoro::Task<void>(Document, QList<ChapterSplitSegment>, ChapterEntity)>;

    static constexpr const char *kNoHeadingsOnLoad = "未发现明确的章节标题，可选择目标字数或在段落间手动分章";
    static constexpr const char *kNoHeadings = "未发现可拆分的章节标题，请选择目标字数或手动分章";
    static constexpr const char *kManualHint = "点击正文段落间的“在此分章”，可手动添加分章点";
    static constexpr const char *kOverlong = "有超长段落缺少合适断点，已保留完整内容；可回到编辑器补充分段后重试";

    // Starts the analysis at once.
    static std::shared_ptr<ChapterSplitLogic> create(ChapterEntity chapter, Committer committer = {});
    ~ChapterSplitLogic();

    void dispose();
    bool isDisposed() const { return m_disposed; }
    EditorChangeNotifier &changes() { return m_changes; }
    // Completes when the analysis has ended (tests and the dialog's first frame).
    QCoro::Task<> loaded();

    const ChapterEntity &chapter() const { return m_chapter; }
    const Document &document() const { return m_document; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool saved() const { return m_saved; }
    ChapterSplitMode mode() const { return m_mode; }
    bool extractHeadings() const { return m_extractHeadings; }
    int targetWords() const { return m_targetWords; }
    int startNumber() const { return m_startNumber; }
    ChapterSplitMode draftMode() const { return m_draftMode; }
    bool draftExtractHeadings() const { return m_draftExtractHeadings; }
    const QString &targetText() const { return m_targetText; }
    const QString &startText() const { return m_startText; }
    bool settingsChanged() const { return m_settingsChanged; }
    bool edited() const { return m_edited; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &validation() const { return m_validation; }
    const std::optional<QString> &notice() const { return m_notice; }
    const QList<int> &boundaries() const { return m_boundaries; }
    const QList<ChapterSplitSegment> &segments() const { return m_segments; }
    const QList<int> &offsets() const { return m_offsets; }
    const QMap<int, QString> &titles() const { return m_titles; }
    int selectedIndex() const { return m_selectedIndex; }

    bool canEdit() const;
    bool canSave() const;
    qint64 totalWordCount() const { return m_document ? m_document->totalWordCount() : 0; }

    void select(int index);
    void addBoundary(int offset);
    void removeBoundary(int index);
    void rename(int index, const QString &title);
    void changeMode(ChapterSplitMode mode);
    void setExtractHeadings(bool value);
    // The settings panel's number fields.
    void setTargetText(const QString &text);
    void setStartText(const QString &text);
    void markSettingsChanged();
    void discardSettingsDraft();
    QCoro::Task<bool> regenerate();
    QCoro::Task<bool> save();

    static std::optional<QString> validateSettings(ChapterSplitMode mode, const QString &targetText,
                                                   const QString &startText);

private:
    ChapterSplitLogic(ChapterEntity chapter, Committer committer);
    static QCoro::Task<> load(std::shared_ptr<ChapterSplitLogic> self);
    void restoreSettingsDraft();
    void rebuild();
    void setPreview(QList<ChapterSplitSegment> segments, QList<int> offsets);
    void notify() { m_changes.notify(); }

    ChapterEntity m_chapter;
    Committer m_committer;
    Document m_document;
    bool m_loading = true;
    bool m_saving = false;
    bool m_saved = false;
    ChapterSplitMode m_mode = ChapterSplitMode::headings;
    bool m_extractHeadings = true;
    int m_targetWords = 2000;
    int m_startNumber = 1;
    ChapterSplitMode m_draftMode = ChapterSplitMode::headings;
    bool m_draftExtractHeadings = true;
    QString m_targetText = QStringLiteral("2000");
    QString m_startText = QStringLiteral("1");
    bool m_settingsChanged = false;
    bool m_edited = false;
    std::optional<QString> m_error;
    std::optional<QString> m_validation;
    std::optional<QString> m_notice;
    QList<int> m_boundaries;
    QList<ChapterSplitSegment> m_segments;
    QList<int> m_offsets;
    QMap<int, QString> m_titles;
    int m_selectedIndex = 0;
    qint64 m_generation = 0;
    bool m_disposed = false;
    EditorChangeNotifier m_changes;
    core::Completer<void> m_loaded;
};

// The word count of a segment's body up to an offset, for the preview.
class ChapterSplitPreviewMetrics {
public:
    ChapterSplitPreviewMetrics(ChapterSplitLogic::Document document, ChapterSplitSegment segment)
        : m_document(std::move(document)), m_segment(std::move(segment))
    {
    }
    // ArgumentError "offset" outside [segment.start, segment.end].
    qint64 countBefore(int offset) const;
    // The first unit of the body that is not white space (the segment's end when none).
    int firstBodyText() const;

private:
    ChapterSplitLogic::Document m_document;
    ChapterSplitSegment m_segment;
    mutable std::optional<int> m_firstBodyText;
};
