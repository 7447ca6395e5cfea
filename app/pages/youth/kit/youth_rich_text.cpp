/*
 * Shows an HTML description as read-only rich text, with plain text as the way out when conversion
 * throws. parse() drives it: the HTML is cleaned, converted to a Delta and handed to the
 * controller that the viewer displays; with nothing to show, the widget hides itself. Pictures
 * become child widgets made by the embed builder, and their clicks come back to open the preview.
 * Links go through a scheme check before the system opens them. The viewer's height is settled
 * late, when the widget is shown, so parse(), showEvent() and fixViewerHeight() share a pending
 * flag.
 */
#include "pages/youth/kit/youth_rich_text.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/http/image_cache_util.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_format.h"
#include "pages/youth/kit/youth_layout.h"
#include "platform/external_url_opener.h"
#include "richtext/html/html_to_delta.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_style_set.h"
#include "richtext/rich_text_view.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"
#include "widget/hud_util.h"
#include "widget/image/desktop_image_preview_dialog.h"
#include "widget/plain_text_label.h"

#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// None of these names is the beginning of another. The loops below stop at the first name that
// fits, so an added name has to keep to that.
constexpr std::array<QLatin1StringView, 9> kBlockedElements{
    QLatin1StringView("script"), QLatin1StringView("style"), QLatin1StringView("iframe"),
    QLatin1StringView("object"), QLatin1StringView("embed"), QLatin1StringView("video"),
    QLatin1StringView("audio"),  QLatin1StringView("form"),  QLatin1StringView("button")};

// The white space of the expression's \s (without Unicode properties).
bool youthAsciiSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}

// One character against a lower-case ASCII letter, without case; the long s folds to s
// as the expression's caseless matching folds it.
bool youthSameLetter(QChar c, char lower)
{
    const char16_t u = c.unicode();
    // Setting bit 0x20 turns 'S' (0x53) into 's' (0x73) and leaves 's' as it is. No other ASCII
    // character lands on a letter this way, as long as `lower` is a lower-case letter.
    if (u < 128) return (u | 0x20) == char16_t(lower);
    return lower == 's' && u == 0x017F;
}

// Compares only as many characters as the name has and does not look at what follows. A name that
// would run past the end is no match, so callers need not check the length first.
bool youthNameAt(const QString &text, qsizetype at, QLatin1StringView name)
{
    if (at + name.size() > text.size()) return false;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (!youthSameLetter(text.at(at + i), name.at(i).toLatin1())) return false;
    return true;
}

// An empty converter stands for the built-in one. The reset is registered once, on the first call,
// and empties the override again when the singletons are reset.
YouthRichText::Converter &youthConverterOverride()
{
    static YouthRichText::Converter converter;
    static const bool registered = core::registerSingletonReset([] { youthConverterOverride() = nullptr; });
    Q_UNUSED(registered);
    return converter;
}

RichTextBlockStyle youthBlock(RichTextTextStyle text, RichTextSpacing vertical = {}, RichTextSpacing line = {},
                              RichTextSpacing horizontal = {})
{
    RichTextBlockStyle b;
    b.text = std::move(text);
    b.vertical = vertical;
    b.line = line;
    b.horizontal = horizontal;
    return b;
}

QColor youthAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

} // namespace

// ---- Cleaning -------------------------------------------------------------------------

