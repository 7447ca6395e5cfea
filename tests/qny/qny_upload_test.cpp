// The upload step against the fake storage host over loopback sockets: pictures that
// are refused before anything is sent, single-request and multipart puts stored
// byte-exact, the limit of parts in flight, storage failures, cancellation, keyless
// replies and the storage address.

#include "qny_test_support.h"

#include "test_env.h"

#include "utils/image/image_validation_util.h"

#include <QtEndian>

#include <zlib.h>

using qnytest::kMiB;
using qnytest::QnyTest;
using testenv::await;

namespace {

// Length, type, data, checksum. The length counts the data alone, while the checksum covers type
// and data. With empty data, as for IEND, the chunk is 12 bytes: a zero length, four letters and
// the CRC.
QByteArray qnyPngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray typed = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))), crc.data());
    return chunk + typed + crc;
}

// A PNG whose header says it is 0 pixels wide, well formed otherwise.
QByteArray qnyZeroWidthPng()
{
    // Width and height take four bytes each, then come depth and colour type. The last three
    // bytes, for compression, filter and interlace, stay 0.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(0), header.data());
    qToBigEndian(quint32(16), header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // truecolour
    const QByteArray rows(16, '\0'); // one filter byte per empty row
    // qCompress puts a four-byte length before the zlib stream. IDAT must hold the bare stream, so
    // mid(4) cuts that prefix off.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + qnyPngChunk("IHDR", header) + qnyPngChunk("IDAT", qCompress(rows).mid(4))
           + qnyPngChunk("IEND", {});
}

// Collects the progress reports of one upload. The listener keeps a pointer to this object, so the
// log must outlive the upload; the tests declare it before the task for that reason.
struct QnyProgressLog {
    QList<qint64> sent;
    qint64 total = 0;

    std::shared_ptr<ObjectStoragePutController> attach()
    {
        auto controller = ObjectStoragePutController::create();
        controller->addProgressListener([this](qint64 s, qint64 t) {
            sent << s;
            total = t;
        });
        return controller;
    }
    // Reports must rise strictly and end at the file size. For a size of 9, the reports 4, 8, 9
    // pass, while 4, 4, 9 fail on the repeated value. No report at all fails too.
    bool risesToTheEnd(qint64 size) const
    {
        for (qsizetype i = 1; i < sent.size(); ++i)
            if (sent[i] <= sent[i - 1]) return false;
        return !sent.isEmpty() && sent.last() == size && total == size;
    }
};

// A storage client that only records what it was asked to do.
class QnyRecordingStorageClient final : public ObjectStorageClient {
public:
    // Static, because the factory builds the client inside the upload and the test never holds the
    // instance. The test clears both lists before it starts.
    static inline QList<ObjectStoragePutOptions> puts;
    static inline QStringList tokens;
    // The returned key differs from any key the test asks for, which shows that upload hands back
    // the storage's answer and not its own argument.
    QCoro::Task<ObjectStoragePutResponse> putFile(QString, QString token, ObjectStoragePutOptions options) override
    {
        puts << options;
        tokens << token;
        co_return ObjectStoragePutResponse{QStringLiteral("recorded/key"), QString()};
    }
};

} // namespace

TEST_F(QnyTest, PicturesThatDoNotDecodeAreRefusedBeforeAnyRequest)
{
    // Half of a real PNG begins correctly and lacks its end, so a look at the leading bytes alone
    // would accept it.
    const QByteArray wholePng = readBytes(writePicture(QStringLiteral("whole.png"), "png", 200, 120));
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"text named .png", QByteArray("这不是图片，只是一段文字。\n")},
        {"zero-width png", qnyZeroWidthPng()},
        {"truncated png", wholePng.left(wholePng.size() / 2)},
        {"empty file", QByteArray()},
    };
    // The token is issued by the storage for this very key, so the picture is the only reason left
    // for a refusal.
    const QString token = storage->issueToken(QStringLiteral("sorv/avatar/a.jpg"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same .png file, so the cases differ in content only.
        const QString path = writeBytes(QStringLiteral("refused.png"), c.bytes);
        EXPECT_THROW(await(QnyUtil::upload(path, token, QStringLiteral("sorv/avatar/a.jpg"))), ImageValidationException);
    }
    // A missing file raises the same exception type as a file that does not decode.
    EXPECT_THROW(await(QnyUtil::upload(QStringLiteral("/no/such/picture.png"), token)), ImageValidationException);
    EXPECT_EQ(apiRequestCount(), 0);
    EXPECT_EQ(storageRequestCount(), 0);
}

