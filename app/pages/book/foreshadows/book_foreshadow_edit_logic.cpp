/*
 * Keeps one foreshadow's working copy apart from the caller's record and carries it through
 * editing, saving, deleting and jumping to its source text. The constructor fills the copy and the
 * baseline values that later edits are compared with, and start() then subscribes to identity
 * repairs until close(). Save and delete run as static coroutines that own the object through a
 * shared_ptr, so it must be held by one before any of them, or start(), is called. Both finish in
 * the same order: write to the database, fire the change event, call onSaved, then close the
 * dialog. Once closed, the object refuses saves, deletes, status changes and repairs.
 */
#include "pages/book/foreshadows/book_foreshadow_edit_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/foreshadows/foreshadow_chapter_navigation.h"
#include "utils/business_text.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

namespace {

// Swaps an id in place when the repair has a replacement for it, and leaves it alone otherwise. An
// empty id means no link here, so it is kept empty even if the map held an empty key.
void remap(QString &value, const SyncIdentityRepairResult::Replacements &map)
{
    if (const auto it = map.constFind(value); it != map.constEnd() && !value.isEmpty()) value = it.value();
}

} // namespace

BookForeshadowEditLogic::BookForeshadowEditLogic(Params params)
    : m_params(std::move(params)), m_tag(tagFor(m_params.foreshadow)), m_bookId(m_params.bookId)
{
    m_isNew = !m_params.foreshadow.has_value();
    if (m_isNew) {
        // The id is made before anything is stored, so a save that is retried after a failure
        // still writes the same record.
        m_item.id = IDUtil::getId();
        m_item.bookId = m_bookId;
        // A new foreshadow opened from selected text starts with its plant side filled and status
        // 1 (待回收). Without a snapshot the item keeps the entity's defaults.
        if (m_params.snapshot) {
            m_item.plantChapterId = m_params.chapterId;
            m_item.plantText = m_params.snapshot->text;
            m_item.plantOffsetHint = m_params.snapshot->offset;
            m_item.plantPrefix = m_params.snapshot->prefix;
            m_item.plantSuffix = m_params.snapshot->suffix;
            m_item.status = 1;
        }
    } else {
        // Through the JSON form: the dialog's changes never reach the caller's record.
        m_item = BookForeshadowEntity::fromJson(m_params.foreshadow->toJson());
    }
    // The baselines come from the item after it is filled, so an existing foreshadow opens with no
    // unsaved changes.
    m_title = m_initialTitle = m_item.title;
    m_note = m_initialNote = m_item.note;
    m_initialStatus = m_item.status;
    m_initialCompletedAt = m_item.completedAt;
}

BookForeshadowEditLogic::~BookForeshadowEditLogic()
{
    close();
}

QString BookForeshadowEditLogic::tagFor(const std::optional<BookForeshadowEntity> &foreshadow)
{
    return QStringLiteral("book-foreshadow-edit-") + (foreshadow ? foreshadow->id : QStringLiteral("new"));
}

void BookForeshadowEditLogic::start()
{
    // The listener holds a weak pointer, so being registered doesn't keep the logic alive.
    // weak_from_this() yields nothing usable inside a constructor, which is why this step is
    // separate from construction.
    std::weak_ptr<BookForeshadowEditLogic> weak = weak_from_this();
    SyncUtil::instance().registerIdentityRepairListener(this, [weak](const SyncIdentityRepairResult &result) {
        if (auto self = weak.lock()) self->handleIdentityRepair(result);
    });
}

void BookForeshadowEditLogic::close()
{
    // Runs at most once: an explicit close followed by the destructor's call unregisters a single
    // time.
    if (m_closed) return;
    m_closed = true;
    if (SyncUtil::exists()) SyncUtil::instance().unregisterIdentityRepairListener(this);
}

void BookForeshadowEditLogic::setTexts(const QString &title, const QString &note)
{
    m_title = title;
    m_note = note;
}

bool BookForeshadowEditLogic::hasUnsavedChanges() const
{
    // A new item counts as unsaved even with no text typed, which also makes openAnchor() refuse
    // it until the first save.
    if (m_isNew) return true;
    // The texts are compared untrimmed, so "abc " against a stored "abc" is a change although
    // saving would store the same title.
    return m_title != m_initialTitle || m_note != m_initialNote || m_item.status != m_initialStatus
           || m_item.completedAt != m_initialCompletedAt;
}

