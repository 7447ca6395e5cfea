// The disk cache of network pictures and the cached-image element, against the fake
// service on loopback: downloads, repairs, refusals, time-outs, eviction and limits.

#include "image_fixtures.h"

#include "await.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_service.h"

#include "core/clock.h"
#include "data/http/compatible_image_cache_manager.h"
#include "data/http/http_settings.h"
#include "data/http/image_cache_util.h"
#include "utils/argument_error.h"
#include "utils/format_error.h"
#include "utils/hive_util.h"
#include "utils/state_error.h"
#include "widget/cached_image.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

using namespace imagefixtures;

namespace {

// Each test gets a virtual clock, an initialised settings store and its own loopback service.
// Expiry, last-use times and time-outs are driven by advancing the clock, while sockets and worker
// threads run in real time and have to be waited for. Checks made straight after a call therefore
// claim that the work was already done when the call returned.
class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The virtual clock goes in before the store and the service start, so nothing set up here
        // runs ahead of it.
        clock = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        service = std::make_unique<fake::Service>();
    }

    void TearDown() override
    {
        // The service goes down first, so the callbacks that runPending fires afterwards have no
        // server left to talk to.
        service.reset();
        clock->runPending();
    }

    // Expects a path with its leading slash. The full string, query included, is also the key
    // under which the cache manager lists the picture.
    QString url(const QString &path) const { return service->baseUrl() + path; }

    // Serving a path a second time replaces its earlier reply, which the tests use to turn a held
    // or old answer into a new one. The type is image/jpeg whatever the body, so error texts and
    // empty bodies arrive labelled as pictures too.
    void serve(const QString &path, const QByteArray &bytes, int status = 200)
    {
        service->route("GET", path, fake::Reply::bytes(status, bytes, "image/jpeg"));
    }

    // Waits (real time: sockets and workers) until the element has left the loading state.
    static bool settled(const CachedImage &image)
    {
        // Ends on the first state other than loading, good or bad, so callers assert the result of
        // the wait and then check which state it was.
        return testenv::waitUntil([&] { return image.state() != CachedImage::State::loading; });
    }

    // Runs the task to its end and turns an exception into its message. Tests using it compare the
    // wording and not the exception type; a task that succeeds gives a fixed text that matches no
    // expected message, so a missing failure shows up in the comparison.
    static QString failureText(QCoro::Task<QString> &&task)
    {
        try {
            testenv::await(std::move(task));
        } catch (const std::exception &e) {
            // The messages are Chinese, so the bytes of what() have to be read as UTF-8 to compare
            // equal to the expected strings.
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("no failure");
    }

    std::shared_ptr<testenv::VirtualTime> clock;
    std::unique_ptr<fake::Service> service;
};

} // namespace

TEST_F(ImageCacheTest, ResolvesStoredAddresses)
{
    // Both base addresses come from the settings store and must be written before the first
    // address is resolved. They differ in host and path, so a result shows which base was used.
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey),
                                        QStringLiteral("https://api.example.com")));
    testenv::await(HiveUtil().setString(QString::fromLatin1(ImageCacheUtil::kWebBaseUrlKey),
                                        QStringLiteral("https://web.example.com/h5")));
    // The trimmed address decides the base. "  /covers/a.jpg " begins with a slash after trimming
    // and goes under the API address; "covers/a.jpg" has none and goes under the web address,
    // keeping its /h5 and gaining a slash between. Complete http and https addresses pass through
    // unchanged, query included.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("  /covers/a.jpg "), QStringLiteral("https://api.example.com/covers/a.jpg")},
        {QStringLiteral("covers/a.jpg"), QStringLiteral("https://web.example.com/h5/covers/a.jpg")},
        {QStringLiteral("https://cdn.example.com/x.png?w=1"), QStringLiteral("https://cdn.example.com/x.png?w=1")},
        {QStringLiteral("http://cdn.example.com/x.png"), QStringLiteral("http://cdn.example.com/x.png")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        // Addresses with a scheme of their own resolve to themselves: refused.
        {QStringLiteral("file:///etc/passwd"), QString()},
        {QStringLiteral("qrc:/assets/svgs/close.svg"), QString()},
        {QStringLiteral("javascript:alert(1)"), QString()},
        {QStringLiteral("data:image/png;base64,AAAA"), QString()},
    };
    // A null and an empty QString compare equal, so the refused rows accept either. The address is
    // printed because the rows share one expectation.
    for (const auto &[address, expected] : cases)
        EXPECT_EQ(ImageCacheUtil::resolveImageUrl(address), expected) << address.toStdString();
}

