// The post editor's images: picking, uploading under the draft, the delete queue,
// reordering, editing and the post it starts from.

#include "editor_fixture.h"

#include "utils/image/image_compress_util.h"

#include <QFile>

namespace editortest {
namespace {

// The class adds nothing to the shared fixture. Its own name groups these tests in gtest's output
// and lets a filter pick them.
class PostEditorImages : public EditorFixture {};

// Reads the businessId out of one recorded token query. A missing key gives -1, which keeps it
// apart from a value that does not parse, for which toLongLong gives 0.
qint64 tokenBusiness(const QList<QPair<QString, QString>> &query)
{
    for (const auto &[k, v] : query)
        if (k == QLatin1String("businessId")) return v.toLongLong();
    return -1;
}

TEST_F(PostEditorImages, PickingBeyondNineUploadsOnlyTheFreePlacesUnderOneDraft)
{
    makeEditor();
    pickFiles(pictures(7, QStringLiteral("first")));
    ASSERT_EQ(editor->images().size(), 7);
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(QLatin1Char('|')).toStdString();

    // Seven images leave two places, so two of these five files go up and three are dropped: 7 + 2
    // = 9 token queries in total, and a toast naming the limit.
    pickFiles(pictures(5, QStringLiteral("second")));
    EXPECT_EQ(editor->images().size(), 9);
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.first(), QStringLiteral("最多选择9张图片"));
    EXPECT_EQ(qny->tokenQueries().size(), 9) << "files 3 to 5 of the second pick are never tried";
    ASSERT_EQ(posts->drafts.size(), 1) << "one draft, created at the first upload";
    // Each upload, from either pick, must carry the id of the one draft. A token asked for before
    // the draft existed, or a second draft for the second pick, would fail here.
    for (const auto &query : qny->tokenQueries()) EXPECT_EQ(tokenBusiness(query), posts->drafts.first());
    for (const CircleEditorImage &image : editor->images()) {
        EXPECT_FALSE(image.existing);
        // localPath is optional, so it is tested before it is dereferenced. The stored path is a
        // relative one that begins with the folder name.
        EXPECT_TRUE(image.localPath && image.localPath->startsWith(QLatin1String("circle_images/")));
        EXPECT_TRUE(storage->hasObject(image.qiniuKey));
    }
    // The texts are compared in order: each pick opens one loading box and closes it before the
    // next begins, however many files it uploads. Two picks give four entries.
    EXPECT_EQ(loadingTexts, (QStringList{QStringLiteral("上传图片"), QStringLiteral("<closed>"), QStringLiteral("上传图片"),
                                         QStringLiteral("<closed>")}));
    EXPECT_FALSE(editor->uploading());

