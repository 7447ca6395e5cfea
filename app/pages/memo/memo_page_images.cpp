// The memo page's pictures: one chosen from a file and embedded at the caret, and the
// pictures of another note pasted into the open one (each gets a copy of its own).

#include "pages/memo/memo_page.h"

#include "core/async.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/writer_session.h"
#include "data/memo/memo_image_reference_util.h"
#include "data/memo/memo_image_util.h"
#include "pages/memo/memo_editor_components.h"
#include "platform/file_dialog_service.h"
#include "richtext/rich_text_controller.h"
#include "utils/id_util.h"
#include "utils/image/image_compress_util.h"
#include "utils/image/image_validation_util.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <QPointer>

namespace {

QList<FileTypeGroup> memoPickedImageFileGroups()
{
    return {FileTypeGroup{QStringLiteral("images"), {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                                     QStringLiteral("png"), QStringLiteral("gif"),
                                                     QStringLiteral("webp")}}};
}

} // namespace

// Runs from the file dialog to a saved note in one coroutine, and the page or the open note can
// change at each co_await. The note id and session are therefore taken up front, and the page is
// checked again before its members are used after a wait.
QCoro::Task<> MemoPage::pickImage()
{
    if (!m_state.current || m_state.unreadable || m_state.isTrashMode) co_return;
    QPointer<MemoPage> self(this);
    const QString noteId = m_state.current->id;
    // Taken before the dialog opens, so the asset row goes to the session in force when the user
    // asked, however long the dialog stays open.
    const WriterSession session = m_noteSession.value_or(WriterSession::capture());
    std::optional<QString> chosen;
    try {
        QCoro::Task<std::optional<QString>> choose = FileDialogService::instance().openFile(memoPickedImageFileGroups());
        chosen = co_await std::move(choose);
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("备忘录选择图片失败：") + QString::fromUtf8(e.what()));
        if (self) toast(QStringLiteral("图片选择失败，请重新选择"));
        co_return;
    }
    if (!self || !chosen) co_return;
    // From here on the flow must reach the dismiss below, so failures are collected in a string
    // instead of returning early.
    core::spawnDetached(HUDUtil::showLoading(QStringLiteral("处理图片")), QStringLiteral("MemoPage.imageLoading"));
    QString failure;
    try {
        // The file is prepared first and its row inserted second, so a picture that fails to
        // prepare leaves no row behind.
        QCoro::Task<MemoAssetEntity> saving = MemoImageUtil::savePickedImage(*chosen, noteId);
        MemoAssetEntity asset = co_await saving;
        const TBMemoAsset assetTable(session);
        QCoro::Task<qint64> inserting = assetTable.createMemoAsset(asset);
        co_await inserting;
        // Another note may have been opened during the save. The asset then stays filed under
        // noteId and no embed goes into the note now shown.
        if (self && m_state.current && m_state.current->id == noteId) {
            QCoro::Task<QList<MemoAssetEntity>> reading = assetTable.findMemoAssetList(noteId, std::nullopt, false);
            QList<MemoAssetEntity> assets = co_await reading;
            if (self && m_state.current && m_state.current->id == noteId && !m_state.unreadable) {
                const RichTextSelection selection = m_controller->selection();
                // A negative base means there is no caret, so the picture goes just before the
                // document's last character: length 12 gives 11, and length 0 gives 0 instead of
                // -1.
                const int at = selection.base >= 0 ? selection.base : std::max(0, m_controller->length() - 1);
                // The asset list and the builder made from it are renewed before the embed goes
                // in, since a builder made from the old list was never given the new asset.
                m_state.currentAssets = std::move(assets);
                m_controller->setEmbedBuilders({std::make_shared<MemoImageEmbedBuilder>(m_state.currentAssets)});
                DeltaEmbed embed;
                embed.type = QStringLiteral("image");
                embed.value = core::Json(MemoImageReferenceUtil::imageValue(asset.id).toStdString());
                const int after = m_controller->insertBlockEmbed(at, embed);
                m_controller->setSelection(after, after);
                // Typing goes on in the body, after the picture.
                m_editor->setFocus(Qt::OtherFocusReason);
                QCoro::Task<> savingNote = saveMemo();
                co_await savingNote;
            }
        }
    } catch (const ImageValidationException &) {
        failure = QStringLiteral("图片文件不完整或已损坏，请重新选择");
    } catch (const ImagePreparationError &e) {
        // Unreadable or too large: its own text says which.
        failure = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("插入备忘录图片失败：") + QString::fromUtf8(e.what()));
        failure = QStringLiteral("图片插入失败，请重新选择");
    }
    core::spawnDetached(HUDUtil::dismiss(), QStringLiteral("MemoPage.imageLoaded"));
    if (self && !failure.isEmpty()) toast(failure);
}

