/*
 * Shows the controller's text document in a QTextEdit, as an editor or a read-only viewer, and
 * paints around the text what the document itself does not draw: list markers, check boxes, quote
 * and code backgrounds, the placeholder. The edits made here (newline, format, paste, check box)
 * go through the controller, which also hands over a new document when it replaces its own. Each
 * paint runs in three steps: the underlay, the base class's text, then the widgets laid over the
 * embeds. Changes of text, builders or width only raise m_embedWidgetsDirty, and the next paint
 * matches the widgets to the text again. Embeds on lines not yet laid out wait in m_waitingEmbeds,
 * which later paints and scheduler turns empty from the front. Layout positions are document
 * coordinates; subtracting scrollOffset() gives the viewport coordinates used for painting and hit
 * tests.
 */
#include "richtext/rich_text_view.h"

#include "core/async.h"
#include "core/clock.h"
#include "richtext/rich_text_document.h"
#include "utils/theme_util.h"
#include "widget/app_jump_util.h"
#include "widget/desktop_quill_text_context_menu.h"
#include "widget/hud_util.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

#include <limits>

namespace {

// An empty string means the line is in no list; listNumber and paintUnderlay both rely on that to
// tell list lines from others.
QString richTextListKind(const DeltaAttributes &line)
{
    const core::Json *v = line.value(u"list");
    return v ? delta_text::stringOf(*v) : QString();
}

// The result stays within 0 to 8, so listNumber can index its nine counters with it unchecked. A
// value out of range is dropped rather than clamped: 9 gives 0, not 8.
int richTextIndent(const DeltaAttributes &line)
{
    const core::Json *v = line.value(u"indent");
    if (!v || !v->is_number_integer()) return 0;
    const auto i = v->get<std::int64_t>();
    return i >= 1 && i <= 8 ? int(i) : 0;
}

// Only a JSON true counts; a missing key, a number or a string gives false.
bool richTextFlag(const DeltaAttributes &line, QStringView key)
{
    const core::Json *v = line.value(key);
    return v && v->is_boolean() && v->get<bool>();
}

// Takes the largest value that still fits, again and again: 14 gives x, then iv, so "xiv". Zero or
// less gives an empty string.
QString richTextRoman(int n)
{
    // The values must fall in size, and the subtractive pairs must be entries of their own:
    // without the one for 9, 9 would come out as "viv".
    static const std::pair<int, const char *> table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                         {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                                         {5, "v"},    {4, "iv"},   {1, "i"}};
    QString out;
    for (const auto &[value, text] : table)
        while (n >= value) {
            out += QLatin1String(text);
            n -= value;
        }
    return out;
}

// Counts as spreadsheet columns do: 1 is a, 26 is z, 27 is aa. For 28 the first round makes 27,
// puts down b (27 % 26 = 1) and leaves 1; the second puts a before it, giving "ab". Zero or less
// gives an empty string.
QString richTextLetters(int n)
{
    QString out;
    while (n > 0) {
        // There is no letter for zero, so each digit runs from 1 to 26 and is shifted to 0 to 25
        // first. Without this, 26 would give "ba" instead of "z".
        --n;
        out.prepend(QChar(u'a' + n % 26));
        n /= 26;
    }
    return out;
}

} // namespace

RichTextView::RichTextView(RichTextController *controller, bool editor, QWidget *parent)
    : QTextEdit(parent), m_controller(controller), m_editor(editor)
{
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(false);
    setTabChangesFocus(false);
    viewport()->setCursor(Qt::IBeamCursor);
    // Without tracking, move events come only while a button is held, and mouseMoveEvent could not
    // change the cursor on hover.
    viewport()->setMouseTracking(true);
    DesktopQuillTextContextMenu::install(this);
    m_controller->attachView(this);
    showDocument(false);
    connect(m_controller, &RichTextController::documentReplaced, this, &RichTextView::showDocument);
    connect(m_controller, &RichTextController::embedBuildersChanged, this, [this] {
        // The widgets of the old builders go; the new ones make theirs at the next paint.
        for (EmbedWidget &w : m_embedWidgets) delete w.widget;
        m_embedWidgets.clear();
        m_embedWidgetsDirty = true;
        viewport()->update();
    });
    // A viewer stays read-only whatever the controller reports.
    connect(m_controller, &RichTextController::readOnlyChanged, this, [this](bool) {
        setReadOnly(!m_editor || m_controller->isReadOnly());
    });
    // Both signals report, since dropping a selection may move only the anchor and leave the caret
    // position as it was.
    auto report = [this] { m_controller->viewCursorChanged(textCursor()); };
    connect(this, &QTextEdit::cursorPositionChanged, this, report);
    connect(this, &QTextEdit::selectionChanged, this, report);
}

