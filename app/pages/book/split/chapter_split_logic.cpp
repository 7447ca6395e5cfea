/*
 * Holds the state of one chapter split and turns edits into a fresh preview. The loaded text is
 * analysed once into a document; split points, titles and applied settings are then combined by
 * rebuild into segments and preview offsets, which setPreview stores and validates. Settings edits
 * go to a draft that has no effect until regenerate applies it, and boundary edits are refused
 * while the draft differs. Changes end in a notification that listeners use to redraw. After each
 * wait the coroutines check for disposal before touching the preview.
 */
#include "pages/book/split/chapter_split_logic.h"

#include "core/worker_task.h"
#include "pages/book/split/chapter_split_commit.h"
#include "utils/argument_error.h"
#include "utils/format_error.h"
#include "utils/log_util.h"

#include <algorithm>

namespace {

// Accepts ASCII digits only, so signs, spaces and full-width digits give no value. Nine digits at
// most means the largest input is 999999999, which fits an int, so toInt cannot overflow.
std::optional<int> parseWhole(const QString &text)
{
    if (text.isEmpty() || text.size() > 9) return std::nullopt;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
    }
    return text.toInt();
}

// A FormatError carries a message meant for the user and is shown as it is; other errors are
// replaced by the general text.
QString describe(std::exception_ptr error, const QString &general)
{
    try {
        std::rethrow_exception(error);
    } catch (const FormatError &e) {
        return e.message();
    } catch (...) {
        return general;
    }
}

} // namespace

// The object must be owned by a shared pointer before load starts, because load and the later
// coroutines keep it alive through one.
std::shared_ptr<ChapterSplitLogic> ChapterSplitLogic::create(ChapterEntity chapter, Committer committer)
{
    std::shared_ptr<ChapterSplitLogic> logic(new ChapterSplitLogic(std::move(chapter), std::move(committer)));
    core::spawnDetached(load(logic), QStringLiteral("ChapterSplitLogic.load"));
    return logic;
}

ChapterSplitLogic::ChapterSplitLogic(ChapterEntity chapter, Committer committer)
    : m_chapter(std::move(chapter)), m_committer(std::move(committer))
{
    if (!m_committer) {
        m_committer = [](Document document, QList<ChapterSplitSegment> segments,
                         ChapterEntity chapter) -> QCoro::Task<void> {
            // The parameters are taken by value, so they live in this coroutine's frame until the
            // commit has finished.
            QCoro::Task<ChapterSplitWriteResult> running = ChapterSplitCommit::run(document, segments, chapter);
            co_await std::move(running);
        };
    }
}

ChapterSplitLogic::~ChapterSplitLogic() = default;

// Raising the generation as well as setting the flag makes a running analysis or search stale.
// Repeated calls do nothing.
void ChapterSplitLogic::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    ++m_generation;
    m_changes.dispose();
}

QCoro::Task<> ChapterSplitLogic::loaded()
{
    // A local copy is awaited, so the wait does not depend on the member staying alive.
    const core::Completer<void> done = m_loaded;
    co_await done;
}

bool ChapterSplitLogic::canEdit() const
{
    return !m_disposed && !m_loading && !m_saving && !m_saved && m_document;
}

// A pending settings draft or a validation message blocks saving, and so does a single segment,
// since that would split nothing.
bool ChapterSplitLogic::canSave() const
{
    return canEdit() && !m_settingsChanged && !m_validation && m_segments.size() >= 2;
}

