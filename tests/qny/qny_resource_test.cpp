// The token, upload and confirm chain against the fake service and storage host: the
// query of each resource type, keyless tokens, the delete after a refused
// confirmation, the texts of each flow, replies that are not what they should be, the
// session scope, and the log lines.

#include "qny_test_support.h"

#include "test_env.h"

#include "data/local/writer_database_exceptions.h"
#include "utils/image/image_validation_util.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QUrl>

using qnytest::QnyTest;
using testenv::await;
using Json = nlohmann::ordered_json;

namespace {

// Fills every request with the same owner and resource id, even for types that do not send an
// owner, so the tests can see it being left out. The extension stays png whatever the path or MIME
// type; a test that needs another one sets it afterwards. Digest and size are left at their
// defaults.
QnyUploadRequest qnyUploadOf(QnyResourceType type, const QString &path, const QString &mimeType = QStringLiteral("image/png"))
{
    // The session is captured here, so a request has to be built after the login it should belong
    // to.
    QnyUploadRequest request{WriterSession::capture()};
    request.resourceType = type;
    request.businessId = QStringLiteral("owner-1");
    request.resourceId = QStringLiteral("res-1");
    request.ext = QStringLiteral("png");
    request.filePath = path;
    request.mimeType = mimeType;
    return request;
}

// Runs the chain and gives the exception it ended with (none when it succeeded).
std::optional<QnyUploadException> qnyFailureOf(QnyUploadRequest request)
{
    // Only the chain's own exception is turned into a value. Anything else, such as a changed
    // session, passes through to the test.
    try {
        // The request is a by-value parameter, so moving it away leaves the caller's copy usable
        // for a second run.
        await(QnyResource::upload(std::move(request)));
    } catch (const QnyUploadException &e) {
        return e;
    }
    return std::nullopt;
}

// A coroutine of its own because the lambda that uses it is a plain function and has to return a
// task. The envelope is a success without data.
QCoro::Task<ResponseEntity> qnyAcceptedEnvelope()
{
    co_return ResponseEntity(200, QStringLiteral("ok"));
}

// Keeps the order of the query, so a comparison with a list checks the order of the parameters as
// well as their names.
QStringList qnyQueryKeys(const QList<QPair<QString, QString>> &query)
{
    QStringList keys;
    for (const auto &pair : query) keys << pair.first;
    return keys;
}

} // namespace

// Runs the whole chain once for each type and compares what the service received: the token query
// first, then the confirmation, then the stored object.
TEST_F(QnyTest, EachResourceTypeAsksForItsTokenWithTheQueryOfTheTable)
{
    const QString path = writePicture(QStringLiteral("p.png"), "png");
    const struct {
        QnyResourceType type;
        const char *name;
        bool withOwner;
    } cases[] = {
        {QnyResourceType::avatar, "avatar", false},
        {QnyResourceType::bookCover, "book_cover", true},
        {QnyResourceType::memoImage, "memo_image", true},
        {QnyResourceType::circleImage, "circle_image", true},
        {QnyResourceType::circleCommentImage, "circle_comment_image", true},
        {QnyResourceType::circleReportEvidence, "circle_report_evidence", false},
        {QnyResourceType::roomReportEvidence, "room_report_evidence", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QnyResource::typeName(c.type), QLatin1String(c.name));
        // Together with the line before, this checks the name in both directions.
        EXPECT_EQ(QnyResource::typeFromName(QLatin1String(c.name)), c.type);

        const QnyUploadOutcome outcome = await(QnyResource::upload(qnyUploadOf(c.type, path)));

        const auto &query = qny->tokenQueries().last();
        // Types without an owner must leave businessId out of the query altogether, although the
        // request carries owner-1.
        EXPECT_EQ(qnyQueryKeys(query), c.withOwner ? (QStringList{"resourceType", "businessId", "resourceId", "ext"})
                                                : (QStringList{"resourceType", "resourceId", "ext"}));
        EXPECT_EQ(query.first().second, QLatin1String(c.name));
        const Json &confirmation = qny->confirmations().last();
        // The confirmation differs from the query here: the field is present for each type and is
        // an empty string where there is no owner.
        EXPECT_EQ(confirmation["businessId"], c.withOwner ? "owner-1" : "");
        EXPECT_EQ(confirmation["qiniuKey"], outcome.key.toStdString());
        EXPECT_TRUE(storage->hasObject(outcome.key));
    }
    // Names are matched by exact case, so "Avatar" is not read as avatar.
    EXPECT_FALSE(QnyResource::typeFromName(QStringLiteral("Avatar")).has_value());
}

