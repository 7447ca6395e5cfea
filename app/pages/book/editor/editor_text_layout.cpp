#include "pages/book/editor/editor_text_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QGlyphRun>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <limits>

struct EditorTextLayout::Piece {
    int start = 0; // paragraph offsets; the piece holds the complete lines of [start, end)
    int end = 0;
    std::unique_ptr<QTextLayout> layout;
    int lines = 0;   // lines kept (a piece that is not its paragraph's last drops its last line)
    qreal top = 0;   // inside the paragraph; meaningful for the paragraph's valid pieces
    bool withPreedit = false;
    int preeditRel = -1; // paragraph offset of the composing text laid out in this piece
    int preeditLength = 0;
};

struct EditorTextLayout::Paragraph {
    // [0, valid) are laid out and follow one another from the paragraph's start; the
    // rest are candidates kept from before an edit, in order, whose layouts still hold
    // their text but whose place is not confirmed yet.
    std::vector<std::unique_ptr<Piece>> pieces;
    int valid = 0;
    bool complete = false;
    qreal height = -1;      // cached; -1: to be computed
    qreal knownHeight = -1; // exact height of a complete paragraph whose layouts were dropped
};

EditorTextLayout::EditorTextLayout(int pieceTarget) : m_pieceTarget(std::max(64, pieceTarget))
{
    m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFont(m_font, m_lineHeight);
    setText(QString());
}

EditorTextLayout::~EditorTextLayout() = default;

// ---- set-up ---------------------------------------------------------------------------

void EditorTextLayout::setFont(const QFont &font, qreal lineHeight)
{
    m_font = font;
    const QFontMetricsF metrics(font);
    m_ascent = metrics.ascent();
    m_descent = metrics.descent();
    m_lineHeight = std::max(lineHeight, m_ascent + m_descent);
    m_unitsPerLine = 0;
    clearLayouts();
    for (auto &para : m_paras) para->knownHeight = -1;
}

void EditorTextLayout::setWidth(qreal width)
{
    width = std::max<qreal>(width, 1);
    if (qFuzzyCompare(width, m_width)) return;
    m_width = width;
    m_unitsPerLine = 0;
    clearLayouts();
    for (auto &para : m_paras) para->knownHeight = -1;
}

void EditorTextLayout::clearLayouts()
{
    for (auto &para : m_paras) {
        if (para->complete && para->height >= 0) para->knownHeight = para->height;
        para->pieces.clear();
        para->valid = 0;
        para->complete = false;
        para->height = -1;
    }
    m_topsValidTo = std::min(m_topsValidTo, 1);
}

void EditorTextLayout::setText(const QString &text)
{
    m_text = text;
    m_releasedSize = -1;
    m_starts.clear();
    m_paras.clear();
    m_starts.push_back(0);
    for (qsizetype i = text.indexOf(QLatin1Char('\n')); i >= 0; i = text.indexOf(QLatin1Char('\n'), i + 1))
        m_starts.push_back(int(i + 1));
    m_paras.reserve(m_starts.size());
    for (size_t i = 0; i < m_starts.size(); ++i) m_paras.push_back(std::make_unique<Paragraph>());
    m_tops.assign(m_starts.size() + 1, 0);
    m_topsValidTo = 1;
    m_preeditPosition = -1;
    m_preeditText.clear();
}

int EditorTextLayout::paragraphEnd(int paragraph) const
{
    if (paragraph + 1 < int(m_starts.size())) return m_starts[paragraph + 1] - 1;
    return m_releasedSize >= 0 ? m_releasedSize : int(m_text.size());
}

int EditorTextLayout::paragraphOf(int position) const
{
    auto it = std::upper_bound(m_starts.begin(), m_starts.end(), position);
    return std::max(0, int(it - m_starts.begin()) - 1);
}

// ---- edits ----------------------------------------------------------------------------

