// A seeded fuzz of the delta model and its bridge: generated and mutated stored texts, and
// random edits. Whatever parses must write, parse again and build to the same document.
// A failure names its seed; SORV_RICHTEXT_FUZZ_SEED=<seed> repeats that run.

#include "richtext/delta.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_document.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <iostream>
#include <random>

namespace {

using FuzzRng = std::mt19937;

// Draws from 0 to n - 1, both included, so n must be at least 1. Callers that allow zero items or
// a position at the very end pass the count plus one. How engine output maps to the range is left
// to the standard library, so a seed repeats a run only with the same one.
int fuzzPick(FuzzRng &rng, int n)
{
    return int(std::uniform_int_distribution<int>(0, n - 1)(rng));
}

QString fuzzText(FuzzRng &rng, int maxLength)
{
    // The surrogate halves are separate entries, so a text can hold a lone half, a reversed couple
    // or, when 0xD800 happens to precede 0xDC00, a valid pair. The quote, the backslash and the
    // control characters need escaping in JSON.
    static const char16_t pool[] = {u'a', u'b', u' ', u'\n', u'\t', u'"', u'\\', 0x4E2D, 0x6587, 0xFFFC, 0x2028, 0xD800,
                                    0xDC00, 0x00A0, 0x0001, u'/'};
    QString out;
    const int n = fuzzPick(rng, maxLength + 1);
    for (int i = 0; i < n; ++i) {
        // An emoji takes two UTF-16 units, so maxLength counts steps, not units: a text asked for
        // with 12 can reach a size of 24.
        if (fuzzPick(rng, 10) == 0) {
            out += QStringLiteral("😀");
            continue;
        }
        out += QChar(pool[fuzzPick(rng, int(std::size(pool)))]);
    }
    return out;
}

// Above depth 2 the draw is from the first six cases, which are all scalars, and that ends the
// recursion. A value therefore nests at most three containers, each with two entries or fewer.
core::Json fuzzValue(FuzzRng &rng, int depth = 0)
{
    switch (fuzzPick(rng, depth > 2 ? 6 : 8)) {
    case 0: return true;
    case 1: return fuzzPick(rng, 2) == 0 ? core::Json(18) : core::Json(18.0);
    case 2: return "18";
    case 3: return nullptr;
    case 4: return delta_text::toJsonString(fuzzText(rng, 4));
    case 5: return -2.5;
    case 6: {
        core::Json a = core::Json::array();
        for (int i = fuzzPick(rng, 3); i > 0; --i) a.push_back(fuzzValue(rng, depth + 1));
        return a;
    }
    default: {
        core::Json o = core::Json::object();
        for (int i = fuzzPick(rng, 3); i > 0; --i) o[delta_text::toJsonString(fuzzText(rng, 3))] = fuzzValue(rng, depth + 1);
        return o;
    }
    }
}

// The lists mix JSON types and odd values for one key, as 18, 18.0, "18", "huge" and 0 for size.
// An empty list, as for mystery, makes fuzzAttribute draw an arbitrary value instead.
const std::pair<const char *, std::vector<core::Json>> kFuzzKeys[] = {
    {"bold", {true, false}},
    {"italic", {true}},
    {"size", {18, 18.0, "18", "huge", 0}},
    {"color", {"#ff0000", "bad"}},
    {"link", {"https://a.b", "javascript:x"}},
    {"script", {"sub", "super"}},
    {"code", {true}},
    {"header", {1, 3, 9}},
    {"list", {"ordered", "bullet", "checked", "unchecked", "odd"}},
    {"blockquote", {true}},
    {"code-block", {true}},
    {"indent", {1, 2, 8, 20}},
    {"align", {"center", "right"}},
    {"line-height", {1.5, 2.0}},
    {"mystery", {}},
};

// One draw in five yields no value. fuzzEdit hands that nullopt to format as it is, while
// fuzzAttributes passes JSON null to set in its place.
std::pair<QString, std::optional<core::Json>> fuzzAttribute(FuzzRng &rng)
{
    const auto &[key, values] = kFuzzKeys[fuzzPick(rng, int(std::size(kFuzzKeys)))];
    if (fuzzPick(rng, 5) == 0) return {QString::fromLatin1(key), std::nullopt};
    return {QString::fromLatin1(key), values.empty() ? fuzzValue(rng) : values[size_t(fuzzPick(rng, int(values.size())))]};
}

DeltaAttributes fuzzAttributes(FuzzRng &rng)
{
    DeltaAttributes a;
    for (int i = fuzzPick(rng, 4); i > 0; --i) {
        auto [key, value] = fuzzAttribute(rng);
        a.set(key, value.value_or(core::Json(nullptr)));
    }
    return a;
}

// Makes up to eleven inserts, about one in six an embed; texts may be empty or hold newlines. The
// final newline is ensured last, also when there were no inserts, because the tests expect exactly
// this delta back from the parser and the controller, whose text has to end in a newline.
Delta fuzzDelta(FuzzRng &rng)
{
    Delta d;
    for (int i = fuzzPick(rng, 12); i > 0; --i) {
        if (fuzzPick(rng, 6) == 0) {
            const QString type = fuzzPick(rng, 3) == 0 ? QStringLiteral("video") : QStringLiteral("image");
            d.insertEmbed({type, fuzzPick(rng, 2) ? core::Json("memo-image://x") : fuzzValue(rng)}, fuzzAttributes(rng));
        } else {
            d.insert(fuzzText(rng, 12), fuzzAttributes(rng));
        }
    }
    d.ensureFinalNewline();
    return d;
}

// Works on its own copy, so the four mutations of one document each start from the intact JSON.
// Within a call the one to three edits build on each other.
QString fuzzMutate(FuzzRng &rng, QString text)
{
    static const QString pieces[] = {QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("["), QStringLiteral("]"),
                                     QStringLiteral("\""), QStringLiteral(","), QStringLiteral(":"), QStringLiteral("\\u"),
                                     QStringLiteral("\\ud800"), QStringLiteral("1e5"), QStringLiteral("\r\n"),
                                     QStringLiteral("\u2029"), QString(QChar(0xFDD0)), QStringLiteral("null"),
                                     QStringLiteral("{\"insert\":\"x\"}"), QStringLiteral("\"retain\":1")};
    for (int i = 1 + fuzzPick(rng, 3); i > 0; --i) {
        // The position may equal the size, so that an insertion can also append. There remove has
        // nothing to take and the overwrite no character to change, hence its bounds check.
        const int at = fuzzPick(rng, int(text.size()) + 1);
        switch (fuzzPick(rng, 3)) {
        case 0: text.insert(at, pieces[fuzzPick(rng, int(std::size(pieces)))]); break;
        case 1: text.remove(at, 1 + fuzzPick(rng, 3)); break;
        default:
            if (at < text.size()) text[at] = QChar(char16_t(fuzzPick(rng, 0x80)));
            break;
        }
    }
    return text;
}

// Parse, write, parse again and build: all agree.
void fuzzCheck(const QString &text)
{
    // A text that does not parse passes, as a mutation may simply have broken the JSON. A caller
    // that needs valid text has to assert that itself.
    const std::optional<Delta> parsed = Delta::parse(text);
    if (!parsed) return;
    const QByteArray written = parsed->toJson();
    const std::optional<Delta> again = Delta::parse(written);
    ASSERT_TRUE(again.has_value()) << written.constData();
    ASSERT_EQ(*again, *parsed) << written.constData();
    // Only the two written forms are compared byte for byte. The text passed in may use other
    // spacing or escapes and still parse to the same delta.
    ASSERT_EQ(again->toJson(), written);
    RichTextController controller;
    controller.setDelta(*parsed);
    ASSERT_EQ(controller.delta(), *parsed) << written.constData() << "\n" << controller.toJson().toStdString();
    // And read afresh from the document itself.
    richtext_doc::invalidate(controller.document(), 0, controller.length());
    ASSERT_EQ(controller.delta(), *parsed) << written.constData() << "\n" << controller.toJson().toStdString();
    ASSERT_EQ(controller.plainText(), parsed->plainText());
}

// Makes one random edit within the document. The length must be at least 1, which the final
// newline provides. With length 5 and index 3 the span is 0 to 2, so index + span reaches at most
// the length and may take in that newline.
void fuzzEdit(FuzzRng &rng, RichTextController &c)
{
    const int length = c.length();
    const int index = fuzzPick(rng, length);
    const int span = fuzzPick(rng, std::min(length - index, 20) + 1);
    switch (fuzzPick(rng, 9)) {
    case 0: c.replace(index, span, fuzzText(rng, 8), fuzzAttributes(rng)); break;
    case 1:
    case 2: {
        auto [key, value] = fuzzAttribute(rng);
        c.format(index, span, key, value);
        break;
    }
    case 3: c.clearFormat(index, span); break;
    case 4: c.insertBlockEmbed(index, {QStringLiteral("image"), "memo-image://f"}, fuzzAttributes(rng)); break;
    // Undo and redo are called without asking canUndo or canRedo, so they also meet an empty
    // history.
    case 5: c.undo(); break;
    case 6: c.redo(); break;
    case 7:
        // indentSelection takes no range, so the selection set just before tells it where to work;
        // insertNewline below relies on the same step.
        c.setSelection(index, index + span);
        c.indentSelection(fuzzPick(rng, 2) ? 1 : -1);
        break;
    default:
        c.setSelection(index, index + span);
        c.insertNewline();
        break;
    }
}

} // namespace

