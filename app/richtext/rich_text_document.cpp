/*
 * Writes a delta into a QTextDocument and reads it back, then sizes and paints the embeds in it.
 * Each format carries its source attributes as a custom property beside the look computed from
 * them, and reading back uses those properties, never fonts or margins. Reading is cached per line
 * in the block's user data and, after keepDeltaCache, for the whole document too. Both caches
 * depend on invalidate being called after an edit and before the next toDelta. Embeds are single
 * object characters; the object handler at the end gives each to the builder for its type or draws
 * a plain box.
 */
#include "richtext/rich_text_document.h"

#include "utils/theme_util.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QTextFragment>
#include <QTextFrame>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The operations of one line, kept until the line changes.
class RichTextLineCache : public QTextBlockUserData {
public:
    // The line's own operations, its closing "\n" with the line attributes included, in document
    // order.
    QList<DeltaOp> ops;
    // False means `ops` must be read from the block again; a cache object made during reading
    // starts that way.
    bool valid = false;
};

// Empty attributes give an empty key rather than "{}"; RichTextFormatCache tests for that
// emptiness to take its shortcut for plain text.
QByteArray richTextAttrsKey(const DeltaAttributes &a)
{
    return a.isEmpty() ? QByteArray() : a.toJson();
}

// Strict on type: a missing value, the number 1 or the string "true" all count as off.
bool richTextIsTrue(const core::Json *v)
{
    return v && v->is_boolean() && v->get<bool>();
}

QString richTextText(const core::Json *v)
{
    return v ? delta_text::stringOf(*v) : QString();
}

// The kind of block a line is.
const RichTextBlockStyle *richTextLineBlock(const DeltaAttributes &line, const RichTextStyleSet &s, bool *runKind)
{
    *runKind = false;
    // The order of these tests is the precedence when a line carries several kinds: header, code,
    // quote, list, then paragraph. A kind the style set has no style for is passed over, so a
    // header of an unstyled level on a list line gets the list look. The result points into `s`,
    // which must outlive it.
    if (const int level = richtext_keys::headerLevel(line.value(u"header"))) {
        if (s.headers[level - 1]) return &*s.headers[level - 1];
    }
    if (richTextIsTrue(line.value(u"code-block")) && s.code) {
        *runKind = true;
        return &*s.code;
    }
    if (richTextIsTrue(line.value(u"blockquote")) && s.quote) {
        *runKind = true;
        return &*s.quote;
    }
    const QString list = richTextText(line.value(u"list"));
    if (!list.isEmpty() && s.lists) {
        *runKind = true;
        return &*s.lists;
    }
    // Null when nothing matched and the set has no paragraph style; callers have to test for it.
    return s.paragraph ? &*s.paragraph : nullptr;
}

// Null for a missing, non-numeric or unlisted height such as 1.2. A non-null result can still
// point at an empty optional, so callers test both the pointer and what it points to.
const std::optional<RichTextBlockStyle> *richTextLineHeightSlot(const DeltaAttributes &line, const RichTextStyleSet &s)
{
    const core::Json *v = line.value(u"line-height");
    if (!v || !v->is_number()) return nullptr;
    const double h = v->get<double>();
    // Compared with a tolerance because values like 1.15 have no exact binary form.
    if (std::abs(h - 1.0) < 1e-9) return &s.lineHeightNormal;
    if (std::abs(h - 1.15) < 1e-9) return &s.lineHeightTight;
    if (std::abs(h - 1.5) < 1e-9) return &s.lineHeightOneAndHalf;
    if (std::abs(h - 2.0) < 1e-9) return &s.lineHeightDouble;
    return nullptr;
}

} // namespace

