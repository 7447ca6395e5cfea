#pragma once

// Every network picture of the application goes through here: the stored address of a
// picture (absolute, or relative to the API or web host) becomes a full URL, and the
// one process-wide disk cache gives its file, its bytes or its decoded image.
//
// Only http and https addresses survive resolution: a stored address is data from the
// service or another device, so "file:", "qrc:" and the like are refused (resolved to
// nothing) rather than read from this machine.

#include "data/http/compatible_image_cache_manager.h"
#include "utils/image/image_decode.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class CompatibleImageCacheManager;

// A running load of a decoded picture; dropping it stops the callbacks (and the
// download, when nothing else waits for it).
class ImageLoad {
public:
    virtual ~ImageLoad() = default;
};

// A picture source backed by the shared cache: the full URL and its scale.
struct NetworkImageSource {
    QString url;
    double scale = 1.0;

    // The decoded picture from the memory cache when it is there (at once, through
    // `onImage`, before this returns, and then nullptr is returned), else from the disk
    // cache or a download, decoded at `size` in a background worker. Callbacks run on
    // the UI thread, at most one of them, once.
    [[nodiscard]] std::unique_ptr<ImageLoad> load(imagedecode::DecodeSize size, std::function<void(QImage)> onImage,
                                                  std::function<void(std::exception_ptr)> onError) const;
    // The decoded picture when the memory cache holds it.
    std::optional<QImage> cached(imagedecode::DecodeSize size) const;
};

class ImageCacheUtil {
public:
    // The web application's base URL (a setting; relative addresses that do not start
    // with "/" resolve against it).
    static constexpr const char *kWebBaseUrlKey = "webBaseUrl";
    static QString webBaseUrl();
    static QString defaultWebBaseUrl();

    // The full URL of a stored address; the empty text for an empty address and for
    // one that resolves to anything but http or https.
    static QString resolveImageUrl(const QString &address);

    // The process's one cache, created on first use.
    static CompatibleImageCacheManager &cacheManager();

    // The cached file's path, downloaded when missing or stale. An empty address fails
    // with ArgumentError "图片地址不能为空"; one that is not http(s) with
    // ImageDownloadError "图片地址无效".
    static QCoro::Task<QString> getFile(QString address);
    // The file's bytes; an empty file fails with StateError "图片缓存文件为空".
    static QCoro::Task<QByteArray> getBytes(QString address);
    // A picture source for the address (fails like getFile for an empty address).
    static NetworkImageSource imageProvider(const QString &address, double scale = 1.0);
    // Removes the URL's file from the disk cache and its pictures from the memory
    // cache; nothing for an empty address.
    static QCoro::Task<> evict(QString address);

    // A failure that means the server refused access (its text names 403, 401,
    // "forbidden", a missing download token …).
    static bool isAccessRefusal(std::exception_ptr error);
    static bool isAccessRefusalText(const QString &text);

    // Decoded pictures held in memory (for checks).
    static int memoryCacheCount();
};