QString youth_rich_text::stripBlockedElements(const QString &html)
{
    // Cuts from a blocked opening tag to the first closing tag of the same name behind it. Two
    // tables are made first, the next '>' for each position and the closing tags for each name, so
    // that the final scan looks both up and does not search the rest of the text again at each
    // '<'.
    const qsizetype n = html.size();
    // nextGt[i]: the first '>' at or after i (n when none).
    std::vector<qsizetype> nextGt(size_t(n) + 1, n);
    // Filled from the back, each entry taking over its right neighbour's. For "a<b>" the table is
    // 3, 3, 3, 3, 4; the extra last entry lets a name that ends exactly at the end of the text be
    // looked up.
    for (qsizetype i = n - 1; i >= 0; --i) nextGt[size_t(i)] = html.at(i) == QLatin1Char('>') ? i : nextGt[size_t(i) + 1];
    // Per name, the starts and ends of its closing tags "</name\s*>", in order.
    std::array<std::vector<std::pair<qsizetype, qsizetype>>, kBlockedElements.size()> closings;
    // The scan runs forwards, so each list is sorted by start, which the binary search below
    // depends on. A pair holds the position of '<' and the one just after '>'.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (html.at(i) != QLatin1Char('<') || html.at(i + 1) != QLatin1Char('/')) continue;
        for (size_t k = 0; k < kBlockedElements.size(); ++k) {
            if (!youthNameAt(html, i + 2, kBlockedElements[k])) continue;
            qsizetype j = i + 2 + kBlockedElements[k].size();
            while (j < n && youthAsciiSpace(html.at(j))) ++j;
            // White space may stand between the name and '>', as in "</style >"; with anything
            // else there the tag is not recorded.
            if (j < n && html.at(j) == QLatin1Char('>')) closings[k].emplace_back(i, j + 1);
            break;
        }
    }
    QString out;
    out.reserve(n);
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        if (html.at(i) != QLatin1Char('<')) {
            ++i;
            continue;
        }
        qsizetype end = -1;
        for (size_t k = 0; k < kBlockedElements.size(); ++k) {
            if (!youthNameAt(html, i + 1, kBlockedElements[k])) continue;
            const qsizetype afterName = i + 1 + kBlockedElements[k].size();
            const qsizetype gt = afterName <= n ? nextGt[size_t(afterName)] : n;
            // The opening tag has no '>' after it, so there is no element to cut out and the '<'
            // stays as text.
            if (gt >= n) break;
            const auto &list = closings[k];
            // The search starts behind the opening tag's own '>'. In "a<style>x</style>b" that '>'
            // is at 7, the search starts at 8 and finds the pair (9, 17); the scan goes on at 17
            // and "ab" is left.
            const auto found = std::lower_bound(list.begin(), list.end(), gt + 1,
                                                [](const std::pair<qsizetype, qsizetype> &c, qsizetype at) {
                                                    return c.first < at;
                                                });
            if (found != list.end()) end = found->second;
            break;
        }
        // Not a blocked element, or one without a closing tag: the scan moves on by one character
        // and the text is copied later with the rest.
        if (end < 0) {
            ++i;
            continue;
        }
        // `copied` marks the end of what is already written or dropped, so kept text is appended
        // in whole stretches. The last stretch follows after the loop.
        out.append(QStringView(html).mid(copied, i - copied));
        copied = end;
        i = end;
    }
    out.append(QStringView(html).mid(copied));
    return out;
}

// Elements with content go first, then single tags, then attributes in what is left. An event
// attribute goes together with the white space before it, so <p onclick="x()"> becomes <p>; a
// script or data link keeps its tag but gets an empty href. The expressions are static, so they
// are built once.
QString youth_rich_text::sanitize(const QString &html)
{
    static const QRegularExpression voidTags(QStringLiteral("<(input|meta|link)[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression handlers(
        QStringLiteral("\\son[a-z]+\\s*=\\s*(?:\"[^\"\\n\\r\\x{2028}\\x{2029}]*\"|'[^'\\n\\r\\x{2028}\\x{2029}]*')"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scriptLinks(
        QStringLiteral("href\\s*=\\s*(?:\"\\s*(?:javascript|data):[^\"\\n\\r\\x{2028}\\x{2029}]*\"|'\\s*(?:javascript|data):"
                       "[^'\\n\\r\\x{2028}\\x{2029}]*')"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = stripBlockedElements(html);
    text.remove(voidTags);
    text.remove(handlers);
    text.replace(scriptLinks, QStringLiteral("href=\"\""));
    return text;
}

// Accepts https, http and mailto in any case. An address without a scheme, such as "page.html", is
// refused like any other scheme, with a toast. True is returned only when the opener has accepted
// the address; each failure tells the user by itself.
bool youth_rich_text::launchSafeUrl(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const bool allowed =
        scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto");
    if (!parsed.isValid() || !allowed) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("链接地址不可用")), QStringLiteral("YouthRichText.link"));
        return false;
    }
    if (!ExternalUrlOpener::open(parsed)) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("无法打开链接")), QStringLiteral("YouthRichText.link"));
        return false;
    }
    return true;
}

