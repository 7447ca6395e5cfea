/*
 * Turns a comment into shown text and images, or into a height without any widget. buildBody makes
 * one delta from the comment, and both the painted text and the measuring code lay that delta out.
 * rebuild creates the children for the current comment, and applyWidth stacks them and picks
 * between the light painted text and the selectable viewer that viewer() makes on demand from the
 * same delta. The painted text, the height queries and the link hits share one QTextDocument, so
 * its text width is state to restore after a trial measurement.
 */
#include "pages/circle/comments/circle_comment_content.h"

#include "pages/circle/emoji/circle_comment_emoji_catalog.h"
#include "pages/circle/comments/circle_comment_rich_content.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/emoji/circle_comment_emoji_image.h"
#include "pages/circle/comments/circle_comment_images.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_document.h"
#include "richtext/rich_text_style_set.h"
#include "richtext/rich_text_view.h"
#include "utils/theme_util.h"
#include "widget/desktop_quill_text_context_menu.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

const QColor kCommentAccent = QColor::fromRgba(0xFF0099FF);

QString commentAccentName()
{
    return kCommentAccent.name(QColor::HexRgb).toUpper();
}

// The user id travels inside the link itself: user 42 becomes the prefix followed by "42", which
// mentionUserId reads back when the link is tapped.
DeltaAttributes mentionAttributes(qint64 userId)
{
    DeltaAttributes attributes;
    attributes.set(QStringLiteral("link"), (QString::fromLatin1(CircleCommentContent::kMentionLinkPrefix)
                                            + QString::number(userId))
                                               .toStdString());
    attributes.set(QStringLiteral("color"), commentAccentName().toStdString());
    return attributes;
}

QFont deletedCommentFont(const CircleCommentTextStyle &style)
{
    QFont font = ThemeUtil::uiFont(int(std::round(style.fontSize)), QFont::Weight(style.weight));
    // Qt rejects a pixel size of zero or less, so a tiny style size is raised to 1.
    font.setPixelSize(std::max(1, int(std::round(style.fontSize))));
    return font;
}

// One style set per look (built once: a long list shares it).
const RichTextStyleSet &commentStyleSet(const CircleCommentTextStyle &style)
{
    // The returned reference points into this hash. Use it before another style is looked up,
    // because an insert or the clear below can invalidate it.
    static QHash<QString, RichTextStyleSet> cache;
    const QColor color = style.color.isValid() ? style.color : ThemeUtil::titleColor();
    // The key holds the resolved colour and the dark mode flag, so a theme switch selects another
    // set instead of returning one with the old colours.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(style.fontSize)
                            .arg(style.lineHeight)
                            .arg(style.weight)
                            .arg(color.name(QColor::HexArgb))
                            .arg(ThemeUtil::isDarkMode() ? 1 : 0);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    // The clear comes on a miss with more than 64 sets stored, so the hash holds at most 65.
    if (cache.size() > 64) cache.clear();
    RichTextStyleSet set = RichTextStyleSet::defaults();
    RichTextBlockStyle paragraph;
    paragraph.text.family = ThemeUtil::uiFontFamily();
    paragraph.text.size = style.fontSize;
    paragraph.text.weight = style.weight;
    paragraph.text.lineHeight = style.lineHeight;
    paragraph.text.color = color;
    set.paragraph = paragraph;
    set.link = RichTextTextStyle{.underline = false, .color = kCommentAccent};
    return *cache.insert(key, set);
}

// The document a comment's text is painted from (and measured with).
void fillCommentDocument(QTextDocument *document, const Delta &delta, const CircleCommentTextStyle &style,
                         RichTextEmbedBuilders builders)
{
    const RichTextStyleSet &styles = commentStyleSet(style);
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    if (styles.paragraph) {
        QTextCharFormat base;
        styles.paragraph->text.applyTo(base);
        // The default font matters beyond the text itself: CircleCommentCutText measures and draws
        // its ellipsis with it.
        document->setDefaultFont(base.font());
    }
    // The embed handler goes in before the text is built, since the layout needs it for the size
    // of an inline object.
    RichTextObjectHandler::install(document, std::move(builders), true);
    richtext_doc::build(document, delta, styles);
}

