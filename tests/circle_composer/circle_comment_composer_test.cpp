// The comment composer on the fake service: what a send carries and when it repeats the
// identical body, picking and uploading images one after another, retries that delete
// the stored object first, removals and resets that close the upload session, and the
// clean-up of prepared copies. Every case ends with the invariants: at most one comment
// per client request id and no stored object that nobody owns.

#include "composer_fixture.h"

#include "data/http/http.h"
#include "data/http/qny_util.h"

#include <QFileInfo>

namespace composertest {
namespace {

// The storage put, held until the test opens the gate.
QCoro::Task<std::optional<QString>> composerHeldPut(core::Completer<void> gate, QString file, QString token,
                                                    std::optional<QString> key,
                                                    std::shared_ptr<ObjectStoragePutController> controller)
{
    // Nothing is stored before this point passes. The arguments are taken by value because the
    // coroutine outlives the call that started it, and references could be gone by the time it
    // resumes.
    co_await gate;
    QCoro::Task<std::optional<QString>> putting = QnyUtil::upload(file, token, key, controller);
    std::optional<QString> stored = co_await std::move(putting);
    co_return stored;
}

// Gives each test a fresh composer with rich comments on, and a gate that can stop an upload
// between receiving its token and storing the file. That is the window in which resets, account
// changes and early sends are tried.
class CommentComposerTest : public ComposerFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the composer is made from what it sets up. The
        // assertion matters as well: a fatal failure in SetUp keeps the test body from running
        // with a composer that cannot take images.
        ComposerFixture::SetUp();
        composer = makeComposer();
        ASSERT_TRUE(composer->richEnabled());
    }
    // Submits and waits for the end. An empty result means the composer refused to send or dropped
    // the reply; a refusal by the service still comes back as a response.
    std::optional<ResponseEntity> send(qint64 postId = 1, qint64 parentId = 0)
    {
        return finish(composer->submit(postId, parentId));
    }
    void holdUploads()
    {
        // The step keeps its own copy of the gate, and completing the member releases the puts
        // waiting on it. Token and storage key are handed in as arguments, so they exist before
        // the put is held; the tests wait for them to know that an upload has got this far.
        composer->setUploadStep([gate = gate](QString file, QString token, std::optional<QString> key,
                                              std::shared_ptr<ObjectStoragePutController> controller) {
            return composerHeldPut(gate, std::move(file), std::move(token), std::move(key), std::move(controller));
        });
    }
    // Stays closed until a test calls complete(), and belongs to one test, since the fixture is
    // created anew for each.
    core::Completer<void> gate;
};

TEST_F(CommentComposerTest, ConfigurationDecidesRichComments)
{
    struct Case {
        const char *name;
        std::function<void(fake::CircleCommentWorld &)> set;
        bool rich;
    };
    // A row changes the configuration the service will answer with. An unknown version, data of
    // the wrong type and a failed request must all end in plain comments, not in an error.
    const QList<Case> cases{
        {"version 1", [](auto &) {}, true},
        {"version 2", [](auto &w) { w.config["version"] = 2; }, false},
        {"data not an object", [](auto &w) { w.config = "on"; }, false},
        {"refused", [](auto &w) { w.configStatus = 500; }, false},
    };
    // The rows share one fake service, so the configuration and its status are put back before
    // each change; otherwise the version 2 row would spoil the ones after it.
    const auto defaultConfig = comments->config;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        comments->config = defaultConfig;
        comments->configStatus.reset();
        c.set(*comments);
        // The composer from SetUp has already read its configuration, so each row needs a new one.
        auto fresh = makeComposer();
        EXPECT_EQ(fresh->richEnabled(), c.rich);
        // Loading must end after a failure too, or the composer would wait for ever for its
        // configuration.
        EXPECT_FALSE(fresh->loadingConfig());
        // Without rich comments no emoji code may be offered. With them, the text field has to
        // know the same codes as the composer, or it would treat an inserted emoji as plain text.
        EXPECT_EQ(fresh->supportedEmojiCodes().isEmpty(), !c.rich);
        if (c.rich) EXPECT_EQ(fresh->textController().supportedEmojiCodes(), fresh->supportedEmojiCodes());
        fresh->dispose();
    }
}