namespace richtext_doc {

DeltaAttributes inlineAttributes(const QTextCharFormat &format)
{
    const QVariant v = format.property(kInlineAttributes);
    return v.isValid() ? v.value<DeltaAttributes>() : DeltaAttributes();
}

// Needs both the object type and the stored embed; a format with just one of them reads as
// ordinary text.
std::optional<DeltaEmbed> embedOf(const QTextCharFormat &format)
{
    if (format.objectType() != kEmbedObjectType) return std::nullopt;
    const QVariant v = format.property(kEmbed);
    if (!v.isValid()) return std::nullopt;
    return v.value<DeltaEmbed>();
}

DeltaAttributes lineAttributes(const QTextBlockFormat &format)
{
    const QVariant v = format.property(kLineAttributes);
    return v.isValid() ? v.value<DeltaAttributes>() : DeltaAttributes();
}

DeltaAttributes lineAttributes(const QTextBlock &block)
{
    return lineAttributes(block.blockFormat());
}

// Layers the text style of a line: paragraph as the base, then the line's kind, then its line
// height, later layers overriding. charFormat and blockFormat both start here, so the font size
// and the spacing derived from it agree.
RichTextTextStyle lineTextStyle(const DeltaAttributes &line, const RichTextStyleSet &styles)
{
    RichTextTextStyle t = styles.paragraph ? styles.paragraph->text : RichTextTextStyle{};
    bool run = false;
    const RichTextBlockStyle *block = richTextLineBlock(line, styles, &run);
    // Compares addresses: when the line's kind is the paragraph style itself, it is already the
    // base and is not merged a second time.
    if (block && !(styles.paragraph && block == &*styles.paragraph)) t = t.merged(block->text);
    if (const auto *slot = richTextLineHeightSlot(line, styles); slot && *slot) t = t.merged((*slot)->text);
    return t;
}

// Builds the look of a run by applying its attributes over the line's text style in the order
// entries() gives them, so for two keys that set the same property the later one wins. Keys
// without a branch change nothing here by themselves but are still stored in the format, which
// lets them survive a round trip.
QTextCharFormat charFormat(const DeltaAttributes &attributes, const DeltaAttributes &line, const RichTextStyleSet &s,
                           const DeltaEmbed *embed)
{
    RichTextTextStyle t = lineTextStyle(line, s);
    // The header level picks the variant of the inline code style further down.
    const int level = richtext_keys::headerLevel(line.value(u"header"));
    std::optional<QTextCharFormat::VerticalAlignment> valign;
    QString link;
    for (const auto &[key, value] : attributes.entries()) {
        const bool on = value.is_boolean() && value.get<bool>();
        if (key == u"bold") {
            // A style from the set replaces the built-in bold altogether; the plain weight serves
            // only when the set has none. Italic, underline and strike work the same way.
            if (on) t = t.merged(s.bold.value_or(RichTextTextStyle{.weight = QFont::Bold}));
        } else if (key == u"italic") {
            if (on) t = t.merged(s.italic.value_or(RichTextTextStyle{.italic = true}));
        } else if (key == u"underline") {
            if (on) t = t.merged(s.underline.value_or(RichTextTextStyle{.underline = true}));
        } else if (key == u"strike") {
            if (on) t = t.merged(s.strike.value_or(RichTextTextStyle{.strike = true}));
        } else if (key == u"script") {
            const QString v = delta_text::stringOf(value);
            if (v == u"sub") {
                valign = QTextCharFormat::AlignSubScript;
                if (s.subscript) t = t.merged(*s.subscript);
            } else if (v == u"super") {
                valign = QTextCharFormat::AlignSuperScript;
                if (s.superscript) t = t.merged(*s.superscript);
            }
        } else if (key == u"font") {
            const QString v = delta_text::stringOf(value).trimmed();
            if (!v.isEmpty()) t.family = v;
        } else if (key == u"size") {
            // A named size counts only if the set styles it; otherwise the value is tried as a
            // number and capped at 400. A size of 1000 is shown at 400, while the stored attribute
            // keeps 1000.
            const QString named = delta_text::stringOf(value);
            if (named == u"small" && s.sizeSmall) t = t.merged(*s.sizeSmall);
            else if (named == u"large" && s.sizeLarge) t = t.merged(*s.sizeLarge);
            else if (named == u"huge" && s.sizeHuge) t = t.merged(*s.sizeHuge);
            else if (const auto px = richtext_keys::numericSize(value)) t.size = std::min(*px, 400.0);
        } else if (key == u"small") {
            if (on && s.small) t = t.merged(*s.small);
        } else if (key == u"color") {
            // A colour that QColor can't parse leaves the inherited one in place instead of
            // turning the text black.
            const QColor c(delta_text::stringOf(value).trimmed());
            if (c.isValid()) t.color = c;
        } else if (key == u"background") {
            const QColor c(delta_text::stringOf(value).trimmed());
            if (c.isValid()) t.background = c;
        } else if (key == u"code") {
            if (on && s.inlineCode) {
                const RichTextInlineCodeStyle &code = *s.inlineCode;
                const std::optional<RichTextTextStyle> &variant =
                    level == 1 ? code.header1 : level == 2 ? code.header2 : level == 3 ? code.header3 : std::nullopt;
                // The header variant goes over the base code style, so it need only hold what
                // differs. Outside header levels 1 to 3 the base is used alone.
                t = t.merged(variant ? code.base.merged(*variant) : code.base);
                if (code.background.isValid()) t.background = code.background;
            }
        } else if (key == u"valign") {
            // An inline embed centred on the text's middle instead of standing on its baseline.
            if (embed && delta_text::stringOf(value) == u"middle") valign = QTextCharFormat::AlignMiddle;
        } else if (key == u"link") {
            link = delta_text::stringOf(value);
            if (s.link) t = t.merged(*s.link);
        }
        // The set's hook runs after the built-in handling of the same key and so overrides it, and
        // it also sees keys that have no branch above. A later key can still override what it
        // returns.
        if (s.inlineStyle) t = t.merged(s.inlineStyle(key, value));
    }
    QTextCharFormat f;
    // Line height is a matter of the block: blockFormat turns it into line spacing, so it is
    // dropped before the character format is filled.
    t.lineHeight.reset();
    t.applyTo(f);
    if (valign) f.setVerticalAlignment(*valign);
    // A link attribute with an empty address still makes an anchor, with an empty href.
    if (!link.isEmpty() || attributes.contains(u"link")) {
        f.setAnchor(true);
        f.setAnchorHref(link);
    }
    // This copy is what inlineAttributes reads back. A format made without it would show its look
    // but come back from the document as plain text.
    if (!attributes.isEmpty()) f.setProperty(kInlineAttributes, QVariant::fromValue(attributes));
    if (embed) {
        // The object type makes Qt's layout ask the registered handler for size and painting; the
        // embed stored next tells that handler what to draw.
        f.setObjectType(kEmbedObjectType);
        f.setProperty(kEmbed, QVariant::fromValue(*embed));
    }
    return f;
}

// Turns line attributes into margins, spacing and alignment, and stores the attributes themselves
// for reading back. Without a block style the margins start at zero, and indent and list marker
// still add to the left one.
QTextBlockFormat blockFormat(const DeltaAttributes &line, const RichTextStyleSet &s)
{
    QTextBlockFormat f;
    bool run = false;
    const RichTextBlockStyle *block = richTextLineBlock(line, s, &run);
    // Gives the line height and size for the spacing set below. Height 1.5 at size 16 puts (1.5 -
    // 1) * 16 = 8 between lines; a height below 1 gives 0, and with no known size no spacing is
    // set.
    const RichTextTextStyle text = lineTextStyle(line, s);
    double left = 0, right = 0, top = 0, bottom = 0;
    if (block) {
        // The `horizontal` pair is read with its top as the left margin and its bottom as the
        // right one.
        left = block->horizontal.top;
        right = block->horizontal.bottom;
        // Code, quote and list lines (`run`) get only their per-line margin; `vertical` is added
        // for headers and paragraphs alone, since on every line of a run it would pull the run
        // apart.
        top = block->line.top + (run ? 0 : block->vertical.top);
        bottom = block->line.bottom + (run ? 0 : block->vertical.bottom);
    }
    if (const core::Json *indent = line.value(u"indent"); indent && indent->is_number_integer()) {
        // Only levels 1 to 8 move the line: level 3 with an indent width of 20 adds 60. Any other
        // integer adds nothing but stays in the stored attributes.
        const auto level = indent->get<std::int64_t>();
        if (level >= 1 && level <= 8) left += double(level) * s.indentWidthOr();
    }
    // Any non-empty list value reserves room for the marker, on top of the indent.
    if (!richTextText(line.value(u"list")).isEmpty()) left += s.markerWidthOr();
    f.setLeftMargin(left);
    f.setRightMargin(right);
    f.setTopMargin(top);
    f.setBottomMargin(bottom);
    // Extra space between lines rather than a multiple of the line: a line that holds a
    // picture keeps the picture's height.
    if (text.lineHeight && *text.lineHeight > 0 && text.size)
        f.setLineHeight(std::max(0.0, (*text.lineHeight - 1.0) * *text.size), QTextBlockFormat::LineDistanceHeight);
    const QString align = richTextText(line.value(u"align"));
    if (align == u"center") f.setAlignment(Qt::AlignHCenter);
    else if (align == u"right") f.setAlignment(Qt::AlignRight);
    else if (align == u"justify") f.setAlignment(Qt::AlignJustify);
    else f.setAlignment(Qt::AlignLeft);
    if (!line.isEmpty()) f.setProperty(kLineAttributes, QVariant::fromValue(line));
    return f;
}

namespace {

// A stretch of one line that shares one operation. `op` points into the caller's operation list,
// which has to stay unchanged until the piece has been emitted.
struct RichTextPiece {
    QString text;
    const DeltaOp *op = nullptr; // for its attributes and embed
};

// Formats made during one build or insertion, so that runs with equal attributes on equal lines
// share the work. It holds the style set by reference and has no way to drop entries, so it must
// not outlive that set or a change to it.
class RichTextFormatCache {
public:
    explicit RichTextFormatCache(const RichTextStyleSet &s) : m_styles(s) {}
    QTextCharFormat format(const DeltaOp &op, const DeltaAttributes &line, const QByteArray &lineKey)
    {
        // Embeds bypass the cache: the key covers attributes only, and two embeds with equal
        // attributes would otherwise get the same format and so the same embed.
        if (op.embed) return charFormat(op.attributes, line, m_styles, &*op.embed);
        // The commonest run, plain text on a plain line, skips both the JSON key and the hash
        // lookup.
        if (op.attributes.isEmpty() && lineKey.isEmpty()) {
            if (!m_plain) m_plain = charFormat({}, {}, m_styles);
            return *m_plain;
        }
        // The separator keeps the two halves apart: bold text on a plain line gives `{...}|`, the
        // same attributes on the line give `|{...}`.
        const QByteArray key = richTextAttrsKey(op.attributes) + '|' + lineKey;
        auto it = m_formats.constFind(key);
        if (it != m_formats.constEnd()) return *it;
        return *m_formats.insert(key, charFormat(op.attributes, line, m_styles));
    }
    // The block format and the block's own character format of a line.
    const std::pair<QTextBlockFormat, QTextCharFormat> &line(const DeltaAttributes &line, const QByteArray &lineKey)
    {
        // The returned reference points into the hash and holds until the next line with a new key
        // is added. format() fills another hash, so emitting pieces in between does not disturb
        // it.
        auto it = m_lines.constFind(lineKey);
        if (it != m_lines.constEnd()) return *it;
        return *m_lines.insert(lineKey, {blockFormat(line, m_styles), charFormat({}, line, m_styles)});
    }

private:
    const RichTextStyleSet &m_styles;
    QHash<QByteArray, QTextCharFormat> m_formats;
    QHash<QByteArray, std::pair<QTextBlockFormat, QTextCharFormat>> m_lines;
    std::optional<QTextCharFormat> m_plain;
};

// Inserts the waiting pieces at the cursor. An embed becomes exactly one U+FFFC character, which
// keeps document positions equal to delta offsets.
void richTextEmitPieces(QTextCursor &c, const QList<RichTextPiece> &pieces, const DeltaAttributes &line,
                        const QByteArray &lineKey, RichTextFormatCache &cache)
{
    for (const RichTextPiece &p : pieces) {
        const QTextCharFormat f = cache.format(*p.op, line, lineKey);
        c.insertText(p.op->embed ? QString(QChar(Delta::kEmbedChar)) : p.text, f);
    }
}

} // namespace

// Writes from the start of the document and clears nothing, so it expects an empty one. All of it
// lies in one edit block, which makes it a single change for layout and for listeners.
void build(QTextDocument *document, const Delta &delta, const RichTextStyleSet &styles)
{
    QTextCursor c(document);
    c.beginEditBlock();
    RichTextFormatCache cache(styles);
    QList<RichTextPiece> pieces;
    bool first = true;
    // A line's formats are known at its line break: its pieces wait until then, and the
    // line is made with its formats in one step.
    auto flushLine = [&](const DeltaAttributes &line) {
        const QByteArray lineKey = richTextAttrsKey(line);
        const auto &[blockFormat, blockCharFormat] = cache.line(line, lineKey);
        // A new document already has one block, so the first line takes that over. Inserting a
        // block for it would leave an empty line at the top.
        if (first) {
            c.setBlockFormat(blockFormat);
            c.setBlockCharFormat(blockCharFormat);
        } else {
            c.insertBlock(blockFormat, blockCharFormat);
        }
        first = false;
        richTextEmitPieces(c, pieces, line, lineKey, cache);
        // The line's operations are known here: reading the document back starts warm.
        Delta ops;
        // Goes through a Delta instead of copying the pieces, so the cached operations have the
        // form richTextLineOps would produce by the same calls.
        for (const RichTextPiece &p : std::as_const(pieces)) {
            if (p.op->embed) ops.insertEmbed(*p.op->embed, p.op->attributes);
            else ops.insert(p.text, p.op->attributes);
        }
        ops.insert(QStringLiteral("\n"), line);
        auto *lineCache = new RichTextLineCache;
        lineCache->ops = ops.ops();
        lineCache->valid = true;
        // The block takes ownership of the cache and deletes it along with itself.
        c.block().setUserData(lineCache);
        pieces.clear();
    };
    // A line's attributes sit on the operation holding its "\n". For "a\nb" followed by "\n" with
    // header 1, "a" is flushed with the first operation's attributes, while "b" waits and becomes
    // the header.
    for (const DeltaOp &op : delta.ops()) {
        if (op.embed) {
            pieces.append({QString(), &op});
            continue;
        }
        const QString &text = op.text;
        qsizetype start = 0;
        for (;;) {
            const qsizetype nl = text.indexOf(u'\n', start);
            const qsizetype end = nl < 0 ? text.size() : nl;
            // An operation without any line break is taken as it is, sharing its string instead of
            // copying it.
            if (end > start) pieces.append({start == 0 && nl < 0 ? text : text.mid(start, end - start), &op});
            if (nl < 0) break;
            flushLine(op.attributes);
            start = nl + 1;
        }
    }
    if (!pieces.isEmpty()) {
        if (!first) c.insertBlock();
        richTextEmitPieces(c, pieces, {}, QByteArray(), cache);
    }
    c.endEditBlock();
}

// Computes the look of a line again from its stored attributes, leaving the attributes as they
// are. It opens no edit block, so a caller that wants one undo step must have one open; the same
// goes for setLineAttributes and insertOps.
void relookBlock(QTextDocument *document, const QTextBlock &block, const RichTextStyleSet &styles)
{
    const DeltaAttributes line = lineAttributes(block);
    QTextCursor c(document);
    c.setPosition(block.position());
    c.setBlockFormat(blockFormat(line, styles));
    c.setBlockCharFormat(charFormat({}, line, styles));
    struct Range {
        int from, to;
        QTextCharFormat format;
    };
    // The ranges are collected before any is changed, because setting a format can split or join
    // the fragments being walked.
    QList<Range> ranges;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat old = f.charFormat();
        const std::optional<DeltaEmbed> embed = embedOf(old);
        // The embed is handed on because setCharFormat below replaces the whole format; without it
        // the character would lose its object type and turn into text.
        ranges.append({f.position(), f.position() + f.length(),
                       charFormat(inlineAttributes(old), line, styles, embed ? &*embed : nullptr)});
    }
    for (const Range &r : ranges) {
        c.setPosition(r.from);
        c.setPosition(r.to, QTextCursor::KeepAnchor);
        c.setCharFormat(r.format);
    }
}