TEST_F(QnyTest, AKeylessTokenUploadsKeylessAndTheStoragesKeyIsConfirmed)
{
    // The token reply now names no key, so the key in the outcome can only come from the storage's
    // reply.
    qny->options.keyInReply = false;
    const QString path = writePicture(QStringLiteral("avatar.jpg"), "jpg");
    const QByteArray bytes = readBytes(path);
    QnyUploadRequest request = qnyUploadOf(QnyResourceType::avatar, path, QStringLiteral("image/jpeg"));
    request.ext = QStringLiteral("jpg");

    const QnyUploadOutcome outcome = await(QnyResource::upload(request));

    // The form went out without a key, so the storage chose one.
    ASSERT_EQ(storageRequestCount(), 1);
    EXPECT_FALSE(storageService->lastRequest().body.contains("name=\"key\""));
    // The storage's key has to come back through the outcome, since the caller has no other way to
    // learn it.
    EXPECT_TRUE(outcome.key.startsWith(QStringLiteral("Fh")));
    EXPECT_EQ(storage->object(outcome.key), bytes);
    EXPECT_EQ(outcome.resourceId, QStringLiteral("res-1"));
    ASSERT_EQ(qny->confirmations().size(), 1);
    // Compared as a whole object, so a missing or an additional field fails too. The size is the
    // file's real size although the request never set it, the digest is empty because none was
    // given, and the owner is blank because avatar has none.
    EXPECT_EQ(qny->confirmations().first(), (Json{{"resourceId", "res-1"},
                                                  {"resourceType", "avatar"},
                                                  {"businessId", ""},
                                                  {"qiniuKey", outcome.key.toStdString()},
                                                  {"sizeBytes", bytes.size()},
                                                  {"mimeType", "image/jpeg"},
                                                  {"sha256", ""}}));
    EXPECT_TRUE(qny->deletions().isEmpty());
}

// Each case is refused at the confirmation, after the object has been stored. The table then
// separates the three types whose object is removed from the four whose object stays.
TEST_F(QnyTest, ARefusedConfirmationDeletesTheStoredObjectOnlyForPostImagesAndEvidence)
{
    // Stays set for the whole loop, so no confirmation in this test succeeds.
    qny->options.confirmFailure = QStringLiteral("图片审核未通过");
    const QString path = writePicture(QStringLiteral("c.png"), "png");
    const struct {
        QnyResourceType type;
        bool deletes;
        const char *businessIdOnDelete;
    } cases[] = {
        {QnyResourceType::circleImage, true, "owner-1"},
        {QnyResourceType::circleReportEvidence, true, ""},
        {QnyResourceType::roomReportEvidence, true, ""},
        {QnyResourceType::avatar, false, ""},
        {QnyResourceType::bookCover, false, ""},
        {QnyResourceType::memoImage, false, ""},
        {QnyResourceType::circleCommentImage, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QnyResource::typeName(c.type).toStdString());
        // The service's list grows over the cases, so each one is measured against the count
        // before it. After the three deleting types it holds 3 entries and must stay there.
        const qsizetype deletionsBefore = qny->deletions().size();

        const auto failure = qnyFailureOf(qnyUploadOf(c.type, path));

        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->stage(), QnyUploadException::Stage::confirm);
        EXPECT_EQ(failure->message(), QStringLiteral("图片审核未通过"));
        EXPECT_EQ(failure->envelope().status, 500);
        // A failed upload returns no outcome, so the key is taken from the confirmation, which the
        // service records even when it refuses it.
        const QString key = QString::fromStdString(qny->confirmations().last()["qiniuKey"].get<std::string>());
        if (c.deletes) {
            // An assertion that stops the test, because last() on an empty list is not allowed.
            ASSERT_EQ(qny->deletions().size(), deletionsBefore + 1);
            EXPECT_EQ(qny->deletions().last(), (Json{{"resourceType", QnyResource::typeName(c.type).toStdString()},
                                                     {"businessId", c.businessIdOnDelete},
                                                     {"qiniuKey", key.toStdString()}}));
            // Signed, and the signature matched (a wrong one never reaches the route).
            EXPECT_TRUE(qny->deletionsSigned().last());
            EXPECT_FALSE(storage->hasObject(key));
        } else {
            // Nothing was sent and the object is still stored, so the failure alone does not
            // trigger a delete.
            EXPECT_EQ(qny->deletions().size(), deletionsBefore);
            EXPECT_TRUE(storage->hasObject(key));
        }
    }
}