size_t EditorTextLayout::firstStalePiece(const Paragraph &para, int rel) const
{
    const auto &pieces = para.pieces;
    // The piece a change at `rel` falls in (or that ends right there: its last line may
    // take text back)...
    size_t k0 = pieces.size();
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (pieces[k]->end >= rel) {
            k0 = k;
            break;
        }
    }
    // ...and the one before it when the change sits in the first line after that one:
    // the break that ended it may move. Without a layout of that line, its length is
    // not known, and any change within a piece's length counts.
    if (k0 > 0) {
        const Piece &previous = *pieces[k0 - 1];
        int firstLineEnd = previous.end + m_pieceTarget;
        if (k0 < pieces.size()) {
            const Piece &next = *pieces[k0];
            if (next.start == previous.end && next.layout && next.lines > 0 && !next.withPreedit) {
                const QTextLine line = next.layout->lineAt(0);
                firstLineEnd = next.start + line.textStart() + line.textLength();
            }
        }
        if (rel <= firstLineEnd) --k0;
    }
    return k0;
}

bool EditorTextLayout::keepLinesBefore(Piece &piece, int rel) const
{
    if (!piece.layout || piece.withPreedit || piece.lines < 2) return false;
    // The line holding `rel` (at or past the piece's end: the one after its last)...
    int line = piece.lines;
    if (rel < piece.end) {
        line = 0;
        while (line + 1 < piece.lines && piece.start + piece.layout->lineAt(line + 1).textStart() <= rel) ++line;
    }
    // ...and the one before it may break elsewhere; the lines above them keep their
    // breaks, which depend only on the text up to the next break opportunity.
    const int kept = line - 1;
    if (kept < 1) return false;
    piece.lines = kept;
    piece.end = piece.start + piece.layout->lineAt(kept).textStart();
    return true;
}

void EditorTextLayout::invalidateFrom(Paragraph &para, int paraLength, int relStart, int relOldEnd, int delta)
{
    Q_UNUSED(paraLength);
    auto &pieces = para.pieces;
    const size_t k0 = firstStalePiece(para, relStart);
    // The stale piece keeps the lines above the edit: a key at the end of a long
    // paragraph lays out its last two lines again, not the whole piece.
    const bool headKept = k0 < size_t(para.valid) && keepLinesBefore(*pieces[k0], relStart);

    PieceList kept;
    kept.reserve(pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (k < k0 || (k == k0 && headKept)) {
            kept.push_back(std::move(pieces[k]));
            continue;
        }
        Piece &p = *pieces[k];
        // A piece wholly after the edit keeps its layout as a candidate: its text moved
        // but did not change.
        if (p.start >= relOldEnd && p.layout && !p.withPreedit) {
            p.start += delta;
            p.end += delta;
            kept.push_back(std::move(pieces[k]));
        }
    }
    pieces = std::move(kept);
    para.valid = std::min<int>(para.valid, int(k0) + (headKept ? 1 : 0));
    para.complete = false;
    para.height = -1;
    para.knownHeight = -1;
}

