/*
 * Shows the cloud and local versions of a chapter as one marked comparison and resolves the
 * conflict towards the version the user keeps. show() creates a shared state, starts the
 * comparison in the background and opens the panel; the panel draws when the comparison calls
 * onChanged, or at once if the result is already there. A button asks for confirmation, then
 * resolveConflictChapter() runs the resolution and closes the dialog unless it failed. Background
 * work holds the state, not the widgets, so a dismissal in the middle leaves it with valid data.
 */
#include "widget/sync/conflict_chapter_dialog.h"

#include "core/async.h"
#include "data/sync/sync_util.h"
#include "utils/log_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// ---- shared by both dialogs -------------------------------------------------------------------

namespace conflict_dialog {

// Waits for the loading sign to be dismissed before returning, so a toast the caller shows next
// does not overlap it.
QCoro::Task<ChapterConflictResolutionStatus> resolveWithLoading(bool keepLocal, std::optional<QString> chapterId)
{
    HUDLoadingController loading = HUDUtil::showDelayedLoading(QStringLiteral("处理冲突中"));
    QCoro::Task<ChapterConflictResolutionResult> resolving =
        ChapterConflictResolutionUtil::_resolve(keepLocal, std::move(chapterId));
    const ChapterConflictResolutionResult result = co_await std::move(resolving);
    QCoro::Task<> hiding = loading.dismiss();
    co_await std::move(hiding);
    co_return result.status;
}

// Doubles as the success test: no text means the dialog may close. A new status without a case
// here would also give no text and so count as success.
std::optional<QString> failureText(ChapterConflictResolutionStatus status)
{
    switch (status) {
    case ChapterConflictResolutionStatus::cloudUnavailable:
        return QStringLiteral("无法获取云端版本，请检查网络后重试");
    case ChapterConflictResolutionStatus::failed:
        return QStringLiteral("处理冲突失败，请重试");
    case ChapterConflictResolutionStatus::resolved:
    case ChapterConflictResolutionStatus::noConflict:
        break;
    }
    return std::nullopt;
}

void confirm(const QString &title, const QString &text, std::function<void()> onConfirm)
{
    CustomAlertDialog{.title = title,
                      .content = text,
                      .onConfirm = std::move(onConfirm),
                      .clickMaskDismiss = false,
                      .tag = QStringLiteral("conflict_chapter_confirm")}
        .show();
}

// Maps the chapter, book and volume ids to the ones a repair gave out. Each lookup passes the
// present id as its default, so a repair that replaced just the book id leaves the chapter and
// volume ids as they were.
void replaceIdentity(ChapterEntity &chapter, const SyncIdentityRepairResult &result)
{
    const auto chapters = result.chapterReplacements();
    const auto books = result.bookReplacements();
    const auto volumes = result.volumeReplacements();
    chapter.id = chapters.value(chapter.id.value(), chapter.id.value());
    chapter.bookId = books.value(chapter.bookId.value(), chapter.bookId.value());
    chapter.volumeId = volumes.value(chapter.volumeId, chapter.volumeId);
}

int dialogHeight()
{
    QSize window = DialogLayer::host() ? DialogLayer::host()->size() : QSize();
    if (window.isEmpty()) window = PcScreenUtil::instance().windowSize();
    // The product comes before the integer division: a window 801 high gives 2403 / 4, so 600,
    // unless kMaxHeight is lower.
    return std::min(ConflictChapterDialog::kMaxHeight, window.height() * 3 / 4);
}

} // namespace conflict_dialog

// ---- the chapter dialog ---------------------------------------------------------------------------

namespace {

// The dialog's state: the two versions, the comparison once computed, a running
// resolution, and whether the dialog is still on screen.
struct ConflictChapterState {
    // Copies that an identity repair may change while the dialog is open; the resolution reads the
    // chapter id from here when it starts.
    ChapterEntity local;
    ChapterEntity cloud;
    std::function<QCoro::Task<>()> refresh;
    // Empty until both comparisons are done; title and content are then set together, with no
    // await between them.
    std::optional<QList<core::TextDiffSegment>> title;
    std::optional<QList<core::TextDiffSegment>> content;
    // Set while a resolution runs; blocks a second choice and a second run.
    bool busy = false;
    // Cleared on dismissal. The coroutines test it after their awaits, before touching the dialog.
    bool shown = true;
    std::function<void()> onChanged;
    // A bare object whose address stands for this dialog when the repair listener is registered
    // and removed.
    std::unique_ptr<QObject> repairOwner = std::make_unique<QObject>();
};

void conflictChapterToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("ConflictChapterDialog"));
}