// Stores the new attributes first and then restyles, since relookBlock takes them from the block.
// This replaces the whole set of line attributes; to change one key, pass the old set with that
// key altered.
void setLineAttributes(QTextDocument *document, const QTextBlock &block, const DeltaAttributes &line,
                       const RichTextStyleSet &styles)
{
    QTextCursor c(document);
    c.setPosition(block.position());
    QTextBlockFormat f = block.blockFormat();
    // Plain lines carry no property at all, the same state blockFormat produces for them.
    if (line.isEmpty()) f.clearProperty(kLineAttributes);
    else f.setProperty(kLineAttributes, QVariant::fromValue(line));
    c.setBlockFormat(f);
    // The block is looked up again so that the restyle works on its current state.
    relookBlock(document, document->findBlock(block.position()), styles);
}

// Inserts operations at the cursor, inside whatever line it stands in. With the cursor between
// "ab" and "cd" of a list line, "x\n" with header 1 makes "abx" a header and leaves "cd" a list
// line.
void insertOps(QTextCursor &cursor, const QList<DeltaOp> &ops, const RichTextStyleSet &styles)
{
    QTextDocument *document = cursor.document();
    RichTextFormatCache cache(styles);
    QList<RichTextPiece> pieces;
    auto flushInto = [&](const DeltaAttributes &line) {
        richTextEmitPieces(cursor, pieces, line, richTextAttrsKey(line), cache);
        pieces.clear();
    };
    for (const DeltaOp &op : ops) {
        if (op.embed) {
            pieces.append({QString(), &op});
            continue;
        }
        const QString text = Delta::normalisedText(op.text);
        qsizetype start = 0;
        for (;;) {
            const qsizetype nl = text.indexOf(u'\n', start);
            const qsizetype end = nl < 0 ? text.size() : nl;
            if (end > start) pieces.append({text.mid(start, end - start), &op});
            if (nl < 0) break;
            // The line the break falls in takes the break's attributes; the rest keeps the old.
            const QTextBlock block = cursor.block();
            // Read before the split, because these are the attributes the part after the break has
            // to keep.
            const QTextBlockFormat old = block.blockFormat();
            const DeltaAttributes oldLine = lineAttributes(old);
            flushInto(op.attributes);
            cursor.insertBlock(blockFormat(oldLine, styles), charFormat({}, oldLine, styles));
            // After insertBlock the cursor is in the second half, so the previous block is the one
            // the break closes. Restyling it also gives the text that stood there before the look
            // of its new kind.
            setLineAttributes(document, cursor.block().previous(), op.attributes, styles);
            start = nl + 1;
        }
    }
    // Pieces after the last break join the line the cursor is now in, so they take its attributes,
    // asked for only after the splits.
    if (!pieces.isEmpty()) flushInto(lineAttributes(cursor.block()));
}