TEST_F(CommentComposerTest, AnImagesOnlyCommentSendsEmptyTextAndPublishingKeepsItsSession)
{
    const QString picked = writePicture(QStringLiteral("only.png"), "png", 64, 48);
    pick({picked});
    ASSERT_EQ(composer->attachments().size(), 1);
    // This handle keeps the attachment readable after the reset has emptied the list, which the
    // file checks at the end depend on.
    const CircleCommentAttachmentPtr image = composer->attachments().first();
    EXPECT_TRUE(image->ready()) << image->error.value_or(QString()).toStdString();
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 48);
    // Prepared means that file names the composer's own copy and not the picture the user picked.
    // The difference decides what may be deleted later.
    EXPECT_TRUE(image->prepared);
    EXPECT_TRUE(QFileInfo::exists(image->file));
    ASSERT_TRUE(composer->uploadSessionId().has_value());
    // The confirmation belongs to the session; type and digest stay empty.
    ASSERT_EQ(qny->confirmations().size(), 1);
    EXPECT_EQ(qny->confirmations()[0]["businessId"], composer->uploadSessionId()->toStdString());
    EXPECT_EQ(qny->confirmations()[0]["mimeType"], "");
    EXPECT_EQ(qny->confirmations()[0]["sha256"], "");

    const std::optional<ResponseEntity> reply = send(1, 0);
    ASSERT_TRUE(reply && reply->isSuccess());
    ASSERT_EQ(comments->createBodies.size(), 1);
    const auto &body = comments->createBodies[0];
    // The text is sent as an empty string and not left out.
    EXPECT_EQ(body["content"], "");
    ASSERT_EQ(body["images"].size(), 1u);
    EXPECT_EQ(body["images"][0]["qiniuKey"], image->qiniuKey->toStdString());
    EXPECT_EQ(body["images"][0]["width"], 64);
    EXPECT_EQ(body["uploadSessionId"], composer->uploadSessionId()->toStdString());
    EXPECT_TRUE(comments->bodyProblems.isEmpty()) << comments->bodyProblems.join(',').toStdString();
    // With a clear success there is nothing to repeat, so the stored body is dropped.
    EXPECT_FALSE(composer->pendingBody().has_value());

    // After publishing the comment owns the session: nothing is abandoned.
    composer->reset(true);
    // Gives a wrongly sent abandon request time to arrive before the count is read.
    settle();
    EXPECT_EQ(comments->abandonRequests, 0);
    EXPECT_TRUE(comments->sessions[0].used);
    EXPECT_TRUE(composer->attachments().isEmpty());
    EXPECT_FALSE(composer->uploadSessionId().has_value());
    EXPECT_FALSE(QFileInfo::exists(image->file)) << "the prepared copy goes with the reset";
    EXPECT_TRUE(QFileInfo::exists(picked)) << "the picked file is never deleted";
    expectSound("published");

    // Upload tokens and storage keys never reach a log line.
    for (const QString &token : qny->issuedTokens()) EXPECT_FALSE(log->contains(token));
    for (const QString &key : storage->keys()) EXPECT_FALSE(log->contains(key));
    EXPECT_FALSE(log->contains(QStringLiteral("sorv/circle_comment_image")));
}