TEST_F(QnyTest, AnUploadWithoutAKeyEndsWithTheTextOfItsFlowAndConfirmsNothing)
{
    // Both options are needed: the token reply gives no key and the storage's reply gives none
    // either, so no step yields one to confirm.
    storage->options.replyWithoutKey = true;
    qny->options.keyInReply = false;
    const QString path = writePicture(QStringLiteral("k.png"), "png");
    const struct {
        QnyResourceType type;
        QnyUploadFlow flow;
        const char *text;
    } cases[] = {
        {QnyResourceType::avatar, QnyUploadFlow::avatar, "上传失败，请联系客服"},
        {QnyResourceType::circleReportEvidence, QnyUploadFlow::reportEvidence, "证据图上传失败，请稍后重试"},
        {QnyResourceType::roomReportEvidence, QnyUploadFlow::reportEvidence, "证据图上传失败，请稍后重试"},
        {QnyResourceType::circleImage, QnyUploadFlow::circlePostImage, "图片上传失败，请稍后重试"},
        {QnyResourceType::circleCommentImage, QnyUploadFlow::circleCommentImage, "图片上传失败，点击重试"},
        {QnyResourceType::bookCover, QnyUploadFlow::cloudSync, "QNY服务异常"},
        {QnyResourceType::memoImage, QnyUploadFlow::cloudSync, "QNY服务异常"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The type decides the flow and the flow decides the text. Both evidence types share one
        // flow, as do bookCover and memoImage.
        EXPECT_EQ(QnyResource::flowOf(c.type), c.flow);
        EXPECT_EQ(QnyResource::noKeyText(c.flow), QString::fromUtf8(c.text));

        const auto failure = qnyFailureOf(qnyUploadOf(c.type, path));

        ASSERT_TRUE(failure.has_value());
        // The storage did answer, but a missing key still counts as a failure of the upload stage.
        EXPECT_EQ(failure->stage(), QnyUploadException::Stage::upload);
        EXPECT_EQ(failure->message(), QString::fromUtf8(c.text));
    }
    // None of the types above leads to this flow, so its text is checked directly.
    EXPECT_EQ(QnyResource::noKeyText(QnyUploadFlow::editorBackground), QStringLiteral("图片上传失败"));
    EXPECT_TRUE(qny->confirmations().isEmpty());

    // An upload step that answers an empty key is a keyless one too.
    QnyUploadRequest request = qnyUploadOf(QnyResourceType::circleImage, path);
    // Replaces the real upload. The returned optional holds a value, an empty string, which is a
    // different case from std::nullopt and must end the same way.
    request.uploadStep = [](QString, QString, std::optional<QString>,
                            std::shared_ptr<ObjectStoragePutController>) -> QCoro::Task<std::optional<QString>> {
        co_return QString();
    };
    const auto failure = qnyFailureOf(request);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message(), QStringLiteral("图片上传失败，请稍后重试"));
    EXPECT_TRUE(qny->confirmations().isEmpty());
}

