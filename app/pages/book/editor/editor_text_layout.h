#pragma once

// The layout of a chapter body: its paragraphs (the text between line feeds), each laid
// out with QTextLayout in pieces of about 512 UTF-16 units, every piece starting at a
// line start. Authors mostly write on at the end of a paragraph, and every key there
// shapes its piece again: a small piece keeps that to a dozen lines (2k-unit pieces cost
// 0.6 ms a key at the end of a long paragraph, 512-unit ones 0.2-0.3 ms). Pieces are laid out only when something asks for them (painting, hit
// testing, the caret), in order from the paragraph's start.
//
// An edit re-lays only the piece it touches from the line before the edit's line (and
// the one before it when the edit sits in a piece's first line: that line's break may
// move back); the lines above keep their layout. Pieces after the edit keep
// their layouts as candidates: when re-laying reaches a candidate's (shifted) start, the
// line breaks have caught up and the rest of the paragraph is taken as it is. Typing in
// a 200,000-unit paragraph thus costs one piece, not the paragraph.
//
// Heights of what is not laid out yet are estimated from the units per line seen so far;
// the field keeps its scroll position anchored to a text position, so estimates that
// turn exact never move what is on screen.
//
// Coordinates: y = 0 is the top of the first line; each line box is `lineHeight` high.

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <memory>
#include <optional>
#include <vector>

class EditorTextLayout {
public:
    static constexpr int kDefaultPieceTarget = 512;
    // How far past a kept piece's start a re-laid piece reaches to find a line there.
    static constexpr int kCatchUpReach = 160;

    // One visual line.
    struct Line {
        int paragraph = -1;
        int piece = -1;
        int index = -1;      // line number inside the piece
        int start = 0;       // text offsets (whole text), end exclusive, without the line feed
        int end = 0;
        qreal top = 0;       // of the line box
        bool isValid() const { return paragraph >= 0; }
        bool operator==(const Line &o) const
        {
            return paragraph == o.paragraph && piece == o.piece && index == o.index;
        }
    };

    explicit EditorTextLayout(int pieceTarget = kDefaultPieceTarget);
    ~EditorTextLayout();

    // ---- what is laid out --------------------------------------------------------------
    void setText(const QString &text);
    // The text became `newText` by replacing [start, oldEnd) of the old text with
    // [start, newEnd) of the new one.
    void applyEdit(const QString &newText, int start, int oldEnd, int newEnd);
    const QString &text() const { return m_text; }
    // Lets go of the text while its owner changes that string in place (the layout would
    // make it copy otherwise); `applyEdit` with the changed string must follow before
    // anything else asks the layout.
    void releaseText()
    {
        m_releasedSize = int(m_text.size());
        m_text = QString();
    }
    // Takes an equal text's data, so later comparisons with it are O(1).
    void shareText(const QString &equalText)
    {
        if (equalText == m_text) m_text = equalText;
    }

    void setFont(const QFont &font, qreal lineHeight);
    void setWidth(qreal width);
    qreal width() const { return m_width; }
    qreal lineHeight() const { return m_lineHeight; }
    const QFont &font() const { return m_font; }
    // Height of the glyph box inside a line box and its distance from the box's top.
    qreal textBoxHeight() const { return m_ascent + m_descent; }
    qreal textBoxOffset() const { return (m_lineHeight - (m_ascent + m_descent)) / 2; }
    qreal ascent() const { return m_ascent; }

    // The input method's composing text, shown at `position` (never part of the text);
    // `cursor` is the caret inside it. An empty text removes it.
    void setPreedit(int position, const QString &text, const QList<QTextLayout::FormatRange> &formats = {},
                    int cursor = -1);
    bool hasPreedit() const { return !m_preeditText.isEmpty(); }
    int preeditPosition() const { return m_preeditPosition; }
    const QString &preeditText() const { return m_preeditText; }
    int preeditCursor() const { return m_preeditCursor; }

    // ---- paragraphs --------------------------------------------------------------------
    int paragraphCount() const { return int(m_starts.size()); }
    int paragraphStart(int paragraph) const { return m_starts[paragraph]; }
    int paragraphEnd(int paragraph) const;
    int paragraphOf(int position) const;
    qreal paragraphTop(int paragraph);
    qreal paragraphHeight(int paragraph);
    qreal textHeight();

    // ---- lines -----------------------------------------------------------------------
    // The line holding `position` (a position at a wrap belongs to the later line).
    Line lineForPosition(int position);
    // The line at `y` (clamped to the text).
    Line lineAtY(qreal y);
    Line nextLine(const Line &line);
    Line previousLine(const Line &line);
    Line firstLine();
    Line lastLine();

