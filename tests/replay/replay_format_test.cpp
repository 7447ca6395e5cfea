// Replay steps derived from two frames, applied both ways, a document walked to any
// position, and the stored forms read back with their bounds.

#include "entity/replay/replay_codec.h"
#include "entity/replay/replay_entities.h"
#include "utils/format_error.h"
#include "utils/string_util.h"

#include "core/json/json.h"
#include "core/memory_trim.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

namespace {

// The word count comes from the same StringUtil function that the tests later compare with, so a
// frame built here has a count that agrees with its text. A caret of -1 stands for a frame without
// a known caret; ReplayEdit::between puts a position in its place.
ReplayFrame replayFrame(const QString &text, qint64 caret = -1, const QString &title = QStringLiteral("第一章"),
                  qint64 time = 1000)
{
    // ReplayFrame is filled by position: title, content, caret, word count, time. The helper takes
    // the text first, so the two orders differ.
    return ReplayFrame{title, text, caret, qint64(StringUtil::getTextContentCount(text)), time};
}

// Gives the message of the FormatError that fn throws, so a test can compare the exact text shown.
// Another exception type is not caught here and fails the test. If fn returns normally, the result
// is a marker that equals none of the expected messages.
QString formatErrorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const FormatError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Tells whether a cut at this offset would part the two halves of a character outside the BMP.
// Offsets count UTF-16 units; 0 and the end of the text are ends, not cuts, and give false.
bool splitsSurrogatePair(const QString &text, qsizetype offset)
{
    return offset > 0 && offset < text.size() && text.at(offset).isLowSurrogate();
}

} // namespace