// First the whole chain is run against three unusable token replies, then the reader alone is
// given envelopes built by hand.
TEST_F(QnyTest, ATokenReplyWithoutATokenTextEndsTheFlowWithTheRepliesMessage)
{
    const QString path = writePicture(QStringLiteral("t.png"), "png");
    const struct {
        const char *name;
        // Switches on one fault in the fake service's options.
        std::function<void(fake::QnyService::Options &)> set;
        int status;
        const char *message;
    } cases[] = {
        {"refused", [](auto &o) { o.tokenFailure = QStringLiteral("资源类型不支持"); }, 500, "资源类型不支持"},
        {"no token in the data", [](auto &o) { o.omitToken = true; }, 200, "ok"},
        {"data is not a map", [](auto &o) { o.dataNotMap = true; }, 200, "ok"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the defaults first, or the fault of the previous case would still be active.
        qny->options = {};
        c.set(qny->options);

        const auto failure = qnyFailureOf(qnyUploadOf(QnyResourceType::memoImage, path));

        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->stage(), QnyUploadException::Stage::token);
        // The message comes straight from the reply, so a reply with status 200 but no token fails
        // with the text "ok".
        EXPECT_EQ(failure->message(), QString::fromUtf8(c.message));
        EXPECT_EQ(failure->envelope().status, c.status);
    }
    // Checked once after the loop: none of the three cases got as far as sending the file.
    EXPECT_EQ(storageRequestCount(), 0);
    EXPECT_TRUE(qny->confirmations().isEmpty());

    // The reader on its own: a number is no token; an empty key or resource id is none.
    const struct {
        const char *name;
        ResponseEntity envelope;
        bool granted;
        std::optional<QString> key;
        std::optional<QString> resourceId;
    } replies[] = {
        {"numeric token", ResponseEntity(200, "ok", Json{{"token", 12345}}), false, {}, {}},
        {"empty token", ResponseEntity(200, "ok", Json{{"token", ""}, {"key", "k"}}), false, {}, {}},
        {"empty key", ResponseEntity(200, "ok", Json{{"token", "t"}, {"key", ""}}), true, {}, {}},
        {"null key, numeric resource id", ResponseEntity(200, "ok", Json{{"token", "t"}, {"key", nullptr}, {"resourceId", 42}}),
         true, {}, QStringLiteral("42")},
        {"key and resource id", ResponseEntity(200, "ok", Json{{"token", "t"}, {"key", "a/b.png"}, {"resourceId", "srv-9"}}),
         true, QStringLiteral("a/b.png"), QStringLiteral("srv-9")},
        {"status 401", ResponseEntity(401, "登录过期，请重新登录", Json{{"token", "t"}}), false, {}, {}},
    };
    for (const auto &r : replies) {
        SCOPED_TRACE(r.name);
        const QnyTokenReply reply = QnyResource::readTokenReply(r.envelope);
        // The status counts as well as the data: the 401 envelope carries the token "t" and is
        // still no grant.
        ASSERT_EQ(reply.isSuccess(), r.granted);
        if (!r.granted) {
            EXPECT_EQ(reply.failureMessage, r.envelope.message);
            // A refused reply has no grant to look into, so the checks below are skipped.
            continue;
        }
        EXPECT_EQ(reply.grant->key, r.key);
        // Unlike the token, a numeric resource id is accepted and turned into text: 42 becomes
        // "42".
        EXPECT_EQ(reply.grant->resourceId, r.resourceId);
    }
}

// Shows which id wins: the one in the confirmation's reply, then the one in the token reply. The
// request's own res-1 is used when the service assigns none, as in the keyless test.
TEST_F(QnyTest, ACommentImageTakesTheResourceIdsTheServiceAssigns)
{
    qny->options.assignedResourceId = QStringLiteral("srv-attach-5");
    const QString path = writePicture(QStringLiteral("c.webp"), "webp");
    QnyUploadRequest request = qnyUploadOf(QnyResourceType::circleCommentImage, path, QString());
    request.ext = QnyResource::extensionForImageFormat(QStringLiteral("WebP"));

    const QnyUploadOutcome first = await(QnyResource::upload(request));
    EXPECT_EQ(first.resourceId, QStringLiteral("srv-attach-5"));
    // The id assigned with the token already replaces res-1 in the confirmation, not just in the
    // outcome.
    EXPECT_EQ(qny->confirmations().last()["resourceId"], "srv-attach-5");
    EXPECT_EQ(qny->tokenQueries().last().last(), (QPair<QString, QString>{"ext", "webp"}));

    // The id from the token reply is still set, so the second run has both and shows that the
    // confirmed one takes precedence.
    qny->options.confirmedId = QStringLiteral("cmt-img-77");
    const QnyUploadOutcome second = await(QnyResource::upload(request));
    EXPECT_EQ(second.resourceId, QStringLiteral("cmt-img-77"));
}