TEST_F(ImageCacheTest, DownloadsOncePerUrlAndServesFromDisk)
{
    const QByteArray picture = jpeg(64, 48);
    // Holding the reply keeps the first download unfinished while the second reader arrives; an
    // immediate answer could let the second read come from the disk and prove nothing about
    // sharing.
    service->route("GET", "/img/a.jpg", fake::Reply::hold());
    const QString address = url(QStringLiteral("/img/a.jpg"));

    // Two readers at once share one download.
    QString first;
    QString second;
    // The address is taken by value, so the coroutine keeps its own copy across the suspension.
    // The output pointer refers to a local of the test, which is why both tasks are awaited before
    // the test goes on.
    auto read = [](QString a, QString *out) -> QCoro::Task<> { *out = co_await ImageCacheUtil::getFile(a); };
    auto a = read(address, &first);
    auto b = read(address, &second);
    // The request must have reached the service before its held reply can be picked from the list
    // below.
    ASSERT_TRUE(service->waitForRequests(1));
    // A single release has to finish both readers. With a download each, the second would still be
    // waiting for a reply of its own.
    service->heldReplies().first()->release(fake::Reply::bytes(200, picture, "image/jpeg"));
    testenv::await(std::move(a));
    testenv::await(std::move(b));
    EXPECT_EQ(first, second);
    EXPECT_EQ(service->requests().size(), 1);
    EXPECT_EQ(readFile(first), picture);
    EXPECT_TRUE(first.startsWith(ImageCacheUtil::cacheManager().directory()));

    // Later reads come from the disk.
    EXPECT_EQ(testenv::await(ImageCacheUtil::getBytes(address)), picture);
    // The request count is taken at the service and the download count at the manager, so both
    // sides confirm that the disk answered.
    EXPECT_EQ(service->requests().size(), 1);
    EXPECT_EQ(ImageCacheUtil::cacheManager().downloadsStarted(), 1);

    // Stale after 30 days: downloaded again.
    serve(QStringLiteral("/img/a.jpg"), picture);
    // 31 days are 2,678,400,000 ms, more than a 32-bit int holds (2,147,483,647). The LL on the
    // first factor makes the whole product 64-bit.
    clock->advance(31LL * 24 * 3600 * 1000);
    // The path is the same as before: a repeated download of an address ends up under the file
    // name it already had.
    EXPECT_EQ(testenv::await(ImageCacheUtil::getFile(address)), first);
    EXPECT_EQ(service->requests().size(), 2);

    // The index survives the process: a new manager over the same folder finds it, and
    // a file nobody lists (a download cut short by a crash) is cleared away.
    const QString folder = ImageCacheUtil::cacheManager().directory();
    // Written before the second manager is built, because the clearing is checked right after
    // construction, with no wait.
    writeFile(folder + QStringLiteral("/a1b2c3.partial"), QByteArray("leftover"));
    ImageCacheConfig config;
    config.directory = folder;
    CompatibleImageCacheManager again(config);
    EXPECT_TRUE(again.containsKey(address));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/a1b2c3.partial")));
    // Looks in the cache alone and gives an empty optional when there is no entry, so the value is
    // asserted before it is used.
    const auto cached = testenv::await(again.getFileFromCache(address));
    ASSERT_TRUE(cached.has_value());
    EXPECT_TRUE(cached->fromCache);
}