TEST(ReplayEdit, BetweenFindsTheChangedRangeAndAppliesBothWays)
{
    const QString grin = QStringLiteral("\U0001F600");  // D83D DE00
    const QString smile = QStringLiteral("\U0001F601"); // same high surrogate
    // The units are D83C DE00. Compared from the end unit by unit, this and the first emoji share
    // DE00, so a plain suffix scan would stop in the middle of the pair. The test expects the
    // changed range to widen to the whole character, as it must for the shared D83D at the front.
    const QString square = QStringLiteral("\U0001F200"); // same low surrogate
    struct Case {
        const char *name;
        ReplayFrame before;
        ReplayFrame after;
        // Offset in UTF-16 units, so text after one emoji starts at 2.
        qint64 start;
        QString removed;
        QString inserted;
        // Where the after frame has no caret (-1), the step is expected to place it at the end of
        // the inserted text: for the appended emoji, start 2 plus 2 inserted units gives 4.
        qint64 caretAfter;
        // The count goes by UTF-16 units without white space: "x", an emoji and "y" make 4, while
        // spaces, line feeds and U+3000 add nothing.
        qint64 wordsAfter;
    };
    const Case cases[] = {
        {"typing after ab", replayFrame("ab", 2), replayFrame("abc", 3), 2, "", "c", 3, 3},
        {"deleting it again", replayFrame("abc", 3), replayFrame("ab", 2), 2, "c", "", 2, 2},
        {"emoji by emoji, same high surrogate", replayFrame("x" + grin + "y", 3), replayFrame("x" + smile + "y", 3), 1, grin,
         smile, 3, 4},
        {"emoji by emoji, same low surrogate", replayFrame("x" + square + "y"), replayFrame("x" + grin + "y"), 1, square, grin,
         3, 4},
        {"emoji appended after the same emoji", replayFrame(grin), replayFrame(grin + grin), 2, "", grin, 4, 4},
        {"spaces and line feeds do not count", replayFrame("甲乙"), replayFrame("甲 \n\u3000乙"), 1, "", " \n\u3000", 4, 2},
        {"a paste over a selection", replayFrame("春眠不觉晓", 1), replayFrame("春风不觉晓", 2), 1, "眠", "风", 2, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReplayEdit edit = ReplayEdit::between(c.before, c.after, 7);
        EXPECT_EQ(edit.sequence, 7);
        EXPECT_EQ(edit.time, c.after.time);
        EXPECT_EQ(edit.start, c.start);
        EXPECT_EQ(edit.removed, c.removed);
        EXPECT_EQ(edit.inserted, c.inserted);
        // The titles are optionals that stay empty when both frames have the same title; an empty
        // title would be a different thing.
        EXPECT_FALSE(edit.titleBefore);
        EXPECT_FALSE(edit.titleAfter);
        EXPECT_EQ(edit.caretBefore, c.before.caretOffset);
        EXPECT_EQ(edit.caretAfter, c.caretAfter);
        EXPECT_EQ(edit.wordsBefore, c.before.wordCount);
        EXPECT_EQ(edit.wordsAfter, c.wordsAfter);
        // Both ends of the removed range are checked in the old text, since either one could land
        // inside a pair.
        EXPECT_FALSE(splitsSurrogatePair(c.before.content, edit.start));
        EXPECT_FALSE(splitsSurrogatePair(c.before.content, edit.start + edit.removed.size()));

        const ReplayFrame forwards = edit.apply(c.before);
        EXPECT_EQ(forwards.content, c.after.content);
        EXPECT_EQ(forwards.wordCount, c.wordsAfter);
        EXPECT_EQ(forwards.time, c.after.time);
        // A step holds only the time of its own frame. The time of the frame before it has to come
        // from the caller, here 1234.
        const ReplayFrame backwards = edit.apply(forwards, true, 1234);
        EXPECT_EQ(backwards.content, c.before.content);
        EXPECT_EQ(backwards.wordCount, c.before.wordCount);
        EXPECT_EQ(backwards.time, 1234);
    }
}

TEST(ReplayEdit, ATitleOnlyStepCarriesBothTitlesAndRestoresTheOldOne)
{
    const ReplayFrame before = replayFrame("正文", 1, QStringLiteral("旧标题"));
    const ReplayFrame after = replayFrame("正文", 1, QStringLiteral("新标题"), 2000);
    const ReplayEdit edit = ReplayEdit::between(before, after, 1);
    EXPECT_TRUE(edit.removed.isEmpty());
    EXPECT_TRUE(edit.inserted.isEmpty());
    EXPECT_EQ(edit.titleBefore, QStringLiteral("旧标题"));
    EXPECT_EQ(edit.titleAfter, QStringLiteral("新标题"));

    const ReplayFrame forwards = edit.apply(before);
    EXPECT_EQ(forwards.title, QStringLiteral("新标题"));
    const ReplayFrame backwards = edit.apply(forwards, true);
    EXPECT_EQ(backwards.title, QStringLiteral("旧标题"));
    EXPECT_EQ(backwards.time, forwards.time); // no previous time given: the frame's own
    // Sequence and time are not part of the stored text, so they are handed to decodeEdit
    // separately; with the same two values the step must compare equal.
    EXPECT_EQ(ReplayCodec::decodeEdit(ReplayCodec::encodeEdit(edit), 1, 2000), edit);
}

TEST(ReplayEdit, ApplyRefusesAFrameThatDoesNotMatchTheStep)
{
    // The step inserts "c" at offset 2. Forwards it needs a text of at least two units; backwards
    // it needs "c" at offset 2, which "abd" and "ab" do not have.
    const ReplayEdit edit = ReplayEdit::between(replayFrame("ab"), replayFrame("abc"), 1);
    const QString incomplete = QStringLiteral("这段回放数据不完整，无法还原正文");
    struct Case {
        const char *name;
        ReplayFrame frame;
        bool backwards;
        QString message;
    };
    // Text and caret stay the same here, so the title is the only thing that can fail to match.
    ReplayEdit titled = ReplayEdit::between(replayFrame("ab", 0, "甲"), replayFrame("ab", 0, "乙"), 1);
    const Case cases[] = {
        {"start beyond the text", replayFrame("a"), false, incomplete},
        {"backwards, the inserted text is missing", replayFrame("abd"), true, incomplete},
        {"backwards on a text too short", replayFrame("ab"), true, incomplete},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatErrorOf([&] { edit.apply(c.frame, c.backwards); }), c.message) << c.name;

    // The unchanged step removes nothing and so has no old text to compare. With "x" as the
    // removed text, apply finds "c" at offset 2 and must refuse; a negative start must be refused
    // too, not used as an index.
    ReplayEdit changed = edit;
    changed.removed = QStringLiteral("x"); // the text at the start differs from the expected one
    EXPECT_EQ(formatErrorOf([&] { changed.apply(replayFrame("abc")); }), incomplete);
    changed.start = -1;
    EXPECT_EQ(formatErrorOf([&] { changed.apply(replayFrame("abc")); }), incomplete);
    // The title is checked against the side the walk comes from: forwards the frame must hold the
    // old title, backwards the new one.
    EXPECT_EQ(formatErrorOf([&] { titled.apply(replayFrame("ab", 0, "丙")); }), QStringLiteral("回放标题记录不连续"));
    EXPECT_EQ(formatErrorOf([&] { titled.apply(replayFrame("ab", 0, "甲"), true); }), QStringLiteral("回放标题记录不连续"));
}

// Random edit scripts over text with CJK characters, emoji, spaces and line feeds: every
// step derived from two frames, stored and read back, walks the document to exactly
// the frames it was made from, in both directions.
TEST(ReplayDocument, SeekingThroughRandomEditScriptsGivesEveryFrameBack)
{
    const QStringList pieces = {QStringLiteral("春"), QStringLiteral("江"), QStringLiteral("a"),
                                QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("\u3000"),
                                QStringLiteral("\U0001F600"), QStringLiteral("\U0001F601"),
                                QStringLiteral("\U0001F200"), QStringLiteral("，")};
    // A fixed seed makes a failing script repeatable; SCOPED_TRACE then names its number.
    std::mt19937 random(20260105);
    // Gives 0 to n - 1, so n must be above zero. Callers that pass a size add 1, which also makes
    // the position at the end possible.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };

    for (int script = 0; script < 60; ++script) {
        SCOPED_TRACE(script);
        // Texts are built from whole pieces, so every boundary the script picks lies
        // between code points.
        QStringList units;
        // Between 0 and 7 pieces, so some scripts start from an empty text.
        for (int i = pick(8); i > 0; --i) units << pieces.at(pick(pieces.size()));
        const QString first = units.join(QString());
        QList<ReplayFrame> frames = {replayFrame(first, std::min<qint64>(pick(3), first.size()), QStringLiteral("标题"), 5000)};
        QList<ReplayEdit> edits;
        for (int step = 1; step <= 40; ++step) {
            const int at = pick(units.size() + 1);
            // Removes up to two pieces, cut down to what is left after the position; at the end of
            // the list that is 0. Together with an insertion of 0 to 2 pieces, a step may also
            // leave the text as it was.
            const int cut = std::min<int>(pick(3), units.size() - at);
            units.remove(at, cut);
            for (int i = pick(3); i > 0; --i) units.insert(at, pieces.at(pick(pieces.size())));
            QString title = frames.last().title;
            if (pick(10) == 0) title += QStringLiteral("改");
            const QString text = units.join(QString());
            const qint64 caret = pick(5) == 0 ? -1 : pick(int(text.size()) + 1);
            // The word count passed in is deliberately that of the previous frame.
            // ReplayEdit::between has to work out the new count itself, which the check on
            // wordsAfter proves.
            const ReplayFrame after{title, text, caret, frames.last().wordCount, 5000 + step * 10};
            const ReplayEdit edit = ReplayEdit::between(frames.last(), after, step);
            EXPECT_EQ(edit.wordsAfter, StringUtil::getTextContentCount(text));
            // What the recorder keeps and the store holds.
            edits << ReplayCodec::decodeEdit(ReplayCodec::encodeEdit(edit), edit.sequence, edit.time);
            // The list keeps the applied frame, not the one built above, because that one has an
            // old word count and perhaps a caret of -1. The comparisons after seek need the
            // settled values.
            frames << edit.apply(frames.last());
            EXPECT_EQ(frames.last().content, text);
            EXPECT_EQ(frames.last().title, title);
        }

        // The caller sets current to the baseline; position starts at 0, meaning no step applied
        // yet. Position n is the state after n steps, so 40 steps have 41 positions and
        // frames.at(n) is the frame for position n.
        ReplayDocument document;
        document.baseline = ReplayCodec::decodeFrame(ReplayCodec::encodeFrame(frames.first()));
        document.edits = edits;
        document.current = document.baseline;

        EXPECT_EQ(document.seek(int(edits.size())), frames.last());
        // Starting from the end, random targets make the walk go back and forth from wherever the
        // last one stopped, not only from the baseline.
        for (int i = 0; i < 5; ++i) {
            const int target = pick(int(edits.size()) + 1);
            EXPECT_EQ(document.seek(target), frames.at(target));
            EXPECT_EQ(document.position, target);
        }
        // Compared field by field, so a failure shows which part did not come back.
        const ReplayFrame back = document.seek(0);
        EXPECT_EQ(back.title, frames.first().title);
        EXPECT_EQ(back.content, frames.first().content);
        EXPECT_EQ(back.caretOffset, frames.first().caretOffset);
        EXPECT_EQ(back.wordCount, frames.first().wordCount);
        EXPECT_EQ(back.time, frames.first().time);
    }
}

// A walk over thousands of steps (more pieces than the walk keeps apart) gives the
// frames that applying the steps one by one gives, both ways.
TEST(ReplayDocument, ALongWalkGivesWhatSingleStepsGive)
{
    std::mt19937 random(7);
    QList<ReplayFrame> frames = {replayFrame(QString(500, QChar(u'文')), 0, QStringLiteral("标题"), 1000)};
    QList<ReplayEdit> edits;
    for (int step = 1; step <= 5000; ++step) {
        QString text = frames.last().content;
        // The bound is size + 1, so an insertion may also go at the very end. Deletion needs a
        // character at the position, hence the extra check below; without one the step inserts
        // instead.
        const qsizetype at = qsizetype(random() % unsigned(text.size() + 1));
        if (step % 7 == 0 && at < text.size())
            text.remove(at, 1);
        else
            text.insert(at, QChar(u'一' + step % 50));
        // The caret is the place of the edit and the word count is again the previous one, left
        // for ReplayEdit::between to correct.
        const ReplayFrame after{frames.last().title, text, at, frames.last().wordCount, 1000 + step};
        edits << ReplayEdit::between(frames.last(), after, step);
        frames << edits.last().apply(frames.last());
    }
    ReplayDocument document;
    document.baseline = frames.first();
    document.current = document.baseline;
    document.edits = edits;
    EXPECT_EQ(document.seek(5000), frames.last());
    // Goes back 3766 steps in one walk, then the remaining 1234 to the baseline.
    EXPECT_EQ(document.seek(1234), frames.at(1234));
    EXPECT_EQ(document.seek(0), frames.first());
}

TEST(ReplayDocument, SeekOutsideTheStepsIsARangeErrorAndABrokenStepKeepsThePosition)
{
    ReplayDocument document;
    document.baseline = replayFrame("ab", 2);
    document.current = document.baseline;
    document.edits = {ReplayEdit::between(replayFrame("ab"), replayFrame("abc", -1, "第一章", 2000), 1),
                      ReplayEdit::between(replayFrame("abc"), replayFrame("abcd", -1, "第一章", 3000), 2)};
    // With two steps the valid positions are 0 to 2. A position outside them is a mistake of the
    // caller and has its own exception type, apart from the FormatError for damaged data.
    EXPECT_THROW(document.seek(-1), std::out_of_range);
    EXPECT_THROW(document.seek(3), std::out_of_range);
    EXPECT_EQ(document.position, 0);

    // Walking back, each frame takes the time of the step before it.
    document.seek(2);
    EXPECT_EQ(document.seek(1).time, 2000);
    EXPECT_EQ(document.seek(0).time, 1000);

    // Only the second step is broken, and the document stands at 0. The first step still applies,
    // the second finds no "zz" at offset 3 of "abc", so the document stays at position 1 with the
    // text of that step and does not return to 0.
    document.edits[1].removed = QStringLiteral("zz");
    EXPECT_EQ(formatErrorOf([&] { document.seek(2); }), QStringLiteral("这段回放数据不完整，无法还原正文"));
    EXPECT_EQ(document.position, 1);
    EXPECT_EQ(document.current.content, QStringLiteral("abc"));
}

TEST(ReplayCodec, StoredFormsOfAnotherVersionOrBeyondTheBoundAreRefused)
{
    const QString unsupported = QStringLiteral("不支持的回放数据版本");
    // Nine elements where a step has ten: a wrong length is reported like a wrong version. The
    // next case has the right length but 2 as its version.
    EXPECT_EQ(formatErrorOf([] { ReplayCodec::decodeEdit(QStringLiteral("[1,0,\"\",\"\",null,null,0,0,0]"), 1, 0); }),
              unsupported);
    EXPECT_EQ(formatErrorOf([] { ReplayCodec::decodeEdit(QStringLiteral("[2,0,\"\",\"\",null,null,0,0,0,0]"), 1, 0); }),
              unsupported);
    EXPECT_EQ(formatErrorOf([] { ReplayCodec::decodeFrame(QByteArray("not gzip")); }), unsupported);

    // A small gzip stream that inflates far beyond any chapter (128 MiB of zeros and
    // more) is refused while it is inflated, not after.
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of a zlib one. The
    // assertion ends the test early, as the deflate loop needs an initialised stream.
    ASSERT_EQ(deflateInit2(&zs, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray packed;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    // Runs 129 times over the same 1 MiB block, which makes 129 MiB, just past 128 MiB. Only the
    // last round finishes the stream, so the result is one complete gzip stream.
    for (int i = 0; i <= 128; ++i) {
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
        zs.avail_in = uInt(zeros.size());
        const int flush = i == 128 ? Z_FINISH : Z_NO_FLUSH;
        // A full output chunk means deflate may hold more, so it is called again until room is
        // left over; only the part of the chunk that was filled is appended.
        do {
            zs.next_out = reinterpret_cast<Bytef *>(chunk.data());
            zs.avail_out = uInt(chunk.size());
            deflate(&zs, flush);
            packed.append(chunk.constData(), chunk.size() - qsizetype(zs.avail_out));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    // The packed form stays below 1 MiB, so its own size gives no hint of what it inflates to.
    ASSERT_LT(packed.size(), 1 << 20);
    EXPECT_EQ(formatErrorOf([&] { ReplayCodec::decodeFrame(packed); }), QStringLiteral("回放数据过大，无法读取"));

    // The bound must not hit real text: 200000 characters are about 600 KB of UTF-8 and still read
    // back unchanged.
    const ReplayFrame big = replayFrame(QString(200000, QChar(u'字')), 5);
    EXPECT_EQ(ReplayCodec::decodeFrame(ReplayCodec::encodeFrame(big)), big);
}

// Baselines are compressed in pieces and the pieces of the last frames reused: whatever
// the edits between two frames, each reads back as itself, and the stored form stays one
// ordinary gzip stream of the JSON the library writes.
TEST(ReplayCodec, BaselinesOfEditedFramesAreOrdinaryGzipOfTheSameJson)
{
    std::mt19937 rng(20261217);
    // Two ideographic spaces and 200 to 1999 characters from U+4E00 to U+59B7, a range with no
    // surrogates and nothing that JSON escapes.
    auto paragraph = [&rng] {
        QString p = QStringLiteral("\u3000\u3000");
        const int n = 200 + int(rng() % 1800);
        for (int i = 0; i < n; ++i) p += QChar(char16_t(0x4E00 + rng() % 3000));
        return p;
    };
    QStringList paragraphs;
    for (int i = 0; i < 200; ++i) paragraphs << paragraph();
    // What the library's writer makes of the frame, inflated by zlib as any reader would.
    auto inflated = [](const QByteArray &packed) {
        z_stream zs{};
        EXPECT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
        // The buffer is large enough for the whole result, so a single inflate call with Z_FINISH
        // must reach the end of the stream.
        QByteArray out(64 * 1024 * 1024, Qt::Uninitialized);
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
        zs.avail_in = uInt(packed.size());
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
        // zlib stops after the first gzip member. Input left over here would mean that the pieces
        // were stored as several members and not as one stream.
        EXPECT_EQ(zs.avail_in, 0u);
        out.truncate(out.size() - qsizetype(zs.avail_out));
        inflateEnd(&zs);
        return out;
    };
    auto libraryJson = [](const ReplayFrame &f) {
        const nlohmann::json array = nlohmann::json::array(
            {1, f.title.toStdString(), f.content.toStdString(), f.caretOffset, f.wordCount, f.time});
        return QByteArray::fromStdString(array.dump());
    };
    for (int round = 0; round < 12; ++round) {
        // Each kind of edit comes up three times in the 12 rounds. One paragraph is added and one
        // removed per cycle, so the list never runs empty.
        switch (round % 4) {
        case 0: paragraphs.last() += QStringLiteral("字"); break;                              // typing at the end
        case 1: paragraphs[int(rng() % paragraphs.size())] += QStringLiteral("，又"); break;   // in the middle
        case 2: paragraphs.insert(int(rng() % paragraphs.size()), paragraph()); break;        // a new paragraph
        case 3: paragraphs.removeAt(int(rng() % paragraphs.size())); break;
        }
        // Characters the JSON must escape, and a pair of surrogates.
        const QString title = round == 5 ? QStringLiteral("第\"一\\章\t\u0001\U0001F600") : QStringLiteral("第一章");
        // The round is also the caret, so the numbers behind the text change as well. The title
        // stands before the text in the JSON, so the longer title of round 5 shifts all that
        // follows it.
        const ReplayFrame frame = replayFrame(paragraphs.join(QLatin1Char('\n')) + (round == 7 ? QStringLiteral("\r\b\f") : QString()), round);
        ReplayFrame titled = frame;
        titled.title = title;
        // Now and then the thread lets go of its working buffers, as after a pause.
        if (round % 3 == 2) core::releaseKeptBuffers();
        const QByteArray packed = ReplayCodec::encodeFrame(titled);
        EXPECT_EQ(ReplayCodec::decodeFrame(packed), titled) << round;
        EXPECT_EQ(inflated(packed), libraryJson(titled)) << round;
    }
    // A chapter without line breaks and an empty one.
    for (const QString &content : {QString(300000, QChar(u'长')), QString()}) {
        const ReplayFrame frame = replayFrame(content, 1);
        EXPECT_EQ(inflated(ReplayCodec::encodeFrame(frame)), libraryJson(frame));
    }
}

// A step's stored text is what the JSON library writes for it, byte for byte, whatever
// its texts hold (escapes, control characters, surrogate pairs, a lone surrogate), and
// it reads back as the step.
TEST(ReplayCodec, StepsAreStoredAsTheLibrarysJsonText)
{
    // A high surrogate without its partner has no UTF-8 form; Qt writes a replacement character
    // instead. The JSON library therefore gets valid input, but the original text cannot be read
    // back.
    const QString lone = QString(QChar(char16_t(0xD800))) + QStringLiteral("后");
    struct Case {
        const char *name;
        QString removed;
        QString inserted;
        std::optional<QString> titleBefore;
        std::optional<QString> titleAfter;
    };
    const Case cases[] = {
        {"a key", QString(), QStringLiteral("字"), std::nullopt, std::nullopt},
        {"escapes", QStringLiteral("\"引\"\\"), QStringLiteral("\n\r\t\b\f\u0001\u001f\u007f/"), std::nullopt,
         std::nullopt},
        {"a pair and a title", QStringLiteral("\U0001F600"), QString(), QStringLiteral("旧"), QStringLiteral("新\"")},
        {"a lone surrogate", lone, QStringLiteral("x"), std::nullopt, std::nullopt},
        {"a long paste", QString(), QString(5000, QChar(u'长')) + QStringLiteral("\n"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled by hand and not derived from frames, so the numbers fit no real text. The codec
        // has to store them as they are, including a word count of -1.
        ReplayEdit edit;
        edit.sequence = 3;
        edit.time = 1767574800123;
        edit.start = 12345;
        edit.removed = c.removed;
        edit.inserted = c.inserted;
        edit.titleBefore = c.titleBefore;
        edit.titleAfter = c.titleAfter;
        edit.caretBefore = 12345;
        edit.caretAfter = 12346;
        edit.wordsBefore = 900000;
        edit.wordsAfter = -1;
        // A missing title is stored as null, which keeps it apart from an empty string.
        auto optional = [](const std::optional<QString> &v) {
            return v ? nlohmann::json(v->toStdString()) : nlohmann::json(nullptr);
        };
        const nlohmann::json library = nlohmann::json::array(
            {1, edit.start, edit.removed.toStdString(), edit.inserted.toStdString(), optional(edit.titleBefore),
             optional(edit.titleAfter), edit.caretBefore, edit.caretAfter, edit.wordsBefore, edit.wordsAfter});
        const QByteArray utf8 = ReplayCodec::encodeEditUtf8(edit);
        EXPECT_EQ(utf8, QByteArray::fromStdString(library.dump()));
        EXPECT_EQ(ReplayCodec::encodeEdit(edit), QString::fromUtf8(utf8));
        const ReplayEdit back = ReplayCodec::decodeEdit(QString::fromUtf8(utf8), edit.sequence, edit.time);
        // The stored bytes are still checked for the lone surrogate above; only the comparison
        // with the original step is left out.
        if (c.removed != lone) EXPECT_EQ(back, edit);
    }
}

// Long baselines are packed as their JSON is written, a piece at a time: whatever the
// text (no line break at all, a break every few characters, a lone surrogate far in,
// escapes at the pieces' edges), the stored form inflates to the JSON the library writes.
TEST(ReplayCodec, LongBaselinesOfAnyShapeInflateToTheLibrarysJson)
{
    auto inflated = [](const QByteArray &packed) {
        z_stream zs{};
        EXPECT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
        QByteArray out(32 * 1024 * 1024, Qt::Uninitialized);
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
        zs.avail_in = uInt(packed.size());
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
        out.truncate(out.size() - qsizetype(zs.avail_out));
        inflateEnd(&zs);
        return out;
    };
    QString lone = QString(700000, QChar(u'长'));
    // A low surrogate with no high one before it, behind 650000 characters of three UTF-8 bytes
    // each, so about 1.95 MB into the text.
    lone[650000] = QChar(char16_t(0xDC01));
    QString controls;
    // The control character wins where both rules match, as at 35. It takes six bytes in JSON, the
    // quote two and the other character three, so escapes fall at constantly shifting offsets.
    for (int i = 0; i < 300000; ++i) controls += QChar(char16_t(i % 7 == 0 ? 0x01 : (i % 5 == 0 ? u'"' : u'文')));
    const struct Case {
        const char *name;
        QString text;
    } cases[] = {
        {"no line break", QString(900000, QChar(u'无'))},
        {"a break every few characters", QStringLiteral("短句。\n").repeated(200000)},
        {"a lone surrogate far in", lone},
        {"escapes everywhere", controls},
        {"ASCII", QStringLiteral("plain text, no breaks; ").repeated(40000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Caret, word count and time are plain small numbers. The count of 4 does not fit the
        // text, so the frame compares equal after decoding only if the codec keeps the stored
        // count and does not recount.
        const ReplayFrame frame{QStringLiteral("第一章"), c.text, 3, 4, 5};
        const nlohmann::json library = nlohmann::json::array(
            {1, frame.title.toStdString(), frame.content.toStdString(), frame.caretOffset, frame.wordCount, frame.time});
        // Twice: the second time from the pieces the first one packed.
        for (int pass = 0; pass < 2; ++pass) {
            const QByteArray packed = ReplayCodec::encodeFrame(frame);
            EXPECT_EQ(inflated(packed), QByteArray::fromStdString(library.dump())) << "pass " << pass;
        }
        if (c.text != lone) EXPECT_EQ(ReplayCodec::decodeFrame(ReplayCodec::encodeFrame(frame)), frame);
    }
}
