/*
 * Fetches the current promotion, decides whether it may be shown now, loads its picture and opens
 * the dialog. The cheap checks on content, dates, client and frequency come before the picture
 * download, and the display is recorded only after the dialog was opened. The record is a
 * timestamp stored under a key built from the promotion's id and change stamp, which the frequency
 * check reads on the next call. Failures end in a log line and no dialog.
 */
#include "widget/launch_promotion/launch_promotion_util.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/http/http.h"
#include "data/http/image_cache_util.h"
#include "data/local/writer_session.h"
#include "utils/date_time_text.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "widget/launch_promotion/launch_promotion_dialog.h"

#include <memory>

namespace {

// A failure of the flow, logged with the picture's own wording.
class PromotionPreloadFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Waits for the first of: the picture decoded, an error, 5 seconds.
QCoro::Task<std::optional<QImage>> preloadPromotionImage(QString url, QSize decodeSize)
{
    core::Completer<std::optional<QImage>> outcome;
    // Held by shared pointer because the callback writes it while this coroutine is suspended and
    // the code after the wait reads it.
    auto errorText = std::make_shared<QString>();
    const NetworkImageSource source = ImageCacheUtil::imageProvider(url);
    std::unique_ptr<ImageLoad> load = source.load(
        imagedecode::DecodeSize{decodeSize.width(), decodeSize.height(), false},
        [outcome](QImage image) mutable { outcome.complete(std::optional<QImage>(std::move(image))); },
        [outcome, errorText](std::exception_ptr error) mutable {
            // An exception_ptr can only be examined by rethrowing it; anything not derived from
            // std::exception gets a generic text.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                *errorText = QString::fromUtf8(e.what());
            } catch (...) {
                *errorText = QStringLiteral("未知错误");
            }
            outcome.complete(std::optional<QImage>());
        });
    // Timeout and load error both complete with an empty optional, so this flag is what tells them
    // apart for the log.
    auto timedOut = std::make_shared<bool>(false);
    core::TimerHandle timer = core::Scheduler::instance().after(LaunchPromotionUtil::kPreloadTimeoutMs, [outcome, timedOut]() mutable {
        *timedOut = true;
        outcome.complete(std::optional<QImage>());
    });
    std::optional<QImage> image = co_await outcome;
    // Only the first outcome counts: the timer and the listener go now.
    timer.cancel();
    load.reset();
    // A load that delivers a null image counts as failed. No error text exists then, so the log
    // names an empty picture instead.
    if (image && !image->isNull()) co_return image;
    if (*timedOut) LogUtil::w(QStringLiteral("启动推广图片预加载超时，跳过展示"));
    else LogUtil::w(QStringLiteral("启动推广图片预加载失败，跳过展示：%1\n").arg(errorText->isEmpty() ? QStringLiteral("图片为空") : *errorText));
    co_return std::nullopt;
}

} // namespace

int LaunchPromotionUtil::frequencyOf(const LaunchPromotionEntity &entity)
{
    // A missing value means 2, which isAllowedByFrequency handles as once per calendar day.
    return entity.showFrequency.value_or(2);
}

bool LaunchPromotionUtil::isInDisplayWindow(const LaunchPromotionEntity &entity, const QDateTime &now)
{
    const auto start = DateTimeText::parse(entity.startAt.value_or(QString()));
    const auto end = DateTimeText::parse(entity.endAt.value_or(QString()));
    // Both ends are required: a missing or unreadable date hides the promotion instead of leaving
    // the window open. The bounds themselves count as inside.
    if (!start || !end) return false;
    return *start <= now && *end >= now;
}

bool LaunchPromotionUtil::isVisibleToThisClient(const LaunchPromotionEntity &entity)
{
    // Case and surrounding spaces are ignored and blank means all clients. The value is compared
    // whole, so a list such as "desktop,web" would not match.
    QString family = entity.visibleClients.value_or(QString()).trimmed().toLower();
    if (family.isEmpty()) family = QStringLiteral("all");
    return family == QLatin1String("all") || family == QLatin1String("desktop");
}