// ---- Pictures -------------------------------------------------------------------------

namespace {

// The clickable picture over an image embed's rectangle.
class YouthDetailImage : public YouthDesktopAction {
public:
    // The base starts with empty parameters because the real ones depend on the address;
    // setActionParams() puts them in afterwards.
    YouthDetailImage(const QString &address, std::function<void(const QString &)> onPreview, QWidget *parent)
        : YouthDesktopAction(YouthDesktopAction::Params{}, parent)
    {
        YouthDesktopAction::Params action;
        action.isImage = true;
        // Without an address there is no tap handler, and the label and the empty text both say
        // that the picture is unavailable.
        if (address.isEmpty()) {
            action.label = QStringLiteral("详情图片暂不可用");
        } else {
            action.label = QStringLiteral("查看详情图片");
            action.onTap = [address, onPreview] {
                if (onPreview) onPreview(address);
            };
        }
        setActionParams(std::move(action));
        CachedImage::Params image;
        image.url = address;
        image.fit = ImageFit::fitWidth;
        image.alignment = Qt::AlignLeft | Qt::AlignTop;
        image.emptyText = QStringLiteral("详情图片暂不可用");
        m_image = new CachedImage(std::move(image), this);
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_image->setGeometry(rect());
        youth_paint::roundCorners(this, 7);
    }
    // Leaves out the base class's own painting; the picture child fills the tile.
    void paintEvent(QPaintEvent *) override {}
    // The veil is made on the first hover change. Its size and colour are set again each time, as
    // neither resizing nor a theme change touches it.
    void hoverChanged() override
    {
        // The veil lies over the picture.
        if (!m_veil) {
            m_veil = new QWidget(this);
            m_veil->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        m_veil->setGeometry(rect());
        m_veil->setAutoFillBackground(true);
        QPalette palette = m_veil->palette();
        palette.setColor(QPalette::Window, youthAlpha(ThemeUtil::titleColor(), youth_paint::pick(0.07, 0.055)));
        m_veil->setPalette(palette);
        m_veil->setVisible(hovered());
        m_veil->raise();
    }

private:
    CachedImage *m_image = nullptr;
    QWidget *m_veil = nullptr;
};

} // namespace

YouthRemoteImageEmbedBuilder::YouthRemoteImageEmbedBuilder(std::function<void(const QString &)> onPreview)
    : m_onPreview(std::move(onPreview))
{
}

// The resolved address is used only as a test; what is returned is the trimmed original, which the
// picture and the preview are then given. An empty result leads to a tile that cannot be clicked.
QString YouthRemoteImageEmbedBuilder::addressOf(const RichTextEmbedContext &context)
{
    const QString address = context.embed.valueText().trimmed();
    // Only what resolves to a web address (a full http(s) address or a storage key).
    if (address.isEmpty() || ImageCacheUtil::resolveImageUrl(address).isEmpty()) return {};
    return address;
}

QSizeF YouthRemoteImageEmbedBuilder::size(const RichTextEmbedContext &context, double lineWidth) const
{
    Q_UNUSED(context);
    // 10 above and below; the picture in a 16:9 box until it has arrived.
    return {lineWidth, std::round(lineWidth * 9.0 / 16.0) + 20};
}

void YouthRemoteImageEmbedBuilder::paint(QPainter &painter, const QRectF &rect, const RichTextEmbedContext &context) const
{
    Q_UNUSED(painter);
    Q_UNUSED(rect);
    Q_UNUSED(context);
    // The picture widget covers the rectangle.
}

// The margins of 10 above and below are the 20 that size() adds; the two have to change together,
// or the picture no longer has its 16:9 box.
QWidget *YouthRemoteImageEmbedBuilder::createWidget(const RichTextEmbedContext &context, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 10, 0, 10);
    column->addWidget(new YouthDetailImage(addressOf(context), m_onPreview, holder));
    return holder;
}