TEST_F(CommentComposerTest, AnUnclearOutcomeRepeatsTheIdenticalBodyARefusalBuildsANewOne)
{
    // unconfirmed has two uses: it is the expected state of the composer, and it tells the fake
    // service whether to store the comment before it answers badly.
    struct Case {
        const char *name;
        fake::Reply reply;
        bool timeOut;
        bool unconfirmed;
    };
    // A time-out or a 5xx leaves open whether the comment was stored, while a 400 says it was not.
    // The status inside the envelope counts just as the HTTP status does: an envelope of 500 is
    // unclear, one of 400 is a refusal.
    const QList<Case> cases{
        {"held past the time-out", fake::Reply::hold(), true, true},
        {"HTTP 503", fake::Reply::json(503, {{"status", 503}, {"message", "维护中"}}), false, true},
        {"envelope 500", fake::Reply::envelope(500, QStringLiteral("服务器繁忙")), false, true},
        {"HTTP 400", fake::Reply::json(400, {{"status", 400}, {"message", "参数错误"}}), false, false},
        {"envelope 400", fake::Reply::envelope(400, QStringLiteral("内容违规")), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A row starts with an empty draft and an empty record of bodies, so indexes 0 and 1 below
        // are its first and second attempt.
        composer->reset();
        comments->createBodies.clear();
        // The service did the work when the answer is unclear; a refusal did none.
        comments->createCommitsFirst = c.unconfirmed;
        composer->textController().insertText(QStringLiteral("第一版 ") + QString::fromLatin1(c.name));
        // Read after the reset, which gives the draft a new id; an earlier value would belong to
        // the row before.
        const QString requestId = composer->clientRequestId();
        comments->nextCreateReplies << c.reply;
        auto sending = start(composer->submit(3, 0));
        if (c.timeOut) {
            // The time may move only when the request has reached the service and the client is
            // waiting for the reply. Advanced sooner, the clock would pass before the receive
            // time-out had begun and the send would stay pending.
            ASSERT_TRUE(until([&] { return !service->heldReplies().isEmpty() && service->heldReplies().last()->isPending(); }));
            ASSERT_TRUE(testenv::waitUntil([] { return Http::instance().client().awaitingReplyCount() == 1; }));
            EXPECT_TRUE(composer->sending());
            vt->advance(Http::kReceiveTimeoutMs);
        }
        ASSERT_TRUE(until([&] { return sending.done(); }));
        ASSERT_TRUE(sending.value().has_value()) << "the reply goes to the caller";
        EXPECT_FALSE(composer->sending());
        // The stored body and the unconfirmed flag go together: the body is kept exactly as long
        // as the outcome is unknown.
        EXPECT_EQ(composer->resultUnconfirmed(), c.unconfirmed);
        EXPECT_EQ(composer->pendingBody().has_value(), c.unconfirmed);

        // The user tries to change the text; while unconfirmed the field is read-only in
        // the view, and the body is the stored one either way.
        if (!c.unconfirmed) composer->textController().insertText(QStringLiteral("，改过"));
        // The forced replies are used up, so this second attempt succeeds.
        const std::optional<ResponseEntity> again = send(3, 0);
        ASSERT_TRUE(again && again->isSuccess());
        ASSERT_EQ(comments->createBodies.size(), 2);
        if (c.unconfirmed) {
            EXPECT_EQ(comments->createBodies[1], comments->createBodies[0]) << "the identical body";
        } else {
            EXPECT_NE(comments->createBodies[1]["content"], comments->createBodies[0]["content"]) << "a new body";
        }
        // Both kinds of retry keep the request id. After an unclear outcome this is what lets the
        // service recognise the comment it already has, so two requests leave one comment.
        EXPECT_EQ(comments->createBodies[1]["clientRequestId"], requestId.toStdString());
        EXPECT_EQ(comments->commentsWithRequestId(requestId), 1);
        EXPECT_FALSE(composer->resultUnconfirmed());
        expectSound(c.name);
    }
}

TEST_F(CommentComposerTest, AReplyAfterAResetIsIgnored)
{
    composer->textController().insertText(QStringLiteral("回复甲"));
    comments->nextCreateReplies << fake::Reply::hold();
    // Started without waiting for the end, because the reset has to happen while the answer is
    // still held.
    auto sending = start(composer->submit(3, 10));
    ASSERT_TRUE(until([&] { return !service->heldReplies().isEmpty(); }));
    // Taken before the reset, so the ids of the two drafts can be compared.
    const QString oldRequestId = composer->clientRequestId();
    composer->reset(); // the user switched the reply target
    EXPECT_NE(composer->clientRequestId(), oldRequestId);
    // The late answer is a success, the harder case: taken at face value, it would mark the new
    // draft as published.
    service->heldReplies().last()->release(fake::Reply::envelope(200, QStringLiteral("ok"), {{"id", 1}}));
    ASSERT_TRUE(until([&] { return sending.done(); }));
    // The caller gets nothing, so it cannot act on a reply that belongs to a draft the user has
    // left.
    EXPECT_FALSE(sending.value().has_value());
    EXPECT_FALSE(composer->sending());
    EXPECT_FALSE(composer->resultUnconfirmed());
    EXPECT_FALSE(composer->pendingBody().has_value());
    EXPECT_TRUE(composer->textController().text().isEmpty());
}

TEST_F(CommentComposerTest, SendsThatCannotGoSayWhy)
{
    // Neither text nor image is there, so this is the first of the three refusals.
    EXPECT_FALSE(send().has_value());
    // One character over the limit of 1000.
    composer->textController().insertText(QString(1001, QChar(u'字')));
    EXPECT_FALSE(send().has_value());
    // Clears the long text; the next one is inserted into the same field and would otherwise still
    // be over the limit.
    composer->reset();

    holdUploads();
    dialogs->nextFiles = {writePicture(QStringLiteral("busy.png"), "png")};
    auto picking = startVoid(composer->pickImages(1));
    // The token query shows that the upload has begun, and the closed gate keeps it from ending.
    ASSERT_TRUE(until([&] { return !qny->tokenQueries().isEmpty(); }));
    EXPECT_TRUE(composer->uploading());
    composer->textController().insertText(QStringLiteral("等图片"));
    EXPECT_FALSE(send().has_value());
    gate.complete();
    ASSERT_TRUE(until([&] { return picking.done(); }));
    // The order matches the three refusals, so each had its own reason and none showed a second
    // toast.
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("请填写评论，并处理上传失败的图片"), QStringLiteral("评论内容最多1000字"),
                                   QStringLiteral("图片处理中，请稍后")}));
    EXPECT_TRUE(comments->createBodies.isEmpty());
    // The refused draft is still intact: once the image is ready, the same text goes out without
    // being typed again.
    EXPECT_TRUE(send().has_value());
    expectSound("after the upload");
}