namespace {

// Reads the part of a line inside [from, to), in document positions. Fragments crossing an edge
// are cut: one at 10 to 15 with the range 12 to 14 gives mid(2, 2).
QList<DeltaOp> richTextLineOps(const QTextBlock &block, int from, int to)
{
    Delta line;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        int a = f.position();
        int b = a + f.length();
        if (b <= from || a >= to) continue;
        const QTextCharFormat fmt = f.charFormat();
        QString text = f.text();
        if (a < from || b > to) {
            const int s = std::max(a, from);
            const int e = std::min(b, to);
            text = text.mid(s - a, e - s);
        }
        const DeltaAttributes attrs = inlineAttributes(fmt);
        if (const std::optional<DeltaEmbed> embed = embedOf(fmt)) {
            // Neighbouring embeds with equal formats share one fragment, so each object character
            // yields an embed of its own. Other characters that picked up the format are kept as
            // text.
            for (QChar ch : std::as_const(text)) {
                if (ch.unicode() == Delta::kEmbedChar) line.insertEmbed(*embed, attrs);
                else line.insert(QString(ch), attrs);
            }
        } else {
            line.insert(text, attrs);
        }
    }
    // The line end is the last unit of the block: at position 10 with length 6 it is 15, and is
    // included only when `to` is at least 16. Without it the line attributes are left out as well.
    const int end = block.position() + block.length() - 1;
    if (end >= from && end < to) line.insert(QStringLiteral("\n"), lineAttributes(block));
    return line.ops();
}

} // namespace