void EditorTextLayout::applyEdit(const QString &newText, int start, int oldEnd, int newEnd)
{
    const int delta = newEnd - oldEnd;
    const int p0 = paragraphOf(start);
    const int p1 = paragraphOf(oldEnd);
    const int s0 = m_starts[p0];
    const bool insertsBreak = QStringView(newText).mid(start, newEnd - start).contains(QLatin1Char('\n'));

    // A preedit never outlives an edit of the text: the field commits or drops it first.
    if (hasPreedit()) invalidatePreeditParagraph();
    m_preeditPosition = -1;
    m_preeditText.clear();
    m_preeditFormats.clear();

    if (p0 == p1 && !insertsBreak) {
        invalidateFrom(*m_paras[p0], paragraphEnd(p0) - s0, start - s0, oldEnd - s0, delta);
        for (size_t i = p0 + 1; i < m_starts.size(); ++i) m_starts[i] += delta;
        m_text = newText;
        m_releasedSize = -1;
        markHeightChanged(p0);
        return;
    }

    // The paragraphs p0..p1 become those of the new text from s0 to the shifted end of p1.
    QList<int> newStarts{s0};
    for (int i = start; i < newEnd; ++i)
        if (newText.at(i) == QLatin1Char('\n')) newStarts.append(i + 1);

    const int oldP1Start = m_starts[p1];
    const int newLastStart = newStarts.last();

    // Pieces after the edit go with the last new paragraph, moved to their new offsets
    // (taken first: p1 may be p0 itself).
    PieceList suffix;
    {
        Paragraph &last = *m_paras[p1];
        const int relOldEnd = oldEnd - oldP1Start;
        const int shift = (newEnd - newLastStart) - relOldEnd;
        PieceList rest;
        for (auto &piece : last.pieces) {
            if (piece->start >= relOldEnd && piece->layout && !piece->withPreedit) {
                piece->start += shift;
                piece->end += shift;
                suffix.push_back(std::move(piece));
            } else {
                rest.push_back(std::move(piece));
            }
        }
        last.pieces = std::move(rest);
        last.valid = std::min<int>(last.valid, int(last.pieces.size()));
    }
    // Pieces before the edit stay with the first.
    Paragraph &first = *m_paras[p0];
    invalidateFrom(first, paragraphEnd(p0) - s0, start - s0, std::numeric_limits<int>::max(), 0);
    PieceList prefix = std::move(first.pieces);
    const int prefixValid = first.valid;

    std::vector<std::unique_ptr<Paragraph>> fresh;
    fresh.reserve(newStarts.size());
    for (qsizetype i = 0; i < newStarts.size(); ++i) fresh.push_back(std::make_unique<Paragraph>());
    fresh.front()->pieces = std::move(prefix);
    fresh.front()->valid = prefixValid;
    for (auto &piece : suffix) fresh.back()->pieces.push_back(std::move(piece));

    m_starts.erase(m_starts.begin() + p0, m_starts.begin() + p1 + 1);
    m_starts.insert(m_starts.begin() + p0, newStarts.begin(), newStarts.end());
    for (size_t i = p0 + newStarts.size(); i < m_starts.size(); ++i) m_starts[i] += delta;
    m_paras.erase(m_paras.begin() + p0, m_paras.begin() + p1 + 1);
    m_paras.insert(m_paras.begin() + p0, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    m_tops.resize(m_starts.size() + 1);
    m_text = newText;
    m_releasedSize = -1;
    m_topsValidTo = std::min(m_topsValidTo, p0 + 1);
}

// ---- the composing text ---------------------------------------------------------------

void EditorTextLayout::invalidatePreeditParagraph()
{
    if (m_preeditPosition < 0 || m_preeditPosition > m_text.size()) return;
    const int p = paragraphOf(m_preeditPosition);
    const int rel = m_preeditPosition - m_starts[p];
    Paragraph &para = *m_paras[p];
    // Drop the piece that showed the composing text (the one before too, as for an
    // edit) and any piece laid out with it.
    size_t k0 = firstStalePiece(para, rel);
    for (size_t k = 0; k < k0; ++k)
        if (para.pieces[k]->withPreedit) k0 = k;
    PieceList kept;
    for (size_t k = 0; k < para.pieces.size(); ++k) {
        Piece &piece = *para.pieces[k];
        if (k < k0 || (piece.start > rel && !piece.withPreedit && piece.layout)) kept.push_back(std::move(para.pieces[k]));
    }
    para.pieces = std::move(kept);
    para.valid = std::min<int>(para.valid, int(k0));
    para.complete = false;
    para.height = -1;
    markHeightChanged(p);
}

void EditorTextLayout::setPreedit(int position, const QString &text, const QList<QTextLayout::FormatRange> &formats,
                                  int cursor)
{
    const bool same = text == m_preeditText && position == m_preeditPosition && formats == m_preeditFormats;
    m_preeditCursor = cursor;
    if (same) return;
    if (hasPreedit()) invalidatePreeditParagraph();
    if (text.isEmpty() || position < 0 || position > m_text.size()) {
        m_preeditPosition = -1;
        m_preeditText.clear();
        m_preeditFormats.clear();
        return;
    }
    m_preeditPosition = position;
    m_preeditText = text;
    m_preeditFormats = formats;
    invalidatePreeditParagraph();
}

bool EditorTextLayout::pieceHoldsPreedit(int paragraph, const Piece &piece) const
{
    if (!hasPreedit()) return false;
    const int start = m_starts[paragraph];
    if (m_preeditPosition < start || m_preeditPosition > paragraphEnd(paragraph)) return false;
    const int rel = m_preeditPosition - start;
    const int len = paragraphEnd(paragraph) - start;
    return (rel >= piece.start && rel < piece.end) || (rel == piece.end && piece.end == len);
}

int EditorTextLayout::toLayout(const Piece &piece, int rel) const
{
    int pos = rel - piece.start;
    if (piece.withPreedit && rel > piece.preeditRel) pos += piece.preeditLength;
    return pos;
}

int EditorTextLayout::fromLayout(const Piece &piece, int pos) const
{
    if (!piece.withPreedit) return piece.start + pos;
    const int p = piece.preeditRel - piece.start;
    if (pos <= p) return piece.start + pos;
    if (pos >= p + piece.preeditLength) return piece.start + pos - piece.preeditLength;
    return piece.preeditRel;
}

// ---- laying out -------------------------------------------------------------------------

std::unique_ptr<EditorTextLayout::Piece> EditorTextLayout::layoutPiece(int paragraph, int start, int catchUp)
{
    const int paraStart = m_starts[paragraph];
    const int len = paragraphEnd(paragraph) - paraStart;
    int windowEnd = std::min(len, start + m_pieceTarget);
    // The window reaches a line past the kept piece's start, so that a line of its own
    // can begin there.
    if (catchUp > start && catchUp <= windowEnd) windowEnd = std::min(len, std::max(windowEnd, catchUp + kCatchUpReach));
    const bool final = windowEnd == len;
    if (!final && windowEnd > start + 1 && m_text.at(paraStart + windowEnd - 1).isHighSurrogate()) --windowEnd;
    const QString text = m_text.mid(paraStart + start, windowEnd - start);

    int preeditRel = -1;
    if (hasPreedit() && m_preeditPosition >= paraStart && m_preeditPosition <= paraStart + len) {
        const int rel = m_preeditPosition - paraStart;
        if (rel >= start && (rel < windowEnd || (final && rel == windowEnd))) preeditRel = rel;
    }

    auto build = [&](bool withPreedit) {
        auto piece = std::make_unique<Piece>();
        piece->start = start;
        piece->layout = std::make_unique<QTextLayout>(text, m_font);
        QTextLayout &layout = *piece->layout;
        layout.setTextOption(m_option);
        layout.setCacheEnabled(true);
        if (withPreedit) {
            piece->withPreedit = true;
            piece->preeditRel = preeditRel;
            piece->preeditLength = int(m_preeditText.size());
            layout.setPreeditArea(preeditRel - start, m_preeditText);
            QList<QTextLayout::FormatRange> formats = m_preeditFormats;
            for (auto &f : formats) f.start += preeditRel - start;
            layout.setFormats(formats);
        }
        layout.beginLayout();
        qreal y = textBoxOffset();
        int count = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(m_width);
            line.setPosition(QPointF(0, y));
            y += m_lineHeight;
            ++count;
        }
        layout.endLayout();
        ++m_piecesLaidOut;
        m_unitsShaped += text.size();
        m_laidSinceRelease += text.size();
        // A line beginning where the kept piece begins: the breaks caught up, and the
        // piece ends there (its last line ended at a real break).
        int caught = -1;
        if (catchUp > start)
            for (int k = 1; k < count && caught < 0; ++k)
                if (fromLayout(*piece, layout.lineAt(k).textStart()) == catchUp) caught = k;
        if (caught > 0) {
            piece->lines = caught;
            piece->end = catchUp;
        } else if (final || count < 2) {
            piece->end = final ? len : windowEnd;
            piece->lines = std::max(count, 1);
        } else {
            // The last line may go on past the window: it starts the next piece.
            piece->lines = count - 1;
            piece->end = fromLayout(*piece, layout.lineAt(count - 1).textStart());
            if (piece->end <= start) {
                piece->end = windowEnd;
                piece->lines = count;
            }
        }
        return piece;
    };

    auto piece = build(preeditRel >= 0);
    // The composing text fell into the dropped line: it belongs to the next piece.
    if (piece->withPreedit && !final && piece->end <= preeditRel) piece = build(false);

    if (!final && piece->lines >= 2 && piece->end != catchUp) {
        const double sample = double(piece->end - piece->start) / piece->lines;
        m_unitsPerLine = m_unitsPerLine > 0 ? 0.8 * m_unitsPerLine + 0.2 * sample : sample;
    } else if (final && piece->lines >= 3) {
        const double sample = double(piece->end - piece->start) / piece->lines;
        m_unitsPerLine = m_unitsPerLine > 0 ? 0.9 * m_unitsPerLine + 0.1 * sample : sample;
    }
    return piece;
}