// Puts the controller's current document into the view and restores the controller's selection in
// it. With keepScroll the text counts as the same in a new look, so scroll position and embed
// widgets carry over; without it the widgets are deleted and the next paint makes new ones.
void RichTextView::showDocument(bool keepScroll)
{
    // Read before setDocument, which may move the scroll bar.
    const int scroll = verticalScrollBar()->value();
    QTextDocument *doc = m_controller->document();
    setDocument(doc);
    setReadOnly(!m_editor || m_controller->isReadOnly());
    // setReadOnly sets the interaction flags itself, so the viewer's own flags have to come after
    // it.
    if (!m_editor) setTextInteractionFlags(Qt::TextSelectableByMouse);
    {
        QTextCursor c(doc);
        const RichTextSelection sel = m_controller->selection();
        // characterCount includes the closing paragraph separator, so the last valid caret
        // position is one less; an empty document counts 1 and allows only 0. The clamp covers a
        // selection that reaches past the end of the new document.
        c.setPosition(std::clamp(sel.base, 0, doc->characterCount() - 1));
        c.setPosition(std::clamp(sel.extent, 0, doc->characterCount() - 1), QTextCursor::KeepAnchor);
        setTextCursor(c);
    }
    // Connected anew for each document, since the signals come from the document and its layout,
    // not from the view.
    connect(doc, &QTextDocument::contentsChange, this, [this] { m_embedWidgetsDirty = true; });
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
        updateContentHeight();
        queueWaitingEmbedWidgets();
    });
    // The same text in a new look (a restyle): the embeds' widgets go on over the new
    // document where their embed still stands (a playing video plays on, a loaded picture
    // stays), the next sync drops any that do not.
    QList<EmbedWidget> carried;
    for (EmbedWidget &w : m_embedWidgets) {
        if (!keepScroll || !w.widget) {
            delete w.widget;
            continue;
        }
        // A cursor belongs to one document, so a carried widget needs a new tracker at the same
        // position in the new one. Whether the embed there is still the same is checked in
        // syncEmbedWidgets.
        QTextCursor tracker(doc);
        tracker.setPosition(std::clamp(w.tracker.position(), 0, doc->characterCount() - 1));
        carried.append({tracker, w.embed, w.widget});
    }
    m_embedWidgets = carried;
    m_embedWidgetsDirty = true;
    if (keepScroll) verticalScrollBar()->setValue(scroll);
    updateContentHeight();
    viewport()->update();
}

void RichTextView::setPlaceholder(const QString &text)
{
    m_placeholder = text;
    viewport()->update();
}

// A count of 1 is an empty document, holding only its paragraph separator. Line attributes hide
// the placeholder as well, so it does not show beside the marker of an empty list line.
bool RichTextView::placeholderShown() const
{
    const QTextDocument *doc = m_controller->document();
    if (m_placeholder.isEmpty() || doc->characterCount() != 1 || !richtext_doc::lineAttributes(doc->begin()).isEmpty())
        return false;
    // Text still being composed in an input method stands where the placeholder would.
    const QTextLayout *layout = doc->begin().layout();
    // Preedit text lives in the layout and not in the document, so the character count above does
    // not see it.
    return !layout || layout->preeditAreaText().isEmpty();
}

// Focus and selection are set at once, but the scroll check waits for the next turn of the event
// loop. It is dropped if the view has gone or the selection has changed by then, so a late scroll
// cannot pull the user away from a newer place.
void RichTextView::focusAndSelect(qsizetype start, qsizetype end)
{
    setFocus(Qt::OtherFocusReason);
    m_controller->setSelection(int(start), int(end));
    const RichTextSelection wanted{int(start), int(end)};
    QPointer<RichTextView> self(this);
    QTimer::singleShot(0, this, [self, wanted] {
        if (!self || self->m_controller->selection() != wanted) return;
        const QRect r = self->m_controller->caretRect(wanted.base);
        if (r.top() < 0 || r.bottom() > self->viewport()->height()) {
            QScrollBar *bar = self->verticalScrollBar();
            // Brings the caret a third of the way down the view. With the bar at 100, the caret at
            // 900 and a view 600 high, the bar goes to 100 + 900 - 200 = 800 and the caret ends up
            // at 200.
            bar->setValue(bar->value() + r.top() - self->viewport()->height() / 3);
        }
    });
}

// The outcome tells an address that is not a web address (refused) from one that could not be
// opened (failed). The toast runs detached, so the caller has its answer without waiting for it.
RichTextView::LinkOutcome RichTextView::openLinkDefault(const QString &href)
{
    const QUrl url(href.trimmed());
    if (!url.isValid() || !AppJumpUtil::isWebAddress(url)) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("链接地址不可用")), QStringLiteral("RichTextView"));
        return LinkOutcome::refused;
    }
    if (!AppJumpUtil::openWebAddress(url)) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("无法打开链接")), QStringLiteral("RichTextView"));
        return LinkOutcome::failed;
    }
    return LinkOutcome::opened;
}