TEST(RichTextFuzz, ParseBuildWriteAndEditAgree)
{
    bool fixed = false;
    // An unset variable or one that is no number leaves fixed false and gives a random seed.
    // Testing fixed and not the value keeps 0 usable as a seed.
    const quint32 seed = quint32(qEnvironmentVariable("SORV_RICHTEXT_FUZZ_SEED").toUInt(&fixed));
    const quint32 used = fixed ? seed : QRandomGenerator::global()->generate();
    std::cout << "rich-text fuzz seed " << used << " (SORV_RICHTEXT_FUZZ_SEED=" << used << " repeats it)" << std::endl;
    SCOPED_TRACE(testing::Message() << "SORV_RICHTEXT_FUZZ_SEED=" << used);
    // One generator feeds the whole test, so adding or removing a draw anywhere changes what a
    // known seed does from there on.
    FuzzRng rng(used);

    for (int i = 0; i < 150; ++i) {
        const Delta d = fuzzDelta(rng);
        const QString json = d.toJsonString();
        // A generated document survives unchanged.
        const std::optional<Delta> parsed = Delta::parse(json);
        ASSERT_TRUE(parsed.has_value()) << json.toStdString();
        ASSERT_EQ(*parsed, d) << json.toStdString();
        fuzzCheck(json);
        // ASSERT leaves only the function it stands in, so after a failure inside fuzzCheck the
        // test has to stop itself.
        if (HasFatalFailure()) return;
        for (int m = 0; m < 4; ++m) {
            fuzzCheck(fuzzMutate(rng, json));
            if (HasFatalFailure()) return;
        }
    }

    for (int i = 0; i < 25; ++i) {
        RichTextController c;
        c.setDelta(fuzzDelta(rng));
        for (int e = 0; e < 30; ++e) {
            fuzzEdit(rng, c);
            const Delta now = c.delta();
            // The kept whole delta, patched over the edited lines, equals a fresh read.
            ASSERT_EQ(now, richtext_doc::slice(c.document(), 0, c.length())) << now.toJsonString().toStdString();
            ASSERT_EQ(c.plainText(), now.plainText());
            ASSERT_EQ(c.length(), now.length());
            ASSERT_TRUE(now.ops().last().text.endsWith(u'\n'));
            // Asserted here because fuzzCheck, called after the loop, passes silently over a text
            // that does not parse.
            const std::optional<Delta> reparsed = Delta::parse(now.toJson());
            ASSERT_TRUE(reparsed.has_value());
            ASSERT_EQ(*reparsed, now) << now.toJsonString().toStdString();
        }
        // What the line caches answered equals a fresh read of a fresh build.
        fuzzCheck(c.toJson());
        if (HasFatalFailure()) return;
    }
}