namespace {

// The whole delta of a document as last read, kept so that reading it again after an
// edit rebuilds only the lines the edit touched: the runs before and after them are
// taken over. Delta positions are document positions (one unit per character, embed and
// line end), so the kept runs are found by position.
class RichTextDeltaCache : public QObject {
public:
    // Marks "no edit since the last read". Being the largest value, it also lets invalidate narrow
    // the clean parts with a plain minimum.
    static constexpr qsizetype kAll = std::numeric_limits<qsizetype>::max();

    // A child of the document, so it goes when the document goes and the bare pointer kept in the
    // property does not outlast it.
    explicit RichTextDeltaCache(QTextDocument *document) : QObject(document) {}

    Delta full;
    QList<qsizetype> starts; // the position of each op of `full`
    // Units in `full`, that is, the document's size at the last read; positions in the clean tail
    // are counted back from it.
    qsizetype length = 0;
    bool built = false;
    // Since the last read: units from the start and from the end that no edit touched
    // (each a line boundary of the document as it is now).
    qsizetype cleanHead = kAll;
    // Counted from the end, so it stays right when edits before it make the document longer or
    // shorter.
    qsizetype cleanTail = kAll;
};

const char kDeltaCacheProperty[] = "sorvDeltaCache";

RichTextDeltaCache *richTextDeltaCache(const QTextDocument *document)
{
    const QVariant v = document->property(kDeltaCacheProperty);
    return v.isValid() ? reinterpret_cast<RichTextDeltaCache *>(v.value<quintptr>()) : nullptr;
}

// Takes the block by value because setUserData needs a non-const handle; it still reaches the same
// block. The reference lives in the block's user data, so use it before the line is invalidated or
// removed.
const QList<DeltaOp> &richTextCachedLine(QTextBlock b)
{
    auto *cache = static_cast<RichTextLineCache *>(b.userData());
    if (!cache) {
        cache = new RichTextLineCache;
        b.setUserData(cache);
    }
    if (!cache->valid) {
        cache->ops = richTextLineOps(b, b.position(), b.position() + b.length());
        cache->valid = true;
    }
    return cache->ops;
}

Delta richTextAssemble(const QTextDocument *document)
{
    Delta out;
    const qsizetype hint = document->characterCount();
    // The lines read first and their operations counted, so the list is made once at
    // its size instead of growing (and copying every operation) along the document.
    qsizetype count = 0;
    // This pass also fills every stale line cache; the second loop relies on that and uses the
    // user data without a null check.
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        auto *cache = static_cast<RichTextLineCache *>(b.userData());
        if (!cache) {
            cache = new RichTextLineCache;
            b.setUserData(cache);
        }
        if (!cache->valid) {
            cache->ops = richTextLineOps(b, b.position(), b.position() + b.length());
            cache->valid = true;
        }
        count += cache->ops.size();
    }
    out.reserve(count);
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        const auto *cache = static_cast<const RichTextLineCache *>(b.userData());
        for (const DeltaOp &op : std::as_const(cache->ops)) out.push(op, hint);
    }
    return out;
}