bool EditorTextLayout::ensureNextPiece(int paragraph)
{
    Paragraph &para = *m_paras[paragraph];
    if (para.complete) return false;
    const int len = paragraphEnd(paragraph) - m_starts[paragraph];
    auto &pieces = para.pieces;
    const size_t i = size_t(para.valid);
    const int start = i == 0 ? 0 : pieces[i - 1]->end;
    const qreal top = i == 0 ? 0 : pieces[i - 1]->top + pieces[i - 1]->lines * m_lineHeight;

    if (i < pieces.size() && pieces[i]->layout && pieces[i]->start == start && !pieces[i]->withPreedit
        && !pieceHoldsPreedit(paragraph, *pieces[i])) {
        // The line breaks caught up with a piece kept from before the edit.
        pieces[i]->top = top;
        ++para.valid;
    } else {
        // A piece kept from before the edit further on: the re-laid lines may reach its start.
        const int catchUp = i < pieces.size() && pieces[i]->layout && !pieces[i]->withPreedit && pieces[i]->start > start
                                ? pieces[i]->start
                                : -1;
        auto piece = layoutPiece(paragraph, start, catchUp);
        piece->top = top;
        size_t j = i;
        while (j < pieces.size() && pieces[j]->start < piece->end) ++j;
        pieces.erase(pieces.begin() + i, pieces.begin() + j);
        pieces.insert(pieces.begin() + i, std::move(piece));
        para.valid = int(i) + 1;
    }
    if (pieces[para.valid - 1]->end >= len) {
        para.complete = true;
        pieces.resize(para.valid);
    }
    markHeightChanged(paragraph);
    return true;
}