// Takes the state by value, so the state outlives a dialog dismissed during the comparison. Cloud
// goes first and local second in both calls, which gives the marks in title and body the same
// meaning.
QCoro::Task<> compareConflictVersions(std::shared_ptr<ConflictChapterState> state)
{
    QCoro::Task<QList<core::TextDiffSegment>> titles = core::TextDiff::computeInWorker(
        state->cloud.title.optional().value_or(QString()), state->local.title.optional().value_or(QString()),
        ConflictChapterDialog::kDiffTimeoutMs);
    QList<core::TextDiffSegment> title = co_await std::move(titles);
    QCoro::Task<QList<core::TextDiffSegment>> contents = core::TextDiff::computeInWorker(
        state->cloud.content, state->local.content, ConflictChapterDialog::kDiffTimeoutMs);
    QList<core::TextDiffSegment> content = co_await std::move(contents);
    state->title = std::move(title);
    state->content = std::move(content);
    if (state->shown && state->onChanged) state->onChanged();
}

// Runs one resolution and acts on its status. The busy test is repeated here because the
// confirmation leaves time between the button's own test and this call.
QCoro::Task<> resolveConflictChapter(std::shared_ptr<ConflictChapterState> state, bool keepLocal)
{
    if (state->busy) co_return;
    state->busy = true;
    QCoro::Task<ChapterConflictResolutionStatus> resolving =
        conflict_dialog::resolveWithLoading(keepLocal, state->local.id.value());
    const ChapterConflictResolutionStatus status = co_await std::move(resolving);
    state->busy = false;
    if (!state->shown) co_return;
    // A failure leaves the dialog open, and busy is already false, so the user can choose again.
    if (const std::optional<QString> failure = conflict_dialog::failureText(status)) {
        conflictChapterToast(*failure);
        co_return;
    }
    // Resolved, or nothing was left to resolve: the dialog goes and the list behind it reloads.
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(ConflictChapterDialog::kTag)),
                        QStringLiteral("ConflictChapterDialog.close"));
    if (state->refresh) {
        QCoro::Task<> reloading = state->refresh();
        co_await std::move(reloading);
    }
    // A resolution closes without a toast; this one is for a conflict that was already gone.
    if (status == ChapterConflictResolutionStatus::noConflict) conflictChapterToast(QStringLiteral("冲突已处理"));
}

void showConflictExplanation()
{
    CustomAlertDialog{.title = QStringLiteral("同步冲突说明"),
                      .content = QStringLiteral("当多台设备同时编辑同一章节或其他异常情况时，会造成章节同步冲突，冲突发生时，"
                                                "需及时解决问题，否则该章节不会继续上传云端。点击页面下方按钮，保留某一版本即可解决冲突。"),
                      .clickMaskDismiss = true,
                      .tag = QStringLiteral("conflict_chapter_explanation")}
        .show();
}

// The warning icon after the title: a click explains what a sync conflict is.
class ConflictWarningIcon : public SvgAssetWidget {
public:
    // The 16 wide drawing sits centred in a 22 by 22 box, which leaves 3 more pixels to click on
    // the left and the right.
    ConflictWarningIcon()
        : SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/warning.svg"), .width = 16,
                          .color = ThemeUtil::warningColor()})
    {
        setObjectName(QStringLiteral("conflictChapterWarning"));
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        AccessibleInfo::setRole(this, QAccessible::Button);
        AccessibleInfo::setLabel(this, QStringLiteral("同步冲突说明"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) showConflictExplanation();
    }
};

// The two versions compared, read only.
class ConflictComparisonView : public QTextEdit {
public:
    // The viewport fill and the style sheet background are both off, so the dialog's surface shows
    // through; the zero document margin lines the text up with the hint above.
    explicit ConflictComparisonView(QWidget *parent = nullptr) : QTextEdit(parent)
    {
        setObjectName(QStringLiteral("conflictChapterComparison"));
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
        document()->setDocumentMargin(0);
    }
};