// Recounts the start positions from operation `from` on and keeps the earlier ones, which must
// still be right. Operations of lengths 5, 1 and 4 give starts 0, 5 and 6 and a length of 10.
void richTextCountStarts(RichTextDeltaCache &c, qsizetype from)
{
    const QList<DeltaOp> &ops = c.full.ops();
    c.starts.resize(from);
    qsizetype at = from > 0 ? c.starts[from - 1] + ops[from - 1].length() : 0;
    c.starts.reserve(ops.size());
    for (qsizetype i = from; i < ops.size(); ++i) {
        c.starts.append(at);
        at += ops[i].length();
    }
    c.length = at;
}

// The op holding position `at` (0 <= at < length).
qsizetype richTextOpAt(const RichTextDeltaCache &c, qsizetype at)
{
    // Finds the first start beyond `at` and steps back one. With starts 0, 5 and 6, position 4
    // gives operation 0 and position 5 gives operation 1.
    const auto it = std::upper_bound(c.starts.cbegin(), c.starts.cend(), at);
    return qsizetype(it - c.starts.cbegin()) - 1;
}

// Rebuilds the edited span [cleanHead, size - cleanTail) from its lines; the op before it
// and the op after it are rebuilt with it, so that runs merge exactly as in a full read.
bool richTextRebuildSpan(const QTextDocument *document, RichTextDeltaCache &c)
{
    // The size now, whereas c.length is still the size at the last read. With old length 20, new
    // size 22, head 5 and tail 8, the new span [5, 14) replaces the old [5, 12).
    const qsizetype size = document->characterCount();
    const qsizetype head = c.cleanHead;
    const qsizetype tail = c.cleanTail;
    // The clean parts must not overlap in either the old or the new document. If they do, no span
    // can be cut out and toDelta reads everything.
    if (head + tail > size || head + tail > c.length || c.full.isEmpty()) return false;
    const QList<DeltaOp> &ops = c.full.ops();
    // `a` holds the last clean unit before the edit and `b` the first clean one after it, both in
    // old positions. They can be the same long operation, which then gives its front and its back
    // to the span.
    const qsizetype a = head > 0 ? richTextOpAt(c, head - 1) : 0;
    const qsizetype b = tail > 0 ? richTextOpAt(c, c.length - tail) : ops.size() - 1;
    if (a < 0 || b < a) return false;
    Delta span;
    if (head > 0) {
        const DeltaOp &first = ops[a];
        // An embed is one unit long and can't be cut, so it is taken whole; of a text only the
        // part before the clean head is kept.
        if (first.embed) span.push(first);
        else span.push(DeltaOp{first.text.left(head - c.starts[a]), std::nullopt, first.attributes});
    }
    const qsizetype end = size - tail;
    for (QTextBlock block = document->findBlock(int(head)); block.isValid() && block.position() < end;
         block = block.next()) {
        for (const DeltaOp &op : richTextCachedLine(block)) span.push(op);
    }
    if (tail > 0) {
        const DeltaOp &last = ops[b];
        if (last.embed) span.push(last);
        else span.push(DeltaOp{last.text.mid(c.length - tail - c.starts[b]), std::nullopt, last.attributes});
    }
    // Operations before `a` are untouched, so their starts stay valid and counting resumes at `a`.
    c.full.spliceOps(a, b - a + 1, span.ops());
    richTextCountStarts(c, a);
    // A last check that every unit is accounted for. On a mismatch `full` is already altered, but
    // the caller then overwrites it with a full read.
    return c.length == size;
}

} // namespace