std::optional<QString> BookForeshadowEditLogic::statusClearMessage(qint64 status) const
{
    // Going back to status 0 gives up both anchors, and going back to 1 gives up only the payoff.
    // With a payoff set, 2 to 1 asks the second question and 2 to 0 the first; a move to 2 never
    // asks.
    if (status == 0 && (m_item.hasPlantData() || m_item.hasPayoffData()))
        return QStringLiteral("改为“待埋下”后将清除埋下位置和回收位置，是否继续？");
    if (status == 1 && m_item.hasPayoffData()) return QStringLiteral("改为“待回收”后将清除回收位置，是否继续？");
    return std::nullopt;
}

void BookForeshadowEditLogic::applyStatus(qint64 status)
{
    // Choosing the current status again returns early, so it neither passes a fresh time to the
    // item nor redraws.
    if (m_closed || status == m_item.status) return;
    m_item.changeStatus(status, core::Clock::instance().nowMs());
    changed();
}

BookForeshadowEditLogic::AnchorCard BookForeshadowEditLogic::anchorCard(ForeshadowAnchorType type) const
{
    const bool plant = type == ForeshadowAnchorType::plant;
    const QString &chapterId = plant ? m_item.plantChapterId : m_item.payoffChapterId;
    AnchorCard card;
    card.text = plant ? m_item.plantText : m_item.payoffText;
    // Without quoted text the card stays at its defaults: not clickable, no status line.
    if (card.text.isEmpty()) return card;
    // A jump needs both a chapter id and a stored record. An erased chapter still shows its text,
    // but the card can't be clicked.
    card.clickable = !chapterId.isEmpty() && !m_isNew;
    if (chapterId.isEmpty()) {
        card.chapterErased = true;
        card.statusLine = QStringLiteral("原章节已清理，快照仍保留");
    } else {
        card.statusLine = m_isNew ? QStringLiteral("保存伏笔后可跳转原文") : QStringLiteral("点击跳转原文");
    }
    return card;
}

void BookForeshadowEditLogic::changed()
{
    if (onChanged && !m_closed) onChanged();
}

void BookForeshadowEditLogic::showToast(const QString &message)
{
    if (toast) toast(message);
    else core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("BookForeshadowEditLogic.toast"));
}

QCoro::Task<bool> BookForeshadowEditLogic::save()
{
    // The shared pointer moves into the coroutine's frame, so the object survives each suspension
    // even if the dialog drops its own reference meanwhile.
    return runSave(shared_from_this());
}

QCoro::Task<bool> BookForeshadowEditLogic::runSave(std::shared_ptr<BookForeshadowEditLogic> self)
{
    // A second press while a save is running, or a press after closing, ends here without a toast.
    if (self->m_saving || self->m_closed) co_return false;
    // The checks and the stored record use the trimmed texts, so a note of nothing but spaces is
    // refused below as empty.
    const QString title = self->m_title.trimmed();
    const QString note = self->m_note.trimmed();
    std::optional<QString> refusal = BusinessText::validate(title, kTitleLimit, QStringLiteral("伏笔标题"),
                                                            QString::fromLatin1(kTitleStorageKey), self->m_initialTitle);
    if (!refusal)
        refusal = BusinessText::validate(note, kNoteLimit, QStringLiteral("伏笔内容"), QString::fromLatin1(kNoteStorageKey),
                                         self->m_initialNote);
    if (refusal) {
        self->showToast(*refusal);
        co_return false;
    }
    if (note.isEmpty()) {
        self->showToast(QStringLiteral("请输入伏笔说明"));
        co_return false;
    }
    // Only status 0 (待埋下) may be stored without a plant anchor.
    if (self->m_item.status != 0 && !self->m_item.hasPlantAnchor()) {
        self->showToast(QStringLiteral("待回收或已回收的伏笔需要设置埋下位置"));
        co_return false;
    }
    self->m_saving = true;
    self->changed();
    try {
        // The texts go into a copy, so a failed write leaves the working item as it was and the
        // user can try again.
        BookForeshadowEntity stored = self->m_item;
        stored.title = title;
        stored.note = note;
        TBBookForeshadow mapper(WriterSession::capture());
        if (self->m_isNew) {
            QCoro::Task<qint64> inserting = mapper.createForeshadow(stored);
            co_await std::move(inserting);
            // From here on the record exists: a retry after a later failure updates it
            // instead of inserting the same id a second time.
            self->m_isNew = false;
        } else {
            QCoro::Task<qint64> updating = mapper.updateForeshadow(stored);
            // Zero updated rows means the record is no longer there to update. This path leaves
            // without the exception handler, so it has to clear m_saving itself.
            if (co_await std::move(updating) == 0) {
                self->m_saving = false;
                self->changed();
                self->showToast(QStringLiteral("伏笔不存在或已删除"));
                co_return false;
            }
        }
        // The stored values become the new baseline, so hasUnsavedChanges() turns false and an
        // anchor jump is allowed.
        self->m_item = stored;
        self->m_initialTitle = self->m_title = title;
        self->m_initialNote = self->m_note = note;
        self->m_initialStatus = stored.status;
        self->m_initialCompletedAt = stored.completedAt;
        eventBus.fire(ForeshadowDataChangedEvent(self->m_bookId));
        if (self->m_params.onSaved) self->m_params.onSaved();
        if (self->closeDialog) {
            QCoro::Task<> closing = self->closeDialog();
            co_await std::move(closing);
        }
        // The flag is held until the dialog has closed, so another save can't start during the
        // closing. If closing throws, the handler below reports a failed save although the record
        // is already stored.
        self->m_saving = false;
        co_return true;
    } catch (...) {
        LogUtil::e(QStringLiteral("保存伏笔失败: foreshadowId=%1, error=%2")
                       .arg(self->m_item.id, core::describeException(std::current_exception())));
        self->m_saving = false;
        self->changed();
        self->showToast(QStringLiteral("保存失败，请稍后重试"));
        co_return false;
    }
}