// ---- View -----------------------------------------------------------------------------

RichTextStyleSet YouthRichText::desktopStyles()
{
    // The colours are read from the theme at the time of the call, so the result is a snapshot and
    // has to be made again after a theme change.
    const QColor title = ThemeUtil::titleColor();
    const QColor accent = youth_paint::accent();
    RichTextTextStyle base;
    base.family = ThemeUtil::uiFontFamily();
    base.size = 13.5;
    base.weight = QFont::Normal;
    base.lineHeight = 1.7;
    base.color = title;

    RichTextTextStyle code;
    code.family = QStringLiteral("monospace");
    code.size = 12.5;
    code.lineHeight = 1.55;
    code.color = title;

    RichTextStyleSet s;
    const double sizes[6] = {22, 19, 17, 15.5, 14.5, 13.5};
    const double heights[6] = {1.35, 1.4, 1.45, 1.5, 1.55, 1.6};
    const double above[6] = {14, 12, 10, 8, 6, 5};
    const double below[6] = {6, 5, 4, 3, 2, 2};
    // One column of the four tables per heading level: level 1 is 22 in size with line height
    // 1.35, 14 above and 6 below. Sizes, heights and spacing all shrink towards level 6, which has
    // the size of body text.
    for (int i = 0; i < 6; ++i) {
        RichTextTextStyle t = base;
        t.size = sizes[i];
        t.lineHeight = heights[i];
        t.weight = QFont::DemiBold;
        s.headers[size_t(i)] = youthBlock(t, {above[i], below[i]});
    }
    s.paragraph = youthBlock(base, {0, 4});
    const auto withHeight = [&](double h) {
        RichTextTextStyle t = base;
        t.lineHeight = h;
        return youthBlock(t);
    };
    s.lineHeightNormal = withHeight(1.45);
    s.lineHeightTight = withHeight(1.35);
    s.lineHeightOneAndHalf = withHeight(1.6);
    s.lineHeightDouble = withHeight(1.9);
    s.lists = youthBlock(base, {2, 2}, {0, 3});
    RichTextTextStyle quoteText = base;
    quoteText.color = ThemeUtil::mutedTextColor();
    RichTextBlockStyle quote = youthBlock(quoteText, {6, 6}, {0, 3}, {12, 0});
    quote.decoration = RichTextBlockDecoration{.leftBorderWidth = 3, .leftBorderColor = youthAlpha(accent, 0.45)};
    s.quote = quote;
    RichTextBlockStyle codeBlock = youthBlock(code, {6, 6}, {0, 0}, {10, 10});
    codeBlock.decoration = RichTextBlockDecoration{.background = ThemeUtil::pageBgColor(), .radius = 5};
    s.code = codeBlock;
    s.indent = youthBlock(base, {2, 2});
    s.align = youthBlock(base);
    s.leading = youthBlock(base);

    RichTextInlineCodeStyle inlineCode;
    inlineCode.base = code;
    RichTextTextStyle h1 = code, h2 = code, h3 = code;
    h1.size = 19;
    h2.size = 17;
    h3.size = 15.5;
    h1.weight = h2.weight = h3.weight = QFont::Medium;
    inlineCode.header1 = h1;
    inlineCode.header2 = h2;
    inlineCode.header3 = h3;
    inlineCode.background = ThemeUtil::pageBgColor();
    inlineCode.radius = 3;
    s.inlineCode = inlineCode;
    s.link = RichTextTextStyle{.underline = true, .color = accent, .decorationColor = accent};
    s.small = RichTextTextStyle{.size = 12};
    s.sizeSmall = RichTextTextStyle{.size = 12};
    s.sizeLarge = RichTextTextStyle{.size = 16};
    s.sizeHuge = RichTextTextStyle{.size = 20};
    s.color = RichTextTextStyle{.color = title};
    return RichTextStyleSet::defaults().merged(s);
}