// The dialog's buttons and the comparison, in the standard frame.
class ConflictChapterPanel : public QWidget {
public:
    // Builds the hint, the view and the two buttons, then hooks itself to the state. The panel
    // owns a share of the state, while the state's callback holds the panel through a QPointer, so
    // there is no ownership circle and a late call finds null instead of a deleted panel.
    explicit ConflictChapterPanel(std::shared_ptr<ConflictChapterState> state) : m_state(std::move(state))
    {
        setObjectName(QStringLiteral("conflictChapterPanel"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto *hint = new QLabel(QStringLiteral("*对比本地版本与云端版本，蓝色为新增内容，红色为删除内容"));
        hint->setObjectName(QStringLiteral("conflictChapterHint"));
        hint->setWordWrap(true);
        hint->setFont(ThemeUtil::uiFont(12));
        QPalette hintPalette = hint->palette();
        hintPalette.setColor(QPalette::WindowText, ThemeUtil::subtitleColor());
        hint->setPalette(hintPalette);
        column->addWidget(hint);
        m_view = new ConflictComparisonView;
        m_view->setPlainText(QStringLiteral("正在对比…"));
        column->addWidget(m_view, 1);

        // The buttons and the question hold the state weakly and look it up again when used, so a
        // question answered after the state is gone does nothing.
        const std::weak_ptr<ConflictChapterState> weak = m_state;
        auto choose = [weak](bool keepLocal) {
            auto state = weak.lock();
            if (!state || state->busy) return;
            const QString title = keepLocal ? QStringLiteral("保留本地版本") : QStringLiteral("替换为云端版本");
            const QString text = keepLocal ? QStringLiteral("保留本地版本会删除云端版本，是否确认操作？")
                                           : QStringLiteral("替换为云端版本会删除本地版本，是否确认操作？");
            conflict_dialog::confirm(title, text, [weak, keepLocal] {
                if (auto current = weak.lock())
                    core::spawnDetached(resolveConflictChapter(current, keepLocal),
                                        QStringLiteral("ConflictChapterDialog.resolve"));
            });
        };
        auto *keepLocalButton =
            new StandardDialogButton(QStringLiteral("保留本地版本"), &ThemeUtil::titleColor, [choose] { choose(true); });
        keepLocalButton->setObjectName(QStringLiteral("conflictKeepLocal"));
        auto *takeCloudButton = new StandardDialogButton(QStringLiteral("替换为云端版本"), &ThemeUtil::errorColor,
                                                         [choose] { choose(false); });
        takeCloudButton->setObjectName(QStringLiteral("conflictTakeCloud"));

        auto *frame = new StandardDialogFrame(
            {.title = QStringLiteral("同步冲突"),
             .content = content,
             .onClose = [] { core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(ConflictChapterDialog::kTag)),
                                                 QStringLiteral("ConflictChapterDialog.close")); },
             .actions = {keepLocalButton, takeCloudButton},
             .windowFit = StandardDialogFrame::WindowFit{.width = ConflictChapterDialog::kMaxWidth,
                                                         .height = conflict_dialog::dialogHeight(),
                                                         .maxHeight = ConflictChapterDialog::kMaxHeight}});
        frame->setObjectName(QStringLiteral("conflictChapterDialog"));
        placeWarningIcon(frame);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(frame);

        QPointer<ConflictChapterPanel> self(this);
        m_state->onChanged = [self] {
            if (self) self->showComparison();
        };
        // A comparison that finished before this panel was built found no callback to call, so its
        // result is picked up here.
        if (m_state->title && m_state->content) showComparison();
    }

private:
    // The icon follows the title on its row.
    static void placeWarningIcon(StandardDialogFrame *frame)
    {
        QWidget *title = frame->titleWidget();
        auto *layout = frame->layout();
        // Walks the frame's outer layout for the row that holds the title; items that are not a
        // QHBoxLayout are passed over, and with no match no icon is made.
        for (int i = 0; layout && i < layout->count(); ++i) {
            auto *row = qobject_cast<QHBoxLayout *>(layout->itemAt(i)->layout());
            if (!row) continue;
            const int at = row->indexOf(title);
            if (at < 0) continue;
            // Maximum stops the title from growing past its text, and the stretch after the icon
            // takes the spare width. With the title at 0 the icon goes to 1 and the stretch to 2.
            title->setSizePolicy(QSizePolicy::Maximum, title->sizePolicy().verticalPolicy());
            row->insertWidget(at + 1, new ConflictWarningIcon, 0, Qt::AlignVCenter);
            row->insertStretch(at + 2, 1);
            return;
        }
    }