// One document per font to measure texts with, emptied after each (a long list measures
// hundreds of comments; making a document, its layout and its embed handler for each
// costs more than laying out its text). The layout, the handler, the font and the
// margin stay over clear().
QTextDocument *commentMeasuringDocument(const CircleCommentTextStyle &style)
{
    static QHash<QString, QPointer<QTextDocument>> documents;
    // Colour is left out of the key because it does not change a height, so styles that differ in
    // colour alone share a document.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(style.fontSize)
                            .arg(style.lineHeight)
                            .arg(style.weight)
                            .arg(ThemeUtil::uiFontFamily());
    if (QTextDocument *document = documents.value(key)) return document;
    if (documents.size() > 16) {
        // Deleting these is possible because measureHeight uses its document within a single call
        // and keeps no pointer to it.
        for (const QPointer<QTextDocument> &document : std::as_const(documents)) delete document.data();
        documents.clear();
    }
    // Owned by the application, so that none outlives it.
    auto *document = new QTextDocument(QCoreApplication::instance());
    // Filling with an empty delta sets up the font, the margin and the emoji handler, so later
    // measurements add just their text.
    fillCommentDocument(document, Delta(), style, {std::make_shared<CircleCommentEmojiEmbed>(style.fontSize)});
    document->clear();
    documents.insert(key, document);
    return document;
}

// The height of the "评论已删除" label in `style`'s font (one label per font).
int deletedCommentLabelHeight(const CircleCommentTextStyle &style)
{
    static QHash<QString, int> heights;
    const QString key = QStringLiteral("%1|%2").arg(style.fontSize).arg(style.weight);
    if (const auto it = heights.constFind(key); it != heights.constEnd()) return *it;
    // The height comes from a real QLabel with the text, format and font that rebuild gives its
    // own label, so a measured deleted row matches the shown one.
    QLabel label(QString::fromUtf8(CircleCommentContent::kDeletedText));
    label.setTextFormat(Qt::PlainText);
    label.setFont(deletedCommentFont(style));
    label.ensurePolished();
    return *heights.insert(key, label.sizeHint().height());
}

} // namespace

// ---- the emoji embed ----------------------------------------------------------------

CircleCommentEmojiEmbed::CircleCommentEmojiEmbed(double fontSize, double textScale)
    : m_fontSize(fontSize > 0 ? fontSize : 14), m_textScale(textScale > 0 && std::isfinite(textScale) ? textScale : 1)
{
}

QString CircleCommentEmojiEmbed::key() const
{
    return QString::fromLatin1(kType);
}

double CircleCommentEmojiEmbed::stickerSide(double maxWidth) const
{
    const double width = std::isfinite(maxWidth) ? std::clamp(maxWidth, 0.0, kMaxStickerSide) : kMaxStickerSide;
    return width / m_textScale;
}

QSizeF CircleCommentEmojiEmbed::size(const RichTextEmbedContext &context, double lineWidth) const
{
    const CircleCommentEmoji *emoji = CircleCommentEmojiCatalog::_byCode(context.embed.valueText());
    // A code missing from the catalog still takes the inline size, and paint then leaves that
    // space blank.
    const double side = emoji && emoji->isSticker() ? stickerSide(lineWidth) : inlineSide();
    return QSizeF(side, side);
}

void CircleCommentEmojiEmbed::paint(QPainter &painter, const QRectF &rect, const RichTextEmbedContext &context) const
{
    const CircleCommentEmoji *emoji = CircleCommentEmojiCatalog::_byCode(context.embed.valueText());
    if (!emoji) return;
    // The device's pixel ratio goes along so that the image can be chosen or scaled for the real
    // pixels; a painter without a device counts as 1.
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    CircleCommentEmojiImage::paint(painter, rect, *emoji, dpr);
}

QString CircleCommentEmojiEmbed::copyText(const RichTextEmbedContext &context) const
{
    // The edit token, so that a copied comment pasted into the composer keeps its emoji.
    const CircleCommentEmoji *emoji = CircleCommentEmojiCatalog::_byCode(context.embed.valueText());
    return emoji ? emoji->token() : QString();
}

// ---- the expand action ---------------------------------------------------------------