// The index goes to the disk on a writer thread: it is there while the manager runs
// (a restart finds every stored picture), and a last-use time still waiting for its
// timer when the manager ends is written then.
TEST_F(ImageCacheTest, TheIndexWrittenInTheBackgroundSurvivesARestart)
{
    serve(QStringLiteral("/img/b.jpg"), jpeg(16, 16));
    serve(QStringLiteral("/img/c.jpg"), jpeg(16, 16));
    const QString b = url(QStringLiteral("/img/b.jpg"));
    const QString c = url(QStringLiteral("/img/c.jpg"));
    ImageCacheConfig config;
    // A subfolder of its own gives these managers an index separate from the shared manager's.
    config.directory = ImageCacheUtil::cacheManager().directory() + QStringLiteral("/restart");
    const QString index = config.directory + QStringLiteral("/index.json");
    // Reads the index from the disk anew at each call, so it sees what was really written and not
    // what a manager holds in memory. A key that is not listed gives −1, and so does content that
    // does not parse, since that yields an empty array. That lets the wait below poll while the
    // writer thread is still busy.
    const auto touchedOf = [&](const QString &key) -> qint64 {
        const QJsonArray entries = QJsonDocument::fromJson(readFile(index)).object().value(QStringLiteral("entries")).toArray();
        for (const QJsonValue &v : entries)
            if (v.toObject().value(QStringLiteral("key")).toString() == key)
                return qint64(v.toObject().value(QStringLiteral("touched")).toDouble());
        return -1;
    };

    auto running = std::make_unique<CompatibleImageCacheManager>(config);
    testenv::await(running->downloadFile(b));
    testenv::await(running->downloadFile(c));
    // Both keys are awaited, because an index written after the first download may list b without
    // c.
    ASSERT_TRUE(testenv::waitUntil([&] { return touchedOf(b) >= 0 && touchedOf(c) >= 0; }));
    {
        // The block ends this manager before the first one is used again, so a single manager is
        // alive over the folder when the last-use time is written.
        CompatibleImageCacheManager restarted(config);
        EXPECT_TRUE(restarted.containsKey(b));
        EXPECT_TRUE(restarted.containsKey(c));
    }

    // Without this minute the new last-use time would equal the one stored at download, and the
    // comparison below would pass even if nothing had been written.
    clock->advance(60 * 1000);
    // Taken just before the use. Exact equality works because virtual time stands still unless the
    // test advances it.
    const qint64 usedAt = core::Clock::instance().nowMs();
    ASSERT_TRUE(testenv::await(running->getFileFromCache(b)).has_value());
    // The clock has not moved since the use, so a timer set by it has not fired. The index is read
    // on the next line without a wait, so the write must be complete when the destructor returns.
    running.reset();
    EXPECT_EQ(touchedOf(b), usedAt);
    CompatibleImageCacheManager restarted(config);
    EXPECT_EQ(restarted.entryCount(), 2);
}