void EditorTextLayout::ensurePiece(int paragraph, int pieceIndex)
{
    Paragraph &para = *m_paras[paragraph];
    while (para.valid <= pieceIndex && !para.complete) ensureNextPiece(paragraph);
}

int EditorTextLayout::pieceForOffset(int paragraph, int rel)
{
    Paragraph &para = *m_paras[paragraph];
    const int len = paragraphEnd(paragraph) - m_starts[paragraph];
    while (true) {
        if (para.valid > 0) {
            auto &pieces = para.pieces;
            auto it = std::upper_bound(pieces.begin(), pieces.begin() + para.valid, rel,
                                       [](int value, const std::unique_ptr<Piece> &p) { return value < p->end; });
            if (it != pieces.begin() + para.valid) return int(it - pieces.begin());
            if (para.complete || pieces[para.valid - 1]->end >= len) return para.valid - 1;
        }
        if (!ensureNextPiece(paragraph)) return std::max(0, para.valid - 1);
    }
}

// ---- heights ----------------------------------------------------------------------------

qreal EditorTextLayout::estimateHeight(int units) const
{
    double perLine = m_unitsPerLine;
    if (perLine <= 0) {
        const qreal advance = std::max<qreal>(1, QFontMetricsF(m_font).horizontalAdvance(QChar(0x4E00)));
        perLine = std::max(1.0, std::floor(m_width / advance));
    }
    const int lines = std::max(1, int(std::ceil(units / perLine)));
    return lines * m_lineHeight;
}

qreal EditorTextLayout::paragraphHeight(int paragraph)
{
    Paragraph &para = *m_paras[paragraph];
    if (para.height >= 0) return para.height;
    qreal height = 0;
    if (para.valid == 0 && para.knownHeight >= 0) {
        height = para.knownHeight;
    } else {
        int covered = 0;
        for (int k = 0; k < para.valid; ++k) {
            height += para.pieces[k]->lines * m_lineHeight;
            covered = para.pieces[k]->end;
        }
        const int len = paragraphEnd(paragraph) - m_starts[paragraph];
        if (!para.complete && (covered < len || para.valid == 0)) height += estimateHeight(len - covered);
    }
    para.height = height;
    return height;
}

void EditorTextLayout::markHeightChanged(int paragraph)
{
    m_paras[paragraph]->height = -1;
    m_topsValidTo = std::min(m_topsValidTo, paragraph + 1);
}