    // A full editor does not even open the dialog.
    dialogs->asked.clear();
    pickFiles(pictures(1, QStringLiteral("third")));
    EXPECT_TRUE(dialogs->asked.isEmpty());
}

TEST_F(PostEditorImages, TheFirstFailureStopsThePickAndSaysHowManyWentUp)
{
    makeEditor();
    QStringList files = pictures(5);
    // The third file keeps its name and extension and loses only its content, so the failure comes
    // from reading it. By then files 1 and 2 are up, which gives the count of 2 in the message.
    QFile broken(files[2]);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a picture");
    broken.close();

    pickFiles(files);
    EXPECT_EQ(editor->images().size(), 2);
    EXPECT_EQ(qny->tokenQueries().size(), 2) << "files 4 and 5 are not tried";
    ASSERT_EQ(toasts.size(), 1);
    // Only the prefix with the count is compared. The reason follows it and is left open here, so
    // its wording can change without breaking this test.
    EXPECT_TRUE(toasts.first().startsWith(QStringLiteral("已上传2张，剩余图片上传失败："))) << toasts.first().toStdString();
    EXPECT_FALSE(editor->uploading());
    EXPECT_EQ(loadingTexts.last(), QStringLiteral("<closed>"));

    // A failure of the very first file shows its own text alone.
    makeEditor();
    toasts.clear();
    // The broken file is now first in its pick, so nothing went up before it and the "已上传" prefix
    // has no count to report.
    pickFiles({files[2]});
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_FALSE(toasts.first().startsWith(QStringLiteral("已上传")));
}

TEST_F(PostEditorImages, APictureOverTheSideLimitIsRefusedAndLeavesNoCopy)
{
    makeEditor();
    // At 2 by 30001 the picture has just 60,002 pixels, so the length of its side decides the
    // refusal, not its area.
    pickFiles({writePicture(QStringLiteral("tall.png"), "png", 2, 30001)});
    EXPECT_TRUE(editor->images().isEmpty());
    EXPECT_EQ(toasts, QStringList{ImageCompressUtil::tooLargeText()});
    EXPECT_TRUE(tempCopies().isEmpty()) << tempCopies().join(QLatin1Char(',')).toStdString();
    // The size check comes before the draft is asked for. If the order were swapped, a refused
    // picture would leave an empty draft behind.
    EXPECT_EQ(posts->draftRequests, 0) << "nothing reached the upload";
}

TEST_F(PostEditorImages, AFailedDraftStopsTheUploadWithItsText)
{
    const struct {
        const char *name;
        std::optional<int> status;
        bool notMap;
        QString text;
    } cases[] = {
        {"refused", 500, false, QStringLiteral("草稿服务繁忙")},
        {"no map", std::nullopt, true, QStringLiteral("帖子草稿创建失败")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both switches are written in each round. Otherwise the 500 of the first case would still
        // be set in the second, which is about a reply of the wrong shape.
        posts->draftFailStatus = c.status;
        posts->draftDataNotMap = c.notMap;
        makeEditor();
        toasts.clear();
        pickFiles(pictures(1));
        EXPECT_EQ(toasts, QStringList{c.text});
        EXPECT_TRUE(editor->images().isEmpty());
        // The failed attempt may not leave a draft id behind, since a later upload would then run
        // under a draft that was not created.
        EXPECT_FALSE(editor->draftPostId());
        EXPECT_TRUE(tempCopies().isEmpty());
    }
}

TEST_F(PostEditorImages, ARemovedUploadIsDeletedAtOnceAndARefusalIsRetriedBeforeTheSubmit)
{
    makeEditor();
    pickFiles(pictures(3));
    // A copy of the list taken before the removals. The editor's own list shifts with each one,
    // while uploaded[0] to uploaded[2] keep naming the same pictures.
    const QList<CircleEditorImage> uploaded = editor->images();
    ASSERT_EQ(uploaded.size(), 3);

    editor->_removeImage(uploaded[0]);
    drain();
    EXPECT_EQ(keysOf(editor->images()), (QStringList{uploaded[1].qiniuKey, uploaded[2].qiniuKey}))
        << "the second image is the cover now";
    EXPECT_FALSE(storage->hasObject(uploaded[0].qiniuKey));
    EXPECT_TRUE(editor->pendingDeleteImages().isEmpty());
    EXPECT_EQ(tempCopies().size(), 2) << "the removed image's copy went with it";

    // One refusal is scripted: the deletion sent now fails and its key stays queued, while the
    // next attempt, made by the submit, goes through.
    qny->options.refuseDeletions = 1;
    editor->_removeImage(uploaded[1]);
    drain();
    EXPECT_TRUE(storage->hasObject(uploaded[1].qiniuKey)) << "refused: still stored";
    EXPECT_EQ(keysOf(editor->pendingDeleteImages()), QStringList{uploaded[1].qiniuKey}) << "and still queued";

    editor->setTitle(QStringLiteral("标题"));
    editor->setContent(QStringLiteral("正文"), 2, 2);
    posts->reviewScript = {QStringLiteral("2")};
    finishVoid(editor->_submitPost());
    EXPECT_FALSE(storage->hasObject(uploaded[1].qiniuKey)) << "retried before the submit";
    ASSERT_EQ(posts->submissions.size(), 1);
    // Three uploads less two removals leave one image. The second picture is not sent, although it
    // was still in storage when the submit began.
    EXPECT_EQ(posts->submissions[0]["images"].size(), 1u);
    EXPECT_TRUE(orphans().isEmpty()) << orphans().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(tempCopies().isEmpty()) << "a successful submit deletes every copy";
}

TEST_F(PostEditorImages, RemovedImagesOfAChangedPostGoOnlyWhenTheRepublicationSucceeded)
{
    const struct {
        const char *name;
        const char *status;
        bool deletedAfterSubmit;
    } cases[] = {
        {"rejected post republished", "3", true},
        {"published post edited", "2", false},
    };
    // The id is raised before use, so the cases work on posts 41 and 42 and their image keys do
    // not collide.
    qint64 id = 40;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CirclePostEntity post = ownPost(++id, c.status);
        makeEditor(post);
        ASSERT_EQ(editor->images().size(), 2);
        const CircleEditorImage first = editor->images().first();
        EXPECT_EQ(first.qiniuKey, QStringLiteral("circle_image/old_%1_0.jpg").arg(id)) << "keys are trimmed";
        EXPECT_TRUE(first.existing);
        EXPECT_EQ(first.businessId, id);

        editor->_removeImage(first);
        drain();
        EXPECT_TRUE(storage->hasObject(first.qiniuKey)) << "an existing image waits for the submit";
        EXPECT_EQ(editor->pendingDeleteImages().size(), 1);

        finishVoid(editor->_submitPost());
        ASSERT_EQ(results.size(), 1);
        // The results are emptied so that the count of one asserted above also holds for the next
        // case.
        results.clear();
        // The table's flag is inverted here: true means the object must be gone, false that it
        // must still be stored. Submitting the edit of a published post therefore leaves the
        // removed image in place.
        EXPECT_EQ(storage->hasObject(first.qiniuKey), !c.deletedAfterSubmit);
        EXPECT_EQ(posts->draftRequests, 0) << "a post being changed owns its uploads";
    }
}

// The dragged entry is taken out and put back at the target's index. Moving 0 to 3 shifts the
// entries between them one to the left, which gives 1, 2, 3, 0, 4. An index past the end, such as
// 7 with five images, changes nothing and raises no toast.
TEST_F(PostEditorImages, ReorderingMovesTheDraggedImageToTheTargetsPlace)
{
    const struct {
        const char *name;
        int from;
        int to;
        QList<int> expected;
    } cases[] = {
        {"last onto the second", 4, 1, {0, 4, 1, 2, 3}},
        {"first onto the fourth", 0, 3, {1, 2, 3, 0, 4}},
        {"onto itself", 2, 2, {0, 1, 2, 3, 4}},
        {"outside the list", 1, 7, {0, 1, 2, 3, 4}},
    };
    makeEditor();
    pickFiles(pictures(5));
    QStringList current = keysOf(editor->images());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        editor->_reorderImage(c.from, c.to);
        QStringList expected;
        // The expected numbers are positions in the order just before this move. The list is read
        // again after each case, so the rows build on one another and not on the first order.
        for (int i : c.expected) expected << current[i];
        EXPECT_EQ(keysOf(editor->images()), expected);
        current = keysOf(editor->images());
    }
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(PostEditorImages, BusyOperationsRefuseWithTheirToasts)
{
    makeEditor();
    pickFiles(pictures(2));
    holdUploads(*editor);
    // The counter starts at zero so that the wait below is ended by the late file's upload and not
    // by an earlier one.
    uploadsWaiting() = 0;
    dialogs->nextFiles = pictures(1, QStringLiteral("late"));
    // The pick is started but not awaited, because its upload is held until releaseUploads() and
    // waiting here would not end.
    Started<bool> picking = startVoid(editor->_pickImages());
    ASSERT_TRUE(until([&] { return uploadsWaiting() > 0; }));
    ASSERT_TRUE(editor->uploading());
    toasts.clear();

    editor->_reorderImage(1, 0);
    finishVoid(editor->_editImage(0));
    editor->_requestClose();
    editor->_removeImage(editor->images().first());
    // Four calls give three toasts: reordering and editing name the upload, closing uses the
    // general busy text, and removing is refused silently.
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("图片上传中"), QStringLiteral("图片上传中"), QStringLiteral("正在处理，请稍后")}));
    EXPECT_EQ(editor->images().size(), 2) << "removing does nothing while busy";
    EXPECT_TRUE(discardAsked.isEmpty());
    EXPECT_TRUE(closedTags.isEmpty());

    releaseUploads();
    ASSERT_TRUE(until([&] { return picking.done(); }));
    // The held pick still adds its image after the release, so the refused calls did not disturb
    // it.
    EXPECT_EQ(editor->images().size(), 3);
}