QCoro::Task<> ChapterSplitLogic::load(std::shared_ptr<ChapterSplitLogic> self)
{
    const qint64 generation = ++self->m_generation;
    const QString text = self->m_chapter.content;
    std::shared_ptr<ChapterSplitDocument> analysed;
    std::exception_ptr failure;
    try {
        // The worker writes to a local by reference; this frame stays alive until the await
        // returns, so the reference holds.
        QCoro::Task<void> analysing = core::runInWorker(
            [text, &analysed] { analysed = std::make_shared<ChapterSplitDocument>(ChapterSplitEngine::analyze(text)); },
            "ChapterSplitLogic.analyze");
        co_await std::move(analysing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self->m_disposed || self->m_generation != generation) {
        // Completed on this path too, or a caller waiting in loaded would hang after an early
        // close.
        self->m_loaded.complete();
        co_return;
    }
    if (!failure) {
        try {
            self->m_document = analysed;
            self->m_boundaries = ChapterSplitEngine::headingBoundaries(*analysed);
            // With no headings there is nothing to propose, so the chapter starts as one piece in
            // manual mode.
            if (self->m_boundaries.isEmpty()) {
                self->m_mode = ChapterSplitMode::manual;
                self->m_notice = QString::fromUtf8(kNoHeadingsOnLoad);
            }
            // Runs after the mode may have changed, so that the draft matches it and the settings
            // do not count as edited.
            self->restoreSettingsDraft();
            self->rebuild();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) self->m_error = describe(failure, QStringLiteral("正文分析失败，请返回后重试"));
    self->m_loading = false;
    self->notify();
    self->m_loaded.complete();
}

// Copies the applied settings over the draft, number fields included, which is what makes the two
// equal again.
void ChapterSplitLogic::restoreSettingsDraft()
{
    m_draftMode = m_mode;
    m_draftExtractHeadings = m_extractHeadings;
    m_targetText = QString::number(m_targetWords);
    m_startText = QString::number(m_startNumber);
    m_settingsChanged = false;
}

// Titles are looked up by segment start, so names given by hand survive a rebuild. On a
// FormatError the former segments and offsets stay in place, while the validation message blocks
// saving.
void ChapterSplitLogic::rebuild()
{
    if (!m_document) return;
    try {
        QList<ChapterSplitSegment> segments = ChapterSplitEngine::segments(
            *m_document, m_boundaries, m_extractHeadings, m_mode, m_chapter.title.value(), m_startNumber, m_titles);
        QList<int> offsets = ChapterSplitEngine::previewOffsets(*m_document, segments);
        setPreview(std::move(segments), std::move(offsets));
    } catch (const FormatError &e) {
        m_validation = e.message();
    }
}

void ChapterSplitLogic::setPreview(QList<ChapterSplitSegment> segments, QList<int> offsets)
{
    m_segments = std::move(segments);
    m_offsets = std::move(offsets);
    // The inner max keeps the upper bound at 0 for an empty list, as clamp needs a range that is
    // not reversed.
    m_selectedIndex = std::clamp(m_selectedIndex, 0, std::max(0, int(m_segments.size()) - 1));
    // Validation starts afresh and stops at the first bad segment; its number in the message
    // counts from 1.
    m_validation.reset();
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const ChapterSplitSegment &segment = m_segments[i];
        QString problem;
        if (ChapterSplitEngine::trimmed(segment.title).isEmpty()) problem = QStringLiteral("请填写章节名");
        else if (ChapterSplitEngine::codePointCount(segment.title) > ChapterSplitEngine::kMaxTitleCodePoints)
            problem = QStringLiteral("章节名不能超过40字");
        else if (ChapterSplitEngine::isBlank(segment.content(m_document->text)))
            problem = QStringLiteral("章节正文为空，请取消分章点或保留标题行");
        if (!problem.isEmpty()) {
            m_validation = QStringLiteral("第%1项：").arg(i + 1) + problem;
            break;
        }
    }
    // With a target of 2000, a segment above 3000 words brings up the notice. It replaces an
    // earlier notice but does not clear one, so callers set theirs before this runs.
    if (m_mode == ChapterSplitMode::wordCount) {
        for (const ChapterSplitSegment &segment : std::as_const(m_segments)) {
            if (double(segment.wordCount(*m_document)) > 1.5 * m_targetWords) {
                m_notice = QString::fromUtf8(kOverlong);
                break;
            }
        }
    }
}

// Selection is not an edit, so it is allowed while the settings draft differs.
void ChapterSplitLogic::select(int index)
{
    if (index < 0 || index >= m_segments.size() || m_disposed) return;
    m_selectedIndex = index;
    notify();
}

void ChapterSplitLogic::addBoundary(int offset)
{
    if (!canEdit() || m_settingsChanged) return;
    // The two ends of the text already bound the first and last segments, and a repeated point
    // would make an empty one, so these are ignored.
    if (offset <= 0 || offset >= m_chapter.content.size() || m_boundaries.contains(offset)) return;
    // Each point adds one segment, so the number of points must stay one below the limit on
    // segments.
    if (m_boundaries.size() >= ChapterSplitEngine::kMaxSegments - 1) {
        m_error = QStringLiteral("单次最多拆分1000章");
        notify();
        return;
    }
    m_error.reset();
    m_edited = true;
    QList<int> points = m_boundaries;
    // Inserting at the lower bound keeps the list ascending: 200 added to 100, 300 goes to index
    // 1.
    points.insert(ChapterSplitEngine::_lowerBound(points, offset), offset);
    m_boundaries = points;
    rebuild();
    // Moves the selection to the new segment, whose index is known only after the rebuild.
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        if (m_segments[i].start == offset) m_selectedIndex = int(i);
    }
    notify();
}