    // x of a position on its line (the caret inside the composing text when it is at
    // the composing position).
    qreal xForPosition(const Line &line, int position);
    // The position on `line` nearest to x.
    int positionForX(const Line &line, qreal x);
    // The x extent [x0, x1) of the text [from, to) on `line`, clamped to it.
    QPair<qreal, qreal> spanX(const Line &line, int from, int to);
    // The line's text width (natural width of its glyphs).
    qreal lineWidth(const Line &line);
    // Draws the line's glyphs with the painter's pen at the line's position + offset.
    void drawLine(QPainter &painter, const Line &line, QPointF offset);
    // Draws only the glyphs of the text [from, to) of the line with the painter's pen.
    void drawSpan(QPainter &painter, const Line &line, QPointF offset, int from, int to);
    // The composing text's range in the line's layout coordinates, when on this line:
    // (x0, x1), else an empty pair.
    std::optional<QPair<qreal, qreal>> preeditSpan(const Line &line);

    // ---- checks and figures ------------------------------------------------------------
    // Whether the paragraph index and every kept piece agree with the text; `why` says
    // what differs.
    bool verify(QString *why = nullptr) const;
    // Units laid out now (pieces with a layout).
    qint64 laidOutUnits() const;
    // How many pieces were laid out since creation.
    qint64 piecesLaidOut() const { return m_piecesLaidOut; }
    // Text units handed to the shaper so far (what typing costs follows it).
    qint64 unitsShaped() const { return m_unitsShaped; }
    // Drops every layout (heights of complete paragraphs are kept).
    void clearLayouts();
    // Keeps memory bounded while the author scrolls through a long chapter: once more
    // than `budgetUnits` are laid out, the layouts of complete paragraphs outside
    // the ranges in `keep` (each widened by a margin) are dropped, farthest first and
    // their heights kept, until half the budget is left.
    void releaseDistantLayouts(const QList<QPair<int, int>> &keep, qint64 budgetUnits = kDefaultLayoutBudget);
    static constexpr qint64 kDefaultLayoutBudget = 400'000;

private:
    struct Piece;
    struct Paragraph;
    using PieceList = std::vector<std::unique_ptr<Piece>>;

    size_t firstStalePiece(const Paragraph &para, int rel) const;
    void invalidateFrom(Paragraph &para, int paraLength, int relStart, int relOldEnd, int delta);
    // Cuts a laid-out piece back to its lines above the line before the one holding
    // `rel`; false when it keeps none (the piece is laid out again whole).
    bool keepLinesBefore(Piece &piece, int rel) const;
    void ensurePiece(int paragraph, int pieceIndex);
    bool ensureNextPiece(int paragraph);
    // `catchUp`: the start of the next piece kept from before an edit (or -1); when one
    // of the new lines begins there, the new piece ends at it and the kept one follows.
    std::unique_ptr<Piece> layoutPiece(int paragraph, int start, int catchUp = -1);
    void markHeightChanged(int paragraph);
    void ensureTops();
    qreal estimateHeight(int units) const;
    int pieceForOffset(int paragraph, int rel);
    bool pieceHoldsPreedit(int paragraph, const Piece &piece) const;
    int toLayout(const Piece &piece, int rel) const;   // paragraph offset → piece layout position
    int fromLayout(const Piece &piece, int pos) const; // piece layout position → paragraph offset
    Line makeLine(int paragraph, int pieceIndex, int lineIndex);
    Piece &piece(const Line &line);
    QTextLine qline(const Line &line);
    void invalidatePreeditParagraph();

    QString m_text;
    int m_releasedSize = -1; // the size of the text let go of, until applyEdit
    QFont m_font;
    qreal m_lineHeight = 20;
    qreal m_ascent = 14;
    qreal m_descent = 4;
    qreal m_width = 400;
    QTextOption m_option;
    int m_pieceTarget;

    std::vector<int> m_starts;
    std::vector<std::unique_ptr<Paragraph>> m_paras;
    std::vector<qreal> m_tops; // m_tops[i] = top of paragraph i; valid below m_topsValidTo
    int m_topsValidTo = 0;

    int m_preeditPosition = -1;
    QString m_preeditText;
    QList<QTextLayout::FormatRange> m_preeditFormats;
    int m_preeditCursor = -1;

    double m_unitsPerLine = 0; // running estimate
    qint64 m_laidSinceRelease = 0;
    qint64 m_piecesLaidOut = 0;
    qint64 m_unitsShaped = 0;
};