    void showComparison()
    {
        if (!m_state->title || !m_state->content) return;
        ConflictChapterDialog::fillComparison(*m_view->document(), *m_state->title, *m_state->content);
    }

    std::shared_ptr<ConflictChapterState> m_state;
    QTextEdit *m_view = nullptr;
};

} // namespace

ConflictChapterDialog::ConflictChapterDialog(ChapterEntity localChapter, ChapterEntity cloudChapter,
                                             std::function<QCoro::Task<>()> onRefresh)
    : m_local(std::move(localChapter)), m_cloud(std::move(cloudChapter)), m_onRefresh(std::move(onRefresh))
{
}

DialogHandle ConflictChapterDialog::show() const
{
    // A fresh state for each call: show() is const, and repairs change these copies, not the
    // dialog's own chapters.
    auto state = std::make_shared<ConflictChapterState>();
    state->local = m_local;
    state->cloud = m_cloud;
    state->refresh = m_onRefresh;
    const std::weak_ptr<ConflictChapterState> weak = state;
    // Registered before the comparison starts. The weak pointer keeps the listener from holding
    // the state alive, and the dismissal takes the listener off again.
    SyncUtil::instance().registerIdentityRepairListener(
        state->repairOwner.get(), SyncIdentityRepairHandler([weak](const SyncIdentityRepairResult &result) {
            auto current = weak.lock();
            if (!current) return;
            conflict_dialog::replaceIdentity(current->local, result);
            conflict_dialog::replaceIdentity(current->cloud, result);
        }));
    core::spawnDetached(compareConflictVersions(state), QStringLiteral("ConflictChapterDialog.compare"));
    return DialogLayer::show({.builder = [state](const DialogHandle &) -> QWidget * { return new ConflictChapterPanel(state); },
                              .maskColor = QColor(0, 0, 0, 64),
                              .tag = QString::fromLatin1(kTag),
                              .clickMaskDismiss = false,
                              .backDismiss = true,
                              .onDismiss =
                                  [state] {
                                      state->shown = false;
                                      state->onChanged = nullptr;
                                      // When SyncUtil does not exist the removal is skipped, so
                                      // instance() is not called at that point.
                                      if (SyncUtil::exists())
                                          SyncUtil::instance().unregisterIdentityRepairListener(state->repairOwner.get());
                                  }});
}

// Writes the title as the first block and the body below it. Unchanged text gets font and text
// colour alone: unchanged "ab", deleted "c" and inserted "d" read "abcd", with c struck out on the
// deleted background and d on the added one.
void ConflictChapterDialog::fillComparison(QTextDocument &document, const QList<core::TextDiffSegment> &title,
                                           const QList<core::TextDiffSegment> &content)
{
    document.clear();
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setLineHeight(180, QTextBlockFormat::ProportionalHeight);
    // The title block keeps a gap below it; the body's paragraphs have none.
    QTextBlockFormat titleBlock = block;
    titleBlock.setBottomMargin(12);
    cursor.setBlockFormat(titleBlock);
    auto insert = [&cursor](const QList<core::TextDiffSegment> &pieces, const QFont &font) {
        for (const core::TextDiffSegment &piece : pieces) {
            // A new format for each piece, so a strike-out does not run on into the next.
            QTextCharFormat format;
            format.setFont(font);
            format.setForeground(ThemeUtil::titleColor());
            if (piece.kind == core::TextDiffSegment::Kind::inserted) {
                format.setBackground(ThemeUtil::diffAddedBackgroundColor());
            } else if (piece.kind == core::TextDiffSegment::Kind::deleted) {
                format.setBackground(ThemeUtil::diffDeletedBackgroundColor());
                format.setFontStrikeOut(true);
            }
            cursor.insertText(piece.text, format);
        }
    };
    insert(title, ThemeUtil::uiFont(18, QFont::Medium));
    // The plain block format is passed explicitly; without it the body would inherit the title's
    // bottom margin. Line breaks inside the body start blocks with this same format.
    cursor.insertBlock(block);
    insert(content, ThemeUtil::uiFont(16));
}
