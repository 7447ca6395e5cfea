#include "data/http/image_cache_util.h"

#include "core/async.h"
#include "core/later_turn.h"
#include "core/singletons.h"
#include "data/http/http_settings.h"
#include "utils/argument_error.h"
#include "utils/image/image_util.h"
#include "utils/state_error.h"

#include <QCache>
#include <QFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

std::unique_ptr<CompatibleImageCacheManager> &imageCacheManagerSlot()
{
    static std::unique_ptr<CompatibleImageCacheManager> slot;
    return slot;
}

// Decoded pictures by URL and decode size, at most 96 MiB of pixels.
QCache<QString, QImage> &decodedImageMemoryCache()
{
    static QCache<QString, QImage> cache(96 * 1024);
    return cache;
}

const bool g_imageCacheUtilResetRegistered = core::registerSingletonReset([] {
    imageCacheManagerSlot().reset();
    decodedImageMemoryCache().clear();
});

QString decodedImageKey(const QString &url, const imagedecode::DecodeSize &size)
{
    return url + QStringLiteral("\n%1x%2%3")
                     .arg(size.width.value_or(0))
                     .arg(size.height.value_or(0))
                     .arg(size.fit ? QStringLiteral("f") : QStringLiteral("e"));
}

void rememberDecodedImage(const QString &key, const QImage &image)
{
    const int cost = int(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    decodedImageMemoryCache().insert(key, new QImage(image), cost);
}

QString emptyImageAddressText()
{
    return QStringLiteral("图片地址不能为空");
}

// The URL of a non-empty address, or a failure for one that resolves to nothing usable.
QString requireImageUrl(const QString &address)
{
    if (address.trimmed().isEmpty()) throw ArgumentError(QStringLiteral("url"), emptyImageAddressText(), address);
    const QString url = ImageCacheUtil::resolveImageUrl(address);
    if (url.isEmpty()) throw ImageDownloadError(QStringLiteral("图片地址无效"));
    return url;
}

class NetworkImageLoad final : public ImageLoad {
public:
    struct State {
        bool cancelled = false;
        std::function<void(QImage)> onImage;
        std::function<void(std::exception_ptr)> onError;
        std::unique_ptr<CompatibleImageCacheManager::Stream> stream;
        bool decoding = false;
    };

    explicit NetworkImageLoad(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    ~NetworkImageLoad() override
    {
        m_state->cancelled = true;
        m_state->onImage = nullptr;
        m_state->onError = nullptr;
        auto stream = std::move(m_state->stream); // dropping it may stop the download
    }

private:
    std::shared_ptr<State> m_state;
};

QCoro::Task<> decodeCachedImageAndDeliver(std::shared_ptr<NetworkImageLoad::State> state, QString key, QString path,
                               imagedecode::DecodeSize size)
{
    imagedecode::applyAllocationLimit();
    auto work = [path, size]() { return imagedecode::decodeFile(path, size); };
    QFuture<QImage> future = QtConcurrent::run(std::move(work));
    const QImage image = co_await core::laterTurn(future);
    state->decoding = false;
    if (state->cancelled) co_return;
    if (image.isNull()) {
        if (auto onError = std::exchange(state->onError, nullptr))
            onError(std::make_exception_ptr(StateError(QStringLiteral("图片解码失败"))));
        state->onImage = nullptr;
        co_return;
    }
    rememberDecodedImage(key, image);
    state->onError = nullptr;
    if (auto onImage = std::exchange(state->onImage, nullptr)) onImage(image);
}

} // namespace

std::optional<QImage> NetworkImageSource::cached(imagedecode::DecodeSize size) const
{
    if (const QImage *image = decodedImageMemoryCache().object(decodedImageKey(url, size))) return *image;
    return std::nullopt;
}

std::unique_ptr<ImageLoad> NetworkImageSource::load(imagedecode::DecodeSize size, std::function<void(QImage)> onImage,
                                                    std::function<void(std::exception_ptr)> onError) const
{
    if (const auto image = cached(size)) {
        if (onImage) onImage(*image);
        return nullptr;
    }
    auto state = std::make_shared<NetworkImageLoad::State>();
    state->onImage = std::move(onImage);
    state->onError = std::move(onError);
    const QString key = decodedImageKey(url, size);
    std::weak_ptr<NetworkImageLoad::State> weak = state;
    state->stream = ImageCacheUtil::cacheManager().getFileStream(url, [weak, key, size](const ImageFileResponse &response) {
        auto s = weak.lock();
        if (!s || s->cancelled) return;
        if (response.kind == ImageFileResponse::Kind::error) {
            s->onImage = nullptr;
            if (auto callback = std::exchange(s->onError, nullptr)) callback(response.error);
            return;
        }
        if (response.kind != ImageFileResponse::Kind::file || s->decoding) return;
        s->decoding = true;
        core::spawnDetached(decodeCachedImageAndDeliver(s, key, response.file.path, size), QStringLiteral("NetworkImageSource.load"));
    });
    return std::make_unique<NetworkImageLoad>(state);
}

QString ImageCacheUtil::defaultWebBaseUrl()
{
    return QStringLiteral("https://www.sorvantine.com");
}

QString ImageCacheUtil::webBaseUrl()
{
    return httpSetting(QString::fromLatin1(kWebBaseUrlKey), defaultWebBaseUrl());
}

QString ImageCacheUtil::resolveImageUrl(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) return {};
    QString resolved;
    if (trimmed.startsWith(QStringLiteral("http://")) || trimmed.startsWith(QStringLiteral("https://"))) {
        resolved = trimmed;
    } else if (trimmed.startsWith(QLatin1Char('/'))) {
        resolved = QUrl(HttpSettings::apiBaseUrl()).resolved(QUrl(trimmed)).toString();
    } else {
        QString base = webBaseUrl();
        if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
        resolved = QUrl(base).resolved(QUrl(trimmed)).toString();
    }
    // An address with a scheme of its own resolves to itself: only web addresses pass.
    if (!CompatibleImageCacheManager::isFetchableUrl(resolved)) return {};
    return resolved;
}