TEST_F(QnyTest, TheUploadStepPutsWithTheFixedOptions)
{
    ObjectStorageClient::setFactory([] { return std::make_unique<QnyRecordingStorageClient>(); });
    QnyRecordingStorageClient::puts.clear();
    QnyRecordingStorageClient::tokens.clear();
    const QString path = writePicture(QStringLiteral("a.jpg"), "jpg");
    const auto controller = ObjectStoragePutController::create();

    // Calls through the function type get no default arguments, so all four are passed here. The
    // direct call below leaves out key and controller to show what the defaults are.
    const QnyUploadFunction step = &QnyUtil::upload;
    EXPECT_EQ(await(step(path, QStringLiteral("tok"), QStringLiteral("k/1.jpg"), controller)), QStringLiteral("recorded/key"));
    EXPECT_EQ(await(QnyUtil::upload(path, QStringLiteral("tok2"))), QStringLiteral("recorded/key"));

    // Stops here if a put is missing, since the checks below index the list.
    ASSERT_EQ(QnyRecordingStorageClient::puts.size(), 2);
    const ObjectStoragePutOptions &first = QnyRecordingStorageClient::puts[0];
    EXPECT_EQ(first.key, QStringLiteral("k/1.jpg"));
    EXPECT_FALSE(first.forceBySingle);
    EXPECT_EQ(first.partSizeMiB, 4);
    EXPECT_EQ(first.maxPartsInFlight, 3);
    EXPECT_FALSE(first.accelerateUploading);
    EXPECT_EQ(first.controller, controller);
    // A key left out must arrive as no value, which differs from an empty string.
    EXPECT_EQ(QnyRecordingStorageClient::puts[1].key, std::nullopt);
    EXPECT_EQ(QnyRecordingStorageClient::puts[1].controller, nullptr);
    EXPECT_EQ(QnyRecordingStorageClient::tokens, (QStringList{QStringLiteral("tok"), QStringLiteral("tok2")}));
}