// Plain lookups that need no service or login, so this test runs without the fixture.
TEST(QnyResourceTable, ExtensionsAndMimeTypesFollowTheRulesOfEachResource)
{
    const struct {
        const char *mimeType;
        const char *memoExtension;
    } memo[] = {{"image/png", "png"}, {"image/webp", "webp"}, {"image/gif", "gif"}, {"image/jpeg", "jpg"},
                {"image/heic", "jpg"}, {"IMAGE/PNG", "png"}, {"", "jpg"}};
    // Unknown and empty types fall back to jpg, for example image/heic, and case does not matter.
    for (const auto &m : memo)
        EXPECT_EQ(QnyResource::extensionForMimeType(QLatin1String(m.mimeType)), QLatin1String(m.memoExtension)) << m.mimeType;

    const struct {
        const char *format;
        const char *extension;
        const char *mimeType;
    } pictures[] = {{"png", "png", "image/png"}, {"GIF", "gif", "image/gif"}, {" webp ", "webp", "image/webp"},
                    {"jpeg", "jpg", "image/jpeg"}, {"bmp", "jpg", "image/jpeg"}, {"", "jpg", "image/jpeg"}};
    for (const auto &p : pictures) {
        // Goes through both lookups in turn: "bmp" gives jpg and then image/jpeg, so the MIME type
        // follows the upload extension and not the original format. Spaces around the name are
        // ignored, as " webp " shows.
        const QString extension = QnyResource::extensionForImageFormat(QLatin1String(p.format));
        EXPECT_EQ(extension, QLatin1String(p.extension)) << p.format;
        EXPECT_EQ(QnyResource::mimeTypeForUploadExtension(extension), QLatin1String(p.mimeType)) << p.format;
    }
    EXPECT_EQ(QnyResource::mimeTypeForUploadExtension(QStringLiteral("PNG")), QStringLiteral("image/png"));
}

// The same request is sent twice and only the digest changes, so the digest alone decides between
// success and refusal.
TEST_F(QnyTest, AMemoImageIsConfirmedWithItsStoredDigestAndAWrongOneIsRefused)
{
    const QString path = writePicture(QStringLiteral("m.webp"), "webp");
    const QByteArray bytes = readBytes(path);
    QnyUploadRequest request = qnyUploadOf(QnyResourceType::memoImage, path, QStringLiteral("image/webp"));
    request.ext = QnyResource::extensionForMimeType(request.mimeType);
    // Lowercase hex of the file's bytes, 64 characters for SHA-256.
    request.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    request.sizeBytes = bytes.size();

    const QnyUploadOutcome outcome = await(QnyResource::upload(request));
    EXPECT_EQ(storage->object(outcome.key), bytes);
    EXPECT_EQ(qny->tokenQueries().last().last().second, QStringLiteral("webp"));

    // As long as a real hex digest, so its length is not what gets it refused.
    request.sha256 = QString(64, QLatin1Char('0'));
    const auto failure = qnyFailureOf(request);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->stage(), QnyUploadException::Stage::confirm);
    EXPECT_EQ(failure->message(), QStringLiteral("文件摘要不符"));
    // A memo image is not among the types whose object is deleted after a refusal.
    EXPECT_TRUE(qny->deletions().isEmpty());
}