TEST_F(PostEditorImages, EditingReplacesTheImageWithItsExportOrRefuses)
{
    makeEditor();
    pickFiles({writePicture(QStringLiteral("a.png"), "png", 60, 40), writePicture(QStringLiteral("b.webp"), "webp", 30, 30)});
    ASSERT_EQ(editor->images().size(), 2);
    const CircleEditorImage cover = editor->images().first();

    // Cancelled: nothing changes, nothing uploads.
    markupResult.reset();
    const qsizetype tokensBefore = qny->tokenQueries().size();
    finishVoid(editor->_editImage(0));
    ASSERT_EQ(markupAsked.size(), 1);
    // The markup editor is given the local file along with the key of the upload, so a picture
    // picked in this session need not be fetched again.
    EXPECT_EQ(markupAsked[0].first, std::optional<QString>(cover.file));
    EXPECT_EQ(markupAsked[0].second, cover.qiniuKey);
    EXPECT_EQ(qny->tokenQueries().size(), tokensBefore);

    // A WebP picture is published as it is.
    finishVoid(editor->_editImage(1));
    EXPECT_EQ(toasts.last(), QStringLiteral("动图或 WebP 图片可直接发布，暂不支持编辑"));
    // The count is still one from the cancelled attempt: the WebP refusal comes before the markup
    // editor opens.
    EXPECT_EQ(markupAsked.size(), 1);

    // An export replaces the cover; the old upload is deleted, the export file too.
    const QString exported = writePicture(QStringLiteral("markup_result.jpg"), "jpg", 60, 40);
    markupResult = exported;
    finishVoid(editor->_editImage(0));
    drain();
    ASSERT_EQ(editor->images().size(), 2);
    // An edited picture is a new upload with a new key that takes over the old one's position, so
    // the cover stays the cover.
    EXPECT_NE(editor->images().first().qiniuKey, cover.qiniuKey);
    EXPECT_FALSE(storage->hasObject(cover.qiniuKey));
    EXPECT_FALSE(QFile::exists(exported));
    EXPECT_TRUE(orphans().isEmpty()) << orphans().join(QLatin1Char(',')).toStdString();

    // An image the service marks unavailable can be neither edited nor previewed.
    CirclePostEntity post = ownPost(61, "3", 1);
    post.imageList[0].imageAvailable = false;
    makeEditor(post);
    finishVoid(editor->_editImage(0));
    editor->_previewEditorImages(0);
    // Toasts from the steps above are still in the list, so only the last two are compared.
    EXPECT_EQ(toasts.mid(toasts.size() - 2), (QStringList{QStringLiteral("图片不可显示，暂不能编辑"), QStringLiteral("图片不可显示")}));
    EXPECT_TRUE(previews.isEmpty());
}

