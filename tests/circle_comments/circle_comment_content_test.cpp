// The body of a comment offscreen: what its text becomes (prefix, mentions, emoji,
// fallbacks), the cut to a few lines with "展开" / "收起", sticker sizes, links, copying
// (an emoji as its token, "复制完整评论" the stored text) and rebuilding.

#include "../circle/circle_ui_fixture.h"

#include "pages/circle/emoji/circle_comment_emoji_catalog.h"
#include "pages/circle/comments/circle_comment_rich_content.h"
#include "pages/circle/comments/circle_comment_content.h"
#include "pages/circle/comments/circle_comment_images.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_document.h"
#include "richtext/rich_text_view.h"
#include "widget/desktop_text_context_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>

namespace circletest {
namespace {

// Codes the emoji catalog must know, since an unknown code falls back to text and makes no embed.
// The first stays inside its line, while the second is a sticker that gets a line of its own.
const char *const kSmile = "basic/smile";
const char *const kSticker = "editor_cat/dear_authors";

// Text left as nullopt is not the same as empty text: it brings out the fallback words, such as
// "@用户" for a mention. A mention passes {} for the code to reach the user id, which is the last
// argument.
CircleCommentPartEntity contentPart(const QString &type, std::optional<QString> text, std::optional<QString> code = {},
                                    std::optional<qint64> userId = {})
{
    CircleCommentPartEntity part;
    part.type = type;
    part.text = std::move(text);
    part.code = std::move(code);
    part.userId = userId;
    return part;
}

// The stored text defaults to a word none of the parts use, so a result of "原文" shows that the
// body fell back to the stored text instead of being built from the parts.
CircleCommentEntity contentComment(QList<CircleCommentPartEntity> parts, const QString &content = QStringLiteral("原文"))
{
    CircleCommentEntity comment;
    comment.id = 11;
    comment.content = content;
    CircleCommentRichContentEntity rich;
    rich.version = 1;
    rich.parts = std::move(parts);
    comment.richContent = rich;
    return comment;
}

// The key is derived from the id, so images with different ids never share one: id 2 gives
// "comment/2.jpg".
CircleCommentImageEntity contentImage(qint64 id, qint64 width = 800, qint64 height = 600)
{
    CircleCommentImageEntity image;
    image.id = id;
    image.qiniuKey = QStringLiteral("comment/%1.jpg").arg(id);
    image.width = width;
    image.height = height;
    return image;
}

// "text", "[shown](link)", "{code}" per op, without the final line break.
QString describeBody(const CircleCommentContent::Body &body)
{
    QStringList out;
    // Joins the ops with "|", so the expected strings also pin where one run ends and the next
    // begins, not just the text.
    for (const DeltaOp &op : body.delta.ops()) {
        if (op.embed) {
            out << QStringLiteral("{%1}").arg(op.embed->valueText());
            continue;
        }
        QString text = op.text;
        text.remove(QLatin1Char('\n')); // line breaks are checked on the plain text
        // An op holding only line breaks leaves no entry. This is why a sticker between breaks
        // reads "看|{editor_cat/dear_authors}|完".
        if (text.isEmpty()) continue;
        // The value is null when the run has no link, and the run is then written bare.
        const core::Json *link = op.attributes.value(u"link");
        out << (link ? QStringLiteral("[%1](%2)").arg(text, QString::fromStdString(link->get<std::string>())) : text);
    }
    return out.join(u'|');
}

// Tests either call the static buildBody, which needs no widget, or go through show() and drive
// the resulting widget. The tap callback captures the fixture, which outlives the window that
// TearDown resets.
class CircleCommentContentTest : public CircleUiFixture {
protected:
    // Puts each widget at the same spot on the page, so several shown in one test overlap. Tests
    // therefore keep the returned pointer and send clicks straight to the widget they mean. The
    // line limit comes before the reply flag here, the reverse of the constructor's order.
    CircleCommentContent *show(const CircleCommentEntity &comment, std::optional<int> maxLines = std::nullopt,
                               int width = 360, bool showReplyTarget = false)
    {
        auto *content = new CircleCommentContent(
            comment, CircleCommentTextStyle{.fontSize = 14, .lineHeight = 1.5}, [this](qint64 id) { tapped << id; },
            showReplyTarget, maxLines, page);
        // The default width of 360 is the one tests pass to heightForWidth, so computed heights
        // can be compared with the real geometry.
        content->setGeometry(10, 10, width, 400);
        content->show();
        // Moves no time forward but delivers posted events, so work queued by show() is done
        // before a test looks at the widget.
        advance(0);
        return content;
    }
    // Ids reported by the tap callback, in order. They pile up within a test, so one that checks
    // twice has to clear the list in between.
    QList<qint64> tapped;
};

// Each row gives a comment and the body expected from it. Rows with an empty expected string also
// expect hasText to be false, which is what keeps a widget from making a text block.
TEST_F(CircleCommentContentTest, ACommentsTextBecomesRunsMentionsAndEmbedsWithTheirFallbacks)
{
    CircleAuthorEntity target;
    target.id = 9;
    target.nick = QStringLiteral("远山");
    struct Case {
        const char *name;
        CircleCommentEntity comment;
        bool showReplyTarget;
        QString expected;
        bool hasText;
    };
    // The "@nick" prefix needs the flag, a nick that is not empty, and a parent other than the
    // root. So (5, 3) gives "[@远山 ](mention:9)|同意", with the space inside the link, while (3, 3)
    // answers the root comment and gives only "同意".
    auto reply = [&](qint64 parent, qint64 root, std::optional<QString> nick) {
        CircleCommentEntity c = contentComment({contentPart(QStringLiteral("text"), QStringLiteral("同意"))});
        c.parentId = parent;
        c.rootId = root;
        CircleAuthorEntity to = target;
        to.nick = std::move(nick);
        c.replyToUser = to;
        return c;
    };
    // Has no rich content at all, and its stored text looks like markup: the tags must come out as
    // literal characters, not as bold text.
    CircleCommentEntity noDocument;
    noDocument.content = QStringLiteral("<b>纯文本</b>");
    // Carries text and an image, and its row asks for the reply prefix, so an empty body proves
    // that the deleted flag overrides the rest.
    CircleCommentEntity deleted = contentComment({contentPart(QStringLiteral("text"), QStringLiteral("看不见"))});
    deleted.deleted = true;
    deleted.images = {contentImage(1)};
    // With no parts, the stored text is used only if there are no images either. A comment made of
    // pictures alone must not gain a line of text.
    CircleCommentEntity emptyParts = contentComment({});
    CircleCommentEntity emptyWithImages = contentComment({});
    emptyWithImages.images = {contentImage(1)};
    // The sticker row is looked up again after the loop as cases[9], so a row added or removed
    // before it means changing that index.
    const QList<Case> cases{
        {"no document: the stored text as it is", noDocument, false, QStringLiteral("<b>纯文本</b>"), true},
        {"deleted", deleted, true, QString(), false},
        {"empty parts without images", emptyParts, false, QStringLiteral("原文"), true},
        {"empty parts with images", emptyWithImages, false, QString(), false},
        {"mention of user 0 is plain",
         contentComment({contentPart(QStringLiteral("mention"), QStringLiteral("@某人"), {}, 0)}), false,
         QStringLiteral("@某人"), true},
        {"mention without text",
         contentComment({contentPart(QStringLiteral("mention"), std::nullopt, {}, 5)}), false,
         QStringLiteral("[@用户](mention:5)"), true},
        {"unknown emoji with text",
         contentComment({contentPart(QStringLiteral("emoji"), QStringLiteral("[外星表情]"), QStringLiteral("x/y"))}),
         false, QStringLiteral("[外星表情]"), true},
        {"unknown emoji without text",
         contentComment({contentPart(QStringLiteral("emoji"), std::nullopt, QStringLiteral("x/y"))}), false,
         QStringLiteral("[表情]"), true},
        {"text, emoji, mention",
         contentComment({contentPart(QStringLiteral("text"), QStringLiteral("好")),
                         contentPart(QStringLiteral("emoji"), QStringLiteral("[基础表情·微笑]"), QString::fromLatin1(kSmile)),
                         contentPart(QStringLiteral("mention"), QStringLiteral("@远山"), {}, 9)}),
         false, QStringLiteral("好|{basic/smile}|[@远山](mention:9)"), true},
        {"sticker on its own line",
         contentComment({contentPart(QStringLiteral("text"), QStringLiteral("看")),
                         contentPart(QStringLiteral("emoji"), QStringLiteral("[贴纸]"), QString::fromLatin1(kSticker)),
                         contentPart(QStringLiteral("text"), QStringLiteral("完"))}),
         false, QStringLiteral("看|{editor_cat/dear_authors}|完"), true},
        {"reply to a reply", reply(5, 3, QStringLiteral("远山")), true, QStringLiteral("[@远山 ](mention:9)|同意"), true},
        {"prefix not wanted", reply(5, 3, QStringLiteral("远山")), false, QStringLiteral("同意"), true},
        {"answer to the root", reply(3, 3, QStringLiteral("远山")), true, QStringLiteral("同意"), true},
        {"empty nick", reply(5, 3, QString()), true, QStringLiteral("同意"), true},
        {"no nick", reply(5, 3, std::nullopt), true, QStringLiteral("同意"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto body = CircleCommentContent::buildBody(c.comment, c.showReplyTarget);
        EXPECT_EQ(describeBody(body), c.expected);
        EXPECT_EQ(body.hasText, c.hasText);
    }
    // The sticker stands between line breaks.
    const auto sticker = CircleCommentContent::buildBody(cases[9].comment, false);
    // describeBody drops line breaks, so they are checked here on the plain text. The embed counts
    // as one U+FFFC character, and the last "\n" is the break that closes the document.
    EXPECT_EQ(sticker.delta.plainText(), QStringLiteral("看\n\uFFFC\n完\n"));
}

// Covers the three layouts: the notice alone, images alone, and text with images below it.
TEST_F(CircleCommentContentTest, ADeletedCommentShowsOnlyItsNoticeAndImagesShowUnderTheText)
{
    CircleCommentEntity deleted = contentComment({contentPart(QStringLiteral("text"), QStringLiteral("看不见"))});
    deleted.deleted = true;
    deleted.images = {contentImage(1)};
    auto *gone = show(deleted);
    ASSERT_TRUE(gone->deletedLabel());
    EXPECT_EQ(gone->deletedLabel()->text(), QStringLiteral("评论已删除"));
    EXPECT_FALSE(gone->viewer());
    EXPECT_FALSE(gone->images());

    CircleCommentEntity onlyImages = contentComment({});
    onlyImages.images = {contentImage(1), contentImage(2)};
    auto *pictures = show(onlyImages);
    EXPECT_FALSE(pictures->viewer());
    ASSERT_TRUE(pictures->images());
    EXPECT_EQ(pictures->images()->y(), 0) << "no gap without a text block";

    CircleCommentEntity both = contentComment({contentPart(QStringLiteral("text"), QStringLiteral("配图"))});
    both.images = {contentImage(1)};
    auto *mixed = show(both);
    ASSERT_TRUE(mixed->viewer() && mixed->images());
    // The images start 8 px below the text block. With a text block 21 px high, for example, they
    // would start at y = 29.
    EXPECT_EQ(mixed->images()->y(), mixed->viewer()->height() + 8);
    // QRect::bottom() is the last row inside the rectangle, one less than y + height, so 1 is
    // added to get the full height.
    EXPECT_EQ(mixed->heightForWidth(360), mixed->images()->geometry().bottom() + 1);
}

TEST_F(CircleCommentContentTest, ACommentCutToItsLinesExpandsAndCollapsesAndOnlyTheFullTextIsSelectable)
{
    // Builds n lines with hard breaks, each short enough not to wrap at 360 px, so the line count
    // does not hang on font metrics.
    const auto lines = [](int n) {
        QStringList out;
        for (int i = 1; i <= n; ++i) out << QStringLiteral("第%1行").arg(i);
        return out.join(u'\n');
    };
    // Three lines fit the limit of four, so the full, selectable text shows at once and there is
    // no toggle.
    auto *three = show(contentComment({contentPart(QStringLiteral("text"), lines(3))}), 4);
    EXPECT_FALSE(three->overflows());
    EXPECT_FALSE(three->toggle()->isVisible()) << "no 展开 for 3 lines of 4";
    EXPECT_TRUE(three->viewer()->isVisible());
    EXPECT_TRUE(three->viewer()->textInteractionFlags() & Qt::TextSelectableByMouse);

    auto *five = show(contentComment({contentPart(QStringLiteral("text"), lines(5))}), 4);
    EXPECT_TRUE(five->overflows());
    EXPECT_TRUE(five->isCut());
    EXPECT_FALSE(five->viewer()->isVisible()) << "the cut text is not selectable";
    EXPECT_TRUE(five->cutText()->isVisible());
    ASSERT_TRUE(five->toggle()->isVisible());
    EXPECT_EQ(five->toggle()->text(), QStringLiteral("展开"));
    // Taken while the text is still cut, as the expanded height has to be compared with it after
    // the click.
    const int cutHeight = five->heightForWidth(360);
    QTest::mouseClick(five->toggle(), Qt::LeftButton);
    advance(0);
    EXPECT_TRUE(five->expanded());
    EXPECT_TRUE(five->viewer()->isVisible());
    EXPECT_EQ(five->toggle()->text(), QStringLiteral("收起"));
    EXPECT_GT(five->heightForWidth(360), cutHeight);
    QTest::mouseClick(five->toggle(), Qt::LeftButton);
    advance(0);
    EXPECT_TRUE(five->isCut());

    // Mentions on the cut text still open their profile.
    auto *mentioned = show(contentComment({contentPart(QStringLiteral("mention"), QStringLiteral("@远山"), {}, 9),
                                           contentPart(QStringLiteral("text"), QStringLiteral(" ") + lines(5))}),
                           4);
    ASSERT_TRUE(mentioned->isCut());
    // The mention is the first part, so a point near the top left corner falls on it. The click
    // goes to the painted cut text, not to the viewer, which is hidden at this stage.
    QTest::mouseClick(mentioned->cutText(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(tapped, (QList<qint64>{9}));
    tapped.clear();

    // A long single line wraps into more lines than allowed in a narrow column only.
    const QString longLine = QString(QStringLiteral("很长的一句话")).repeated(20);
    // The line is 6 characters repeated 20 times, 120 in all. At 14 px that is roughly 1680 px of
    // text, far more than two lines of 200 px can hold.
    auto *narrow = show(contentComment({contentPart(QStringLiteral("text"), longLine)}), 2, 200);
    EXPECT_TRUE(narrow->overflows());
    auto *single = new CircleCommentContent(contentComment({contentPart(QStringLiteral("text"), QStringLiteral("一"))}),
                                            CircleCommentTextStyle{.fontSize = 14, .lineHeight = 1.5}, {}, false, 2, page);
    // Both must come to the height of one line. A toggle row counted by mistake would make the
    // long comment taller than the one-character comment.
    EXPECT_EQ(narrow->heightForWidth(QWIDGETSIZE_MAX), single->heightForWidth(QWIDGETSIZE_MAX))
        << "an unbounded width never cuts: one line, no 展开";
    // It was built only to be measured and was never shown. Deleting it also takes it off its
    // parent, so it is not destroyed twice.
    delete single;

    // A fresher copy of the same comment stays expanded; an edited one starts cut again.
    five->toggleExpanded();
    // Starts from the widget's own comment so that only the support count differs. A refresh of
    // the counters must not fold text the reader has opened.
    CircleCommentEntity same = five->comment();
    same.supportCount = 3;
    five->setComment(same);
    EXPECT_TRUE(five->expanded());
    CircleCommentEntity edited = five->comment();
    // Only the stored text changes and the parts stay the same, so a change of content is enough
    // by itself to fold the comment again.
    edited.content = QStringLiteral("改过");
    five->setComment(edited);
    EXPECT_FALSE(five->expanded());
}

TEST_F(CircleCommentContentTest, TheSelectableViewerIsMadeWhenThePointerComesOverTheText)
{
    auto *content = show(contentComment({contentPart(QStringLiteral("text"), QStringLiteral("悬停才可选"))}));
    // Asks hasViewer() rather than viewer(), because the other tests get a visible viewer from
    // viewer() without any pointer event. Calling it here would spoil the check.
    EXPECT_FALSE(content->hasViewer()) << "painted until then";
    EXPECT_TRUE(content->cutText()->isVisible());
    const int height = content->heightForWidth(360);
    // The positions are local, scene and global. The widget sits at (10, 10) on the page, so local
    // (5, 5) matches (15, 15).
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(content, &enter);
    advance(0);
    ASSERT_TRUE(content->hasViewer());
    EXPECT_TRUE(content->viewer()->isVisible());
    EXPECT_FALSE(content->cutText()->isVisible());
    // If the two heights differed, everything below the comment would jump as the pointer passed
    // over it.
    EXPECT_EQ(content->viewer()->height(), height) << "the same height either way";
}

TEST_F(CircleCommentContentTest, StickersTakeTheColumnUpTo120AndInlineEmojiOneAndAHalfTheFont)
{
    const CircleCommentEmojiEmbed embed(14);
    // 14 px times 1.5 gives 21 px.
    EXPECT_DOUBLE_EQ(embed.inlineSide(), 21);
    EXPECT_DOUBLE_EQ(embed.stickerSide(90), 90);
    EXPECT_DOUBLE_EQ(embed.stickerSide(400), 120);
    // The result is in units before scaling: 60 at scale 2 is 120 px, so the same column that
    // gives 120 at scale 1 gives half as much here.
    EXPECT_DOUBLE_EQ(CircleCommentEmojiEmbed(14, 2).stickerSide(400), 60) << "at most 120 px whatever the scale";
    for (const int column : {90, 400}) {
        SCOPED_TRACE(column);
        auto *content = show(contentComment({contentPart(QStringLiteral("emoji"), QStringLiteral("[贴纸]"),
                                                         QString::fromLatin1(kSticker))}),
                             std::nullopt, column);
        const QString text = content->documentText();
        // The sticker may have line breaks around it, so its position is searched for, not assumed
        // to be 0.
        const int position = int(text.indexOf(QChar(0xFFFC)));
        ASSERT_GE(position, 0);
        // Checks the laid-out width, not just the formula: 90 px in the narrow column and 120 px
        // in the wide one, with half a pixel allowed for rounding.
        EXPECT_NEAR(content->viewer()->embedRect(position).width(), std::min(column, 120), 0.5);
    }
}

// First checks the parsing of the href, then what the widget does with the same kinds of link, and
// last the cursor over a mention.
TEST_F(CircleCommentContentTest, OnlyAMentionOfARealUserOpensAProfile)
{
    struct Case {
        QString href;
        std::optional<qint64> id;
    };
    for (const Case &c : {Case{QStringLiteral("mention:42"), 42}, Case{QStringLiteral("mention:abc"), std::nullopt},
                          Case{QStringLiteral("file:///etc/passwd"), std::nullopt},
                          Case{QStringLiteral("https://example.invalid"), std::nullopt}}) {
        EXPECT_EQ(CircleCommentContent::mentionUserId(c.href), c.id) << c.href.toStdString();
    }
    auto *content = show(contentComment({contentPart(QStringLiteral("mention"), QStringLiteral("@远山"), {}, 9)}));
    EXPECT_EQ(content->viewer()->openLink(QStringLiteral("mention:9")), RichTextView::LinkOutcome::handled);
    // Refused links also report handled, so the outcome does not tell whether a profile opened.
    // Only the tapped list does, and it must hold the single id 9.
    EXPECT_EQ(content->viewer()->openLink(QStringLiteral("file:///etc/passwd")), RichTextView::LinkOutcome::handled);
    EXPECT_EQ(content->viewer()->openLink(QStringLiteral("mention:abc")), RichTextView::LinkOutcome::handled);
    EXPECT_EQ(tapped, (QList<qint64>{9})) << "nothing else opens";
    // A fresh cursor stands at the start of the document, so its rectangle marks the left edge of
    // the mention. Moving 6 px to the right puts the pointer inside the first character.
    const QRect link = content->viewer()->cursorRect(QTextCursor(content->viewer()->document()));
    QTest::mouseMove(content->viewer()->viewport(), link.center() + QPoint(6, 0));
    advance(0);
    EXPECT_EQ(content->viewer()->viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(CircleCommentContentTest, ACopiedEmojiIsItsTokenAndTheMenuCopiesTheStoredText)
{
    // Ends in " 原样", which none of the parts contain, so the text copied from the selection and
    // the stored text cannot be mistaken for each other.
    const QString stored = QStringLiteral("好[基础表情·微笑]@远山 原样");
    auto *content = show(contentComment({contentPart(QStringLiteral("text"), QStringLiteral("好")),
                                         contentPart(QStringLiteral("emoji"), QStringLiteral("[基础表情·微笑]"),
                                                     QString::fromLatin1(kSmile)),
                                         contentPart(QStringLiteral("mention"), QStringLiteral("@远山"), {}, 9)},
                                        stored));
    content->viewer()->selectAll();
    content->viewer()->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("好[基础表情·微笑]@远山"))
        << "the emoji as its token, not U+FFFC";
    // Pasted into the composer, the token is an emoji again.
    const auto pasted = circleCommentDocument(QApplication::clipboard()->text(), {}, CircleCommentEmojiCatalog::allCodes());
    // The three parts are the leading text, the emoji, and what follows it.
    ASSERT_EQ(pasted.parts.size(), 3);
    EXPECT_EQ(pasted.parts[1].type, QStringLiteral("emoji"));
    EXPECT_EQ(pasted.parts[1].code, QString::fromLatin1(kSmile));

    // A new cursor drops the selection left by selectAll(). The clipboard is then emptied so that
    // the later check cannot pass on text from the first copy.
    content->viewer()->setTextCursor(QTextCursor(content->viewer()->document()));
    QApplication::clipboard()->clear();
    // Emitting the signal directly stands in for a right click and opens the menu at that point of
    // the viewer.
    emit content->viewer()->customContextMenuRequested(QPoint(5, 5));
    advance(0);
    DesktopTextContextMenu *menu = DesktopTextContextMenu::current(window.get());
    ASSERT_TRUE(menu);
    ASSERT_GE(menu->rowCount(), 1);
    EXPECT_EQ(menu->rowLabel(menu->rowCount() - 1), QStringLiteral("复制完整评论"));
    // Runs the last button's action, the entry whose label was just checked, without needing its
    // position on screen.
    menu->params().buttonItems.last().onPressed();
    advance(0);
    EXPECT_EQ(QApplication::clipboard()->text(), stored) << "the stored text, unchanged";
    EXPECT_FALSE(DesktopTextContextMenu::current(window.get())) << "the menu closed";

    // The stored text "原文" differs from the shown "无表情" here as well, yet the entry must be
    // absent: a difference between the two is not what brings it up.
    auto *plain = show(contentComment({contentPart(QStringLiteral("text"), QStringLiteral("无表情"))}));
    emit plain->viewer()->customContextMenuRequested(QPoint(5, 5));
    advance(0);
    DesktopTextContextMenu *plainMenu = DesktopTextContextMenu::current(window.get());
    ASSERT_TRUE(plainMenu);
    for (int i = 0; i < plainMenu->rowCount(); ++i) EXPECT_NE(plainMenu->rowLabel(i), QStringLiteral("复制完整评论"));
    plainMenu->dismiss();
}

} // namespace
} // namespace circletest