// Turns on the whole-document cache; without it toDelta goes through all lines each time. From
// here on an edit not reported to invalidate leaves toDelta answering with old content. A second
// call changes nothing.
void keepDeltaCache(QTextDocument *document)
{
    if (richTextDeltaCache(document)) return;
    auto *cache = new RichTextDeltaCache(document);
    document->setProperty(kDeltaCacheProperty, QVariant::fromValue(reinterpret_cast<quintptr>(cache)));
}

Delta toDelta(const QTextDocument *document)
{
    RichTextDeltaCache *c = richTextDeltaCache(document);
    if (!c) return richTextAssemble(document);
    // Testing the head is enough, since invalidate always lowers it to a real position.
    if (c->built && c->cleanHead == RichTextDeltaCache::kAll) return c->full;
    if (!c->built || !richTextRebuildSpan(document, *c)) {
        c->full = richTextAssemble(document);
        richTextCountStarts(*c, 0);
        c->built = true;
    }
    // Reset only after a successful read, so edits reported between two reads add up to one span.
    c->cleanHead = c->cleanTail = RichTextDeltaCache::kAll;
    return c->full;
}

// Reads the lines directly, neither using nor filling the caches, because the first and last may
// be partial. An empty or reversed range gives an empty delta, and a slice that stops before a
// line end carries no attributes for that line.
Delta slice(const QTextDocument *document, int from, int to)
{
    Delta out;
    if (to <= from) return out;
    for (QTextBlock b = document->findBlock(from); b.isValid() && b.position() < to; b = b.next())
        for (const DeltaOp &op : richTextLineOps(b, from, to)) out.push(op);
    return out;
}

// Marks the lines touching [from, from + length] as stale, in positions of the document after the
// edit. Lines that have no cache object need no mark, as a missing one is read anyway.
void invalidate(const QTextDocument *document, int from, int length)
{
    QTextBlock b = document->findBlock(std::max(0, from));
    RichTextDeltaCache *whole = richTextDeltaCache(document);
    // The minimum joins several edits into one span reaching back to the earliest. A position
    // beyond the document gives 0, so that nothing at the front counts as clean.
    if (whole) whole->cleanHead = std::min<qsizetype>(whole->cleanHead, b.isValid() ? b.position() : 0);
    const int end = from + std::max(0, length);
    QTextBlock last = b;
    for (; b.isValid(); b = b.next()) {
        last = b;
        if (auto *cache = static_cast<RichTextLineCache *>(b.userData())) cache->valid = false;
        // Goes on until a line reaches past `end`, so a line starting right there is included.
        // With lines of 6 units, from 2 and length 4 give end 6: the first line stops at 6, so the
        // second is marked too.
        if (b.position() + b.length() > end) break;
    }
    if (whole) {
        const qsizetype after = last.isValid() ? document->characterCount() - (last.position() + last.length()) : 0;
        whole->cleanTail = std::min(whole->cleanTail, std::max<qsizetype>(0, after));
    }
}

// The last line gets its "\n" as well, so the length equals characterCount() and offsets match
// those of the delta.
QString plainText(const QTextDocument *document)
{
    QString out;
    out.reserve(document->characterCount());
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        out.append(b.text());
        out.append(u'\n');
    }
    return out;
}

} // namespace richtext_doc

// ---- Embeds --------------------------------------------------------------------------

namespace richtext_embed {

// At most 160 wide and less on a narrower line; the height is fixed.
QSizeF plainSize(const DeltaEmbed &embed, double lineWidth)
{
    Q_UNUSED(embed);
    return QSizeF(std::min(lineWidth, 160.0), 28);
}

// Draws a rounded box with the embed's type in brackets, for example "[image]". The half-unit
// insets centre the one-unit border on the pixels, so it isn't smeared over two.
void paintPlain(QPainter &painter, const QRectF &rect, const DeltaEmbed &embed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
    painter.setBrush(ThemeUtil::containerColor());
    painter.drawRoundedRect(rect.adjusted(0.5, 2.5, -0.5, -2.5), 4, 4);
    painter.setPen(ThemeUtil::mutedTextColor());
    painter.setFont(ThemeUtil::uiFont(12));
    painter.drawText(rect, Qt::AlignCenter, QStringLiteral("[%1]").arg(embed.type));
    painter.restore();
}

} // namespace richtext_embed

// The first builder with a matching key wins and null entries are skipped. Null as the answer
// makes the callers use the plain look.
std::shared_ptr<RichTextEmbedBuilder> RichTextObjectHandler::builderFor(const QString &type) const
{
    for (const auto &b : m_builders)
        if (b && b->key() == type) return b;
    return nullptr;
}