// The boundary is strict: 4 MiB - 1 goes as one form, while exactly 4 MiB already takes the
// multipart route with a single part. Nine MiB is cut into 4 + 4 + 1.
TEST_F(QnyTest, FilesBelowOnePartGoInOneFormRequestAndLargerOnesInFourMiBParts)
{
    const struct {
        const char *name;
        // 0 stands for the small generated PNG, not for an empty file.
        qint64 size;
        bool withKey;
        QList<qsizetype> partSizes; // empty: one form request
    } cases[] = {
        {"small png", 0, true, {}},
        {"small png, keyless", 0, false, {}},
        {"one byte below a part", 4 * kMiB - 1, true, {}},
        {"exactly one part", 4 * kMiB, true, {4 * kMiB}},
        {"nine MiB", 9 * kMiB, true, {4 * kMiB, 4 * kMiB, 1 * kMiB}},
        {"nine MiB, keyless", 9 * kMiB, false, {4 * kMiB, 4 * kMiB, 1 * kMiB}},
    };
    int caseNumber = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("case%1.bmp").arg(++caseNumber);
        // The small cases put PNG bytes under a .bmp name and still expect success.
        const QString path = c.size ? writePictureOfSize(name, c.size) : writePicture(name, "png");
        const QByteArray bytes = readBytes(path);
        const QString key = QStringLiteral("sorv/test/%1.bmp").arg(caseNumber);
        const std::optional<QString> given = c.withKey ? std::optional<QString>(key) : std::nullopt;
        const QString token = storage->issueToken(given);
        // One storage serves all the cases and its lists keep growing, so each case compares
        // against the counts from before its upload.
        const qsizetype requestsBefore = storageRequestCount();
        const qsizetype partsBefore = storage->partSizes().size();
        QnyProgressLog progress;

        const std::optional<QString> stored = await(QnyUtil::upload(path, token, given, progress.attach()));

        // A fatal check, because the lines below dereference the value.
        ASSERT_TRUE(stored.has_value());
        if (c.withKey) EXPECT_EQ(*stored, key);
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of picture data.
        // A keyless upload is looked up under the key the storage chose.
        EXPECT_TRUE(storage->object(*stored) == bytes) << "stored bytes differ";
        // Parts may arrive in any order.
        QList<qsizetype> partSizes = storage->partSizes().mid(partsBefore);
        // Largest first, to match the order in the table, as in 4, 4, 1.
        std::sort(partSizes.begin(), partSizes.end(), std::greater<>());
        EXPECT_EQ(partSizes, c.partSizes);
        // Form: one request. Parts: start, the parts, complete.
        const qsizetype expectedRequests = c.partSizes.isEmpty() ? 1 : c.partSizes.size() + 2;
        // Nine MiB makes 3 parts and so 5 requests; exactly 4 MiB makes 1 part and so 3 requests.
        EXPECT_EQ(storageRequestCount() - requestsBefore, expectedRequests);
        EXPECT_TRUE(progress.risesToTheEnd(bytes.size())) << progress.sent.size();
        // The token's part after the second colon must not show up in any request target,
        // whichever route was taken.
        for (qsizetype i = requestsBefore; i < storageRequestCount(); ++i)
            EXPECT_FALSE(QString::fromUtf8(storageService->requests()[i].target).contains(token.section(':', 2)));
    }
    // The token is handed in by the caller, so the upload step has no need of the API host.
    EXPECT_EQ(apiRequestCount(), 0);
}

// The storage holds back its answer to each part until the test releases it, which freezes the
// upload at a known point. The test then frees one part at a time and checks that at most one new
// part takes its place.
TEST_F(QnyTest, NoMoreThanThreePartsAreInFlightAndEachWaitsForAFreeLane)
{
    const struct {
        const char *name;
        qint64 size;
        int parts;
    } cases[] = {
        {"nine MiB, three parts at once", 9 * kMiB, 3},
        {"seventeen MiB, five parts through three lanes", 17 * kMiB, 5},
    };
    storage->options.holdParts = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writePictureOfSize(QStringLiteral("large.bmp"), c.size);
        const QString key = QStringLiteral("sorv/large/%1.bmp").arg(c.parts);
        // Parts of the first case stay in the list, so the second case subtracts them.
        const qsizetype partsBefore = storage->partSizes().size();
        QnyProgressLog progress;
        // The task is kept and not awaited yet, so the test can release parts while it runs. It is
        // moved into await once every part has been released.
        QCoro::Task<std::optional<QString>> uploading =
            QnyUtil::upload(path, storage->issueToken(key), key, progress.attach());

        // Only possible when all parts fit the three lanes. With five, the last two cannot be sent
        // until others are answered, so the progress could not reach the end here.
        if (c.parts <= 3) {
            // Every byte went out before the storage answered any part: the progress
            // tells so while the parts are still held.
            ASSERT_TRUE(waitFor([&] { return storage->heldPartCount() == c.parts; }));
            EXPECT_TRUE(waitFor([&] { return !progress.sent.isEmpty() && progress.sent.last() == c.size; }));
        }
        int released = 0;
        while (released < c.parts) {
            // For five parts the held count goes 3, 3, 3, 2, 1: it stays full while parts are
            // waiting, then drains.
            const int expectedHeld = std::min(3, c.parts - released);
            ASSERT_TRUE(waitFor([&] { return storage->heldPartCount() == expectedHeld; }));
            // Every part that arrived is one that was released or one of the held.
            EXPECT_EQ(storage->partSizes().size() - partsBefore, released + expectedHeld);
            ASSERT_TRUE(storage->releaseOldestPart());
            ++released;
        }

        EXPECT_EQ(await(std::move(uploading)), key);
        // Both cases must reach exactly three, so the limit is used as well as kept.
        EXPECT_EQ(storage->maxPartsInFlight(), 3);
        EXPECT_TRUE(storage->object(key) == readBytes(path)) << "stored bytes differ";
        EXPECT_TRUE(progress.risesToTheEnd(c.size));
    }
}

