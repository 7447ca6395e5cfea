/*
 * Runs one chapter split from the editor, from the request to the closing toast.
 * ChapterSplitEntry::open pauses the editor's helpers, flushes pending edits, reads the stored
 * chapter back and, if it can be split, awaits ChapterSplitDialog::show. That call hosts a
 * SplitFrame in the dialog layer and turns its closing into a bool. The frame owns the link to the
 * logic, and disposes it when the widget is destroyed. A process-wide flag keeps a second split
 * from starting until the first has ended.
 */
#include "pages/book/split/chapter_split_dialog.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/split/chapter_split_content.h"
#include "pages/book/split/chapter_split_logic.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "platform/hot_key_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Returns a reference so that open can set and clear the same flag that isOpening reads. It stays
// true for the whole life of the dialog, not just while it is being prepared.
bool &openingFlag()
{
    static bool opening = false;
    return opening;
}

void splitToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("ChapterSplitEntry.toast"));
}

// The dialog's frame: the window less 48 pixels, at most 1120 by 800, rounded.
class SplitFrame : public QWidget {
public:
    SplitFrame(ChapterEntity chapter, std::function<void(bool)> onClose) : m_onClose(std::move(onClose))
    {
        setObjectName(QStringLiteral("ChapterSplitDialog"));
        m_logic = ChapterSplitLogic::create(std::move(chapter));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The callback is moved out before it is called, so whichever close comes first reports
        // its result and later ones do nothing.
        auto close = [this](bool saved) {
            if (m_onClose) {
                auto done = std::move(m_onClose);
                m_onClose = nullptr;
                done(saved);
            }
        };
        m_content = new ChapterSplitContent(m_logic, [close] { close(false); }, [close] { close(true); }, this);
        column->addWidget(m_content);
        // A 1000 by 700 window gives a 952 by 652 frame, and a 1920 by 1080 window reaches the
        // 1120 by 800 cap. Without an active window 1200 by 800 is assumed, which gives 1120 by
        // 752.
        QWidget *window = QApplication::activeWindow();
        const QSize area = window ? window->size() : QSize(1200, 800);
        setFixedSize(std::min(1120, area.width() - 48), std::min(800, area.height() - 48));
    }
    // Coroutines of the logic can outlive the widget because they hold their own shared pointer;
    // disposing makes them drop their results.
    ~SplitFrame() override { m_logic->dispose(); }
    // Back requests end here. They are ignored while a save is running, so the dialog stays until
    // its outcome is known.
    void requestClose()
    {
        if (!m_logic->saving() && m_onClose) {
            auto done = std::move(m_onClose);
            m_onClose = nullptr;
            done(false);
        }
    }

protected:
    // The mask depends on the size, so it is rebuilt on each resize; it also clips the child
    // widgets at the rounded corners.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    std::shared_ptr<ChapterSplitLogic> m_logic;
    ChapterSplitContent *m_content = nullptr;
    std::function<void(bool)> m_onClose;
};

} // namespace

QCoro::Task<bool> ChapterSplitDialog::show(ChapterEntity chapter)
{
    const QString tag = QString::fromLatin1(kTag);
    core::Completer<bool> closed;
    auto result = std::make_shared<bool>(false);
    // The frame does not exist until the builder runs, so the back handler reaches it through this
    // shared holder. The QPointer turns null once the widget is gone.
    auto frame = std::make_shared<QPointer<SplitFrame>>();
    DialogOptions options;
    options.tag = tag;
    options.maskColor = QColor(0, 0, 0, 64);
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    options.onBackRequest = [frame] {
        if (*frame) (*frame)->requestClose();
    };
    options.builder = [chapter, tag, result, frame](const DialogHandle &) -> QWidget * {
        auto *content = new SplitFrame(chapter, [tag, result](bool saved) {
            *result = saved;
            core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("ChapterSplitDialog.close"));
        });
        *frame = content;
        return content;
    };
    // The wait ends on dismissal, whatever caused it; a dialog that went away without reporting
    // yields the initial false.
    options.onDismiss = [closed, result]() mutable { closed.complete(*result); };
    DialogLayer::show(std::move(options));
    co_return co_await closed;
}

bool ChapterSplitEntry::isOpening()
{
    return openingFlag();
}

QCoro::Task<> ChapterSplitEntry::open(ChapterEntity chapter, std::function<bool()> isCurrent)
{
    if (openingFlag()) co_return;
    openingFlag() = true;

    // The editor rests while the split is open.
    std::function<void()> resumeWritingTime;
    if (Get::isRegistered<EditorTopBarLogic>()) resumeWritingTime = Get::find<EditorTopBarLogic>()->pauseWritingTime();
    std::optional<EditorReminderPauseToken> reminderPause;
    if (Get::isRegistered<EditorFishingReminderLogic>())
        reminderPause = Get::find<EditorFishingReminderLogic>()->pause(EditorWorkSurface::dialog);
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    core::spawnDetached(HotKeyUtil::instance().unregisterEditor(), QStringLiteral("ChapterSplitEntry.hotKeys"));

    // Failures in here are caught, so control reaches the cleanup below, which clears the flag and
    // resumes the editor.
    try {
        if (chapter.type != 0) {
            splitToast(QStringLiteral("章节拆分仅支持普通正文章节"));
        } else if (isCurrent()) {
            // The flush has to finish before the read, or the split would work on text older than
            // what the editor shows.
            QCoro::Task<void> flushing = SyncUtil::instance()._flushCurrentEditorData();
            co_await std::move(flushing);
            QCoro::Task<std::optional<ChapterEntity>> reading =
                TBChapter(WriterSession::capture()).findChapter(chapter.id.value());
            const std::optional<ChapterEntity> stored = co_await std::move(reading);
            // Asked again because the user may have moved to another chapter during the two waits;
            // in that case nothing is shown.
            if (isCurrent()) {
                if (!stored || stored->type != 0 || stored->deletedAt != 0 || stored->expunged == 1) {
                    splitToast(QStringLiteral("章节已删除或不支持拆分"));
                } else if (stored->conflict == 1) {
                    splitToast(QStringLiteral("请先处理当前章节的同步冲突"));
                } else if (ChapterSplitEngine::isBlank(stored->content)) {
                    splitToast(QStringLiteral("当前章节暂无可拆分的正文"));
                } else {
                    // The stored copy is passed on, not the caller's, so the dialog splits the
                    // text that was just checked.
                    QCoro::Task<bool> showing = ChapterSplitDialog::show(*stored);
                    const bool saved = co_await std::move(showing);
                    if (saved) splitToast(QStringLiteral("章节拆分已保存到本机"));
                }
            }
        }
    } catch (...) {
        LogUtil::e(QStringLiteral("打开章节拆分失败: ") + core::describeException(std::current_exception()), QString(),
                   false);
        splitToast(QStringLiteral("章节拆分暂时无法打开，请确认正文已保存后重试"));
    }

    openingFlag() = false;
    if (reminderPause) reminderPause->release();
    if (resumeWritingTime) resumeWritingTime();
    // Looked up afresh, since the editor may have been closed while the dialog was open.
    if (Get::isRegistered<BookEditorLogic>()) Get::find<BookEditorLogic>()->registerEditorHotKey();
}