namespace {

// Every state the history holds, undone back to the oldest, then redone to the newest,
// and which of them the controller shows (it ends there again). A step that changed
// nothing the document stores (a look only) counts as none.
std::pair<std::vector<QString>, int> fuzzHistory(RichTextController &c)
{
    // Remembers how far back the starting point lies. If 2 undos lead to the oldest state and 3
    // redos to the newest, the start is noted at the second redo and the last loop undoes once to
    // return to it.
    int undone = 0;
    while (c.canUndo()) {
        c.undo();
        ++undone;
    }
    std::vector<QString> states{c.toJson()};
    int current = 0;
    int redone = 0;
    while (c.canRedo()) {
        c.redo();
        ++redone;
        if (c.toJson() != states.back()) states.push_back(c.toJson());
        // Taken after the push, so it names the state just reached, or the entry before it if the
        // step changed nothing. With no undos the condition never holds and current stays 0.
        if (redone == undone) current = int(states.size()) - 1;
    }
    for (int i = redone; i > undone; --i) c.undo();
    return {states, current};
}

} // namespace

TEST(RichTextFuzz, ANewLookKeepsEveryUndoAndRedoState)
{
    bool fixed = false;
    const quint32 seed = quint32(qEnvironmentVariable("SORV_RICHTEXT_FUZZ_SEED").toUInt(&fixed));
    const quint32 used = fixed ? seed : QRandomGenerator::global()->generate();
    std::cout << "rich-text history fuzz seed " << used << " (SORV_RICHTEXT_FUZZ_SEED=" << used << " repeats it)"
              << std::endl;
    SCOPED_TRACE(testing::Message() << "SORV_RICHTEXT_FUZZ_SEED=" << used);
    FuzzRng rng(used);
    RichTextStyleSet larger = RichTextStyleSet::defaults();
    larger.paragraph->text.size = 23;
    for (int i = 0; i < 30; ++i) {
        RichTextController c;
        c.setDelta(fuzzDelta(rng));
        // The edits include undos, so there can be redo steps ahead of the current state as well
        // as undo steps behind it.
        for (int e = 0; e < 25; ++e) fuzzEdit(rng, c);
        const QString current = c.toJson();
        const auto before = fuzzHistory(c);
        // Walking the history must itself leave the content alone, or the comparisons after
        // restyle would blame the wrong step.
        ASSERT_EQ(c.toJson(), current);
        c.restyle(fuzzPick(rng, 2) ? larger : RichTextStyleSet::defaults(), QMarginsF(fuzzPick(rng, 40), 8, 20, 20));
        ASSERT_EQ(c.toJson(), current);
        const auto after = fuzzHistory(c);
        ASSERT_EQ(after.second, before.second);
        // Sizes are compared first because the loop indexes both lists by the length of the first.
        ASSERT_EQ(after.first.size(), before.first.size());
        for (size_t s = 0; s < before.first.size(); ++s)
            ASSERT_EQ(after.first[s], before.first[s]) << "state " << s << " of " << before.first.size();
        ASSERT_EQ(c.toJson(), current);
    }
}