// A handler replaces the default altogether and gets the href as it stands; trimming and the web
// address test happen only in openLinkDefault.
RichTextView::LinkOutcome RichTextView::openLink(const QString &href)
{
    if (m_linkHandler) {
        m_linkHandler(href);
        return LinkOutcome::handled;
    }
    return openLinkDefault(href);
}

QPointF RichTextView::scrollOffset() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Gives the viewport rectangle of the one character at this position, or a null one while its line
// is not laid out.
QRectF RichTextView::embedRect(int position) const
{
    QTextDocument *doc = document();
    const QTextBlock block = doc->findBlock(position);
    QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0) return QRectF();
    // Text layouts count from the start of their block: position 25 in a block that starts at 20
    // is 5 here.
    const int rel = position - block.position();
    const QTextLine line = layout->lineForTextPosition(rel);
    if (!line.isValid()) return QRectF();
    const double x = line.cursorToX(rel);
    const double x2 = line.cursorToX(rel + 1);
    const QPointF origin = layout->position() - scrollOffset();
    // In right-to-left text the character's end lies left of its start, so the smaller x and the
    // absolute width are used.
    return QRectF(origin.x() + std::min(x, x2), origin.y() + line.y(), std::abs(x2 - x), line.height());
}

// Gives the box in the marker space left of the first text line, or a null rectangle if the line
// is no check item, which callers use as the test. Painting, clicking and hovering all take the
// box from here, so they agree on its place.
QRectF RichTextView::checkBoxRect(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    const QString kind = richTextListKind(richtext_doc::lineAttributes(block));
    if (kind != u"checked" && kind != u"unchecked") return QRectF();
    QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0) return QRectF();
    const QTextLine line = layout->lineAt(0);
    const QPointF origin = layout->position() - scrollOffset();
    const double marker = m_controller->styleSet().markerWidthOr();
    const double size = 14;
    // With a marker space of 30 the box starts 30 - 8 + 3 = 25 left of the text and, being 14
    // wide, ends 11 before it.
    const double x = origin.x() + line.x() - marker + (marker - size) / 2 - 3;
    const double y = origin.y() + line.y() + (line.height() - size) / 2;
    return QRectF(x, y, size, size);
}

// Numbers an ordered line within its unbroken run of list lines of any kind. Ordered lines at
// levels 0, 1, 1, 0 get 1, 1, 2, 2. A line outside any list ends the run, so the numbers start at
// 1 again after it.
int RichTextView::listNumber(const QTextBlock &block) const
{
    // Walk back to the start of the run of list lines, then count forward.
    QTextBlock start = block;
    while (start.previous().isValid() && !richTextListKind(richtext_doc::lineAttributes(start.previous())).isEmpty())
        start = start.previous();
    int counters[9] = {};
    for (QTextBlock b = start; b.isValid(); b = b.next()) {
        const DeltaAttributes line = richtext_doc::lineAttributes(b);
        const QString kind = richTextListKind(line);
        const int level = richTextIndent(line);
        // A shallower line ends the sublists below it, so the next deeper line starts at 1 again.
        for (int i = level + 1; i < 9; ++i) counters[i] = 0;
        // A bullet or check line breaks the numbering at its own level, while the shallower
        // counters keep their values.
        if (kind == u"ordered") ++counters[level];
        else counters[level] = 0;
        if (b == block) return counters[level];
    }
    return 0;
}

// The style repeats every three levels: the third item reads "3." at level 0, "c." at level 1,
// "iii." at level 2 and "3." again at level 3. Check lines give an empty text because
// paintUnderlay draws their boxes itself.
QString RichTextView::markerText(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    const DeltaAttributes line = richtext_doc::lineAttributes(block);
    const QString kind = richTextListKind(line);
    const int level = richTextIndent(line);
    if (kind == u"ordered") {
        const int n = listNumber(block);
        switch (level % 3) {
        case 1: return richTextLetters(n) + u'.';
        case 2: return richTextRoman(n) + u'.';
        default: return QString::number(n) + u'.';
        }
    }
    if (kind == u"bullet") {
        static const QString bullets[3] = {QStringLiteral("•"), QStringLiteral("◦"), QStringLiteral("▪")};
        return bullets[level % 3];
    }
    return QString();
}