TEST_F(PostEditorImages, ThePostItStartsFromDecidesTheMode)
{
    CirclePostEntity reviewing = ownPost(71, "1");
    makeEditor(reviewing);
    // A post still under review is not opened for changes: the editor ignores it and starts empty,
    // as for a new post.
    EXPECT_EQ(editor->mode(), CirclePostEditorLogic::Mode::create);
    EXPECT_TRUE(editor->title().isEmpty());
    EXPECT_TRUE(editor->images().isEmpty());

    CirclePostEntity rejected = ownPost(72, "3");
    rejected.announcement = true;
    rejected.aiGenerated = true;
    CirclePollEntity poll;
    poll.title = QStringLiteral("投票");
    poll.multipleChoice = true;
    // The middle option is blank and must be dropped, so two options reach the poll data.
    for (const char *text : {"甲", "  ", "乙"}) {
        CirclePollOptionEntity option;
        option.optionText = QString::fromUtf8(text);
        poll.optionList << option;
    }
    rejected.poll = poll;
    CircleRedPacketEntity packet;
    packet.totalGold = 90;
    packet.totalCount = 3;
    rejected.redPacket = packet;
    makeEditor(rejected);
    EXPECT_EQ(editor->mode(), CirclePostEditorLogic::Mode::republish);
    EXPECT_EQ(editor->title(), QStringLiteral("旧标题"));
    EXPECT_EQ(editor->officialType(), QStringLiteral("announcement"));
    EXPECT_TRUE(editor->aiGenerated());
    ASSERT_TRUE(editor->pollData());
    // The post's poll names no duration and its packet no expiry. Both are filled in as 3 days.
    EXPECT_EQ(editor->pollData()->dump(),
              R"({"title":"投票","multipleChoice":true,"durationDays":3,"optionList":["甲","乙"]})");
    ASSERT_TRUE(editor->redPacketData());
    EXPECT_EQ(editor->redPacketData()->dump(), R"({"totalGold":90,"totalCount":3,"expireDays":3})");

    // One option is no poll; a published post carries neither poll nor packet.
    rejected.poll->optionList = {rejected.poll->optionList.first()};
    makeEditor(rejected);
    EXPECT_FALSE(editor->pollData());
    // The copy still holds the packet and the announcement flag and differs in its status alone,
    // so the missing packet and the type "normal" both follow from that status.
    CirclePostEntity published = rejected;
    published.status = QStringLiteral("2");
    makeEditor(published);
    EXPECT_EQ(editor->mode(), CirclePostEditorLogic::Mode::publishedEdit);
    EXPECT_FALSE(editor->redPacketData());
    EXPECT_EQ(editor->officialType(), QStringLiteral("normal"));
}

} // namespace
} // namespace editortest