void EditorTextLayout::ensureTops()
{
    const int n = int(m_starts.size());
    if (int(m_tops.size()) != n + 1) {
        m_tops.resize(n + 1);
        m_topsValidTo = std::min(m_topsValidTo, 1);
    }
    m_tops[0] = 0;
    for (int i = std::max(1, m_topsValidTo); i <= n; ++i) m_tops[i] = m_tops[i - 1] + paragraphHeight(i - 1);
    m_topsValidTo = n + 1;
}

qreal EditorTextLayout::paragraphTop(int paragraph)
{
    ensureTops();
    return m_tops[paragraph];
}

qreal EditorTextLayout::textHeight()
{
    ensureTops();
    return m_tops.back();
}

// ---- lines -----------------------------------------------------------------------------

EditorTextLayout::Piece &EditorTextLayout::piece(const Line &line)
{
    return *m_paras[line.paragraph]->pieces[line.piece];
}

QTextLine EditorTextLayout::qline(const Line &line)
{
    return piece(line).layout->lineAt(line.index);
}

EditorTextLayout::Line EditorTextLayout::makeLine(int paragraph, int pieceIndex, int lineIndex)
{
    Paragraph &para = *m_paras[paragraph];
    Piece &p = *para.pieces[pieceIndex];
    const int paraStart = m_starts[paragraph];
    const QTextLine ql = p.layout->lineAt(lineIndex);
    Line line;
    line.paragraph = paragraph;
    line.piece = pieceIndex;
    line.index = lineIndex;
    line.start = paraStart + (lineIndex == 0 ? p.start : fromLayout(p, ql.textStart()));
    if (lineIndex + 1 >= p.lines) {
        line.end = paraStart + p.end;
    } else {
        line.end = paraStart + fromLayout(p, p.layout->lineAt(lineIndex + 1).textStart());
    }
    line.top = p.top + lineIndex * m_lineHeight; // paragraph-relative until the top is added
    line.top += paragraphTop(paragraph);
    return line;
}

EditorTextLayout::Line EditorTextLayout::lineForPosition(int position)
{
    position = std::clamp(position, 0, int(m_text.size()));
    const int paragraph = paragraphOf(position);
    const int rel = position - m_starts[paragraph];
    const int k = pieceForOffset(paragraph, rel);
    Piece &p = *m_paras[paragraph]->pieces[k];
    const int lp = toLayout(p, rel);
    // The last kept line starting at or before the position.
    int lo = 0, hi = p.lines - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (p.layout->lineAt(mid).textStart() <= lp) lo = mid;
        else hi = mid - 1;
    }
    return makeLine(paragraph, k, lo);
}

EditorTextLayout::Line EditorTextLayout::lineAtY(qreal y)
{
    ensureTops();
    const int n = int(m_starts.size());
    int paragraph = int(std::upper_bound(m_tops.begin(), m_tops.begin() + n, std::max<qreal>(0, y)) - m_tops.begin()) - 1;
    paragraph = std::clamp(paragraph, 0, n - 1);
    while (true) {
        const qreal top = paragraphTop(paragraph);
        const qreal yIn = std::max<qreal>(0, y - top);
        Paragraph &para = *m_paras[paragraph];
        int k = 0;
        while (true) {
            ensurePiece(paragraph, k);
            if (k >= para.valid) break; // complete: past the paragraph's end
            Piece &p = *para.pieces[k];
            const qreal bottom = p.top + p.lines * m_lineHeight;
            if (yIn < bottom) return makeLine(paragraph, k, std::clamp(int((yIn - p.top) / m_lineHeight), 0, p.lines - 1));
            ++k;
        }
        // The paragraph turned out shorter than its estimate; the point lies further on.
        if (paragraph + 1 >= n) return makeLine(paragraph, para.valid - 1, para.pieces[para.valid - 1]->lines - 1);
        ++paragraph;
    }
}

EditorTextLayout::Line EditorTextLayout::firstLine()
{
    ensurePiece(0, 0);
    return makeLine(0, 0, 0);
}

EditorTextLayout::Line EditorTextLayout::lastLine()
{
    const int paragraph = int(m_starts.size()) - 1;
    Paragraph &para = *m_paras[paragraph];
    while (ensureNextPiece(paragraph)) {
    }
    return makeLine(paragraph, para.valid - 1, para.pieces[para.valid - 1]->lines - 1);
}

