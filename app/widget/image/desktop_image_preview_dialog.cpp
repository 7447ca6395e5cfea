/*
 * Decides what a picture preview opens with and does the file work behind it. show() filters the
 * items, moves the start index to match and gives the dialog layer a builder for the content
 * widget. The two coroutines that take a QPointer to that widget load a local picture and save the
 * current one; decoding and writing run on a worker thread. The widget can be destroyed while a
 * coroutine waits, so the pointer is tested before the content is used.
 */
#include "widget/image/desktop_image_preview_dialog.h"

#include "widget/image/desktop_image_preview_content.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/later_turn.h"
#include "data/http/image_cache_util.h"
#include "platform/file_dialog_service.h"
#include "widget/hud_util.h"
#include "utils/image/image_decode.h"
#include "utils/image/image_util.h"
#include "utils/state_error.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"
#include "widget/image/preview_toolbar_button.h"
#include "widget/svg_asset_widget.h"
#include "widget/ui_animation.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

const QColor kPreviewMaskColor(0, 0, 0, 166);

QString previewNoPicturesText()
{
    return QStringLiteral("暂无可预览图片");
}

QString previewNotDisplayableText()
{
    return QStringLiteral("图片不可显示");
}

} // namespace

namespace image_preview_detail {

// The worker captures only the path, never the widget. The page index travels with the coroutine
// so that the picture reaches its own page even if the user has paged on; the image is passed on
// without a null check.
QCoro::Task<> loadLocalImage(QPointer<DesktopImagePreviewContent> content, int index, QString path)
{
    imagedecode::applyAllocationLimit();
    auto work = [path]() { return imagedecode::decodeFile(path, {}); };
    QFuture<QImage> future = QtConcurrent::run(std::move(work));
    const QImage image = co_await core::laterTurn(future);
    if (content) content->setLocalImage(index, image);
}

// An empty result is raised as an error, so the caller reports a failed save instead of writing a
// file of zero bytes.
QCoro::Task<QByteArray> readPreviewLocalFile(QString path)
{
    const QByteArray bytes = co_await ImageUtil::readFileBytes(path);
    if (bytes.isEmpty()) throw StateError(QStringLiteral("图片文件为空"));
    co_return bytes;
}

// QSaveFile writes to a temporary file and replaces the target in commit(), so a failure on the
// way leaves a file already at that path as it was.
QCoro::Task<bool> writePreviewFile(QString path, QByteArray bytes)
{
    auto work = [path, bytes]() {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) return false;
        // write() returns -1 on error and may return a smaller count; both differ from the size
        // and end here.
        if (out.write(bytes) != bytes.size()) {
            out.cancelWriting();
            return false;
        }
        return out.commit();
    };
    QFuture<bool> future = QtConcurrent::run(std::move(work));
    const bool written = co_await core::laterTurn(future);
    co_return written;
}

// Item and prefix are taken by value, so a save that has begun runs to its end even when the
// dialog is closed meanwhile; the content is needed only for its choosing and saving flags.
QCoro::Task<> saveCurrentImage(QPointer<DesktopImagePreviewContent> content, DesktopImagePreviewItem item, QString prefix)
{
    const QString extension = DesktopImagePreviewDialog::saveExtension(item);
    const QString suggested =
        DesktopImagePreviewDialog::suggestedFileName(prefix, item, core::Clock::instance().nowMs());
    // Drops the dot: ".png" becomes "png", offered in a group labelled "PNG".
    const QString bare = extension.mid(1);
    const QList<FileTypeGroup> groups{FileTypeGroup{bare.toUpper(), {bare}}};
    std::optional<QString> chosen;
    try {
        QCoro::Task<std::optional<QString>> choosing = FileDialogService::instance().getSaveLocation(suggested, groups);
        chosen = co_await std::move(choosing);
    } catch (...) {
        // A dialog that fails to open leaves `chosen` empty, so it ends below just as a cancelled
        // choice does.
        LogUtil::w(QStringLiteral("打开保存对话框失败：") + core::describeException(std::current_exception()));
    }
    // Comes before the early return, so that cancelling clears the flag too.
    if (content) content->setChoosing(false);
    if (!chosen || chosen->isEmpty()) co_return;
    if (content) content->setSaving(true);
    bool saved = false;
    try {
        QCoro::Task<> loading = HUDUtil::showLoading(QStringLiteral("保存中"));
        co_await std::move(loading);
        QByteArray bytes;
        // A local file wins over the key when an item has both.
        if (item.file) {
            bytes = co_await readPreviewLocalFile(*item.file);
        } else {
            bytes = co_await ImageCacheUtil::getBytes(item.key);
        }
        const bool written = co_await writePreviewFile(*chosen, bytes);
        if (!written) throw StateError(QStringLiteral("图片写入失败"));
        saved = true;
    } catch (...) {
        LogUtil::w(QStringLiteral("图片保存失败：") + core::describeException(std::current_exception()));
    }
    // C++ allows no co_await inside a catch block, so the handler only logs and `saved` carries
    // the outcome here, where success and failure meet.
    co_await HUDUtil::dismiss();
    toast(saved ? QStringLiteral("保存成功") : QStringLiteral("图片保存失败，请检查网络或保存位置"));
    if (content) content->setSaving(false);
}

} // namespace image_preview_detail

