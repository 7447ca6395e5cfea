#pragma once

// Decoded cover pictures for the bookshelf's cards and the book dialog, bounded in
// memory. Pictures are read, decoded at the card's size and cut off the UI thread: a
// miss answers null at once and calls back when the picture is ready, so a grid of
// hundreds of cards paints without waiting for a single file. A file beyond the
// picture cap is not read.
//
// Where a cover comes from: the preset pictures built into the program; a custom cover
// "vrek_images/<plain name>" from the covers folder when that file exists; anything
// else through the network image cache, which takes only http and https addresses.
// A cover that cannot be shown gives the default cover.

#include <QCoro/QCoroTask>
#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class BookCoverImageCache {
public:
    static constexpr qint64 kDefaultCapacityBytes = 48LL * 1024 * 1024;

    static BookCoverImageCache &instance();

    // The picture for a book's cover (`cover` empty: the preset's picture), cut to fill
    // `pixelSize`; null while it is decoded, and then `ready` runs once on the UI
    // thread. `ready` is not called when the picture is there already.
    // `radius`: corners rounded in the cached picture (pixels), so painting needs no clip.
    QPixmap cover(const QString &cover, const QString &preset, QSize pixelSize, std::function<void()> ready,
                  int radius = 0);
    QPixmap preset(const QString &preset, QSize pixelSize, std::function<void()> ready, int radius = 0);

    void setCapacityBytes(qint64 bytes);
    qint64 capacityBytes() const;
    int count() const;
    int pendingCount() const { return int(m_pending.size()); }
    // Files of the covers folder read so far (for checks).
    int localFileReads() const { return m_localFileReads; }
    void clear();

    BookCoverImageCache();
    ~BookCoverImageCache();

private:
    struct Pending;
    enum class Source { resource, localFile, network };
    QPixmap request(Source source, const QString &location, QSize pixelSize, int radius, std::function<void()> ready);
    static QCoro::Task<> decodeFile(std::weak_ptr<bool> alive, QString key, QString path, QSize pixelSize,
                                    int radius, bool localFile, QString location);
    static QCoro::Task<> loadNetwork(std::weak_ptr<bool> alive, QString key, QString location, QSize pixelSize,
                                     int radius);
    void startNetwork(const QString &key, const QString &location, QSize pixelSize, int radius);
    void finish(const QString &key, QImage image);
    QPixmap defaultCover(QSize pixelSize, int radius);

    QCache<QString, QPixmap> m_pixmaps;
    QHash<QString, std::shared_ptr<Pending>> m_pending;
    int m_localFileReads = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