// Walks the lines from the top of the clip downwards and draws what belongs behind or beside the
// text. It must run before the base class paints, or the code and quote backgrounds would cover
// the words.
void RichTextView::paintUnderlay(QPainter &p, const QRect &clip)
{
    QTextDocument *doc = document();
    const RichTextStyleSet &styles = m_controller->styleSet();
    const QPointF offset = scrollOffset();
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    const double right = doc->textWidth() - root.rightMargin() - offset.x();
    p.setRenderHint(QPainter::Antialiasing);

    const QTextBlock first = cursorForPosition(QPoint(0, clip.top())).block();
    QTextBlock b = first;
    // A run of code lines may start above the clip.
    while (b.previous().isValid() && richTextFlag(richtext_doc::lineAttributes(b.previous()), u"code-block"))
        b = b.previous();
    // Consecutive code lines are gathered into one rectangle, drawn when the first other line or
    // the end of the document closes the run, so only the block as a whole has rounded corners.
    std::optional<QRectF> codeRun;
    auto flushCode = [&] {
        if (!codeRun || !styles.code || !styles.code->decoration) return;
        const RichTextBlockDecoration &d = *styles.code->decoration;
        QPainterPath path;
        path.addRoundedRect(*codeRun, d.radius, d.radius);
        p.fillPath(path, d.background);
        codeRun.reset();
    };
    for (; b.isValid(); b = b.next()) {
        QTextLayout *layout = b.layout();
        if (!layout || layout->lineCount() == 0) continue;
        const QPointF origin = layout->position() - offset;
        const QTextLine firstLine = layout->lineAt(0);
        const QTextLine lastLine = layout->lineAt(layout->lineCount() - 1);
        const double top = origin.y() + firstLine.y();
        const double bottom = origin.y() + lastLine.y() + lastLine.height();
        // An open code run is followed below the clip to its real end; stopping earlier would draw
        // its rounded bottom corners in the middle of the block.
        if (top > clip.bottom() && !codeRun) break;
        const DeltaAttributes line = richtext_doc::lineAttributes(b);
        const QTextBlockFormat bf = b.blockFormat();
        const double textLeft = origin.x() + firstLine.x();
        if (richTextFlag(line, u"code-block") && styles.code) {
            // In the horizontal spacing, top serves as the left side and bottom as the right.
            const double inset = styles.code->horizontal.top;
            // The block's right margin beyond the style's own spacing is taken off the width. With
            // right at 600, text at 16, and inset, right margin and right spacing all 16, the box
            // runs from 0 to 600. The 4 pixels above and below pad the block.
            const QRectF r(textLeft - inset, top - 4, right - (textLeft - inset) - (bf.rightMargin() - styles.code->horizontal.bottom), bottom - top + 8);
            codeRun = codeRun ? codeRun->united(r) : r;
            continue;
        }
        flushCode();
        // Tested again because the line that closed a code run may itself lie below the clip.
        if (top > clip.bottom()) break;
        if (richTextFlag(line, u"blockquote") && styles.quote && styles.quote->decoration) {
            const RichTextBlockDecoration &d = *styles.quote->decoration;
            const double x = textLeft - styles.quote->horizontal.top;
            if (d.background.isValid()) p.fillRect(QRectF(x, top, right - x, bottom - top), d.background);
            // The border also covers the block's margins, so the bars of neighbouring quote lines
            // leave no gap there; the background covers the text lines only.
            if (d.leftBorderWidth > 0)
                p.fillRect(QRectF(x, top - bf.topMargin(), d.leftBorderWidth, bottom - top + bf.topMargin() + bf.bottomMargin()),
                           d.leftBorderColor);
        }
        const QString kind = richTextListKind(line);
        if (kind.isEmpty()) continue;
        const double marker = styles.markerWidthOr();
        // The right edge lies 6 pixels before the text. Markers are aligned to it, so the dots of
        // "9." and "10." stand under each other.
        const QRectF markerRect(textLeft - marker, origin.y() + firstLine.y(), marker - 6, firstLine.height());
        if (kind == u"checked" || kind == u"unchecked") {
            const QRectF box = checkBoxRect(b.position());
            const QColor accent(0xFF0099FF);
            QPainterPath path;
            path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            if (kind == u"checked") {
                p.fillPath(path, accent);
                QPen pen(Qt::white, 1.8);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                p.setPen(pen);
                const QPointF o = box.topLeft();
                p.drawPolyline(QList<QPointF>{o + QPointF(3.5, 7.2), o + QPointF(6, 9.8), o + QPointF(10.8, 4.6)});
            } else {
                p.setPen(QPen(ThemeUtil::mutedTextColor(), 1.2));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            }
            continue;
        }
        // The marker takes the look of the line's first run; an empty line has no run and falls
        // back on the block's character format.
        QTextCharFormat fmt = b.charFormat();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            fmt = it.fragment().charFormat();
            break;
        }
        RichTextListMarker m{markerText(b.position()), fmt.font(),
                             fmt.foreground().style() != Qt::NoBrush ? fmt.foreground().color() : ThemeUtil::titleColor()};
        // Otherwise an underlined or struck first word would pass its line on to the marker.
        m.font.setUnderline(false);
        m.font.setStrikeOut(false);
        // The style's hook sees the default marker and may replace text, font and colour together;
        // returning nothing keeps the default. For a bullet, number is 0 and numberText holds the
        // bullet sign.
        if (styles.listMarker) {
            RichTextListMarkerContext ctx;
            ctx.list = kind;
            ctx.lineAttributes = line;
            ctx.indent = richTextIndent(line);
            ctx.number = kind == u"ordered" ? listNumber(b) : 0;
            ctx.numberText = m.text;
            ctx.textFormat = fmt;
            ctx.firstRunAttributes = richtext_doc::inlineAttributes(fmt);
            ctx.width = marker;
            if (const std::optional<RichTextListMarker> own = styles.listMarker(ctx)) m = *own;
        }
        p.setFont(m.font);
        p.setPen(m.color);
        const QFontMetricsF fm(m.font);
        // Uses the baseline of the text line, so a marker in another font or size still sits level
        // with the text.
        const double baseline = origin.y() + firstLine.y() + firstLine.ascent();
        const double w = fm.horizontalAdvance(m.text);
        p.drawText(QPointF(markerRect.right() - w, baseline), m.text);
    }
    flushCode();

    if (placeholderShown()) {
        QTextLayout *layout = doc->begin().layout();
        if (layout && layout->lineCount() > 0) {
            const QTextLine line = layout->lineAt(0);
            const QPointF origin = layout->position() - offset;
            QTextCharFormat f;
            if (styles.placeholder) styles.placeholder->text.applyTo(f);
            p.setFont(f.font());
            p.setPen(f.foreground().style() != Qt::NoBrush ? f.foreground().color() : ThemeUtil::placeholderColor());
            const QFontMetricsF fm(f.font());
            const double width = right - (origin.x() + line.x());
            p.drawText(QPointF(origin.x() + line.x(), origin.y() + line.y() + line.ascent()),
                       fm.elidedText(m_placeholder, Qt::ElideRight, std::max(0.0, width)));
        }
    }
}