// A long note read after each of many small edits (keys, line breaks joined and split,
// formats, pictures) anywhere in it: the delta patched over the edited lines is the one a
// fresh read gives, also where an edit joins or splits the long plain runs around it.
TEST(RichTextFuzz, ADeltaReadAfterEachEditEqualsAFreshRead)
{
    bool fixed = false;
    const quint32 seed = quint32(qEnvironmentVariable("SORV_RICHTEXT_FUZZ_SEED").toUInt(&fixed));
    const quint32 used = fixed ? seed : QRandomGenerator::global()->generate();
    std::cout << "rich-text read fuzz seed " << used << " (SORV_RICHTEXT_FUZZ_SEED=" << used << " repeats it)"
              << std::endl;
    SCOPED_TRACE(testing::Message() << "SORV_RICHTEXT_FUZZ_SEED=" << used);
    FuzzRng rng(used);

    Delta note;
    for (int line = 0; line < 300; ++line) {
        DeltaAttributes bold;
        bold.set(QStringLiteral("bold"), true);
        if (line % 9 == 4) note.insert(QStringLiteral("加粗"), bold);
        note.insert(QString(20 + line % 30, QChar(u'字')));
        if (line % 25 == 10) note.insertEmbed({QStringLiteral("image"), "memo-image://p"});
        DeltaAttributes lineAttrs;
        if (line % 13 == 6) lineAttrs.set(QStringLiteral("list"), "bullet");
        note.insert(QStringLiteral("\n"), lineAttrs);
    }
    RichTextController c;
    c.setDelta(note);
    ASSERT_EQ(c.delta(), note);
    for (int e = 0; e < 400; ++e) {
        const int length = c.length();
        // The position can be the final newline itself. Spans below are capped at length - 1 - at,
        // which is 0 there, so removals and formats leave that newline out: with length 100,
        // position 98 allows one character and 99 none.
        const int at = fuzzPick(rng, length);
        switch (fuzzPick(rng, 7)) {
        case 0: c.replace(at, 0, QStringLiteral("a")); break;
        case 1: c.replace(at, std::min(1, length - 1 - at), QString()); break; // may join two lines
        case 2: c.replace(at, 0, QStringLiteral("\n")); break;
        case 3: {
            const std::optional<core::Json> value = fuzzPick(rng, 2) ? std::optional<core::Json>(true) : std::nullopt;
            c.format(at, std::min(fuzzPick(rng, 40), length - 1 - at), QStringLiteral("bold"), value);
            break;
        }
        case 4: c.insertBlockEmbed(at, {QStringLiteral("image"), "memo-image://q"}); break;
        case 5: c.replace(at, std::min(fuzzPick(rng, 200), length - 1 - at), QStringLiteral("换")); break;
        default: fuzzPick(rng, 2) ? c.undo() : c.redo(); break;
        }
        // Some edits are read at once, some pile up before the next read.
        if (fuzzPick(rng, 3) == 0) continue;
        const Delta now = c.delta();
        ASSERT_EQ(now, richtext_doc::slice(c.document(), 0, c.length())) << "edit " << e;
    }
}