QCoro::Task<bool> BookForeshadowEditLogic::moveToTrash()
{
    return runDelete(shared_from_this());
}

QCoro::Task<bool> BookForeshadowEditLogic::runDelete(std::shared_ptr<BookForeshadowEditLogic> self)
{
    // A new item has no record to delete, so the request is dropped quietly.
    if (self->m_isNew || self->m_deleting || self->m_closed) co_return false;
    self->m_deleting = true;
    try {
        QCoro::Task<qint64> deleting = TBBookForeshadow(WriterSession::capture()).softDeleteForeshadow(self->m_item.id);
        co_await std::move(deleting);
        eventBus.fire(ForeshadowDataChangedEvent(self->m_bookId));
        if (self->m_params.onSaved) self->m_params.onSaved();
        if (self->closeDialog) {
            QCoro::Task<> closing = self->closeDialog();
            co_await std::move(closing);
        }
        self->m_deleting = false;
        co_return true;
    } catch (...) {
        LogUtil::e(QStringLiteral("删除伏笔失败: foreshadowId=%1, error=%2")
                       .arg(self->m_item.id, core::describeException(std::current_exception())));
        self->m_deleting = false;
        self->showToast(QStringLiteral("删除失败，请稍后重试"));
        co_return false;
    }
}

QCoro::Task<bool> BookForeshadowEditLogic::openAnchor(ForeshadowAnchorType type)
{
    // The jump works from the working copy, so that copy must match the stored record first.
    if (hasUnsavedChanges()) {
        showToast(QStringLiteral("请先保存伏笔，再跳转原文"));
        co_return false;
    }
    // Taken before the first suspension: after the await only `self` guarantees that the object
    // still exists.
    auto self = shared_from_this();
    QCoro::Task<bool> opening = ForeshadowChapterNavigation::open(m_item, type);
    const bool opened = co_await std::move(opening);
    if (!opened) {
        self->showToast(QStringLiteral("原文位置已失效，请在正文中重新关联"));
        co_return false;
    }
    if (self->closeDialog) {
        QCoro::Task<> closing = self->closeDialog();
        co_await std::move(closing);
    }
    co_return true;
}

void BookForeshadowEditLogic::handleIdentityRepair(const SyncIdentityRepairResult &result)
{
    if (m_closed) return;
    const auto books = result.replacementsFor(QStringLiteral("book"));
    const auto chapters = result.replacementsFor(QStringLiteral("chapter"));
    // The book id is held twice, for the events and in the record, and both must follow a repair.
    // Ids aren't among the baselines, so a repair never shows up as an unsaved change.
    remap(m_bookId, books);
    remap(m_item.bookId, books);
    remap(m_item.id, result.replacementsFor(QStringLiteral("foreshadow")));
    remap(m_item.plantChapterId, chapters);
    remap(m_item.payoffChapterId, chapters);
    changed();
}
