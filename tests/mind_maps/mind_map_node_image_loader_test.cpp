// The canvas's network images through the program's image cache, served by the fake
// service on loopback: fetched once and drawn from the cache after, a refused or broken
// picture shows the placeholder, a cancelled fetch answers nothing; and the engine's
// debug lines reach the program's log.

#include "await.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_service.h"

#include "data/http/image_cache_util.h"
#include "mind_map_engine/utils/engine_log.h"
#include "pages/book/mind_maps/editor/mind_map_node_image_loader.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <mutex>

using namespace mind_map;

namespace {

// PNG is lossless, so a pixel read back after the fetch can be compared with the exact fill
// colour. The size of 6 by 4 is the picture's own.
QByteArray nodePng(QColor colour)
{
    QImage image(QSize(6, 4), QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The pictures sit on a child, not the root, so they are found only if the whole tree is walked.
// The 40 by 30 given here is the size on the node; the test expects the decoded image to keep its
// own 6 by 4.
NodePtr nodeWithImages(const QStringList &urls)
{
    NodeFields fields;
    for (const QString &url : urls) fields.images.push_back(ImageData{url, 40, 30, BoxFit::contain});
    NodeFields rootFields;
    rootFields.children = {NodeData::create(QStringLiteral("图"), fields)};
    return NodeData::create(QStringLiteral("根"), rootFields);
}

class MindMapNodeImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        service = std::make_unique<fake::Service>();
    }
    // The service goes first, and then what is still queued on the virtual clock is run, before
    // the next test installs a clock of its own.
    void TearDown() override
    {
        service.reset();
        clock->runPending();
    }
    QString url(const QString &path) const { return service->baseUrl() + path; }
    // Compares the path exactly and counts repeats, so a value of 1 after two canvases proves that
    // the second did not reach the server.
    int requestsFor(const QString &path) const
    {
        int count = 0;
        for (const fake::Request &r : service->requests()) count += r.path == path ? 1 : 0;
        return count;
    }

    std::shared_ptr<testenv::VirtualTime> clock;
    std::unique_ptr<fake::Service> service;
};

} // namespace

TEST_F(MindMapNodeImageLoaderTest, NetworkImagesAreFetchedCachedAndDrawn)
{
    service->route("GET", QStringLiteral("/nodes/a.png"), fake::Reply::bytes(200, nodePng(Qt::red), "image/png"));
    service->route("GET", QStringLiteral("/nodes/missing.png"), fake::Reply::bytes(404, "no", "text/plain"));
    service->route("GET", QStringLiteral("/nodes/broken.png"), fake::Reply::bytes(200, "not a picture", "image/png"));
    const QString good = url(QStringLiteral("/nodes/a.png"));
    const QString missing = url(QStringLiteral("/nodes/missing.png"));
    const QString broken = url(QStringLiteral("/nodes/broken.png"));

    MindMapNodeImageLoader loader;
    NodeImageState state(&loader);
    int loads = 0;
    state.onLoaded = [&] { ++loads; };
    state.sync(nodeWithImages({good, missing, broken}));
    // Failed fetches also leave the pending count, so zero means all three have been answered,
    // whatever the outcome.
    ASSERT_TRUE(testenv::waitUntil([&] { return loader.pendingCount() == 0; }, 10000));
    ASSERT_TRUE(state.images().contains(good));
    EXPECT_EQ(state.images().value(good).size(), QSize(6, 4));
    EXPECT_EQ(state.images().value(good).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(state.isFailed(missing)) << "a refused picture shows the placeholder";
    EXPECT_TRUE(state.isFailed(broken)) << "bytes that are no picture show the placeholder";
    // Three answers but one call: onLoaded reports a picture that can be drawn, and neither the
    // 404 nor the undecodable bytes trigger it.
    EXPECT_EQ(loads, 1);

    // Another canvas of the same map: the picture comes from the cache, not the server.
    NodeImageState again(&loader);
    again.sync(nodeWithImages({good}));
    ASSERT_TRUE(testenv::waitUntil([&] { return again.images().contains(good); }, 10000));
    EXPECT_EQ(requestsFor(QStringLiteral("/nodes/a.png")), 1);
}

TEST_F(MindMapNodeImageLoaderTest, ACancelledFetchOrAGoneLoaderAnswersNothing)
{
    service->route("GET", QStringLiteral("/nodes/slow.png"), fake::Reply::hold());
    auto loader = std::make_unique<MindMapNodeImageLoader>();
    int answers = 0;
    const int first = loader->fetch(QUrl(url(QStringLiteral("/nodes/slow.png"))), [&](std::optional<QByteArray>) { ++answers; });
    // The request must have reached the service before the cancel, or the test would only show
    // that a fetch not yet sent can be dropped.
    ASSERT_TRUE(service->waitForRequests(1));
    EXPECT_EQ(loader->pendingCount(), 1);
    loader->cancel(first);
    EXPECT_EQ(loader->pendingCount(), 0);
    // This second fetch is left uncancelled, so destroying the loader alone has to silence it.
    // Both callbacks add to the same counter, and the final 0 covers the two cases together.
    loader->fetch(QUrl(url(QStringLiteral("/nodes/slow.png"))), [&](std::optional<QByteArray>) { ++answers; });
    loader.reset(); // the canvas went away while the picture was on its way
    for (const auto &held : service->heldReplies()) held->release(fake::Reply::bytes(200, nodePng(Qt::blue), "image/png"));
    // Once the picture is in the cache every fetch of it has come back.
    EXPECT_FALSE(testenv::await(ImageCacheUtil::getBytes(url(QStringLiteral("/nodes/slow.png")))).isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
}

namespace {

// A Qt message handler is a plain function pointer and cannot capture anything, so the lines are
// gathered in a static list; the test empties it before use.
QStringList &capturedLines()
{
    static QStringList lines;
    return lines;
}

void captureLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLines() << message;
}

} // namespace

TEST(MindMapEngineLog, TheEnginesDebugLinesReachTheProgramsLog)
{
    capturedLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLine);
    LogUtil::setEnabled(true);
    // Debug lines are dropped from here on, so the engine's line is captured only if it is passed
    // on at info or above.
    LogUtil::setMinimumLevel(LogUtil::Info);
    installMindMapEngineLog();
    engineLog(QStringLiteral("Failed to move node: cycle"));
    // The engine hook, the message handler and the level are put back before the first assertion,
    // because a fatal one would leave the test early and let later tests run with the capture
    // still installed.
    setEngineLog({});
    qInstallMessageHandler(previous);
    LogUtil::setMinimumLevel(LogUtil::Debug);
    QStringList engineLines;
    for (const QString &line : capturedLines())
        if (line.contains(QStringLiteral("Failed to move node"))) engineLines << line;
    ASSERT_EQ(engineLines.size(), 1) << capturedLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(engineLines.first().contains(QStringLiteral("脑图：Failed to move node: cycle"))) << engineLines.first().toStdString();
    EXPECT_TRUE(engineLines.first().contains(QStringLiteral("info"))) << "written at the level the program keeps";
}
