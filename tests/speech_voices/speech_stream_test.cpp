// The streamed GET that voice package downloads use, against the fake service's file
// route: the body in pieces, ranges, refused statuses, a cut stream, a callback that
// stops it, a cancel.

#include "await.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_speech.h"

#include "data/http/cancel_token.h"
#include "data/http/http_client.h"
#include "data/http/network_client_factory.h"

#include <gtest/gtest.h>

namespace {

// Streams a generated archive of a little over 3 MiB from the fake service through the real HTTP
// client and checks what reaches the caller. The fixture builds the service first, then the speech
// routes on top of it, then the client, and serves the same bytes the tests later compare with.
// Requests go through get(), which waits for the stream's head while the chunk callback gathers
// the body. Success is judged by the received bytes and the ranges the service noted, failure by
// the exception and by how much had been handed on before it.
QByteArray archiveBytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    // The pattern repeats only every 1792 bytes (7 * 256), which divides no power of two, so a
    // block of such a size lost or sent twice changes the bytes and the comparison fails.
    for (qsizetype i = 0; i < n; ++i) b[i] = char((i * 131 + i / 7) & 0xFF);
    return b;
}

class SpeechStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        service = std::make_unique<fake::Service>();
        speech = std::make_unique<fake::SpeechService>(*service);
        // 3145745 bytes: the 17 odd bytes after 3 MiB are exactly what the range test asks for.
        bytes = archiveBytes(3 * 1024 * 1024 + 17);
        speech->serveFile(QStringLiteral("/files/pkg.zip"), bytes);
        HttpClientOptions options;
        options.connectTimeoutMs = 30'000;
        options.receiveTimeoutMs = 45'000;
        client = NetworkClientFactory::createClient(options);
    }

    // Streams the file from `from`; the body's pieces are appended to `received`.
    HttpStreamHead get(qint64 from, QByteArray *received, int *pieces = nullptr,
                       std::shared_ptr<CancelToken> cancel = nullptr, std::function<void()> onPiece = {})
    {
        HttpClientRequest request;
        request.method = QStringLiteral("GET");
        request.url = service->baseUrl() + QStringLiteral("/files/pkg.zip?token=secret");
        request.headers.set(QStringLiteral("Accept-Encoding"), QStringLiteral("identity"));
        // Left out for a start at 0, so a full download is noted by the service as an empty range.
        if (from > 0) request.headers.set(QStringLiteral("Range"), QStringLiteral("bytes=%1-").arg(from));
        request.cancelToken = cancel;
        return testenv::await(client->stream(
            request, {200, 206}, {},
            [received, pieces, onPiece](const QByteArray &chunk) {
                EXPECT_LE(chunk.size(), HttpClient::kStreamBufferBytes);
                received->append(chunk);
                if (pieces) ++*pieces;
                // Runs after the append, so a callback that throws or cancels still leaves its own
                // piece in `received`.
                if (onPiece) onPiece();
            }));
    }

    // Members are destroyed in reverse order: the client goes first, and the speech routes go
    // before the service they were built on.
    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::SpeechService> speech;
    std::unique_ptr<HttpClient> client;
    QByteArray bytes;
};

TEST_F(SpeechStreamTest, TheBodyArrivesInBoundedPieces)
{
    QByteArray received;
    int pieces = 0;
    const HttpStreamHead head = get(0, &received, &pieces);
    EXPECT_EQ(head.statusCode, 200);
    EXPECT_EQ(received, bytes);
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(service->lastRequest().header("Accept-Encoding"), QByteArray("identity"));
    EXPECT_EQ(speech->ranges, QList<QByteArray>({QByteArray()}));
}

TEST_F(SpeechStreamTest, ARangeIsAnsweredFromItsStart)
{
    QByteArray received;
    const HttpStreamHead head = get(3'145'728, &received);
    EXPECT_EQ(head.statusCode, 206);
    // The last byte is inclusive: 3145728 to 3145744 is 17 bytes, of 3145745 in all.
    EXPECT_EQ(head.header("content-range"), QByteArray("bytes 3145728-3145744/3145745"));
    EXPECT_EQ(received, bytes.mid(3'145'728));
    EXPECT_EQ(speech->ranges.last(), QByteArray("bytes=3145728-"));
}

TEST_F(SpeechStreamTest, RefusedStatusesCutStreamsStoppedCallbacksAndCancels)
{
    // A status outside 200 and 206.
    service->route("GET", QStringLiteral("/files/pkg.zip"), fake::Reply::bytes(404, "missing", "text/plain"));
    QByteArray received;
    try {
        get(0, &received);
        ADD_FAILURE() << "no error";
    } catch (const HttpClientException &e) {
        EXPECT_EQ(e.type(), HttpClientErrorType::badResponse);
        ASSERT_TRUE(e.response().has_value());
        EXPECT_EQ(e.response()->statusCode, 404);
    }
    // The 404's body, "missing", must not reach the callback, or it would end up in the downloaded
    // file.
    EXPECT_TRUE(received.isEmpty());

    // A stream that ends early fails after handing on what came.
    speech->serveFile(QStringLiteral("/files/pkg.zip"), bytes);
    speech->cutAfter = 1'000'000;
    received.clear();
    EXPECT_THROW(get(0, &received), HttpClientException);
    // An upper bound only, since the tail sent before the cut may not be handed on; what did
    // arrive must be an unbroken start of the file.
    EXPECT_LE(received.size(), 1'000'000);
    EXPECT_EQ(received, bytes.left(received.size()));
    // The cut stays set on the service and would also end the transfers below.
    speech->cutAfter.reset();

    // A callback that throws stops the transfer; its error comes back.
    received.clear();
    EXPECT_THROW(get(0, &received, nullptr, nullptr, [] { throw std::runtime_error("too big"); }), std::runtime_error);

    // A cancel during the transfer.
    auto cancel = CancelToken::create();
    received.clear();
    try {
        get(0, &received, nullptr, cancel, [cancel] { cancel->cancel(QStringLiteral("paused")); });
        ADD_FAILURE() << "no error";
    } catch (const HttpClientException &e) {
        EXPECT_EQ(e.type(), HttpClientErrorType::cancel);
    }
    // The cancel comes with the first piece, so the body must stop short of its full length; the
    // exact size is left open.
    EXPECT_LT(received.size(), bytes.size());
}

} // namespace