// Covers a failure on each route and stage: the form, a part in the middle and the opening
// request. Status 500 maps to the unknown kind, while 502 and 503 map to serverUnavailable.
TEST_F(QnyTest, AStorageFailureFailsTheUploadAndAbandonedPartsAreAborted)
{
    const struct {
        const char *name;
        qint64 size;
        // failStatus is the answer to the form or the start request, and failPart picks the part
        // that fails, counted from 1. A 0 switches that failure off.
        int failStatus;
        int failPart;
        int expectedStatus;
        HttpFailureKind expectedKind;
    } cases[] = {
        {"form answers 500", 0, 500, 0, 500, HttpFailureKind::unknown},
        {"second part answers 503", 9 * kMiB, 0, 2, 503, HttpFailureKind::serverUnavailable},
        {"start answers 502", 9 * kMiB, 502, 0, 502, HttpFailureKind::serverUnavailable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both options are set in every round, so no failure carries over from the case before.
        storage->options.failStatus = c.failStatus;
        storage->options.failPart = c.failPart;
        const QString path = c.size ? writePictureOfSize(QStringLiteral("f.bmp"), c.size)
                                    : writePicture(QStringLiteral("f.png"), "png");
        const QString key = QStringLiteral("sorv/failing/%1").arg(c.name);
        const int abortedBefore = int(storage->abortedUploads().size());
        try {
            await(QnyUtil::upload(path, storage->issueToken(key), key));
            // Reached only if nothing was thrown. An exception of another type is not caught below
            // and fails the test as well.
            ADD_FAILURE() << "the upload succeeded";
        } catch (const ObjectStorageException &e) {
            EXPECT_EQ(e.kind(), ObjectStorageException::Kind::transport);
            EXPECT_EQ(e.httpStatus(), c.expectedStatus);
            EXPECT_EQ(e.failureKind(), c.expectedKind);
            EXPECT_FALSE(e.message().isEmpty());
        }
        // Only a failed part leaves a started upload behind to abort; a refused start has none.
        // The abort may reach the storage after the exception reaches the test, hence the wait.
        if (c.failPart) ASSERT_TRUE(waitFor([&] { return storage->abortedUploads().size() == abortedBefore + 1; }));
        EXPECT_FALSE(storage->hasObject(key));
    }
}

TEST_F(QnyTest, CancellingStopsTheUploadAndACancelledControllerSendsNothing)
{
    storage->options.holdParts = true;
    const QString path = writePictureOfSize(QStringLiteral("c.bmp"), 9 * kMiB);
    const QString key = QStringLiteral("sorv/cancel/c.bmp");
    const auto controller = ObjectStoragePutController::create();
    QCoro::Task<std::optional<QString>> uploading = QnyUtil::upload(path, storage->issueToken(key), key, controller);
    // Nine MiB is three parts, so at this point all of them are in flight and none is answered.
    // Cancelling earlier might hit the upload before it had sent anything.
    ASSERT_TRUE(waitFor([&] { return storage->heldPartCount() == 3; }));

    controller->cancel();
    try {
        await(std::move(uploading));
        ADD_FAILURE() << "the upload succeeded";
    } catch (const ObjectStorageException &e) {
        EXPECT_EQ(e.kind(), ObjectStorageException::Kind::cancelled);
        EXPECT_EQ(e.message(), QStringLiteral("上传已取消"));
    }
    ASSERT_TRUE(waitFor([&] { return storage->abortedUploads().size() == 1; }));
    // Lets the storage answer the parts it still holds, until none is left. These late answers
    // must not bring the cancelled upload to completion.
    while (storage->releaseOldestPart()) {
    }
    EXPECT_FALSE(storage->hasObject(key));
    // Still the original three, so no part was sent again after the cancel.
    EXPECT_EQ(storage->partSizes().size(), 3);

    const qsizetype requestsBefore = storageRequestCount();
    const QString small = writePicture(QStringLiteral("s.png"), "png");
    try {
        // The same controller again, cancelled before this upload begins. The small file would
        // need a single request, and even that one must not go out.
        await(QnyUtil::upload(small, storage->issueToken(std::nullopt), std::nullopt, controller));
        ADD_FAILURE() << "the upload succeeded";
    } catch (const ObjectStorageException &e) {
        EXPECT_EQ(e.kind(), ObjectStorageException::Kind::cancelled);
    }
    EXPECT_EQ(storageRequestCount(), requestsBefore);
}

TEST_F(QnyTest, AStorageReplyWithoutAKeyGivesNoneNeverAnEmptyKey)
{
    storage->options.replyWithoutKey = true;
    // Size 0 takes the form route and 9 MiB the multipart route, so both kinds of final reply are
    // covered.
    for (const qint64 size : {qint64(0), 9 * kMiB}) {
        SCOPED_TRACE(size);
        const QString path = size ? writePictureOfSize(QStringLiteral("n.bmp"), size) : writePicture(QStringLiteral("n.png"), "png");
        const QString key = QStringLiteral("sorv/nokey/%1").arg(size);
        // An optional holding an empty string would not equal nullopt, so this tells the two
        // apart. The object is still stored under the requested key.
        EXPECT_EQ(await(QnyUtil::upload(path, storage->issueToken(key), key)), std::nullopt);
        EXPECT_TRUE(storage->hasObject(key));
    }
}

TEST_F(QnyTest, TheStorageAddressAndTheTokenAreCheckedBeforeAnythingIsSent)
{
    fake::Service tlsStorage(fake::Service::Transport::tls);
    const QString small = writePicture(QStringLiteral("t.png"), "png");
    // Exactly 4 MiB, the smallest size that goes in parts. The malformed token is tested on that
    // route, where it must be rejected locally.
    const QString large = writePictureOfSize(QStringLiteral("t.bmp"), 4 * kMiB);
    // A token from the storage itself, so the first three cases can fail on the address alone.
    const QString token = storage->issueToken(std::nullopt);
    const struct {
        const char *name;
        QString uploadUrl;
        QString path;
        QString token;
        ObjectStorageException::Kind kind;
        HttpFailureKind failureKind;
    } cases[] = {
        {"plain http to another machine", QStringLiteral("http://upload.example.com"), small, token,
         ObjectStorageException::Kind::invalidHost, HttpFailureKind::unknown},
        {"not an address", QStringLiteral("upload host"), small, token, ObjectStorageException::Kind::invalidHost,
         HttpFailureKind::unknown},
        {"a certificate nobody trusts", tlsStorage.baseUrl(), small, token, ObjectStorageException::Kind::transport,
         HttpFailureKind::certificate},
        {"a token without a policy, in parts", storageService->baseUrl(), large, QStringLiteral("garbage"),
         ObjectStorageException::Kind::invalidToken, HttpFailureKind::unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each upload has to pick up the address stored just before it.
        setSetting(QString::fromLatin1(HttpObjectStorageClient::kUploadUrlKey), c.uploadUrl);
        try {
            await(QnyUtil::upload(c.path, c.token));
            ADD_FAILURE() << "the upload succeeded";
        } catch (const ObjectStorageException &e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.failureKind(), c.failureKind);
        }
    }
    EXPECT_EQ(storageRequestCount(), 0);
    // The TLS handshake fails first, so no HTTP request is ever received there.
    EXPECT_TRUE(tlsStorage.requests().isEmpty());

    // A token the storage does not know is refused by the storage itself.
    setSetting(QString::fromLatin1(HttpObjectStorageClient::kUploadUrlKey), storageService->baseUrl() + QStringLiteral("/"));
    try {
        await(QnyUtil::upload(small, QStringLiteral("ak:sign:e30=")));
        ADD_FAILURE() << "the upload succeeded";
    } catch (const ObjectStorageException &e) {
        EXPECT_EQ(e.httpStatus(), 401);
    }
    // This one request also shows that an address ending in a slash still leads to the storage,
    // and that a refused upload is not tried again.
    EXPECT_EQ(storageRequestCount(), 1);
}