TEST_F(CommentComposerTest, TwelveFilesWithTwoAttachedAddTheFirstSevenAndToastOnce)
{
    // Each picture has a width of its own, so the widths read back later show which files were
    // taken and in which order.
    pick({writePicture(QStringLiteral("a0.png"), "png", 30, 20), writePicture(QStringLiteral("a1.png"), "png", 31, 20)});
    ASSERT_EQ(composer->attachments().size(), 2);
    QStringList twelve;
    for (int i = 0; i < 12; ++i) twelve << writePicture(QStringLiteral("b%1.png").arg(i), "png", 50 + i, 20);
    pick(twelve);
    QList<qint64> widths;
    for (const auto &a : composer->attachments()) widths << a->width;
    // Two attached leave 9 - 2 = 7 places, taken by the first seven files with widths 50 to 56.
    // The other five share one toast.
    EXPECT_EQ(widths, (QList<qint64>{30, 31, 50, 51, 52, 53, 54, 55, 56}));
    EXPECT_EQ(toasts.count(QStringLiteral("评论最多添加9张图片")), 1);
    EXPECT_EQ(comments->sessions.size(), 1) << "one session shared by every image";
    for (const auto &a : composer->attachments()) EXPECT_TRUE(a->ready());
    ASSERT_EQ(dialogs->asked.size(), 2);
    EXPECT_EQ(dialogs->asked[0][0].label, QStringLiteral("图片"));
    EXPECT_EQ(dialogs->asked[0][0].extensions,
              (QStringList{"jpg", "jpeg", "png", "webp", "gif"}));

    // Full: picking does nothing more.
    dialogs->asked.clear();
    // With nine attached the file dialog must not even open, since nothing chosen in it could be
    // added.
    finishVoid(composer->pickImages(1));
    EXPECT_TRUE(dialogs->asked.isEmpty());
    composer->reset();
    settle();
    // Nothing was published, so the reset has to give the shared session back.
    EXPECT_TRUE(comments->openSessionIds().isEmpty());
    expectSound("reset");
}