CompatibleImageCacheManager &ImageCacheUtil::cacheManager()
{
    auto &slot = imageCacheManagerSlot();
    if (!slot) slot = std::make_unique<CompatibleImageCacheManager>();
    return *slot;
}

QCoro::Task<QString> ImageCacheUtil::getFile(QString address)
{
    const QString url = requireImageUrl(address);
    const CachedImageFile file = co_await cacheManager().getSingleFile(url);
    co_return file.path;
}

QCoro::Task<QByteArray> ImageCacheUtil::getBytes(QString address)
{
    const QString path = co_await getFile(address);
    const QByteArray bytes = co_await ImageUtil::readFileBytes(path);
    if (bytes.isEmpty()) throw StateError(QStringLiteral("图片缓存文件为空"));
    co_return bytes;
}

NetworkImageSource ImageCacheUtil::imageProvider(const QString &address, double scale)
{
    return {requireImageUrl(address), scale};
}

QCoro::Task<> ImageCacheUtil::evict(QString address)
{
    const QString url = resolveImageUrl(address);
    if (url.isEmpty()) co_return;
    const QString prefix = url + QLatin1Char('\n');
    for (const QString &key : decodedImageMemoryCache().keys())
        if (key.startsWith(prefix)) decodedImageMemoryCache().remove(key);
    co_await cacheManager().removeFile(url);
}

bool ImageCacheUtil::isAccessRefusalText(const QString &text)
{
    const QString lower = text.toLower();
    static const QStringList markers = {QStringLiteral("403"),           QStringLiteral("401"),
                                        QStringLiteral("access denied"), QStringLiteral("accessdenied"),
                                        QStringLiteral("forbidden"),     QStringLiteral("unauthorized"),
                                        QStringLiteral("token not specified"), QStringLiteral("download token")};
    for (const QString &m : markers)
        if (lower.contains(m)) return true;
    return false;
}

bool ImageCacheUtil::isAccessRefusal(std::exception_ptr error)
{
    return isAccessRefusalText(core::describeException(error));
}

int ImageCacheUtil::memoryCacheCount()
{
    return int(decodedImageMemoryCache().count());
}