// Takes effect at the next parse; text already shown is not converted again. An empty converter
// brings back the built-in one.
void YouthRichText::setConverterForTesting(Converter converter)
{
    youthConverterOverride() = std::move(converter);
}

// Viewer and fallback share one column and parse() shows at most one of them. Both have to exist
// before applyPalette(), and parse() comes last because it uses the controller, the viewer and the
// fallback.
YouthRichText::YouthRichText(const QString &html, QWidget *parent) : QWidget(parent), m_html(html)
{
    auto *column = youthColumn(this);

    m_controller = new RichTextController(this);
    m_controller->restyle(desktopStyles(), QMarginsF());
    m_controller->setReadOnly(true);
    m_viewer = new RichTextViewer(m_controller, this);
    // The viewer is as tall as its text and leaves scrolling to whatever contains this widget.
    m_viewer->setScrollsItself(false);
    m_viewer->setFrameShape(QFrame::NoFrame);
    m_viewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_viewer->viewport()->setCursor(Qt::IBeamCursor);
    m_viewer->setAutoFillBackground(false);
    m_viewer->viewport()->setAutoFillBackground(false);
    m_viewer->setLinkHandler([](const QString &href) { youth_rich_text::launchSafeUrl(href); });
    column->addWidget(m_viewer);

    m_fallback = PlainTextLabel::create(QString(), youth_paint::font(13.5), ThemeUtil::titleColor(), this);
    m_fallback->setWordWrap(true);
    m_fallback->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_fallback);

    applyPalette();
    // The new styles are applied to the document already loaded; the HTML is not parsed again.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this](bool) {
        applyPalette();
        m_controller->restyle(desktopStyles(), QMarginsF());
    });
    parse();
}

YouthRichText::~YouthRichText()
{
    // The viewer goes before its controller.
    delete m_viewer;
    m_viewer = nullptr;
}

void YouthRichText::applyPalette()
{
    QPalette palette = m_viewer->palette();
    palette.setColor(QPalette::Highlight, youthAlpha(youth_paint::accent(), 0.18));
    palette.setColor(QPalette::HighlightedText, ThemeUtil::titleColor());
    palette.setColor(QPalette::Text, ThemeUtil::titleColor());
    palette.setColor(QPalette::Base, Qt::transparent);
    m_viewer->setPalette(palette);
    m_viewer->viewport()->setPalette(palette);
    QPalette label = m_fallback->palette();
    label.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    label.setColor(QPalette::Highlight, youthAlpha(youth_paint::accent(), 0.18));
    m_fallback->setPalette(label);
}

// Answers from the last parse, not from what is on screen, so it also holds before the widget is
// first shown.
RichTextViewer *YouthRichText::viewer() const
{
    return m_showViewer ? m_viewer : nullptr;
}

// isVisibleTo() ignores whether this widget itself is shown, so the fallback is reported even
// while the dialog is still closed.
QLabel *YouthRichText::fallbackView() const
{
    return m_fallback->isVisibleTo(this) ? m_fallback : nullptr;
}

void YouthRichText::setHtml(const QString &html)
{
    if (html == m_html) return;
    m_html = html;
    parse();
}