TEST_F(CommentComposerTest, RemovingTheOnlyImageAbandonsTheSessionTheNextOpensANewOne)
{
    pick({writePicture(QStringLiteral("one.png"), "png")});
    const CircleCommentAttachmentPtr image = composer->attachments().first();
    // Session, request id and key are copied now because the removal clears or replaces them.
    const QString firstSession = *composer->uploadSessionId();
    const QString firstRequestId = composer->clientRequestId();
    const QString key = *image->qiniuKey;

    finishVoid(composer->removeImage(image));
    settle();
    EXPECT_TRUE(composer->attachments().isEmpty());
    // Removing the last image cleans up in three places: the stored object, the prepared copy on
    // disk and the upload session on the service.
    EXPECT_FALSE(storage->hasObject(key));
    EXPECT_FALSE(QFileInfo::exists(image->file));
    EXPECT_TRUE(comments->openSessionIds().isEmpty());
    EXPECT_FALSE(composer->uploadSessionId().has_value());
    // The old request id was tied to the closed session. A new draft id goes with the new session,
    // which the check on the second session confirms.
    EXPECT_NE(composer->clientRequestId(), firstRequestId);

    pick({writePicture(QStringLiteral("two.png"), "png")});
    ASSERT_EQ(comments->sessions.size(), 2);
    EXPECT_NE(comments->sessions[1].id, firstSession);
    EXPECT_EQ(comments->sessions[1].clientRequestId, composer->clientRequestId());
    expectSound("second session");
}

TEST_F(CommentComposerTest, ARetryAfterAFailedConfirmationDeletesTheStoredObjectFirst)
{
    // The put succeeds and just the confirmation fails, so an object is already stored under the
    // image's key although the image shows an error.
    qny->options.confirmFailure = QStringLiteral("资源确认失败");
    pick({writePicture(QStringLiteral("retry.png"), "png")});
    const CircleCommentAttachmentPtr image = composer->attachments().first();
    EXPECT_EQ(image->error, QStringLiteral("资源确认失败"));
    ASSERT_TRUE(image->qiniuKey.has_value());
    const QString oldKey = *image->qiniuKey;
    const QString oldLocal = image->localId;
    EXPECT_TRUE(storage->hasObject(oldKey));
    // A failed image blocks sending until it is retried or removed.
    EXPECT_FALSE(composer->canSend());

    qny->options.confirmFailure.reset();
    // A retry calls uploadImage on the same attachment. It first deletes the old object under the
    // current session and then starts over with a new token and a new local id; without the
    // deletion the first object would be left with no owner.
    finishVoid(composer->uploadImage(image, 1));
    ASSERT_EQ(qny->deletions().size(), 1);
    EXPECT_EQ(qny->deletions()[0]["qiniuKey"], oldKey.toStdString());
    EXPECT_EQ(qny->deletions()[0]["businessId"], composer->uploadSessionId()->toStdString());
    EXPECT_FALSE(storage->hasObject(oldKey));
    EXPECT_NE(image->localId, oldLocal);
    EXPECT_TRUE(image->ready());
    // One token for the first attempt and one for the retry; the old one is not used again.
    EXPECT_EQ(qny->tokenQueries().size(), 2);
    composer->textController().insertText(QStringLiteral("好了"));
    EXPECT_TRUE(send().has_value());
    expectSound("retried");
}

TEST_F(CommentComposerTest, ARetryWhoseOldObjectCannotBeDeletedSaysSo)
{
    qny->options.confirmFailure = QStringLiteral("资源确认失败");
    pick({writePicture(QStringLiteral("stuck.png"), "png")});
    const CircleCommentAttachmentPtr image = composer->attachments().first();
    // The envelope reports success but its data is false, and the composer must read that as not
    // deleted.
    service->route("POST", QStringLiteral("/app/qny/resource/delete"), fake::Reply::envelope(200, QStringLiteral("ok"), false));
    finishVoid(composer->uploadImage(image, 1));
    EXPECT_EQ(image->error, QStringLiteral("暂时无法重试，请检查网络"));
    // The retry stops before it asks for a token. Uploading anyway would leave two objects for one
    // image.
    EXPECT_EQ(qny->tokenQueries().size(), 1) << "nothing new is uploaded";
    // The image is free again, so the user can try once more later.
    EXPECT_FALSE(image->busy);
}