namespace {

// Whether the document's layout has reached this line (it lays a long document out lazily).
bool richTextLineLaidOut(const QTextBlock &block)
{
    const QTextLayout *layout = block.layout();
    return layout && layout->lineCount() > 0;
}

} // namespace

// Adds a widget to the list only if the handler, a context, a builder and the builder's widget are
// all there; otherwise it returns null and leaves the list alone. The widget is a child of the
// viewport and is shown without a place, so the caller has to set its geometry afterwards.
QWidget *RichTextView::makeEmbedWidget(int position, QList<EmbedWidget> &into)
{
    auto *handler = RichTextObjectHandler::of(document());
    if (!handler) return nullptr;
    const std::optional<RichTextEmbedContext> ctx = handler->context(document(), position);
    if (!ctx) return nullptr;
    const auto builder = handler->builderFor(ctx->embed.type);
    if (!builder) return nullptr;
    QWidget *w = builder->createWidget(*ctx, viewport());
    if (!w) return nullptr;
    // The line is laid out: placing the tracker lays out nothing.
    QTextCursor tracker(document());
    tracker.setPosition(position);
    into.append({tracker, ctx->embed, w});
    w->show();
    return w;
}

// Takes positions from the front of the queue, which is in document order, until enough widgets
// are made or a line is not laid out or lies below bottom. With 10, 50 and 90 waiting and the line
// of 90 not reached, it makes two and leaves 90. A position whose builder makes no widget is used
// up but not counted. The positions are plain numbers that do not follow edits, so they hold only
// while m_embedWidgetsDirty is false.
int RichTextView::makeWaitingEmbedWidgets(int limit, double bottom)
{
    QTextDocument *doc = document();
    qsizetype done = 0;
    int made = 0;
    for (; done < m_waitingEmbeds.size() && made < limit; ++done) {
        const int pos = m_waitingEmbeds.at(done);
        if (pos >= doc->characterCount()) continue;
        const QTextBlock block = doc->findBlock(pos);
        // Stops rather than skips: everything behind it in the queue lies further down.
        if (!richTextLineLaidOut(block)) break;
        if (block.layout()->position().y() > bottom) break;
        if (makeEmbedWidget(pos, m_embedWidgets)) ++made;
    }
    m_waitingEmbeds.remove(0, done);
    return made;
}