// Gathers what a builder needs to know about the embed at `position`. It answers none when the
// position is outside the document or holds no embed.
std::optional<RichTextEmbedContext> RichTextObjectHandler::context(QTextDocument *document, int position) const
{
    const QTextBlock block = document->findBlock(position);
    if (!block.isValid()) return std::nullopt;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (position < f.position() || position >= f.position() + f.length()) continue;
        const QTextCharFormat fmt = f.charFormat();
        const std::optional<DeltaEmbed> embed = richtext_doc::embedOf(fmt);
        if (!embed) return std::nullopt;
        RichTextEmbedContext ctx;
        ctx.embed = *embed;
        ctx.attributes = richtext_doc::inlineAttributes(fmt);
        ctx.lineAttributes = richtext_doc::lineAttributes(block);
        ctx.position = position;
        // Length 2 is the embed plus the line's end, so the embed stands alone on its line.
        ctx.blockEmbed = block.length() == 2;
        ctx.readOnly = m_readOnly;
        // No cursor here: placing one lays the line out, which asks this again.
        QPointer<QTextDocument> doc(document);
        const DeltaEmbed captured = *embed;
        // The callback may be called long after this context is gone, so it holds a guarded
        // document pointer and its own copy of the embed, and refers to neither the handler nor
        // the context.
        ctx.update = [doc, position, captured] {
            if (!doc) return;
            const QTextBlock b = doc->findBlock(position);
            // The position is from the time the context was made. Only if an equal embed is still
            // found there is it enough to lay out that one line.
            bool same = false;
            for (auto it = b.begin(); !it.atEnd() && !same; ++it) {
                const QTextFragment f = it.fragment();
                if (position >= f.position() && position < f.position() + f.length())
                    same = richtext_doc::embedOf(f.charFormat()) == captured;
            }
            // The property is true only while markContentsDirty runs, so code reached during that
            // call can tell a fresh layout from an edit.
            doc->setProperty("sorvRelayout", true);
            // Edits since may have moved it: then every line is laid out again.
            if (same) doc->markContentsDirty(b.position(), b.length());
            else doc->markContentsDirty(0, doc->characterCount());
            doc->setProperty("sorvRelayout", false);
        };
        return ctx;
    }
    return std::nullopt;
}

// The width left for an embed on its line, worked out from formats alone because it is needed
// while the layout is still running. A document without a text width counts as 600 wide.
double RichTextObjectHandler::lineWidth(QTextDocument *document, const QTextBlock &block)
{
    double width = document->textWidth();
    if (width <= 0) width = 600;
    const QTextFrameFormat root = document->rootFrame()->frameFormat();
    width -= root.leftMargin() + root.rightMargin() + 2 * document->documentMargin();
    const QTextBlockFormat bf = block.blockFormat();
    width -= bf.leftMargin() + bf.rightMargin() + bf.textIndent();
    // Never below 1, which also keeps the upper bound of the clamp in intrinsicSize above its
    // lower bound of 0.
    return std::max(1.0, width);
}

// Called by the layout for each object character. A builder's size is used when there is a builder
// and a context, otherwise the plain one; a format without an embed takes no room.
QSizeF RichTextObjectHandler::intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format)
{
    const QTextCharFormat fmt = format.toCharFormat();
    const std::optional<DeltaEmbed> embed = richtext_doc::embedOf(fmt);
    if (!embed) return QSizeF(0, 0);
    const double width = lineWidth(doc, doc->findBlock(posInDocument));
    QSizeF size;
    const auto builder = builderFor(embed->type);
    const std::optional<RichTextEmbedContext> ctx = builder ? context(doc, posInDocument) : std::nullopt;
    size = builder && ctx ? builder->size(*ctx, width) : richtext_embed::plainSize(*embed, width);
    // Negative, infinite or NaN sizes become zero here, since clamping would let NaN through into
    // the layout.
    if (!size.isValid() || !std::isfinite(size.width()) || !std::isfinite(size.height())) size = QSizeF(0, 0);
    // Width and height are limited separately, without scaling: a builder that wants to keep its
    // proportions must fit itself into the width it is given.
    return QSizeF(std::clamp(size.width(), 0.0, width), std::clamp(size.height(), 0.0, richtext_embed::kMaxHeight));
}

// Chooses between builder and plain look by the same test as intrinsicSize, so what is painted
// belongs to the size that was reserved.
void RichTextObjectHandler::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                                       const QTextFormat &format)
{
    const QTextCharFormat fmt = format.toCharFormat();
    const std::optional<DeltaEmbed> embed = richtext_doc::embedOf(fmt);
    if (!embed) return;
    const auto builder = builderFor(embed->type);
    const std::optional<RichTextEmbedContext> ctx = builder ? context(doc, posInDocument) : std::nullopt;
    if (builder && ctx) {
        // Whatever pen, clip or transform the builder sets is undone here, so it can't leak into
        // the text painted afterwards.
        painter->save();
        builder->paint(*painter, rect, *ctx);
        painter->restore();
    } else {
        richtext_embed::paintPlain(*painter, rect, *embed);
    }
}

// Can be called again on the same document: the handler already there is kept and only gets the
// new builders and read-only state.
RichTextObjectHandler *RichTextObjectHandler::install(QTextDocument *document, RichTextEmbedBuilders builders,
                                                      bool readOnly)
{
    RichTextObjectHandler *handler = of(document);
    if (!handler) {
        handler = new RichTextObjectHandler(document);
        // Stored as a QObject pointer because `of` asks the property for that type and casts it
        // back.
        document->setProperty("sorvEmbedHandler", QVariant::fromValue(static_cast<QObject *>(handler)));
    }
    handler->setBuilders(std::move(builders));
    handler->setReadOnly(readOnly);
    document->documentLayout()->registerHandler(richtext_doc::kEmbedObjectType, handler);
    return handler;
}

// Null when no handler was installed on the document.
RichTextObjectHandler *RichTextObjectHandler::of(const QTextDocument *document)
{
    return qobject_cast<RichTextObjectHandler *>(document->property("sorvEmbedHandler").value<QObject *>());
}
