// The comment text controller: mentions kept right through typing, deleting, pasting and
// replacing, insertion at the caret or at the end, the 20-user limit, the length the
// comment limit counts; bound to a field, an input method's commit is one edit and the
// mentions are drawn in the accent colour; and the emoji grids and a field with
// mentions in both appearances: build/shots/circle_emoji_{basic,writer_dog,editor_cat,
// tirven,quillo,field}_{light,dark}.png.

#include "circle_ui_fixture.h"

#include "entity/circle/circle_author_entity.h"
#include "pages/circle/composer/circle_comment_text_controller.h"
#include "pages/circle/emoji/circle_comment_emoji_catalog.h"
#include "pages/circle/emoji/circle_comment_emoji_image.h"
#include "pages/circle/composer/circle_comment_text_binding.h"

#include <QGridLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

namespace circletest {
namespace {

// Drives the comment text controller through whole editing values, as a text field would, and then
// through a real QTextEdit bound to it. typeAt(), removeAt() and select() each build a new value
// and hand it to setValue(); mentions() turns the resulting ranges into short strings for
// comparison. Positions are UTF-16 offsets with an exclusive end. The field tests take their page,
// event handling and screenshots from the shared fixture, and the last one leaves pictures to be
// looked at.
CircleAuthorEntity author(qint64 id, const QString &nick)
{
    CircleAuthorEntity a;
    a.id = id;
    a.nick = nick;
    return a;
}

// Types `text` at the caret the way a field does: a new value with the caret after it.
void typeAt(CircleCommentTextController &c, int at, const QString &text)
{
    // Nothing here says what was edited: the controller gets the new text and caret, and has to
    // tell from the old value what happened to its mentions.
    TextEditingValue v;
    v.text = c.text().left(at) + text + c.text().mid(at);
    v.selectionBase = v.selectionExtent = at + int(text.size());
    c.setValue(v);
}

void removeAt(CircleCommentTextController &c, int at, int count = 1)
{
    // The caret ends where the removed text began, as after a deletion in a field.
    TextEditingValue v;
    v.text = c.text().left(at) + c.text().mid(at + count);
    v.selectionBase = v.selectionExtent = at;
    c.setValue(v);
}

void select(CircleCommentTextController &c, int base, int extent)
{
    // Starting from the current value keeps the text the same, so just the selection changes. A
    // base beyond the extent is a backward selection, and -1 for both means no selection, which
    // sends the next insertion to the end.
    TextEditingValue v = c.value();
    v.selectionBase = base;
    v.selectionExtent = extent;
    c.setValue(v);
}

QStringList mentions(const CircleCommentTextController &c)
{
    // The user id is left out, so a test that cares about users has to look at the ranges
    // themselves.
    QStringList out;
    for (const auto &r : c.mentionRanges()) out << QStringLiteral("%1-%2:%3").arg(r.start).arg(r.end).arg(r.text);
    return out;
}

TEST(CircleCommentTextControllerTest, MentionsFollowEveryEdit)
{
    CircleCommentTextController c;
    select(c, -1, -1);
    ASSERT_TRUE(c.insertMention(author(5, QStringLiteral("  青山 "))));
    // The inserted text is 4 characters long but the range covers 3: the trailing space separates
    // the mention from what follows and is no part of it.
    EXPECT_EQ(c.text(), QStringLiteral("@青山 "));
    EXPECT_EQ(mentions(c), QStringList{QStringLiteral("0-3:@青山")}) << "the trimmed nick, the space outside";

    typeAt(c, 0, QStringLiteral("你好"));
    EXPECT_EQ(mentions(c), QStringList{QStringLiteral("2-5:@青山")}) << "typing before the at sign moves it";
    // Position 5 is the exclusive end of 2-5, so the new character lies outside the mention and
    // moves nothing.
    typeAt(c, 5, QStringLiteral("哥"));
    EXPECT_EQ(mentions(c), QStringList{QStringLiteral("2-5:@青山")}) << "typing right after it keeps it";
    EXPECT_EQ(c.text(), QStringLiteral("你好@青山哥 "));
    // The result has two at signs in a row and reads the same whether the new one went in at 2 or
    // at 3, inside the mention. The rule for this case is to drop the mention, not to guess.
    typeAt(c, 2, QStringLiteral("@"));
    EXPECT_TRUE(c.mentionRanges().isEmpty()) << "an at sign typed before its at sign drops it";

    c.reset();
    ASSERT_TRUE(c.insertMention(author(5, QStringLiteral("青山"))));
    const QString mentionText = QStringLiteral("@青山");
    removeAt(c, 2); // a character of the nickname
    EXPECT_TRUE(c.mentionRanges().isEmpty());
    EXPECT_EQ(c.text(), QStringLiteral("@青 "));
    // One part means the damaged mention and the space after it come out as a single text.
    EXPECT_EQ(c.document().parts.size(), 1) << "the rest is plain text";
    c.reset();
    // A mention lives in the controller's ranges, not in its characters; without the user id that
    // insertMention() supplies, the same text is plain.
    typeAt(c, 0, mentionText + QLatin1Char(' '));
    EXPECT_TRUE(c.mentionRanges().isEmpty()) << "pasting a mention's text back makes no mention";

    // Without a selection everything goes to the end.
    c.reset();
    typeAt(c, 0, QStringLiteral("好"));
    // Cleared again before each insertion, because an insertion leaves a caret behind and the next
    // one would go there.
    select(c, -1, -1);
    EXPECT_EQ(c.insertText(QStringLiteral("的")), 1);
    select(c, -1, -1);
    c.insertEmoji(*CircleCommentEmojiCatalog::_byCode(QStringLiteral("basic/smile")));
    select(c, -1, -1);
    ASSERT_TRUE(c.insertMention(author(3, QStringLiteral("远山"))));
    EXPECT_EQ(c.text(), QStringLiteral("好的[基础表情·微笑]@远山 "));
    // 2 characters, then the 9 of the emoji token, put the at sign at 11.
    EXPECT_EQ(mentions(c), QStringList{QStringLiteral("11-14:@远山")});
    EXPECT_EQ(c.value().selectionExtent, int(c.text().size()));
    // A selection running backwards is replaced too.
    select(c, 2, 1);
    // The selection from 2 back to 1 covers the second character. One character replaces one, so
    // the mention behind it keeps its place.
    c.insertText(QStringLiteral("呀"));
    EXPECT_EQ(c.text(), QStringLiteral("好呀[基础表情·微笑]@远山 "));
    EXPECT_EQ(mentions(c), QStringList{QStringLiteral("11-14:@远山")});
}

TEST(CircleCommentTextControllerTest, TwentyUsersAtMostAndBlankNicksRefused)
{
    CircleCommentTextController c;
    // Refused in turn: a nick that is empty once trimmed, a user id of 0, and no user id at all.
    EXPECT_FALSE(c.insertMention(author(1, QStringLiteral("   "))));
    EXPECT_FALSE(c.insertMention(author(0, QStringLiteral("甲"))));
    CircleAuthorEntity noId;
    noId.nick = QStringLiteral("甲");
    EXPECT_FALSE(c.insertMention(noId));
    for (int i = 1; i <= 20; ++i) {
        select(c, -1, -1);
        ASSERT_TRUE(c.insertMention(author(i, QStringLiteral("用户%1").arg(i))));
    }
    select(c, -1, -1);
    EXPECT_FALSE(c.insertMention(author(21, QStringLiteral("用户21")))) << "a 21st user";
    // The limit counts different users, not mentions: the text now holds 21 mentions of 20 users.
    EXPECT_TRUE(c.insertMention(author(20, QStringLiteral("用户20")))) << "the 20th again";
    // Selecting one mention and choosing a new user replaces it.
    const CircleCommentMentionRange first = c.mentionRanges().first();
    select(c, first.start, first.end);
    EXPECT_TRUE(c.insertMention(author(21, QStringLiteral("用户21"))));
    QSet<qint64> users;
    for (const auto &r : c.mentionRanges()) users.insert(r.userId);
    // User 1 leaves with the selected text, so the limit has to be judged on what remains: 19
    // users plus the new one make 20. Judged before the replacement, the new user would be
    // refused.
    EXPECT_EQ(users.size(), 20);
    EXPECT_FALSE(users.contains(1));
    // The new mention is longer than the one it replaced, so the ranges behind it must have
    // shifted to still cover their own text.
    for (const auto &r : c.mentionRanges()) EXPECT_EQ(c.text().mid(r.start, r.end - r.start), r.text);
}

TEST(CircleCommentTextControllerTest, TheLengthCountsEmojiAsOne)
{
    CircleCommentTextController c;
    const QString smile = CircleCommentEmojiCatalog::_byCode(QStringLiteral("basic/smile"))->token();
    // 999 letters and a 9-character token are 1008 characters, but the token counts as one: 1000.
    typeAt(c, 0, QString(999, QLatin1Char('a')) + smile);
    EXPECT_EQ(c.contentLength(), 1000);
    // The same text is measured again without an edit, so the length has to follow the set of
    // codes as well as the text.
    c.setSupportedEmojiCodes({QStringLiteral("tirven/hello")});
    EXPECT_GT(c.contentLength(), 1000) << "an unsupported token counts every character";
    EXPECT_EQ(c.contentLength(), 999 + int(smile.size()));
    c.reset();
    EXPECT_EQ(c.supportedEmojiCodes(), QSet<QString>{QStringLiteral("tirven/hello")}) << "the codes survive a reset";
    typeAt(c, 0, QStringLiteral("👍🏽好"));
    ASSERT_TRUE(c.insertMention(author(2, QStringLiteral("青山"))));
    // The thumb and its skin tone are one grapheme made of 4 UTF-16 units. The length therefore
    // counts 2 before the mention, while the range, measured in units, starts at 4 + 1 = 5.
    EXPECT_EQ(c.contentLength(), 2 + 3 + 1) << "graphemes, the mention with its at sign, the space";
    ASSERT_EQ(c.mentionRanges().size(), 1);
    EXPECT_EQ(c.mentionRanges()[0].start, 5) << "the mention apart, in the accent colour";
    EXPECT_EQ(c.mentionRanges()[0].end, 8);
    // An unfinished composition over the first two units must leave no trace in the request: no
    // split part and no extra key.
    TextEditingValue composing = c.value();
    composing.composingStart = 0;
    composing.composingEnd = 2;
    c.setValue(composing);
    const core::Json content = c.requestContent();
    EXPECT_EQ(content.dump(),
              R"({"version":1,"parts":[{"type":"text","text":"👍🏽好"},{"type":"mention","text":"@青山","userId":2},{"type":"text","text":" "}]})");
}

class CircleCommentFieldTest : public CircleUiFixture {};

TEST_F(CircleCommentFieldTest, AnInputMethodCommitIsOneEditAndMentionsAreBlue)
{
    CircleCommentTextController c;
    auto *field = new QTextEdit(page);
    field->resize(400, 120);
    field->show();
    // Bound while both sides are empty; from here on an edit on either side is expected to show up
    // in the other.
    CircleCommentTextBinding::bind(field, c);
    int changes = 0;
    c.addListener([&] { ++changes; });

    ASSERT_TRUE(c.insertMention(author(5, QStringLiteral("青山"))));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("@青山 "));
    EXPECT_EQ(field->textCursor().position(), 4);
    // Lets pending work run first, so that the colouring is in place when the formats are read.
    advance(0);
    // These are the layout's additional formats, which affect how the block is drawn. The colour
    // is thus found there and not in the document's own character formats.
    const auto formats = field->document()->firstBlock().layout()->formats();
    ASSERT_FALSE(formats.isEmpty());
    EXPECT_EQ(formats.first().start, 0);
    EXPECT_EQ(formats.first().length, 3);
    EXPECT_EQ(formats.first().format.foreground().color(), QColor::fromRgba(0xFF0099FF));