// Three uploads fail in different ways: a file that is no picture, a storage error and a cancelled
// controller. Each has its own stage, and none may reach the confirmation.
TEST_F(QnyTest, PictureAndStorageFailuresBecomeTheFlowsFailuresBeforeAnyConfirmation)
{
    const QString good = writePicture(QStringLiteral("g.png"), "png");
    // The name ends in .png but the bytes are no picture, so the check has to look at the content.
    const QString bad = writeBytes(QStringLiteral("bad.png"), QByteArray("not a picture"));

    auto invalid = qnyFailureOf(qnyUploadOf(QnyResourceType::circleReportEvidence, bad));
    ASSERT_TRUE(invalid.has_value());
    EXPECT_EQ(invalid->stage(), QnyUploadException::Stage::invalidImage);
    EXPECT_EQ(invalid->message(), ImageValidationException::text());

    storage->options.failStatus = 503;
    auto refused = qnyFailureOf(qnyUploadOf(QnyResourceType::circleReportEvidence, good));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->stage(), QnyUploadException::Stage::upload);
    EXPECT_EQ(refused->message(), QStringLiteral("证据图上传失败，请稍后重试"));

    // Turned off again, otherwise the next upload could fail with the storage's error instead of
    // the cancellation.
    storage->options.failStatus = 0;
    QnyUploadRequest request = qnyUploadOf(QnyResourceType::circleCommentImage, good);
    request.putController = ObjectStoragePutController::create();
    // Cancelled before the chain starts, so the controller is already in that state when the
    // upload step gets it.
    request.putController->cancel();
    auto cancelled = qnyFailureOf(request);
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_EQ(cancelled->stage(), QnyUploadException::Stage::cancelled);

    // One token query for each of the three uploads: the picture check and the cancellation take
    // effect only after the token step.
    EXPECT_EQ(qny->tokenQueries().size(), 3);
    EXPECT_TRUE(qny->confirmations().isEmpty());
    EXPECT_TRUE(qny->deletions().isEmpty());
}

// Logs in another account between the storage's reply and the confirmation, once on the default
// road and once on a road that would accept anything. Both must end with the session exception.
TEST_F(QnyTest, AnAccountSwitchDuringTheUploadAbandonsTheChainWithoutConfirming)
{
    // The service's own road checks the session on every request; a caller's road (the
    // sync wrapper) may not, so the chain must check it between its steps itself.
    struct RoadCase {
        const char *name;
        bool callersRoad;
    };
    const RoadCase cases[] = {{"service road", false}, {"caller's road without a session check", true}};
    const QString path = writePicture(QStringLiteral("s.png"), "png");
    // Counts up so that each case switches to a different account: 8, then 9.
    int loginId = 8;
    for (const RoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the request is built, because the request captures the session of
        // account 7.
        account->login(7, loginToken);
        const qsizetype storageBefore = storageRequestCount();
        QnyUploadRequest request = qnyUploadOf(QnyResourceType::avatar, path);
        auto upload = QnyUtil::upload;
        const int switchTo = loginId++;
        // A lambda that is a coroutine keeps its captures in the closure and not in the coroutine
        // frame. The closure must therefore outlive the upload, since this and switchTo are read
        // after the co_await.
        request.uploadStep = [this, upload, switchTo](QString file, QString token, std::optional<QString> key,
                                                      std::shared_ptr<ObjectStoragePutController> controller)
            -> QCoro::Task<std::optional<QString>> {
            QCoro::Task<std::optional<QString>> uploading = upload(file, token, key, controller);
            std::optional<QString> stored = co_await std::move(uploading);
            // The object is stored by now and the key not yet handed back, so the switch falls
            // exactly between upload and confirmation.
            account->login(switchTo, QStringLiteral("another-login"));
            co_return stored;
        };
        QStringList confirmsOnCallersRoad;
        if (c.callersRoad) {
            request.request = [&confirmsOnCallersRoad](API api, HttpRequest httpRequest) -> QCoro::Task<ResponseEntity> {
                if (api.url.endsWith(QLatin1String("/app/qny/resourceToken"))) {
                    // Only the token goes to the service; afterwards the road stops
                    // checking, as a wrapper that answers from its own state would.
                    httpRequest.session = WriterSession::unscoped();
                    return Http::instance().request(std::move(api), std::move(httpRequest));
                }
                // Any other route is noted and answered with success. If the chain went on after
                // the switch, nothing on this road would stop it.
                confirmsOnCallersRoad << api.url;
                return qnyAcceptedEnvelope();
            };
        }
        // This is not a QnyUploadException, so qnyFailureOf would not catch it; the chain is
        // awaited directly.
        EXPECT_THROW(await(QnyResource::upload(request)), WriterDatabaseSessionChangedException);
        // One storage request shows that the file did go out, so the chain stopped after the
        // upload and not before it.
        EXPECT_EQ(storageRequestCount() - storageBefore, 1);
        EXPECT_TRUE(qny->confirmations().isEmpty());
        // The caller's road does not pass confirmations on to the fake service, so the check above
        // would miss them; this list catches them.
        EXPECT_TRUE(confirmsOnCallersRoad.isEmpty());
    }
}