// Merges a segment into the one before it. Index 0 is refused because no split point precedes it.
void ChapterSplitLogic::removeBoundary(int index)
{
    if (!canEdit() || m_settingsChanged || index < 1 || index >= m_segments.size()) return;
    m_error.reset();
    m_edited = true;
    // Read before rebuild replaces the segments. The title is dropped with the point, so splitting
    // here again does not bring the old name back.
    const int start = m_segments[index].start;
    m_boundaries.removeAll(start);
    m_titles.remove(start);
    m_selectedIndex = index - 1;
    rebuild();
    notify();
}

void ChapterSplitLogic::rename(int index, const QString &title)
{
    if (!canEdit() || m_settingsChanged || index < 0 || index >= m_segments.size()) return;
    const QString trimmedTitle = ChapterSplitEngine::trimmed(title);
    if (m_segments[index].title == trimmedTitle) return;
    m_error.reset();
    m_edited = true;
    // Keyed by the start offset, not the index, so that adding or removing other points does not
    // shift names. An empty title is accepted here and reported by setPreview.
    m_titles.insert(m_segments[index].start, trimmedTitle);
    rebuild();
    notify();
}

void ChapterSplitLogic::changeMode(ChapterSplitMode mode)
{
    m_draftMode = mode;
    markSettingsChanged();
}

void ChapterSplitLogic::setExtractHeadings(bool value)
{
    m_draftExtractHeadings = value;
    markSettingsChanged();
}

void ChapterSplitLogic::setTargetText(const QString &text)
{
    m_targetText = text;
    markSettingsChanged();
}

void ChapterSplitLogic::setStartText(const QString &text)
{
    m_startText = text;
    markSettingsChanged();
}

// Compares parsed numbers, not text, so "02000" still equals an applied 2000. A field that does
// not parse counts as changed.
void ChapterSplitLogic::markSettingsChanged()
{
    if (m_disposed) return;
    const auto target = parseWhole(m_targetText);
    const auto start = parseWhole(m_startText);
    m_settingsChanged = !(m_draftMode == m_mode && m_draftExtractHeadings == m_extractHeadings && target
                          && *target == m_targetWords && start && *start == m_startNumber);
    notify();
}

void ChapterSplitLogic::discardSettingsDraft()
{
    if (m_disposed) return;
    restoreSettingsDraft();
    m_error.reset();
    notify();
}

// The start number is checked in each mode, the target only for splitting by word count.
// regenerate relies on this when it dereferences the parsed values.
std::optional<QString> ChapterSplitLogic::validateSettings(ChapterSplitMode mode, const QString &targetText,
                                                           const QString &startText)
{
    const auto start = parseWhole(startText);
    if (!start || *start < 1 || *start > 999999) return QStringLiteral("起始章号需在1至999999之间");
    if (mode == ChapterSplitMode::wordCount) {
        const auto target = parseWhole(targetText);
        if (!target || *target < ChapterSplitEngine::kMinTarget || *target > ChapterSplitEngine::kMaxTarget)
            return QStringLiteral("目标字数需在100至100000之间");
    }
    return std::nullopt;
}