TEST_F(CommentComposerTest, AResetMidUploadStopsItAbandonsTheSessionAndDeletesTheCopy)
{
    holdUploads();
    const QString picked = writePicture(QStringLiteral("mid.png"), "png");
    dialogs->nextFiles = {picked};
    auto picking = startVoid(composer->pickImages(1));
    // The key is set before the put, so its presence means that the upload is standing at the
    // gate.
    ASSERT_TRUE(until([&] { return !composer->attachments().isEmpty() && composer->attachments().first()->qiniuKey; }));
    const CircleCommentAttachmentPtr image = composer->attachments().first();
    EXPECT_TRUE(image->busy);
    EXPECT_TRUE(QFileInfo::exists(image->file));

    // The reset empties the list at once but does not wait for the running upload, which still
    // holds its attachment and its file.
    composer->reset();
    EXPECT_TRUE(composer->attachments().isEmpty());
    // Opened after the reset, so the upload resumes into a composer that has moved on and has to
    // notice this by itself.
    gate.complete();
    ASSERT_TRUE(until([&] { return picking.done(); }));
    settle();
    EXPECT_TRUE(qny->confirmations().isEmpty()) << "the upload stopped at its next step";
    EXPECT_FALSE(image->busy);
    EXPECT_FALSE(QFileInfo::exists(image->file)) << "the upload deleted its own copy";
    EXPECT_TRUE(QFileInfo::exists(picked));
    EXPECT_TRUE(comments->openSessionIds().isEmpty());
    // One request closes the session, even though both the reset and the stopped upload come past
    // it.
    EXPECT_EQ(comments->abandonRequests, 1);
    expectSound("reset mid-upload");
}

TEST_F(CommentComposerTest, AnAccountChangeMidUploadAbandonsNothingUnderTheNewLogin)
{
    holdUploads();
    dialogs->nextFiles = {writePicture(QStringLiteral("acct.png"), "png")};
    auto picking = startVoid(composer->pickImages(1));
    ASSERT_TRUE(until([&] { return !composer->attachments().isEmpty() && composer->attachments().first()->qiniuKey; }));
    // The login changes before the reset. In the other order the reset would close the session
    // under its own login, which is the case tested above.
    loginAgain();
    composer->reset();
    gate.complete();
    ASSERT_TRUE(until([&] { return picking.done(); }));
    settle();
    EXPECT_EQ(comments->abandonRequests, 0) << "the old login's session is not closed with the new one";
    EXPECT_TRUE(qny->confirmations().isEmpty());
    // The upload cleans up nothing on the server either, since a deletion would also be sent as
    // the new user.
    EXPECT_TRUE(qny->deletions().isEmpty());
}

TEST_F(CommentComposerTest, UnsendableStatesRefuseEdits)
{
    // The comment is stored and then answered with 502, so the composer must keep its body for an
    // identical repeat. An edit now would make the visible draft differ from what is sent.
    comments->createCommitsFirst = true;
    comments->nextCreateReplies << fake::Reply::envelope(502, QStringLiteral("网关错误"));
    composer->textController().insertText(QStringLiteral("冻结"));
    ASSERT_TRUE(send().has_value());
    ASSERT_TRUE(composer->resultUnconfirmed());
    CircleAuthorEntity friendUser;
    friendUser.id = 9;
    friendUser.nick = QStringLiteral("好友");
    EXPECT_FALSE(composer->mention(friendUser));
    EXPECT_FALSE(composer->insertEmoji(composer->emojiPacks().first().emojis().first()));
    // A file is ready to be picked, so a dialog that opened by mistake would show up in the record
    // of questions asked.
    dialogs->nextFiles = {writePicture(QStringLiteral("frozen.png"), "png")};
    finishVoid(composer->pickImages(1));
    EXPECT_TRUE(dialogs->asked.isEmpty());
    EXPECT_EQ(composer->textController().text(), QStringLiteral("冻结"));
}

} // namespace
} // namespace composertest
