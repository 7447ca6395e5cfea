// Where node images may come from, and the canvas's image state following the document.

#include "mind_map_engine/rendering/node_images.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace mind_map;

namespace {

QByteArray pngBytes(QColor colour, QSize size = QSize(4, 4))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class FakeNetwork : public NodeImageLoader {
public:
    int fetch(const QUrl &url, std::function<void(std::optional<QByteArray>)> done) override
    {
        fetched << url.toString();
        pending.insert(++last, std::move(done));
        return last;
    }
    void cancel(int ticket) override
    {
        cancelled << ticket;
        pending.remove(ticket);
    }
    void answer(int ticket, std::optional<QByteArray> bytes)
    {
        auto done = pending.take(ticket);
        if (done) done(std::move(bytes));
    }
    QStringList fetched;
    QList<int> cancelled;
    QHash<int, std::function<void(std::optional<QByteArray>)>> pending;
    int last = 0;
};

NodePtr withImages(const QStringList &urls)
{
    NodeFields fields;
    for (const QString &url : urls) fields.images.push_back(ImageData{url, 40, 30, BoxFit::contain});
    NodeFields rootFields;
    rootFields.children = {NodeData::create(QStringLiteral("图"), fields)};
    return NodeData::create(QStringLiteral("根"), rootFields);
}

} // namespace

TEST(NodeImages, DataUrisAndAssetKeysAreReadStrictly)
{
    const QString base64 = QString::fromLatin1(pngBytes(Qt::green).toBase64());
    const struct {
        QString url;
        bool decodes;
    } uris[] = {
        {QStringLiteral("data:image/png;base64,") + base64, true},
        {QStringLiteral("DATA:IMAGE/PNG;BASE64,") + base64, true}, // upper case alike
        {QStringLiteral("data:image/png,") + base64, false},        // no ";base64"
        {QStringLiteral("data:image/png;base64,%%%notbase64"), false},
        {QStringLiteral("data:image/png;base64,"), false},          // nothing after the comma
        {QStringLiteral("data:text/plain;base64,") + base64, false},
    };
    for (const auto &u : uris) EXPECT_EQ(tryDecodeDataUri(u.url).has_value(), u.decodes) << u.url.left(40).toStdString();
    EXPECT_FALSE(decodeNodeImage(*tryDecodeDataUri(uris[0].url)).isNull());

    const struct {
        QString url;
        std::optional<QString> path;
    } assets[] = {
        {QStringLiteral("images/cover.png"), QStringLiteral(":/images/cover.png")},
        {QStringLiteral(":/images/cover.png"), QStringLiteral(":/images/cover.png")},
        {QStringLiteral("qrc:/images/cover.png"), QStringLiteral(":/images/cover.png")},
        {QStringLiteral("file:///etc/passwd"), std::nullopt},
        {QStringLiteral("../secret.png"), std::nullopt},
        {QStringLiteral("images/../../secret.png"), std::nullopt},
        {QStringLiteral("/etc/passwd"), std::nullopt},
        {QStringLiteral("C:\\\\Windows\\\\x.png"), std::nullopt},
        {QStringLiteral("ftp://host/x.png"), std::nullopt},
        {QStringLiteral("data:image/png,AAAA"), std::nullopt}, // a data URI that did not decode
    };
    for (const auto &a : assets) EXPECT_EQ(nodeImageAssetPath(a.url), a.path) << a.url.toStdString();

    // a tiny file that claims a huge image is refused from its header
    QByteArray header = pngBytes(Qt::red, QSize(1, 1));
    header.replace(16, 8, QByteArray::fromHex("0000ffff0000ffff")); // 65535 × 65535 in the IHDR
    EXPECT_TRUE(decodeNodeImage(header).isNull());
}

TEST(NodeImages, StateFollowsTheDocument)
{
    QTemporaryDir dir;
    const QString filePath = dir.filePath(QStringLiteral("local.png"));
    QFile file(filePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(Qt::red));
    file.close();

    FakeNetwork network;
    NodeImageState state(&network);
    int loads = 0;
    state.onLoaded = [&] { ++loads; };
    const QString inline_ = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(Qt::green).toBase64());
    const QString remote = QStringLiteral("https://img.example/a.png");
    const QString local = QUrl::fromLocalFile(filePath).toString();
    const QString climbing = QStringLiteral("../") + QFileInfo(filePath).fileName();

    const NodePtr first = withImages({inline_, remote, local, climbing, QStringLiteral("  ")});
    state.sync(first);
    EXPECT_TRUE(state.images().contains(inline_)); // decoded in memory, at once
    EXPECT_TRUE(state.isPending(remote));
    EXPECT_EQ(network.fetched, QStringList{remote});
    EXPECT_TRUE(state.isFailed(local));            // never read from the disk
    EXPECT_TRUE(state.isFailed(climbing));
    EXPECT_FALSE(state.isFailed(QStringLiteral("  "))); // a blank URL is not wanted
    EXPECT_EQ(state.published()->size(), 1);

    // the same root again does nothing; the answer arrives and is published
    state.sync(first);
    EXPECT_EQ(network.fetched.size(), 1);
    network.answer(1, pngBytes(Qt::blue));
    EXPECT_TRUE(state.images().contains(remote));
    EXPECT_FALSE(state.isPending(remote));
    EXPECT_EQ(state.published()->size(), 2);
    EXPECT_EQ(loads, 2);

    // a failed URL is not retried while the document keeps it
    state.sync(withImages({inline_, remote, local}));
    EXPECT_TRUE(state.isFailed(local));
    // dropping the node drops its images; bringing it back loads again
    state.sync(withImages({}));
    EXPECT_TRUE(state.images().isEmpty());
    EXPECT_FALSE(state.isFailed(local));
    state.sync(withImages({remote}));
    EXPECT_EQ(network.fetched.size(), 2);
    // a pending load whose URL leaves is cancelled, and its late answer is ignored
    state.sync(withImages({}));
    EXPECT_EQ(network.cancelled, QList<int>{2});
    EXPECT_FALSE(state.isPending(remote));
    // a fetch that fails shows the placeholder and is remembered as failed
    state.sync(withImages({remote}));
    network.answer(3, std::nullopt);
    EXPECT_TRUE(state.isFailed(remote));
    state.sync(withImages({remote, QStringLiteral("https://img.example/b.png")}));
    state.clear();
    EXPECT_EQ(network.cancelled, (QList<int>{2, 4}));
    EXPECT_TRUE(state.published()->isEmpty());
}

TEST(NodeImages, ALoaderHandedInLaterFetchesWhatFailedWithoutOne)
{
    NodeImageState state;
    const QString remote = QStringLiteral("https://img.example/a.png");
    const NodePtr root = withImages({remote});
    state.sync(root);
    EXPECT_TRUE(state.isFailed(remote)) << "no loader: the placeholder";

    FakeNetwork first;
    state.setLoader(&first);
    state.sync(root); // the same document: tried again with the loader
    EXPECT_EQ(first.fetched, QStringList{remote});
    EXPECT_TRUE(state.isPending(remote));

    // Another loader: the first one's fetch is cancelled and the new one asked.
    FakeNetwork second;
    state.setLoader(&second);
    EXPECT_EQ(first.cancelled, QList<int>{1});
    state.sync(root);
    EXPECT_EQ(second.fetched, QStringList{remote});
    second.answer(1, pngBytes(Qt::blue));
    EXPECT_TRUE(state.images().contains(remote));
    state.setLoader(&second); // the same loader again changes nothing
    EXPECT_TRUE(second.cancelled.isEmpty());
}