// Keeps at most one turn posted, marked by m_waitingEmbedsQueued. With ten embeds ready, the turns
// make 4, 4 and 2, and the empty queue then ends the chain.
void RichTextView::queueWaitingEmbedWidgets()
{
    if (m_waitingEmbeds.isEmpty() || m_waitingEmbedsQueued) return;
    m_waitingEmbedsQueued = true;
    QPointer<RichTextView> self(this);
    core::Scheduler::instance().post([self] {
        if (!self) return;
        // Cleared before the work, or the call at the end could not post the next turn.
        self->m_waitingEmbedsQueued = false;
        if (self->m_embedWidgetsDirty) return; // the next paint makes them all again
        // A few per turn, so an idle turn stays short; the rest in the turns after, or
        // once the layout has gone further (it reports a new document size).
        constexpr int kWidgetsPerTurn = 4;
        // With nothing made, posting again would only spin; a new document size or the next paint
        // starts the chain again.
        if (self->makeWaitingEmbedWidgets(kWidgetsPerTurn, std::numeric_limits<double>::max()) == 0) return;
        // The new widgets have no place yet, and no paint need follow this turn to give them one.
        for (EmbedWidget &w : self->m_embedWidgets) {
            if (!w.widget) continue;
            const QRect r = self->embedRect(w.tracker.position()).toAlignedRect();
            if (w.widget->geometry() != r) w.widget->setGeometry(r);
        }
        self->queueWaitingEmbedWidgets();
    }, this);
}

// Matches widgets to embeds and puts them in place; runs after the text is painted, when the
// visible lines have been laid out. If dirty, it walks the whole document; otherwise it only makes
// waiting widgets near the view. Without a handler it leaves the dirty flag set, so a later paint
// tries again.
void RichTextView::syncEmbedWidgets()
{
    auto *handler = RichTextObjectHandler::of(document());
    if (!handler) return;
    if (m_embedWidgetsDirty) {
        m_embedWidgetsDirty = false;
        m_waitingEmbeds.clear();
        bool anyBuilderMakesWidgets = false;
        for (const auto &b : handler->builders())
            if (b) anyBuilderMakesWidgets = true;
        QList<EmbedWidget> keep;
        if (anyBuilderMakesWidgets) {
            QTextDocument *doc = document();
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextFragment f = it.fragment();
                    const std::optional<DeltaEmbed> embed = richtext_doc::embedOf(f.charFormat());
                    if (!embed || !handler->builderFor(embed->type)) continue;
                    // Neighbouring embeds with the same format share one fragment, and each of its
                    // characters stands for an embed with its own widget.
                    for (int i = 0; i < f.length(); ++i) {
                        const int pos = f.position() + i;
                        // The tracker moves with edits: after five characters are typed before an
                        // embed at 10, its tracker stands at 15 and the widget is found again. The
                        // embed must be equal too, since other content may now stand there.
                        auto found = std::find_if(m_embedWidgets.begin(), m_embedWidgets.end(), [&](const EmbedWidget &w) {
                            return w.tracker.position() == pos && w.embed == *embed && w.widget;
                        });
                        if (found != m_embedWidgets.end()) {
                            keep.append(*found);
                            // Removing the matched entries leaves behind just the widgets whose
                            // embed is gone, which are deleted after the walk.
                            m_embedWidgets.erase(found);
                            continue;
                        }
                        // A line below what the layout has reached waits for it.
                        if (!m_waitingEmbeds.isEmpty() || !richTextLineLaidOut(b)) {
                            // Once one embed waits, the later new ones wait too, which keeps the
                            // queue in document order.
                            m_waitingEmbeds.append(pos);
                            continue;
                        }
                        makeEmbedWidget(pos, keep);
                    }
                }
            }
        }
        for (EmbedWidget &w : m_embedWidgets) delete w.widget;
        m_embedWidgets = keep;
    } else if (!m_waitingEmbeds.isEmpty()) {
        // The lines a paint has laid out since, down to a screen below the view.
        const double bottom = verticalScrollBar()->value() + 2.0 * viewport()->height();
        makeWaitingEmbedWidgets(std::numeric_limits<int>::max(), bottom);
    }
    // Done at each paint because scrolling moves the embeds in the viewport; unchanged geometry is
    // skipped to spare needless move and resize events.
    for (EmbedWidget &w : m_embedWidgets) {
        if (!w.widget) continue;
        const QRect r = embedRect(w.tracker.position()).toAlignedRect();
        if (w.widget->geometry() != r) w.widget->setGeometry(r);
    }
    queueWaitingEmbedWidgets();
}

void RichTextView::paintEvent(QPaintEvent *event)
{
    {
        // The inner scope ends this painter before the base class opens its own; a widget can have
        // only one active painter at a time.
        QPainter p(viewport());
        paintUnderlay(p, event->rect());
    }
    QTextEdit::paintEvent(event);
    syncEmbedWidgets();
}