TEST_F(ImageCacheTest, RefusalsAndFailuresKeepNothing)
{
    // The limit is read from the settings store. 1000 bytes lie below the 200 × 200 picture served
    // as /big.jpg, while the short error bodies stay under it and fail for their status instead.
    testenv::await(HiveUtil().setInt(QString::fromLatin1(CompatibleImageCacheManager::kMaxDownloadBytesKey), 1000));
    serve(QStringLiteral("/denied.jpg"), QByteArray("{\"message\":\"forbidden\"}"), 403);
    serve(QStringLiteral("/missing.jpg"), QByteArray("not here"), 404);
    serve(QStringLiteral("/big.jpg"), jpeg(200, 200, 95));
    serve(QStringLiteral("/empty.jpg"), QByteArray());

    struct Case {
        QString address;
        QString text;
    };
    // One row for each reason to refuse: status, size, empty body, scheme and blank address. The
    // blank row quotes the address untrimmed: of the three spaces after "url:", one belongs to the
    // message and two are the address.
    const QList<Case> cases = {
        {url(QStringLiteral("/denied.jpg")), QStringLiteral("图片下载失败：HTTP 403")},
        {url(QStringLiteral("/missing.jpg")), QStringLiteral("图片下载失败：HTTP 404")},
        {url(QStringLiteral("/big.jpg")), QStringLiteral("图片文件过大")},
        {url(QStringLiteral("/empty.jpg")), QStringLiteral("图片下载失败：内容为空")},
        {QStringLiteral("file:///etc/hostname"), QStringLiteral("图片地址无效")},
        {QStringLiteral("  "), QStringLiteral("图片地址不能为空 (url:   )")},
    };
    for (const auto &c : cases) EXPECT_EQ(failureText(ImageCacheUtil::getFile(c.address)), c.text) << c.address.toStdString();

    // Certificates are verified: a server whose certificate nobody vouches for gets
    // nothing stored.
    fake::Service tls(fake::Service::Transport::tls);
    tls.route("GET", "/x.jpg", fake::Reply::bytes(200, jpeg(8, 8), "image/jpeg"));
    // Checks the beginning of the message alone, since the rest describes the TLS error and may
    // differ between platforms.
    EXPECT_TRUE(failureText(ImageCacheUtil::getFile(tls.baseUrl() + QStringLiteral("/x.jpg")))
                    .startsWith(QStringLiteral("图片下载失败：")));
    EXPECT_EQ(ImageCacheUtil::cacheManager().entryCount(), 0);
    // Looks at the folder as well as the entry count, because a leftover file would not be counted
    // as an entry. Hidden files are included, and index.json is taken out because the manager may
    // or may not have written it by now.
    QStringList files = QDir(ImageCacheUtil::cacheManager().directory()).entryList(QDir::Files | QDir::Hidden);
    files.removeAll(QStringLiteral("index.json"));
    EXPECT_EQ(files, QStringList());

    // The refusal is recognised inside a longer message here. The list that follows mixes cases
    // and spellings, while a time-out message must not count, as it would show the locked picture
    // instead of the broken one.
    EXPECT_TRUE(ImageCacheUtil::isAccessRefusalText(QStringLiteral("图片下载失败：HTTP 403")));
    for (const char *text : {"HTTP 401", "Access Denied", "AccessDenied", "FORBIDDEN", "Unauthorized",
                             "token not specified", "invalid download token"})
        EXPECT_TRUE(ImageCacheUtil::isAccessRefusalText(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(ImageCacheUtil::isAccessRefusalText(QStringLiteral("图片下载超时：接收超时")));

    // Both calls throw at once, before a provider exists: a blank address is a wrong argument, an
    // address that cannot be used is a download failure.
    EXPECT_THROW(ImageCacheUtil::imageProvider(QStringLiteral(" ")), ArgumentError);
    EXPECT_THROW(ImageCacheUtil::imageProvider(QStringLiteral("file:///etc/hostname")), ImageDownloadError);
}

TEST_F(ImageCacheTest, CutJpegIsRepairedOnDownloadAndOnTheNextRead)
{
    const QByteArray whole = jpeg(80, 60, 95, 9);
    // Keeping two thirds of the bytes drops the end of the picture data together with the closing
    // FF D9 marker. The repair adds those two bytes and nothing else; the lost data stays lost.
    const QByteArray cut = whole.left(whole.size() * 2 / 3);
    serve(QStringLiteral("/cut.jpg"), cut);
    const QString address = url(QStringLiteral("/cut.jpg"));
    const QString path = testenv::await(ImageCacheUtil::getFile(address));
    EXPECT_EQ(readFile(path), cut + QByteArray::fromHex("FFD9"));

    // A file that was cut in the cache itself (an older copy, a full disk) gains its
    // end marker the next time it is read.
    writeFile(path, cut);
    EXPECT_EQ(testenv::await(ImageCacheUtil::getBytes(address)), cut + QByteArray::fromHex("FFD9"));
    EXPECT_EQ(service->requests().size(), 1);

    // A stored JPEG whose structure is broken goes, so the next read downloads again.
    QByteArray broken = cut;
    // Puts a second start marker right after the first, so the file begins FF D8 FF D8. It still
    // looks like a JPEG at the start, but adding an end marker cannot mend it.
    broken.insert(2, QByteArray::fromHex("FFD8"));
    writeFile(path, broken);
    // This read reports the damage instead of quietly fetching a new copy. Entry and file are gone
    // by the time the exception arrives, so the call after it makes the second request.
    EXPECT_THROW(testenv::await(ImageCacheUtil::getFile(address)), FormatError);
    EXPECT_FALSE(ImageCacheUtil::cacheManager().containsKey(address));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readFile(testenv::await(ImageCacheUtil::getFile(address))), cut + QByteArray::fromHex("FFD9"));
    EXPECT_EQ(service->requests().size(), 2);
}

TEST_F(ImageCacheTest, TheEntryBeyondTwoHundredEvictsTheLeastRecentlyUsed)
{
    const QByteArray picture = gif(4, 4);
    // One route answers all the addresses, since they differ in the query alone; for the cache
    // each query is a separate picture.
    service->route("GET", "/n", fake::Reply::bytes(200, picture, "image/gif"));
    auto &manager = ImageCacheUtil::cacheManager();
    QStringList paths;
    // A second between downloads gives each entry its own last-use time. With equal times the
    // choice of what to evict would not be determined.
    for (int k = 0; k < 200; ++k) {
        paths << testenv::await(manager.downloadFile(url(QStringLiteral("/n?k=%1").arg(k)))).path;
        clock->advance(1000);
    }
    // The first entry is used again, so the second is now the least recently used.
    ASSERT_TRUE(testenv::await(manager.getFileFromCache(url(QStringLiteral("/n?k=0")))).has_value());
    clock->advance(1000);
    // Exactly 200 entries are still allowed. The next download makes one too many, and a single
    // eviction brings the count back to 200.
    EXPECT_EQ(manager.entryCount(), 200);
    testenv::await(manager.downloadFile(url(QStringLiteral("/n?k=200"))));
    EXPECT_EQ(manager.entryCount(), 200);
    EXPECT_TRUE(manager.containsKey(url(QStringLiteral("/n?k=0"))));
    EXPECT_FALSE(manager.containsKey(url(QStringLiteral("/n?k=1"))));
    // Checked without a wait: the evicted file has left the disk when the download that pushed it
    // out completes.
    EXPECT_FALSE(QFileInfo::exists(paths[1]));
    EXPECT_TRUE(QFileInfo::exists(paths[0]));
    EXPECT_EQ(QDir(manager.directory()).entryList(QDir::Files).size(), 201); // with the index
}

TEST_F(ImageCacheTest, DroppingTheLastStreamStopsItsDownload)
{
    service->route("GET", "/slow.jpg", fake::Reply::hold());
    auto &manager = ImageCacheUtil::cacheManager();
    const QString address = url(QStringLiteral("/slow.jpg"));
    // Declared before the stream whose callback writes to it, so it outlives the stream.
    QList<ImageFileResponse::Kind> seen;
    auto stream = manager.getFileStream(address, [&](const ImageFileResponse &r) { seen << r.kind; });
    // The download must really be under way when the stream is dropped; dropping it earlier would
    // test a download that never reached the service.
    ASSERT_TRUE(service->waitForRequests(1));
    stream.reset();
    // Nobody waits for it any more: the next request starts a fresh download.
    service->route("GET", "/slow.jpg", fake::Reply::bytes(200, jpeg(8, 8), "image/jpeg"));
    const QString path = testenv::await(ImageCacheUtil::getFile(address));
    EXPECT_TRUE(QFileInfo(path).isFile());
    // One download for the dropped stream and one for getFile. A count of 1 would mean that the
    // later read had joined the abandoned download.
    EXPECT_EQ(manager.downloadsStarted(), 2);
    // The dropped stream's callback got nothing at all, neither a file nor notice of the stop.
    EXPECT_TRUE(seen.isEmpty());

    // A stream of a stored picture delivers the file.
    std::optional<CachedImageFile> delivered;
    // Other kinds of response may come through the same callback, so the file is taken from a
    // response of kind file.
    auto again = manager.getFileStream(address, [&](const ImageFileResponse &r) {
        if (r.kind == ImageFileResponse::Kind::file) delivered = r.file;
    });
    ASSERT_TRUE(testenv::waitUntil([&] { return delivered.has_value(); }));
    EXPECT_TRUE(delivered->fromCache);
    EXPECT_EQ(delivered->path, path);
}

TEST_F(ImageCacheTest, CachedImageStates)
{
    service->route("GET", "/ok.jpg", fake::Reply::bytes(200, jpeg(120, 80), "image/jpeg"));
    service->route("GET", "/denied.jpg", fake::Reply::bytes(403, QByteArray("no"), "text/plain"));
    service->route("GET", "/held.jpg", fake::Reply::hold());

    // The picture is 120 × 80 and the cache width 60, so it is decoded at half size, 60 × 40,
    // keeping its proportions, although the element itself is 100 × 100.
    CachedImage ok({.url = url(QStringLiteral("/ok.jpg")), .width = 100, .height = 100, .cacheWidth = 60});
    EXPECT_EQ(ok.state(), CachedImage::State::loading);
    EXPECT_EQ(ok.shownIcon(), QStringLiteral("assets/svgs/image.svg"));
    EXPECT_EQ(ok.shownText(), QString());
    ASSERT_TRUE(settled(ok));
    EXPECT_EQ(ok.state(), CachedImage::State::loaded);
    EXPECT_EQ(ok.image().size(), QSize(60, 40)); // decoded at the cache width
    // A second element of the same picture and size shows it at once, from memory.
    CachedImage again({.url = url(QStringLiteral("/ok.jpg")), .cacheWidth = 60});
    EXPECT_EQ(again.state(), CachedImage::State::loaded);

    CachedImage denied({.url = url(QStringLiteral("/denied.jpg")), .width = 100, .height = 100});
    ASSERT_TRUE(settled(denied));
    // A 403 gets a state, text and icon of its own, apart from the general error that the time-out
    // and the local address lead to.
    EXPECT_EQ(denied.state(), CachedImage::State::accessDenied);
    EXPECT_EQ(denied.shownText(), QStringLiteral("图片不可访问"));
    EXPECT_EQ(denied.shownIcon(), QStringLiteral("assets/svgs/lock_outline.svg"));

    // A reply that never comes: after the receive time-out, the broken-image state.
    CachedImage held({.url = url(QStringLiteral("/held.jpg")), .width = 100, .height = 100});
    // The third request is the held one: ok and denied made one each, and the second element of
    // /ok.jpg made none.
    ASSERT_TRUE(service->waitForRequests(3));
    // The time-out must be armed before the clock moves. A timer set after the jump would count
    // from the later time and not fire.
    ASSERT_TRUE(testenv::waitUntil([&] { return clock->pendingTimers() > 0; }));
    clock->advance(30001);
    ASSERT_TRUE(settled(held));
    EXPECT_EQ(held.state(), CachedImage::State::error);
    EXPECT_EQ(held.shownText(), QStringLiteral("图片无法访问"));
    EXPECT_EQ(held.shownIcon(), QStringLiteral("assets/svgs/broken_image.svg"));

    // Blank counts as no picture rather than as a failure, and the caller's own text is shown for
    // it.
    CachedImage empty({.url = QStringLiteral("   "), .emptyText = QStringLiteral("暂无封面")});
    EXPECT_EQ(empty.state(), CachedImage::State::empty);
    EXPECT_EQ(empty.shownText(), QStringLiteral("暂无封面"));

    // A local address is refused without reading the disk: no request, no cache entry.
    const QString local = writeFile(testenv::testRoot() + QStringLiteral("/secret.jpg"), jpeg(8, 8));
    const int requests = int(service->requests().size());
    CachedImage file({.url = QStringLiteral("file://") + local});
    // The refusal is decided in the constructor; no wait is needed to see it.
    EXPECT_EQ(file.state(), CachedImage::State::error);
    EXPECT_EQ(file.shownText(), QStringLiteral("图片无法访问"));
    EXPECT_EQ(service->requests().size(), requests);
    // The one entry is /ok.jpg; the refused, timed-out and local pictures left nothing.
    EXPECT_EQ(ImageCacheUtil::cacheManager().entryCount(), 1);
}

TEST_F(ImageCacheTest, NotDisplayablePicturesAreEvictedOnce)
{
    serve(QStringLiteral("/hidden.jpg"), jpeg(16, 16));
    const QString address = url(QStringLiteral("/hidden.jpg"));
    // Stored first, so that the eviction has an entry and a file to remove.
    const QString path = testenv::await(ImageCacheUtil::getFile(address));
    auto &manager = ImageCacheUtil::cacheManager();
    ASSERT_TRUE(manager.containsKey(address));

    CachedImage::Params params{.url = address, .width = 60, .height = 60, .canDisplay = false};
    CachedImage image(params);
    // State, text and icon are settled in the constructor, while the removal goes on in the
    // background.
    EXPECT_EQ(image.state(), CachedImage::State::unavailable);
    EXPECT_EQ(image.shownText(), QStringLiteral("图片不可显示"));
    EXPECT_EQ(image.shownIcon(), QStringLiteral("assets/svgs/hide_image.svg"));
    // The running eviction is looked up by address and not by element, which is what lets several
    // elements share it.
    EXPECT_TRUE(CachedImage::isEvictionRunning(address));
    // Rebuilt while the eviction runs, and a second element: still one eviction.
    image.setParams(params);
    image.setParams(params);
    CachedImage other(params);
    // The constructor, two setParams calls and the second element each saw the same hidden
    // address, four occasions in all, and one removal was started.
    EXPECT_EQ(manager.removalsStarted(), 1);
    ASSERT_TRUE(testenv::waitUntil([&] { return !CachedImage::isEvictionRunning(address); }));
    EXPECT_FALSE(manager.containsKey(address));
    EXPECT_FALSE(QFileInfo::exists(path));
    // The single request is the getFile at the start; hidden elements download nothing.
    EXPECT_EQ(service->requests().size(), 1);
}

TEST(ImageStatePlaceholder, IconAndTextFollowTheRoom)
{
    // An empty optional stands for a side with no size or no limit, which is different from a size
    // of 0.
    struct Case {
        std::optional<double> width;
        std::optional<double> height;
        std::optional<double> maxWidth;
        std::optional<double> maxHeight;
        double icon;
        bool text;
    };
    // The icon sizes follow 0.36 of the shorter side, kept between 18 and 32: 100 gives 36, cut to
    // 32; 60 gives 21.6; 40 gives 14.4, raised to 18. With a height of 80 and no width the height
    // decides, 28.8. Without room at all the icon is 22.
    const QList<Case> cases = {
        {100, 100, 100, 100, 32, true},
        {60, 60, 60, 60, 21.6, false},
        {40, 40, 40, 40, 18, false},
        {120, 50, 120, 50, 18, false},                    // too low for the text
        {std::nullopt, 80, std::nullopt, 80, 28.8, true}, // unbounded width
        {std::nullopt, std::nullopt, 300, 200, 32, true},
        {std::nullopt, std::nullopt, std::nullopt, 200, 23.04, true}, // 64 when unbounded
        {0, 0, 0, 0, 22, false},
    };
    for (const auto &c : cases) {
        const auto m = ImageStatePlaceholder::metrics(c.width, c.height, c.maxWidth, c.maxHeight, QStringLiteral("暂无图片"));
        // Compared with a tolerance, since values such as 21.6 have no exact binary form.
        EXPECT_NEAR(m.iconSize, c.icon, 1e-9);
        EXPECT_EQ(m.showText, c.text);
    }
    // The same room as in the first row, where the text is shown; an empty text switches it off.
    EXPECT_FALSE(ImageStatePlaceholder::metrics(100, 100, 100, 100, QString()).showText);
}

TEST(ImagePlacement, FitsAndAlignments)
{
    const QRectF box(0, 0, 100, 100);
    // The source is measured in the picture's own pixels and the target in the box's coordinates,
    // so their ratio is the scale applied.
    struct Case {
        ImageFit fit;
        QSizeF image;
        Qt::Alignment alignment;
        QRectF source;
        QRectF target;
    };
    // Contain halves 200 × 100 to 100 × 50 and centres it at y 25. Cover keeps the scale at 1 and
    // cuts 50 from each side. Fit-width doubles the 50 × 200 picture to 400 high, so just its top
    // 50 rows fill the box. Scale-down leaves 40 × 20 unenlarged, and none shows the left 100
    // columns of 400.
    const QList<Case> cases = {
        {ImageFit::contain, {200, 100}, Qt::AlignCenter, {0, 0, 200, 100}, {0, 25, 100, 50}},
        {ImageFit::cover, {200, 100}, Qt::AlignCenter, {50, 0, 100, 100}, {0, 0, 100, 100}},
        {ImageFit::fill, {200, 100}, Qt::AlignCenter, {0, 0, 200, 100}, {0, 0, 100, 100}},
        {ImageFit::fitWidth, {50, 200}, Qt::AlignTop, {0, 0, 50, 50}, {0, 0, 100, 100}},
        {ImageFit::fitWidth, {200, 50}, Qt::AlignCenter, {0, 0, 200, 50}, {0, 37.5, 100, 25}},
        {ImageFit::scaleDown, {40, 20}, Qt::AlignCenter, {0, 0, 40, 20}, {30, 40, 40, 20}},
        {ImageFit::none, {400, 50}, Qt::AlignLeft | Qt::AlignVCenter, {0, 0, 100, 50}, {0, 25, 100, 50}},
    };
    for (const auto &c : cases) {
        const auto placement = placeImage(c.image, box, c.fit, c.alignment);
        // Prints the number of the fit on a mismatch; the two fitWidth rows share one number and
        // are told apart by their rectangles.
        EXPECT_EQ(placement.source, c.source) << int(c.fit);
        EXPECT_EQ(placement.target, c.target) << int(c.fit);
    }
}