// Returns the fragment with foreign picture ids already replaced, while the files are copied in
// the background, so the caller need not wait. With no editable note open the fragment comes back
// as it was.
Delta MemoPage::adoptPastedImages(const Delta &fragment)
{
    if (!m_state.current || m_state.unreadable || m_state.isTrashMode) return fragment;
    QSet<QString> own;
    for (const MemoAssetEntity &asset : std::as_const(m_state.currentAssets)) own.insert(asset.id);
    // Each picture of another note gets an id of this note's; its file is copied below.
    QHash<QString, QString> copies;
    Delta adopted;
    // Taken by value, so the ids change in the adopted delta and not in the caller's fragment.
    for (DeltaOp op : fragment.ops()) {
        if (op.embed && op.embed->type == QLatin1String("image")) {
            const std::optional<QString> id = MemoImageReferenceUtil::assetIdFromValue(op.embed->valueText().trimmed());
            if (id && !own.contains(*id)) {
                // A picture that occurs twice is copied once: ids A, A, B, none of them owned,
                // give two entries in copies, and both A embeds get the same new id.
                if (!copies.contains(*id)) copies.insert(*id, IDUtil::getId());
                op.embed->value = core::Json(MemoImageReferenceUtil::imageValue(copies.value(*id)).toStdString());
            }
        }
        adopted.push(std::move(op));
    }
    if (!copies.isEmpty()) {
        core::spawnDetached(copyPastedImages(m_state.current->id, copies,
                                             m_noteSession.value_or(WriterSession::capture())),
                            QStringLiteral("MemoPage.pasteImages"));
    }
    return adopted;
}

// The parameters are values because the coroutine runs detached and outlives the call that started
// it; references could dangle after the first wait.
QCoro::Task<> MemoPage::copyPastedImages(QString noteId, QHash<QString, QString> copies, WriterSession session)
{
    QPointer<MemoPage> self(this);
    const TBMemoAsset table(session);
    bool copied = false;
    bool failed = false;
    for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
        // The try sits inside the loop, so one picture that fails does not stop the rest, and a
        // single message covers however many failed.
        try {
            QCoro::Task<std::optional<MemoAssetEntity>> finding = table.findMemoAsset(it.key());
            const std::optional<MemoAssetEntity> source = co_await finding;
            // A picture whose record is gone shows its placeholder, as it did where it came from.
            if (!source) continue;
            QCoro::Task<MemoAssetEntity> copying = MemoImageUtil::copyAssetToNote(*source, noteId, it.value());
            MemoAssetEntity copy = co_await copying;
            QCoro::Task<qint64> inserting = table.createMemoAsset(copy);
            co_await inserting;
            copied = true;
        } catch (const std::exception &e) {
            LogUtil::e(QStringLiteral("复制粘贴的备忘录图片失败：") + QString::fromUtf8(e.what()));
            failed = true;
        }
    }
    // The copies are made even when the page has gone; just the message and the refresh need it.
    if (!self) co_return;
    if (failed) toast(QStringLiteral("图片粘贴失败，请重新插入"));
    if (!copied || !m_state.current || m_state.current->id != noteId) co_return;
    QCoro::Task<QList<MemoAssetEntity>> reading = table.findMemoAssetList(noteId, std::nullopt, false);
    QList<MemoAssetEntity> assets = co_await reading;
    if (!self || !m_state.current || m_state.current->id != noteId) co_return;
    m_state.currentAssets = std::move(assets);
    // The new ids were handed out before these rows existed, so the builder is replaced by one
    // made from a list that includes them.
    m_controller->setEmbedBuilders({std::make_shared<MemoImageEmbedBuilder>(m_state.currentAssets)});
}