    // A composition stays out of the model until it is committed, then is one edit.
    field->setFocus();
    changes = 0;
    // Preedit text is shown by the field but is not part of its document, so the model must still
    // hold the old text.
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QApplication::sendEvent(field, &preedit);
    EXPECT_EQ(c.text(), QStringLiteral("@青山 "));
    // A commit arrives with an empty preedit, which ends the composition and inserts the final
    // string at the caret in one step.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你好"));
    QApplication::sendEvent(field, &commit);
    EXPECT_EQ(c.text(), QStringLiteral("@青山 你好"));
    EXPECT_EQ(mentions(c), QStringList{QStringLiteral("0-3:@青山")});
    EXPECT_LE(changes, 2) << "the commit and at most a caret move";

    // Typing into the nickname in the field drops the mention and its colour.
    QTextCursor cursor = field->textCursor();
    // Position 2 lies between the two characters of the nickname. This edit starts in the widget,
    // so it tests the path from field to controller.
    cursor.setPosition(2);
    field->setTextCursor(cursor);
    field->insertPlainText(QStringLiteral("x"));
    EXPECT_TRUE(c.mentionRanges().isEmpty());
    advance(0);
    // Looks through every format of the block, since the colour could remain on a part of the old
    // range.
    bool blue = false;
    for (const auto &range : field->document()->firstBlock().layout()->formats())
        blue |= range.format.foreground().color() == QColor::fromRgba(0xFF0099FF);
    EXPECT_FALSE(blue);
}

TEST_F(CircleCommentFieldTest, Screens)
{
    for (const bool dark : {false, true}) {
        // Set before any widget of this round is built, so that they are created under the right
        // appearance.
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        for (const CircleCommentEmojiPack &pack : CircleCommentEmojiCatalog::packs()) {
            // The page is reused for each picture. Deleting a direct child takes its descendants
            // along; a recursive list would hold widgets already deleted that way.
            for (QWidget *child : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) delete child;
            auto *panel = new QWidget(page);
            panel->setAutoFillBackground(true);
            auto *grid = new QGridLayout(panel);
            grid->setSpacing(10);
            const bool sticker = pack.hasStickers();
            // Stickers are larger and carry a label, so they get fewer columns: 24 of them fill 4
            // rows of 6, while the 32 inline faces fill 4 rows of 8.
            const int columns = sticker ? 6 : 8;
            int i = 0;
            for (const CircleCommentEmoji &emoji : pack.emojis()) {
                // Created without a parent; adding it to the grid hands it to the panel, which is
                // deleted with the page's other children.
                auto *cell = new QWidget;
                auto *column = new QVBoxLayout(cell);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(2);
                column->addWidget(new CircleCommentEmojiImage(emoji, sticker ? 72 : 32), 0, Qt::AlignHCenter);
                if (sticker) {
                    auto *label = new QLabel(emoji.label());
                    // Without this QLabel guesses the format and could read a label as markup.
                    label->setTextFormat(Qt::PlainText);
                    label->setFont(ThemeUtil::uiFont(11));
                    column->addWidget(label, 0, Qt::AlignHCenter);
                }
                grid->addWidget(cell, i / columns, i % columns);
                ++i;
            }
            panel->move(20, 20);
            // The size is taken after the grid is filled, since it comes from the layout's
            // contents.
            panel->adjustSize();
            panel->show();
            shoot(QStringLiteral("circle_emoji_") + pack.id() + suffix);
        }
        for (QWidget *child : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) delete child;
        CircleCommentTextController c;
        auto *field = new QTextEdit(page);
        field->setFont(ThemeUtil::uiFont(14));
        field->setGeometry(20, 20, 520, 140);
        CircleCommentTextBinding::bind(field, c);
        // The content goes in through the controller after binding, so the picture shows what the
        // binding passes on to the field.
        c.insertText(QStringLiteral("写得真好，"));
        c.insertMention(author(5, QStringLiteral("青山")));
        c.insertText(QStringLiteral("快来看看 "));
        c.insertEmoji(*CircleCommentEmojiCatalog::_byCode(QStringLiteral("basic/smile")));
        c.insertText(QStringLiteral("\n"));
        // A nick that looks like markup has to appear in the field character by character, not as
        // bold text.
        c.insertMention(author(6, QStringLiteral("<b>远山</b>")));
        field->show();
        shoot(QStringLiteral("circle_emoji_field") + suffix);
    }
    // The loop ends in the dark appearance, so the light one is put back.
    setDark(false);
}

} // namespace
} // namespace circletest