CircleCommentTextAction::CircleCommentTextAction(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFont(ThemeUtil::uiFont(12, QFont::Medium));
    setAccessibleName(label);
}

QSize CircleCommentTextAction::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(text()) + 4, 24);
}

void CircleCommentTextAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(m_hover ? kCommentAccent : CircleStyle::secondaryTextColor());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void CircleCommentTextAction::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CircleCommentTextAction::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- the cut text --------------------------------------------------------------------

CircleCommentCutText::CircleCommentCutText(QTextDocument *document, int maxLines,
                                           std::function<void(const QString &)> onLink, QWidget *parent)
    : QWidget(parent), m_document(document), m_maxLines(std::max(0, maxLines)), m_onLink(std::move(onLink))
{
    // Without tracking, Qt sends move events only while a button is held, and the cursor would not
    // change over a link.
    setMouseTracking(true);
}

CircleCommentCutText::~CircleCommentCutText() = default;

void CircleCommentCutText::setMaxLines(int maxLines)
{
    if (maxLines == m_maxLines) return;
    m_maxLines = std::max(0, maxLines);
    update();
}

// Sets the shared document's text width and returns the bottom of the last allowed line, counting
// lines across paragraphs. With a limit of 3 and paragraphs of 2 and 4 lines, it stops after the
// first line of the second paragraph. A limit of 0 means the whole text, and a text shorter than
// the limit gives the bottom of its own last line.
double CircleCommentCutText::cutHeight(double width) const
{
    m_document->setTextWidth(width);
    const double whole = m_document->documentLayout()->documentSize().height(); // lays the document out
    if (m_maxLines <= 0) return whole;
    int lines = 0;
    double bottom = 0;
    for (QTextBlock block = m_document->begin(); block.isValid() && lines < m_maxLines; block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QRectF blockBox = m_document->documentLayout()->blockBoundingRect(block);
        for (int i = 0; layout && i < layout->lineCount() && lines < m_maxLines; ++i, ++lines) {
            const QTextLine line = layout->lineAt(i);
            // A line's y is relative to its block, so the block's top is added to get a position
            // in the document.
            bottom = blockBox.top() + line.y() + line.height();
        }
    }
    return bottom;
}

int CircleCommentCutText::heightForWidth(int width) const
{
    return int(std::ceil(cutHeight(width)));
}

QSize CircleCommentCutText::sizeHint() const
{
    return QSize(width() > 0 ? width() : 300, heightForWidth(width() > 0 ? width() : 300));
}

void CircleCommentCutText::paintEvent(QPaintEvent *)
{
    // The height is computed again rather than remembered, because this also brings the document
    // back to the widget's width if a measurement left it at another.
    const double bottom = cutHeight(width());
    QPainter p(this);
    p.setClipRect(QRectF(0, 0, width(), bottom));
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, width(), bottom);
    context.palette = palette();
    m_document->documentLayout()->draw(&p, context);
    if (m_maxLines <= 0) return;
    // The last shown line ends in "…" over whatever followed it.
    int lines = 0;
    // Walks to the line whose number equals the limit and marks that one. It does so even when no
    // text follows, so a limit should be set only while the text overflows; applyWidth passes 0
    // when the content is not cut.
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QRectF blockBox = m_document->documentLayout()->blockBoundingRect(block);
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            if (++lines < m_maxLines) continue;
            const QTextLine line = layout->lineAt(i);
            const QFont font = m_document->defaultFont();
            const QFontMetricsF fm(font);
            const QString ellipsis = QStringLiteral("…");
            const double w = fm.horizontalAdvance(ellipsis) + 2;
            // The ellipsis follows the text where there is room and covers its end where there is
            // not. With a widget 200 wide and w = 14, a line of 100 puts the box at 100 to 114,
            // and a line of 190 puts it at 186 to 200.
            const double right = std::min<double>(width(), blockBox.left() + line.naturalTextWidth() + w);
            const QRectF box(right - w, blockBox.top() + line.y(), w, line.height());
            // The box is filled first so that glyphs under the ellipsis do not show through. A
            // fully transparent window colour would hide nothing, hence the container colour in
            // its place.
            p.fillRect(box, palette().color(QPalette::Window).alpha() ? palette().color(QPalette::Window)
                                                                       : ThemeUtil::containerColor());
            p.setFont(font);
            p.setPen(ThemeUtil::titleColor());
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, ellipsis);
            return;
        }
    }
}