EditorTextLayout::Line EditorTextLayout::nextLine(const Line &line)
{
    if (!line.isValid()) return {};
    Paragraph &para = *m_paras[line.paragraph];
    Piece &p = *para.pieces[line.piece];
    if (line.index + 1 < p.lines) return makeLine(line.paragraph, line.piece, line.index + 1);
    ensurePiece(line.paragraph, line.piece + 1);
    if (line.piece + 1 < para.valid) return makeLine(line.paragraph, line.piece + 1, 0);
    if (line.paragraph + 1 >= int(m_starts.size())) return {};
    ensurePiece(line.paragraph + 1, 0);
    return makeLine(line.paragraph + 1, 0, 0);
}

EditorTextLayout::Line EditorTextLayout::previousLine(const Line &line)
{
    if (!line.isValid()) return {};
    if (line.index > 0) return makeLine(line.paragraph, line.piece, line.index - 1);
    if (line.piece > 0) {
        Piece &p = *m_paras[line.paragraph]->pieces[line.piece - 1];
        return makeLine(line.paragraph, line.piece - 1, p.lines - 1);
    }
    if (line.paragraph == 0) return {};
    const int paragraph = line.paragraph - 1;
    Paragraph &para = *m_paras[paragraph];
    while (ensureNextPiece(paragraph)) {
    }
    return makeLine(paragraph, para.valid - 1, para.pieces[para.valid - 1]->lines - 1);
}

qreal EditorTextLayout::xForPosition(const Line &line, int position)
{
    Piece &p = piece(line);
    const int paraStart = m_starts[line.paragraph];
    const int rel = std::clamp(position, line.start, line.end) - paraStart;
    int lp = toLayout(p, rel);
    if (p.withPreedit && rel == p.preeditRel && m_preeditCursor >= 0)
        lp += std::min(m_preeditCursor, p.preeditLength);
    return qline(line).cursorToX(lp);
}

int EditorTextLayout::positionForX(const Line &line, qreal x)
{
    Piece &p = piece(line);
    const QTextLine ql = qline(line);
    // Right of the text: the line's end (for a wrapped line the caller shows it at this
    // line's end, not at the next line's start).
    if (x >= ql.naturalTextWidth()) return line.end;
    const int lp = ql.xToCursor(x, QTextLine::CursorBetweenCharacters);
    const int position = m_starts[line.paragraph] + fromLayout(p, lp);
    return std::clamp(position, line.start, line.end);
}

QPair<qreal, qreal> EditorTextLayout::spanX(const Line &line, int from, int to)
{
    Piece &p = piece(line);
    const QTextLine ql = qline(line);
    const int paraStart = m_starts[line.paragraph];
    from = std::clamp(from, line.start, line.end);
    to = std::clamp(to, line.start, line.end);
    // A span starting at the composing position starts after the composing text; one
    // ending there ends before it.
    int fromLayout = toLayout(p, from - paraStart);
    if (p.withPreedit && from - paraStart == p.preeditRel && from < to) fromLayout += p.preeditLength;
    qreal x0 = ql.cursorToX(fromLayout);
    qreal x1 = ql.cursorToX(toLayout(p, to - paraStart));
    if (x1 < x0) std::swap(x0, x1);
    return {x0, x1};
}

qreal EditorTextLayout::lineWidth(const Line &line)
{
    return qline(line).naturalTextWidth();
}

void EditorTextLayout::drawLine(QPainter &painter, const Line &line, QPointF offset)
{
    const qreal top = paragraphTop(line.paragraph) + piece(line).top;
    qline(line).draw(&painter, offset + QPointF(0, top));
}

void EditorTextLayout::drawSpan(QPainter &painter, const Line &line, QPointF offset, int from, int to)
{
    Piece &p = piece(line);
    const int paraStart = m_starts[line.paragraph];
    from = std::clamp(from, line.start, line.end);
    to = std::clamp(to, line.start, line.end);
    if (from >= to) return;
    int a = toLayout(p, from - paraStart);
    if (p.withPreedit && from - paraStart == p.preeditRel) a += p.preeditLength;
    const int b = toLayout(p, to - paraStart);
    const QPointF origin = offset + QPointF(0, paragraphTop(line.paragraph) + p.top);
    const QList<QGlyphRun> runs = qline(line).glyphRuns(a, b - a);
    for (const QGlyphRun &run : runs) painter.drawGlyphRun(origin, run);
}