// Everything from the previous text is hidden and cleared first, so no outcome can leave old
// content behind. Then one of three things happens: the viewer shows the converted text, the
// fallback shows plain text after an exception, or the widget hides because nothing is left.
void YouthRichText::parse()
{
    ++m_parses;
    m_showViewer = false;
    m_viewer->hide();
    m_fallback->hide();
    m_fallback->clear();
    m_controller->setDelta(Delta());
    const QString clean = youth_rich_text::sanitize(m_html);
    // The second test catches HTML that is not blank itself but holds nothing except removed
    // elements, such as a lone style block.
    if (m_html.trimmed().isEmpty() || clean.trimmed().isEmpty()) {
        hideEmpty();
        return;
    }
    try {
        Delta delta;
        if (const Converter &override = youthConverterOverride()) {
            delta = override(clean);
        } else {
            HtmlToDelta converter;
            // The blocked names again, with input added: an opening tag without its closing tag
            // passes stripBlockedElements() unchanged, so the converter is told to skip these too.
            converter.setSkipTags({QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("iframe"),
                                   QStringLiteral("object"), QStringLiteral("embed"), QStringLiteral("video"),
                                   QStringLiteral("audio"), QStringLiteral("form"), QStringLiteral("input"),
                                   QStringLiteral("button")});
            delta = converter.convert(clean);
        }
        // The builder is held by shared pointer and may outlive this widget; the guarded pointer
        // turns a late click into nothing. The builders are set before the document whose pictures
        // they make.
        QPointer<YouthRichText> self(this);
        m_controller->setEmbedBuilders({std::make_shared<YouthRemoteImageEmbedBuilder>([self](const QString &url) {
            if (self) self->showImagePreview(url);
        })});
        // The viewer takes the height of its laid-out document. Before this widget is shown
        // its width is a placeholder, and a long description laid out at that width costs
        // more than the layout at the real one: the height is fixed once it shows.
        if (!m_heightPending) {
            // Until the height is fixed the viewer scrolls by itself, which frees it from
            // following the document's height; its vertical bar is kept off meanwhile. A second
            // parse before showing finds the flag set and changes nothing here.
            m_heightPending = true;
            m_viewer->setScrollsItself(true);
            m_viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        m_controller->setDelta(delta);
        m_controller->setSelection(0, 0);
        m_showViewer = true;
        m_viewer->show();
        showFilled();
        // A widget already on screen gets no further show event, so the height is fixed here. If
        // showFilled() has just caused one, the flag is already cleared and this call does
        // nothing.
        if (isVisible()) fixViewerHeight();
        return;
    } catch (const std::exception &) {
        // Shown as plain text below; the failure itself is not reported.
    }
    // Works on the cleaned HTML, not the original, so removed elements do not come back as text.
    // HTML made of tags alone gives an empty text and hides the widget.
    const QString plain = youthPlainTextFromHtml(clean);
    if (plain.isEmpty()) {
        hideEmpty();
        return;
    }
    m_fallback->setText(plain);
    m_fallback->show();
    showFilled();
}

// The flag records that the widget was hidden for lack of content, which lets showFilled() tell
// this from a widget hidden or not yet shown by its owner.
void YouthRichText::hideEmpty()
{
    m_hiddenEmpty = true;
    setVisible(false);
}

void YouthRichText::showFilled()
{
    // Only undoes hideEmpty(): a widget not yet in its dialog (no parent) would otherwise
    // open as a window of its own and lay its text out at that window's width.
    if (!m_hiddenEmpty) return;
    m_hiddenEmpty = false;
    setVisible(true);
}

void YouthRichText::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The children are shown (and sized) before this event: the viewer has its width.
    fixViewerHeight();
}

// Runs once per pending parse: the flag is cleared first, so later show events cost no new layout.
// Turning self-scrolling off makes the viewer take its document's height at the width it now has.
void YouthRichText::fixViewerHeight()
{
    if (!m_heightPending) return;
    m_heightPending = false;
    m_viewer->setScrollsItself(false);
}

// Opens the clicked picture alone, not the other pictures of the text, so the starting index is 0.
void YouthRichText::showImagePreview(const QString &url)
{
    DesktopImagePreviewItem item;
    item.key = url;
    item.canDisplay = true;
    item.name = QStringLiteral("detail");
    DesktopImagePreviewDialog{.items = {item}, .initialIndex = 0, .saveNamePrefix = QStringLiteral("youth-home-image")}
        .show();
}