void CircleCommentCutText::mouseMoveEvent(QMouseEvent *event)
{
    // The document is drawn from the widget's top left corner, so the mouse position serves as a
    // document position unchanged.
    const bool onLink = !m_document->documentLayout()->anchorAt(event->position()).isEmpty();
    setCursor(onLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CircleCommentCutText::mouseReleaseEvent(QMouseEvent *event)
{
    const QString href = m_document->documentLayout()->anchorAt(event->position());
    if (!href.isEmpty() && m_onLink) m_onLink(href);
}

// ---- the content ---------------------------------------------------------------------

CircleCommentContent::Body CircleCommentContent::buildBody(const CircleCommentEntity &comment, bool showReplyTarget)
{
    Body body;
    // A deleted comment yields an empty body without even the closing newline; rebuild and
    // measureHeight handle that case before they get here.
    if (comment.deleted.value_or(false)) return body;
    const qint64 parentId = comment.parentId.value_or(0);
    const qint64 rootId = comment.rootId.value_or(0);
    const auto &target = comment.replyToUser;
    // The "@nick " prefix marks a reply to another reply. With root 10, a comment whose parent is
    // 10 gets none, while one whose parent is 12 names its target. A missing id or nick also
    // leaves it out.
    if (showReplyTarget && parentId >= 1 && rootId >= 1 && parentId != rootId && target && target->id
        && target->nick && !target->nick->isEmpty()) {
        body.delta.insert(QStringLiteral("@") + *target->nick + QLatin1Char(' '), mentionAttributes(*target->id));
        body.replyPrefix = true;
    }
    const auto &rich = comment.richContent;
    // The plain content is the fallback when there are no rich parts, but not when images are
    // present: a comment of images alone then adds no text.
    if (!rich || (rich->parts.isEmpty() && comment.images.isEmpty())) {
        body.delta.insert(comment.content.value_or(QString()));
    } else {
        for (const CircleCommentPartEntity &part : circleCommentDisplayParts(rich->parts, body.replyPrefix)) {
            const QString type = part.type.value_or(QString());
            const CircleCommentEmoji *emoji =
                type == QLatin1String("emoji") && part.code ? CircleCommentEmojiCatalog::_byCode(*part.code) : nullptr;
            if (emoji) {
                DeltaAttributes attributes;
                if (!emoji->isSticker()) attributes.set(QStringLiteral("valign"), "middle");
                body.delta.insertEmbed(DeltaEmbed{QString::fromLatin1(CircleCommentEmojiEmbed::kType),
                                                  emoji->code().toStdString()},
                                       attributes);
                body.hasEmbeds = true;
            } else if (type == QLatin1String("mention") && part.userId && *part.userId >= 1) {
                // A mention without text still needs something to tap, so it gets a generic label.
                const QString text = part.text && !part.text->isEmpty() ? *part.text : QStringLiteral("@用户");
                body.delta.insert(text, mentionAttributes(*part.userId));
            } else {
                // Parts that could not be shown as an emoji or a mention end here as plain text.
                // An emoji with an unknown code shows its own text if that is set, or else the
                // placeholder, and a mention without a valid user id loses its link.
                const QString text = part.text ? *part.text
                                     : type == QLatin1String("emoji") ? QStringLiteral("[表情]")
                                                                       : QString();
                if (!text.isEmpty()) body.delta.insert(text);
            }
        }
    }
    // Taken before the closing newline goes in, which would otherwise make every body count as
    // text and give an images-only comment an empty line.
    body.hasText = body.delta.length() > 0;
    body.delta.insert(QStringLiteral("\n"));
    return body;
}

// The reverse of mentionAttributes: the prefix followed by "42" gives 42, while another address,
// or the prefix followed by "42x", gives nothing.
std::optional<qint64> CircleCommentContent::mentionUserId(const QString &href)
{
    const QString prefix = QString::fromLatin1(kMentionLinkPrefix);
    if (!href.startsWith(prefix)) return std::nullopt;
    bool ok = false;
    const qint64 id = href.mid(prefix.size()).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

// Leaves the document at the given width, so a caller measuring the shown document has to restore
// the old one. The documentSize call is there for its effect: it completes the layout, without
// which the line counts would be stale.
int CircleCommentContent::lineCount(QTextDocument *document, double width)
{
    document->setTextWidth(width);
    document->documentLayout()->documentSize();
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        if (const QTextLayout *layout = block.layout()) lines += layout->lineCount();
    return lines;
}

// Gives the height for a row that has no widget yet, adding text, gap and images as applyWidth
// does. It knows no line limit, so the text counts in full, without cut or expander.
int CircleCommentContent::measureHeight(const CircleCommentEntity &comment, const CircleCommentTextStyle &style,
                                        bool showReplyTarget, int width)
{
    if (comment.deleted.value_or(false)) return deletedCommentLabelHeight(style);
    int height = 0;
    const Body body = buildBody(comment, showReplyTarget);
    if (body.hasText) {
        QTextDocument *document = commentMeasuringDocument(style);
        // Given its width before it is filled, the text is laid out once, as it comes in.
        document->setTextWidth(width);
        richtext_doc::build(document, body.delta, commentStyleSet(style));
        height = int(std::ceil(document->documentLayout()->documentSize().height()));
        // The document is shared by later measurements, so it is handed back empty.
        document->clear();
    }
    if (!comment.images.isEmpty())
        height += (height > 0 ? kImagesGap : 0) + CircleCommentImages::heightFor(comment.images, width);
    return height;
}

CircleCommentContent::CircleCommentContent(const CircleCommentEntity &comment, CircleCommentTextStyle style,
                                           MentionTap onMentionTap, bool showReplyTarget, std::optional<int> maxLines,
                                           QWidget *parent)
    : QWidget(parent), m_comment(comment), m_style(style), m_onMentionTap(std::move(onMentionTap)),
      m_showReplyTarget(showReplyTarget), m_maxLines(maxLines)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts to ask heightForWidth, since wrapped text gets taller as the row gets
    // narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuild();
}

CircleCommentContent::~CircleCommentContent() = default;

void CircleCommentContent::setComment(const CircleCommentEntity &comment)
{
    // An update with the same id and content, such as one that changes other fields, keeps the
    // text expanded; a different comment starts folded. The children are rebuilt either way,
    // because images or the deleted state may have changed.
    const bool same = comment.id == m_comment.id && comment.content == m_comment.content;
    m_comment = comment;
    if (!same) m_expanded = false;
    rebuild();
}

void CircleCommentContent::rebuild()
{
    // Later: a rebuild may come from inside one of these (a mention's tap re-applying the row).
    for (QObject *old : std::initializer_list<QObject *>{m_viewer, m_cut, m_toggle, m_images, m_deleted, m_controller,
                                                         m_document}) {
        if (!old) continue;
        // Deletion waits for the event loop, so the old widget is hidden now or it would show
        // together with its replacement.
        if (auto *widget = qobject_cast<QWidget *>(old)) widget->hide();
        old->deleteLater();
    }
    // From here on these pointers decide what exists: applyWidth, textHeightFor and viewer() test
    // them, so none may still refer to an object awaiting deletion.
    m_viewer = nullptr;
    m_cut = nullptr;
    m_toggle = nullptr;
    m_images = nullptr;
    m_deleted = nullptr;
    m_controller = nullptr;
    m_document = nullptr;
    m_overflows = false;
    m_hasEmbeds = false;
    m_laidOutWidth = -1;
    // Cached heights belong to the old text and images.
    m_heights.clear();

    if (m_comment.deleted.value_or(false)) {
        m_deleted = new QLabel(QString::fromUtf8(kDeletedText), this);
        m_deleted->setTextFormat(Qt::PlainText);
        m_deleted->setFont(deletedCommentFont(m_style));
        QPalette palette = m_deleted->palette();
        palette.setColor(QPalette::WindowText, m_style.color.isValid() ? m_style.color : ThemeUtil::titleColor());
        m_deleted->setPalette(palette);
        m_deleted->show();
        applyLaidOutWidth();
        return;
    }

    Body body = buildBody(m_comment, m_showReplyTarget);
    m_hasEmbeds = body.hasEmbeds;
    if (body.hasText) {
        // The text shows painted from a document of its own; the selectable viewer (a text
        // edit, much heavier) is made only when the pointer comes over the text, so a long
        // list of comments lays out fast.
        m_delta = std::move(body.delta);
        m_document = new QTextDocument(this);
        fillCommentDocument(m_document, m_delta, m_style, embedBuilders());
        m_cut = new CircleCommentCutText(m_document, m_maxLines.value_or(0),
                                         [this](const QString &href) { openLink(href); }, this);
        // The expander exists only under a line limit, and applyWidth shows it when the text
        // exceeds that limit at the current width.
        if (m_maxLines) {
            m_toggle = new CircleCommentTextAction(QString::fromUtf8(kExpandText), this);
            connect(m_toggle, &QAbstractButton::clicked, this, [this] { toggleExpanded(); });
        }
    }
    if (!m_comment.images.isEmpty()) m_images = new CircleCommentImages(m_comment.images, this);
    applyLaidOutWidth();
    updateGeometry();
}

void CircleCommentContent::applyLaidOutWidth()
{
    // A content never placed has Qt's first width of 100 px: laid out at it, its minimum
    // height would be that of its text wrapped in 100 px, and a row measured before it
    // is placed would come out too tall. It lays out at its first resize instead.
    if (testAttribute(Qt::WA_Resized)) applyWidth(width());
}

RichTextEmbedBuilders CircleCommentContent::embedBuilders() const
{
    return {std::make_shared<CircleCommentEmojiEmbed>(m_style.fontSize)};
}

// Creates the selectable viewer on first use and returns the same one until the next rebuild. The
// result is null when there is no text document, as for a deleted or images-only comment.
RichTextViewer *CircleCommentContent::viewer()
{
    if (!m_viewer && m_document) {
        m_controller = new RichTextController(this);
        m_controller->restyle(commentStyleSet(m_style), QMarginsF());
        m_controller->setEmbedBuilders(embedBuilders());
        m_controller->setDelta(m_delta);
        m_controller->setReadOnly(true);
        m_viewer = new RichTextViewer(m_controller, this);
        m_viewer->setScrollsItself(false);
        m_viewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_viewer->setAutoFillBackground(false);
        m_viewer->viewport()->setAutoFillBackground(false);
        QPalette palette = m_viewer->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        m_viewer->setPalette(palette);
        m_viewer->viewport()->setPalette(palette);
        m_viewer->setLinkHandler([this](const QString &href) { openLink(href); });
        if (m_hasEmbeds) {
            // The text is copied into the menu's closures, so the menu item does not depend on
            // this widget or on a later setComment.
            const QString content = m_comment.content.value_or(QString());
            DesktopQuillTextContextMenu::setExtraItems(m_viewer, [content] {
                return QList<ContextMenuButtonItem>{
                    {ContextMenuButtonType::Custom, QString::fromUtf8(kCopyAllText),
                     [content] { QApplication::clipboard()->setText(content); }}};
            });
        }
        // Stays hidden until applyWidth has sized it and swapped it with the painted text.
        m_viewer->hide();
        m_laidOutWidth = -1;
        applyWidth(width());
    }
    return m_viewer;
}

void CircleCommentContent::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Cut text stays painted, since the viewer lays out the whole text and has no line limit.
    if (!isCut()) viewer();
}

void CircleCommentContent::openLink(const QString &href)
{
    // Only a mention of a real user id does anything; any other address opens nothing.
    if (const std::optional<qint64> id = mentionUserId(href); id && m_onMentionTap) m_onMentionTap(*id);
}

void CircleCommentContent::toggleExpanded()
{
    m_expanded = !m_expanded;
    m_laidOutWidth = -1;
    // The cached heights were measured in the other state, folded or expanded.
    m_heights.clear();
    applyWidth(width());
    updateGeometry();
}

QString CircleCommentContent::documentText() const
{
    return m_document ? m_document->toPlainText() : QString();
}

// Measures the text at a trial width, including the expander if the text would need one there.
// Layouts may ask for widths that are never applied, so what is displayed must not change.
int CircleCommentContent::textHeightFor(int width) const
{
    if (m_deleted) return m_deleted->sizeHint().height();
    if (!m_document) return 0;
    const bool bounded = width > 0 && width < QWIDGETSIZE_MAX;
    // With a limit of 3, a text of 5 lines at width 200 overflows there, but not at a width where
    // it fits in 3. An unbounded width does not count as overflowing.
    const bool overflows = m_maxLines && bounded && lineCount(m_document, width) > *m_maxLines;
    int height = 0;
    if (overflows && !m_expanded) {
        height = m_cut->heightForWidth(width);
    } else {
        m_document->setTextWidth(width);
        height = int(std::ceil(m_document->documentLayout()->documentSize().height()));
    }
    // The expander takes its height in both states, because an expanded text still needs the
    // action that folds it.
    if (overflows && m_toggle) height += m_toggle->sizeHint().height();
    // The same document is painted and searched for links, so it goes back to the width it was
    // placed at.
    if (m_laidOutWidth > 0) m_document->setTextWidth(m_laidOutWidth);
    return height;
}

int CircleCommentContent::heightForWidth(int width) const
{
    if (const auto it = m_heights.constFind(width); it != m_heights.constEnd()) return *it;
    int height = textHeightFor(width);
    if (m_images) height += (height > 0 ? kImagesGap : 0) + m_images->heightForWidth(width);
    // A few widths are enough for a layout's repeated questions; the cache holds at most 9 before
    // it starts again.
    if (m_heights.size() > 8) m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

QSize CircleCommentContent::sizeHint() const
{
    // Before it has a width, the content answers for 360.
    const int w = width() > 0 ? width() : 360;
    return QSize(w, heightForWidth(w));
}

void CircleCommentContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth(width());
}

// Stacks the children from the top, with y as the running bottom: a text of 40, an expander of 24
// and images of 100 end at 164 plus the image gap. It also runs after a toggle or when the viewer
// appears, with the width unchanged.
void CircleCommentContent::applyWidth(int width)
{
    if (width <= 0) return;
    int y = 0;
    if (m_deleted) {
        m_deleted->setGeometry(0, 0, width, m_deleted->sizeHint().height());
        return;
    }
    if (m_document) {
        // Whether the text overflows is settled first, as the line limit, the choice of text
        // widget and the expander below depend on it.
        m_overflows = m_maxLines && width < QWIDGETSIZE_MAX && lineCount(m_document, width) > *m_maxLines;
        m_cut->setMaxLines(isCut() ? m_maxLines.value_or(0) : 0);
        // The painted text gives the height for the viewer too, so replacing one with the other
        // does not move what lies below.
        const int h = m_cut->heightForWidth(width);
        if (m_viewer && !isCut()) {
            m_cut->hide();
            // The viewer has no frame and no scroll bars: its text is as wide as the view. (Its
            // viewport's own width lags behind while the view is hidden.)
            m_viewer->setFixedHeight(h);
            m_viewer->setGeometry(0, 0, width, h);
            m_viewer->controller()->document()->setTextWidth(width);
            m_viewer->show();
        } else {
            if (m_viewer) m_viewer->hide();
            m_cut->setGeometry(0, 0, width, h);
            m_cut->show();
        }
        y = h;
        if (m_toggle) {
            m_toggle->setVisible(m_overflows);
            if (m_overflows) {
                // The label is set before the size is asked for, because the two labels can differ
                // in width.
                m_toggle->setText(QString::fromUtf8(m_expanded ? kCollapseText : kExpandText));
                m_toggle->setAccessibleName(m_toggle->text());
                const QSize hint = m_toggle->sizeHint();
                m_toggle->setGeometry(0, y, hint.width(), hint.height());
                y += hint.height();
            }
        }
    }
    if (m_images) {
        if (y > 0) y += kImagesGap;
        const int h = m_images->heightForWidth(width);
        m_images->setGeometry(0, y, width, h);
        y += h;
    }
    m_laidOutWidth = width;
    // Asking for a new layout only when the height differs lets it settle: once the parent has
    // given this height, the next resize asks for nothing more.
    if (height() != y) {
        setMinimumHeight(y);
        updateGeometry();
    }
}
