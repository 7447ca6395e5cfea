/*
 * Moves decoding and file reading onto Qt's thread pool and hands the result back through a
 * coroutine; failure shows as a null image or empty bytes.
 */
#include "utils/image/image_util.h"

#include "core/later_turn.h"

#include "utils/image/image_decode.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

QCoro::Task<QImage> ImageUtil::bytesToImage(QByteArray bytes, std::optional<QSize> scaledTo)
{
    if (bytes.isEmpty()) co_return QImage();
    // Applied before the work is queued, because the cap comes from the settings, which belong to
    // the UI thread, and the worker's decoder then obeys it.
    imagedecode::applyAllocationLimit();
    auto work = [bytes, scaledTo]() { return imagedecode::decodeFirstFrame(bytes, scaledTo); };
    QFuture<QImage> future = QtConcurrent::run(std::move(work));
    QImage image = co_await core::laterTurn(future);
    co_return image;
}

QCoro::Task<QByteArray> ImageUtil::readFileBytes(QString path)
{
    auto work = [path]() {
        QFile file(path);
        // An unreadable file and an empty one look the same to the caller.
        if (!file.open(QIODevice::ReadOnly)) return QByteArray();
        return file.readAll();
    };
    QFuture<QByteArray> future = QtConcurrent::run(std::move(work));
    QByteArray bytes = co_await core::laterTurn(future);
    co_return bytes;
}

QString ImageUtil::path(const QString &name)
{
    return QStringLiteral("assets/images/") + name + QStringLiteral(".png");
}