bool LaunchPromotionUtil::isDisplayable(const LaunchPromotionEntity &entity, const QDateTime &now)
{
    // A missing type counts as an image. The check on imageUrl is also what allows
    // showCurrentPromotion to dereference it, so it must run first.
    return entity.id.has_value() && entity.status == QLatin1String("1")
        && (!entity.promotionType || *entity.promotionType == QLatin1String("image")) && entity.imageUrl
        && !entity.imageUrl->isEmpty() && isInDisplayWindow(entity, now) && isVisibleToThisClient(entity);
}

// Id 7 gives the prefix followed by "7_" and the stamp. When updatedAt changes, the key changes
// too, so an edited promotion starts without a record and can be shown again.
QString LaunchPromotionUtil::recordKey(const LaunchPromotionEntity &entity)
{
    QString stamp = QStringLiteral("unknown");
    if (entity.updatedAt && !entity.updatedAt->isEmpty()) stamp = *entity.updatedAt;
    else if (entity.createdAt) stamp = *entity.createdAt;
    return QString::fromLatin1(kRecordPrefix) + QString::number(entity.id.value_or(0)) + QLatin1Char('_') + stamp;
}

// 1 allows every call, 4 a single display, 3 a display after an interval, and other values one per
// calendar day.
bool LaunchPromotionUtil::isAllowedByFrequency(const LaunchPromotionEntity &entity, qint64 recordedMs, qint64 nowMs)
{
    const int frequency = frequencyOf(entity);
    if (frequency == 1) return true;
    // Zero or less is taken as never shown.
    if (recordedMs <= 0) return true;
    if (frequency == 4) return false;
    if (frequency == 3) {
        // A missing, zero or negative interval becomes 24 hours. The 64-bit type keeps the product
        // in milliseconds from overflowing an int.
        qint64 hours = entity.showIntervalHours.value_or(24);
        if (hours <= 0) hours = 24;
        return nowMs - recordedMs >= hours * 3600 * 1000;
    }
    // Compares local dates, not elapsed time: shown at 23:50, it may appear again at 00:10.
    return QDateTime::fromMSecsSinceEpoch(recordedMs).date() != QDateTime::fromMSecsSinceEpoch(nowMs).date();
}

QCoro::Task<> LaunchPromotionUtil::showCurrentPromotion(QSize windowSize, double devicePixelRatio)
{
    try {
        HttpRequest request{WriterSession::capture()};
        request.queryParameters = {{"clientFamily", "desktop"}};
        QCoro::Task<ResponseEntity> sending = Http::instance().request(API::getCurrentLaunchPromotion(), std::move(request));
        const ResponseEntity reply = co_await std::move(sending);
        if (!reply.isSuccess() || !reply.data.is_object()) co_return;
        const LaunchPromotionEntity entity = LaunchPromotionEntity::fromJson(reply.data);
        // One reading serves both the date and the frequency check, so they judge the same moment.
        const qint64 nowMs = core::Clock::instance().nowMs();
        if (!isDisplayable(entity, QDateTime::fromMSecsSinceEpoch(nowMs))) co_return;
        const QString key = recordKey(entity);
        if (!isAllowedByFrequency(entity, HiveUtil().preferenceInt(key), nowMs)) co_return;
        const QString url = ImageCacheUtil::resolveImageUrl(*entity.imageUrl);
        const QSize decode = LaunchPromotionDialog::decodeSize(QSizeF(windowSize), devicePixelRatio);
        QCoro::Task<std::optional<QImage>> preloading = preloadPromotionImage(url, decode);
        const std::optional<QImage> image = co_await std::move(preloading);
        // Returning before the record is written means a failed or slow picture does not use up
        // the display.
        if (!image) co_return;
        LaunchPromotionDialog(entity, *image).show();
        // Frequency 1 never consults the record, so none is stored. Otherwise the clock is read
        // afresh, since the preload may have taken up to five seconds.
        if (frequencyOf(entity) != 1) {
            QCoro::Task<> recording = HiveUtil().setInt(key, core::Clock::instance().nowMs());
            co_await std::move(recording);
        }
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("启动推广展示失败：%1\n").arg(QString::fromUtf8(e.what())));
    }
}