// A refused confirmation of a circle image is the case that uses the token, confirm and delete
// routes, so one run shows all three taking the caller's function.
TEST_F(QnyTest, TheStepsCanTakeTheCallersOwnRoad)
{
    const QString path = writePicture(QStringLiteral("r.png"), "png");
    QStringList routes;
    QnyUploadRequest request = qnyUploadOf(QnyResourceType::circleImage, path);
    request.request = [&routes](API api, HttpRequest httpRequest) {
        // Only the path is kept, without the host and the query, so the list compares with fixed
        // strings.
        routes << QUrl(api.url).path();
        return Http::instance().request(std::move(api), std::move(httpRequest));
    };
    qny->options.confirmFailure = QStringLiteral("确认失败");
    EXPECT_TRUE(qnyFailureOf(request).has_value());
    // The order matters too. The upload to the storage is not in the list because it does not go
    // through this function.
    EXPECT_EQ(routes, (QStringList{"/app/qny/resourceToken", "/app/qny/resource/confirm", "/app/qny/resource/delete"}));
}

// Runs two successful uploads and three failing ones, so that the lines of both outcomes are
// searched for secrets.
TEST_F(QnyTest, NoLogLineHoldsAnUploadTokenOrTheLogin)
{
    const QString small = writePicture(QStringLiteral("l.png"), "png");
    const QString large = writePictureOfSize(QStringLiteral("l.bmp"), 9 * qnytest::kMiB);
    await(QnyResource::upload(qnyUploadOf(QnyResourceType::circleImage, small)));
    await(QnyResource::upload(qnyUploadOf(QnyResourceType::bookCover, large, QStringLiteral("image/bmp"))));
    // The large file is sent in parts, and this makes the third one fail.
    storage->options.failPart = 3;
    EXPECT_TRUE(qnyFailureOf(qnyUploadOf(QnyResourceType::memoImage, large, QStringLiteral("image/bmp"))).has_value());
    storage->options.failPart = 0;
    storage->options.failStatus = 401;
    EXPECT_TRUE(qnyFailureOf(qnyUploadOf(QnyResourceType::avatar, small)).has_value());
    qny->options.confirmFailure = QStringLiteral("确认失败");
    // The storage has to accept the file again, or the chain would end before the confirmation
    // that is meant to be refused.
    storage->options.failStatus = 0;
    EXPECT_TRUE(qnyFailureOf(qnyUploadOf(QnyResourceType::circleReportEvidence, small)).has_value());

    // Five uploads, five tokens. With fewer recorded, the search below would pass without having
    // looked for all of them.
    ASSERT_EQ(qny->issuedTokens().size(), 5);
    const QStringList lines = log->rawLines();
    // With no lines at all, the loops below would pass without checking anything.
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &token : qny->issuedTokens()) {
        // Each part between colons is searched for on its own, so a line that holds only a piece
        // of a token fails too. A piece must not be empty, because every line contains the empty
        // string.
        for (const QString &piece : token.split(QLatin1Char(':'))) {
            SCOPED_TRACE(piece.toStdString());
            for (const QString &line : lines) EXPECT_FALSE(line.contains(piece)) << line.toStdString();
        }
    }
    for (const QString &line : lines) EXPECT_FALSE(line.contains(loginToken)) << line.toStdString();
    // What the lines do say: the resource type, the size and the outcome.
    EXPECT_TRUE(log->contains(QStringLiteral("QNY资源上传 resourceType=circle_image, sizeBytes=%1, outcome=success")
                                  .arg(QFileInfo(small).size())));
    EXPECT_TRUE(log->contains(QStringLiteral("QNY资源上传 resourceType=memo_image")));
    // Comes from the last upload: report evidence is a type whose object is deleted after a
    // refused confirmation.
    EXPECT_TRUE(log->contains(QStringLiteral("outcome=confirmFailed, deleted=true")));
}