// True means the press is used up, which also holds for a box that may not be toggled, so the
// press does not go on to place the caret. The 4 pixel margin makes the 14 pixel box a 22 pixel
// target.
bool RichTextView::toggleCheckBoxAt(QPoint pos)
{
    const QTextBlock block = cursorForPosition(pos).block();
    const QRectF box = checkBoxRect(block.position());
    if (box.isEmpty() || !box.adjusted(-4, -4, 4, 4).contains(pos)) return false;
    if (!m_editor || m_controller->isReadOnly()) return true; // the viewer shows, never toggles
    const QString kind = richTextListKind(richtext_doc::lineAttributes(block));
    // The list kind belongs to the line, so its start with length 0 is enough.
    m_controller->format(block.position(), 0, QStringLiteral("list"),
                         core::Json(kind == u"checked" ? "unchecked" : "checked"));
    return true;
}

// Offers the press to the check box first, then to an embed's builder, and only then to the base
// class for caret and selection. The position is kept for mouseReleaseEvent to tell a click from a
// drag.
void RichTextView::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->position().toPoint();
    m_pressOnLink = !anchorAt(m_pressPos).isEmpty();
    if (event->button() == Qt::LeftButton) {
        if (toggleCheckBoxAt(m_pressPos)) {
            event->accept();
            return;
        }
        auto *handler = RichTextObjectHandler::of(document());
        const int pos = cursorForPosition(m_pressPos).position();
        // The cursor lands on the nearest gap between characters, so a press on the right half of
        // the embed at 7 gives 8; the character before is tried as well.
        for (int candidate : {pos, pos - 1}) {
            if (candidate < 0 || !handler) continue;
            const QRectF r = embedRect(candidate);
            if (!r.contains(m_pressPos)) continue;
            const std::optional<RichTextEmbedContext> ctx = handler->context(document(), candidate);
            if (!ctx) continue;
            if (auto builder = handler->builderFor(ctx->embed.type); builder && builder->click(*ctx, m_pressPos - r.topLeft())) {
                event->accept();
                return;
            }
        }
    }
    QTextEdit::mousePressEvent(event);
}

// A link opens only if press and release hit the same href, barely apart and with nothing
// selected; the editor also asks for Ctrl, as a plain click there places the caret. The base class
// goes first so that the selection is settled when it is tested.
void RichTextView::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    const QString href = anchorAt(pos);
    if (href.isEmpty() && !(m_pressOnLink && anchorAt(m_pressPos).size())) return;
    // Moving by (2, 1) adds up to 3 and is still a click; (2, 2) makes 4 and counts as a drag.
    const bool click = (pos - m_pressPos).manhattanLength() < 4 && !textCursor().hasSelection();
    if (!click) return;
    const bool wanted = m_editor ? (event->modifiers() & Qt::ControlModifier) : true;
    if (wanted && !href.isEmpty() && anchorAt(m_pressPos) == href) openLink(href);
}

// The cursor shape is set after the base call, which may set one of its own.
void RichTextView::mouseMoveEvent(QMouseEvent *event)
{
    QTextEdit::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    const bool onLink = !anchorAt(pos).isEmpty() && (!m_editor || (event->modifiers() & Qt::ControlModifier));
    const QRectF box = checkBoxRect(cursorForPosition(pos).block().position());
    const bool onBox = m_editor && !box.isEmpty() && box.adjusted(-4, -4, 4, 4).contains(pos);
    viewport()->setCursor(onLink || onBox ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

// A caret next to an embed can take over its character format, and text typed with it would be
// read as an embed too. This puts the plain format of the line in its place; a selection is left
// alone.
void RichTextView::cleanTypingFormat()
{
    const QTextCursor c = textCursor();
    if (c.hasSelection()) return;
    const QTextCharFormat f = c.charFormat();
    if (!f.hasProperty(richtext_doc::kEmbed)) return;
    setCurrentCharFormat(
        richtext_doc::charFormat({}, richtext_doc::lineAttributes(c.block()), m_controller->styleSet()));
}

// Enter and the Ctrl shortcuts for bold, italic and underline go to the controller instead of
// QTextEdit's own handling. A shortcut removes the attribute (nullopt) if the selection carries it
// and sets it otherwise. Other keys reach the base class, after the embed format is cleaned if
// they bring text.
void RichTextView::keyPressEvent(QKeyEvent *event)
{
    if (m_editor && !isReadOnly()) {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_controller->insertNewline();
            ensureCursorVisible();
            event->accept();
            return;
        }
        if (event->modifiers() == Qt::ControlModifier && (key == Qt::Key_B || key == Qt::Key_I || key == Qt::Key_U)) {
            const QString name = key == Qt::Key_B ? QStringLiteral("bold") : key == Qt::Key_I ? QStringLiteral("italic")
                                                                                               : QStringLiteral("underline");
            const bool on = m_controller->selectionAttributes().contains(name);
            m_controller->formatSelection(name, on ? std::nullopt : std::optional<core::Json>(true));
            event->accept();
            return;
        }
        if (!event->text().isEmpty()) cleanTypingFormat();
    }
    QTextEdit::keyPressEvent(event);
}

void RichTextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_editor && !isReadOnly() && !event->commitString().isEmpty()) cleanTypingFormat();
    // A preedit alone changes no text: the line is only laid out again with it.
    const bool preeditOnly = event->commitString().isEmpty() && event->replacementLength() == 0;
    // The flag is raised only while the base class handles the event, so the controller can tell a
    // preedit's layout change from an edit. Putting back the old value, not false, keeps it right
    // for nested events.
    const bool was = m_controller->m_inPreedit;
    m_controller->m_inPreedit = preeditOnly;
    QTextEdit::inputMethodEvent(event);
    m_controller->m_inPreedit = was;
}

void RichTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // Only ever raises the flag, so a sync already due is not lost.
    m_embedWidgetsDirty = m_embedWidgetsDirty || !m_embedWidgets.isEmpty();
}

// Makes the view as tall as its document so that an outer container can scroll it; does nothing if
// the view scrolls itself. The height is rounded up so the last line is not cut: 120.2 without a
// frame gives 121.
void RichTextView::updateContentHeight()
{
    if (m_scrollsItself) return;
    const double h = document()->documentLayout()->documentSize().height();
    const int height = int(std::ceil(h)) + 2 * frameWidth();
    // A height that matches by chance still has to be fixed, hence the test of the minimum.
    // Skipping an equal height avoids another resize and layout round.
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

// Offers the selection twice: as plain text for other programs and as Delta JSON, which keeps
// formats and embeds for a paste back here. Without a selection the data is empty. The caller owns
// the result.
QMimeData *RichTextView::createMimeDataFromSelection() const
{
    const QTextCursor c = textCursor();
    auto *mime = new QMimeData;
    if (!c.hasSelection()) return mime;
    const int from = c.selectionStart();
    const int to = c.selectionEnd();
    const Delta fragment = richtext_doc::slice(document(), from, to);
    QString text;
    auto *handler = RichTextObjectHandler::of(document());
    int pos = from;
    for (const DeltaOp &op : fragment.ops()) {
        if (op.embed) {
            // An embed is copied as its placeholder character unless its builder supplies a text.
            QString copy = QString(QChar(Delta::kEmbedChar));
            if (handler)
                if (auto b = handler->builderFor(op.embed->type))
                    if (auto ctx = handler->context(document(), pos)) copy = b->copyText(*ctx);
            text += copy;
        } else {
            text += op.text;
        }
        // pos follows the fragment through the document, so that context() is asked at the embed's
        // own position.
        pos += int(op.length());
    }
    mime->setText(text);
    mime->setData(QString::fromLatin1(kDeltaMimeType), fragment.toJson());
    return mime;
}

bool RichTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasFormat(QString::fromLatin1(kDeltaMimeType)) || source->hasText();
}

// Prefers the Delta form, and falls back on plain text if it is missing or does not parse. The
// paste filter sees only Delta fragments. Both ways replace the selection through the controller;
// a length of 0 simply inserts.
void RichTextView::insertFromMimeData(const QMimeData *source)
{
    if (!m_editor || m_controller->isReadOnly()) return;
    const QTextCursor c = textCursor();
    const int from = c.selectionStart();
    const int length = c.selectionEnd() - from;
    if (source->hasFormat(QString::fromLatin1(kDeltaMimeType))) {
        const QByteArray bytes = source->data(QString::fromLatin1(kDeltaMimeType));
        if (const std::optional<Delta> fragment = Delta::parseFragment(QString::fromUtf8(bytes))) {
            m_controller->insertFragment(from, length, m_pasteFilter ? m_pasteFilter(*fragment) : *fragment);
            ensureCursorVisible();
            return;
        }
    }
    if (source->hasText()) {
        const QString text = source->text();
        if (text.isEmpty()) return;
        m_controller->replace(from, length, text);
        ensureCursorVisible();
    }
}

QVariant RichTextView::loadResource(int type, const QUrl &name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    return QVariant();
}

// ---- Editor and viewer -------------------------------------------------------------

RichTextEditor::RichTextEditor(RichTextController *controller, QWidget *parent) : RichTextView(controller, true, parent)
{
}

RichTextViewer::RichTextViewer(RichTextController *controller, QWidget *parent) : RichTextView(controller, false, parent)
{
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// A viewer that scrolls itself must be freed from the fixed height updateContentHeight gave it,
// hence the reset of minimum and maximum. The flag is set first because updateContentHeight tests
// it when switching back.
void RichTextViewer::setScrollsItself(bool scrolls)
{
    m_scrollsItself = scrolls;
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (scrolls) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        updateContentHeight();
    }
}
