#pragma once

// The disk cache of network pictures: one file per URL in a folder of the per-user
// temporary directory, at most 200 entries (the least recently used go first), an
// entry stale 30 days after it was stored. Every JPEG that comes out of it, downloaded
// or found, is first repaired when it was cut off (JpegIntegrityUtil), so a picture
// that arrived incomplete still shows.
//
// Downloads: http and https only, certificates verified, one download per URL however
// many ask for it, streamed into a temporary file that is renamed into place once
// complete, refused beyond a size cap (a setting). A failed download names the HTTP
// status in its text ("HTTP 403"), which is how a refused access is told from other
// failures.
//
// UI thread only; file work and downloads never block it.

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

// A download failed; the text tells why (for a refused access it holds the status).
class ImageDownloadError : public std::runtime_error {
public:
    explicit ImageDownloadError(const QString &message, int statusCode = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_statusCode(statusCode)
    {
    }
    const QString &message() const { return m_message; }
    int statusCode() const { return m_statusCode; }

private:
    QString m_message;
    int m_statusCode;
};

struct CachedImageFile {
    QString path;
    QString url;
    qint64 validTillMs = 0;
    bool fromCache = false;
};

// One event of a file stream: download progress, the file, or the failure.
struct ImageFileResponse {
    enum class Kind { progress, file, error };
    Kind kind = Kind::progress;
    qint64 received = 0;
    qint64 total = -1; // -1: unknown
    CachedImageFile file;
    std::exception_ptr error;
};

struct ImageCacheConfig {
    // Empty: "image_cache" in the temporary directory.
    QString directory{};
    int maxEntries = 200;
    qint64 stalePeriodMs = 30LL * 24 * 3600 * 1000;
    qint64 connectTimeoutMs = 30000;
    qint64 receiveTimeoutMs = 30000;
    // Unset: the setting (or its default).
    std::optional<qint64> maxDownloadBytes;
};

class CompatibleImageCacheManager {
public:
    static constexpr const char *kMaxDownloadBytesKey = "imageCacheMaxDownloadBytes";
    static constexpr qint64 kDefaultMaxDownloadBytes = 64LL * 1024 * 1024;
    // The largest picture file taken: the setting, else its default. Picked and stored
    // pictures are held to it as well as downloads.
    static qint64 maxImageFileBytes();

    explicit CompatibleImageCacheManager(ImageCacheConfig config = {});
    ~CompatibleImageCacheManager();
    CompatibleImageCacheManager(const CompatibleImageCacheManager &) = delete;
    CompatibleImageCacheManager &operator=(const CompatibleImageCacheManager &) = delete;

    // Downloads the URL now (joining a download of it that runs), stores the file under
    // `key` (the URL when empty) and repairs it.
    QCoro::Task<CachedImageFile> downloadFile(QString url, QString key = {});
    // The stored file of `key`, repaired; nothing when there is none.
    QCoro::Task<std::optional<CachedImageFile>> getFileFromCache(QString key);
    // The stored file when it is fresh, else a new download.
    QCoro::Task<CachedImageFile> getSingleFile(QString url);

    // Streams the URL's file: a stored file first (repaired), then, when it was missing
    // or stale, the download's progress and its file. Events arrive on the UI thread
    // after this call returns. Dropping the handle stops the events and, when nobody
    // else waits for it, the download.
    class Stream {
    public:
        virtual ~Stream() = default;
    };
    using StreamListener = std::function<void(const ImageFileResponse &)>;
    [[nodiscard]] std::unique_ptr<Stream> getFileStream(QString url, StreamListener listener);

    // Removes the entry and its file; nothing when there is none.
    QCoro::Task<> removeFile(QString key);

    // The folder of the files and the index.
    QString directory() const;
    int entryCount() const;
    bool containsKey(const QString &key) const;
    // Diagnostics for checks: downloads started and entries removed so far.
    int downloadsStarted() const;
    int removalsStarted() const;

    // Only http and https are ever fetched.
    static bool isFetchableUrl(const QString &url);

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};