// A 1920x1080 window gives 980x720 for an ordinary picture and 980x984 for a long one, whose
// height has no upper cap.
QSize DesktopImagePreviewDialog::dialogSizeFor(QSize window, bool longItem)
{
    const int w = window.width();
    const int h = window.height();
    // The outer min lets the cap win over the floor. At w = 300 the floor is 360 but the cap is
    // max(276, 280) = 280, so the width is 280; std::clamp would be undefined with such crossed
    // bounds.
    const int width = std::min(std::max({w - 96, 280, 360}), std::min(std::max(w - 24, 280), 980));
    const int height = longItem ? std::max(h - 96, 220)
                                : std::min(std::max({h - 96, 220, 280}), std::min(std::max(h - 24, 220), 720));
    return {width, height};
}

// Parsing the key as a URL leaves out the query, so "a.PNG?w=200" gives ".png". A suffix outside
// the list, or none, gives ".jpg".
QString DesktopImagePreviewDialog::saveExtension(const DesktopImagePreviewItem &item)
{
    QString path;
    if (item.file) {
        path = *item.file;
    } else {
        const QUrl url(item.key.trimmed());
        path = url.isValid() ? url.path() : item.key.trimmed();
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QStringList kept = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                     QStringLiteral("webp"), QStringLiteral("gif")};
    return QLatin1Char('.') + (kept.contains(suffix) ? suffix : QStringLiteral("jpg"));
}

// Prefix "memo-image" with the name " cat " and a PNG source gives "memo-image-cat.png"; a missing
// or blank name is replaced by `nowMs`.
QString DesktopImagePreviewDialog::suggestedFileName(const QString &prefix, const DesktopImagePreviewItem &item,
                                                     qint64 nowMs)
{
    QString name = item.name.value_or(QString()).trimmed();
    if (name.isEmpty()) name = QString::number(nowMs);
    return prefix + QLatin1Char('-') + name + saveExtension(item);
}

DialogHandle DesktopImagePreviewDialog::show() const
{
    QList<DesktopImagePreviewItem> kept;
    for (const DesktopImagePreviewItem &item : items)
        if (item.hasSource()) kept << item;
    if (kept.isEmpty()) {
        image_preview_detail::toast(previewNoPicturesText());
        return {};
    }
    // Counts over the items that have a source, not over `items`. The clamp needs a non-empty
    // list, which the check above ensures.
    const int chosen = std::clamp(initialIndex, 0, int(kept.size()) - 1);
    if (!kept[chosen].canDisplay) {
        image_preview_detail::toast(previewNotDisplayableText());
        return {};
    }
    // The start index drops by one for each undisplayable item before the chosen one. With A, B
    // (undisplayable), C, D and chosen = 2, only A is counted, so start = 1, which is C in A, C,
    // D.
    QList<DesktopImagePreviewItem> displayable;
    int start = 0;
    for (int i = 0; i < kept.size(); ++i) {
        if (!kept[i].canDisplay) continue;
        if (i < chosen) ++start;
        displayable << kept[i];
    }
    start = std::clamp(start, 0, int(displayable.size()) - 1);
    // The builder captures copies and not `this`, because show() may be called on a temporary that
    // is gone when the builder runs.
    const QString prefix = saveNamePrefix;
    return DialogLayer::show({
        .builder = [displayable, start, prefix](const DialogHandle &) -> QWidget * {
            return new DesktopImagePreviewContent(displayable, start, prefix);
        },
        .maskColor = kPreviewMaskColor,
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = true,
        .backDismiss = true,
    });
}