std::optional<QPair<qreal, qreal>> EditorTextLayout::preeditSpan(const Line &line)
{
    Piece &p = piece(line);
    if (!p.withPreedit) return std::nullopt;
    const QTextLine ql = qline(line);
    const int pl = p.preeditRel - p.start;
    const int a = std::max(pl, ql.textStart());
    const int b = std::min(pl + p.preeditLength, ql.textStart() + ql.textLength());
    if (a >= b) return std::nullopt;
    return QPair<qreal, qreal>(ql.cursorToX(a), ql.cursorToX(b));
}

// ---- checks ---------------------------------------------------------------------------------

bool EditorTextLayout::verify(QString *why) const
{
    auto fail = [why](const QString &message) {
        if (why) *why = message;
        return false;
    };
    std::vector<int> starts{0};
    for (qsizetype i = m_text.indexOf(QLatin1Char('\n')); i >= 0; i = m_text.indexOf(QLatin1Char('\n'), i + 1))
        starts.push_back(int(i + 1));
    if (starts != m_starts) return fail(QStringLiteral("paragraph starts differ from the text's line feeds"));
    if (m_paras.size() != m_starts.size()) return fail(QStringLiteral("paragraph records and starts differ in number"));
    for (size_t i = 0; i < m_paras.size(); ++i) {
        const Paragraph &para = *m_paras[i];
        const int paraStart = m_starts[i];
        const int len = paragraphEnd(int(i)) - paraStart;
        int previousEnd = 0;
        for (size_t k = 0; k < para.pieces.size(); ++k) {
            const Piece &p = *para.pieces[k];
            const QString where = QStringLiteral("paragraph %1 piece %2: ").arg(i).arg(k);
            if (p.start < 0 || p.end > len || p.start > p.end) return fail(where + QStringLiteral("outside its paragraph"));
            if (int(k) < para.valid && p.start != previousEnd) return fail(where + QStringLiteral("does not follow the one before"));
            if (int(k) >= para.valid && p.start < previousEnd) return fail(where + QStringLiteral("overlaps the one before"));
            previousEnd = p.end;
            if (!p.layout) return fail(where + QStringLiteral("has no layout"));
            const QString kept = p.layout->text().left(p.end - p.start);
            if (kept != QStringView(m_text).mid(paraStart + p.start, p.end - p.start))
                return fail(where + QStringLiteral("lays out another text"));
        }
        if (para.complete && (para.pieces.empty() || para.pieces.back()->end != len))
            return fail(QStringLiteral("paragraph %1 is complete but its pieces stop early").arg(i));
    }
    return true;
}

void EditorTextLayout::releaseDistantLayouts(const QList<QPair<int, int>> &keep, qint64 budgetUnits)
{
    if (m_laidSinceRelease < budgetUnits / 4) return;
    m_laidSinceRelease = 0;
    qint64 total = laidOutUnits();
    if (total <= budgetUnits) return;
    constexpr int kMargin = 64;
    const int n = int(m_paras.size());
    std::vector<std::pair<int, int>> candidates; // (distance, paragraph)
    for (int i = 0; i < n; ++i) {
        const Paragraph &para = *m_paras[i];
        if (!para.complete || para.pieces.empty()) continue;
        int distance = std::numeric_limits<int>::max();
        for (const auto &[from, to] : keep) distance = std::min(distance, i < from ? from - i : (i > to ? i - to : 0));
        if (distance > kMargin) candidates.push_back({distance, i});
    }
    std::sort(candidates.begin(), candidates.end(), std::greater<>());
    for (const auto &[distance, i] : candidates) {
        if (total <= budgetUnits / 2) break;
        Paragraph &para = *m_paras[i];
        const qreal height = paragraphHeight(i);
        for (const auto &piece : para.pieces)
            if (piece->layout) total -= piece->layout->text().size();
        para.pieces.clear();
        para.valid = 0;
        para.complete = false;
        para.knownHeight = height;
        para.height = height;
    }
}

qint64 EditorTextLayout::laidOutUnits() const
{
    qint64 units = 0;
    for (const auto &para : m_paras)
        for (const auto &p : para->pieces)
            if (p->layout) units += p->layout->text().size();
    return units;
}