QCoro::Task<bool> ChapterSplitLogic::regenerate()
{
    auto self = shared_from_this();
    if (!canEdit()) co_return false;
    // The draft is copied because its setters stay usable during the search; one run must work
    // with one set of values.
    const ChapterSplitMode mode = m_draftMode;
    const bool extract = m_draftExtractHeadings;
    const QString targetText = m_targetText;
    const QString startText = m_startText;
    if (auto message = validateSettings(mode, targetText, startText)) {
        m_error = *message;
        notify();
        co_return false;
    }
    m_loading = true;
    m_error.reset();
    notify();
    const qint64 generation = ++m_generation;
    const Document document = m_document;
    const auto target = parseWhole(targetText);
    const int start = *parseWhole(startText);
    try {
        QList<int> points;
        if (mode == ChapterSplitMode::headings) {
            points = ChapterSplitEngine::headingBoundaries(*document);
        } else if (mode == ChapterSplitMode::wordCount) {
            const int words = *target;
            QCoro::Task<void> searching = core::runInWorker(
                [document, words, &points] { points = ChapterSplitEngine::wordBoundaries(*document, words); });
            co_await std::move(searching);
        }
        if (self->m_disposed || self->m_generation != generation) co_return false;
        // Segments and offsets are computed before any applied setting changes, so an error here
        // leaves the former preview whole.
        QList<ChapterSplitSegment> segments =
            ChapterSplitEngine::segments(*document, points, extract, mode, self->m_chapter.title.value(), start);
        QList<int> offsets = ChapterSplitEngine::previewOffsets(*document, segments);
        self->m_mode = mode;
        // Outside word-count mode the target is not validated. A draft of "50" there keeps the
        // applied 2000, and the field goes back to "2000".
        if (target && *target >= ChapterSplitEngine::kMinTarget && *target <= ChapterSplitEngine::kMaxTarget)
            self->m_targetWords = *target;
        self->m_startNumber = start;
        self->m_extractHeadings = extract;
        self->m_boundaries = points;
        // New points make the old names and hand edits meaningless, so both are reset.
        self->m_titles.clear();
        self->m_selectedIndex = 0;
        self->m_edited = false;
        self->restoreSettingsDraft();
        // Set before setPreview, which may replace it with the notice about overlong segments.
        if (mode == ChapterSplitMode::headings && points.isEmpty()) self->m_notice = QString::fromUtf8(kNoHeadings);
        else if (mode == ChapterSplitMode::manual) self->m_notice = QString::fromUtf8(kManualHint);
        else self->m_notice.reset();
        self->setPreview(std::move(segments), std::move(offsets));
    } catch (...) {
        if (self->m_disposed) co_return false;
        self->m_error = describe(std::current_exception(), QStringLiteral("生成预览失败，请稍后重试"));
        if (self->m_generation == generation) {
            self->m_loading = false;
            self->notify();
        }
        co_return false;
    }
    self->m_loading = false;
    self->notify();
    co_return true;
}

// A successful save leaves m_saved set, which keeps canEdit false, so the same split cannot be
// saved twice. A failure clears m_saving and allows another try.
QCoro::Task<bool> ChapterSplitLogic::save()
{
    auto self = shared_from_this();
    if (!canSave()) co_return false;
    m_saving = true;
    m_error.reset();
    notify();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> committing = m_committer(m_document, m_segments, m_chapter);
        co_await std::move(committing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        self->m_saved = true;
        // The commit has been made even if the dialog is gone, so the result is still true; only
        // the notification is skipped.
        if (self->m_disposed) co_return true;
        self->m_saving = false;
        self->notify();
        co_return true;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const FormatError &e) {
        self->m_error = e.message();
    } catch (...) {
        LogUtil::e(QStringLiteral("章节拆分保存失败: ") + core::describeException(failure), QString(), false);
        self->m_error = QStringLiteral("保存未完成，未应用拆分，请检查存储空间后重试");
    }
    if (self->m_disposed) co_return false;
    self->m_saving = false;
    self->notify();
    co_return false;
}

qint64 ChapterSplitPreviewMetrics::countBefore(int offset) const
{
    if (offset < m_segment.start || offset > m_segment.end)
        throw ArgumentError(QStringLiteral("offset"), QStringLiteral("位置不在本章范围内"), QString::number(offset));
    qint64 count = m_document->count(m_segment.start, offset);
    // Words of an extracted heading do not count as body. For a segment 100 to 500 with heading
    // 100 to 110, offset 300 subtracts the count of 100 to 110, and offset 105 subtracts 100 to
    // 105, leaving 0.
    if (m_segment.heading && m_segment.heading->start < offset)
        count -= m_document->count(m_segment.heading->start, std::min(offset, m_segment.heading->end));
    return count;
}

int ChapterSplitPreviewMetrics::firstBodyText() const
{
    // Cached because the preview asks once for many pieces, and neither the document nor the
    // segment changes.
    if (m_firstBodyText) return *m_firstBodyText;
    const QString &text = m_document->text;
    int i = m_segment.start;
    while (i < m_segment.end) {
        // Jumps over the heading in one step, so its characters are not taken for body text.
        if (m_segment.heading && i == m_segment.heading->start) {
            i = m_segment.heading->end;
            continue;
        }
        if (!ChapterSplitEngine::isSplitWhiteSpace(text[i].unicode())) break;
        ++i;
    }
    m_firstBodyText = std::min(i, m_segment.end);
    return *m_firstBodyText;
}
