/*
 * Turns an article's HTML into one of three stacked pages: the rich-text viewer, a plain-text
 * fallback or a centred message. Both the constructor and a changed body go through parse(), which
 * runs read() either inline or on a worker and hands the result to showReading(), which picks the
 * page. read() touches no widget, which is what lets it run off the window's thread. A generation
 * counter decides whether a worker's late answer still belongs to the current body. Colours are
 * taken when a style set is built, so a theme change has to build the styles and palettes anew.
 */
#include "pages/learning/article/learning_article_rich_text.h"

#include "core/async.h"
#include "core/worker_task.h"
#include "core/singletons.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/article/learning_article_delta_converter.h"
#include "platform/external_url_opener.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_style_set.h"
#include "richtext/rich_text_view.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"
#include "widget/image/desktop_image_preview_dialog.h"
#include "pages/learning/kit/learning_buttons.h"

#include <QLabel>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>

namespace learning_article_links {

// Checks the scheme before anything reaches the system, and reports each failure as a toast as
// well as through the result. A relative address such as "page.html" has an empty scheme and is
// refused, as is an empty string.
Outcome launchSafeLink(const QString &url)
{
    // Outer white space is trimmed first, because strict parsing would otherwise reject an address
    // only for a stray blank around it.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const bool allowed = scheme == QLatin1String("https") || scheme == QLatin1String("http")
                      || scheme == QLatin1String("mailto");
    if (!parsed.isValid() || !allowed) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("链接地址不可用")), QStringLiteral("LearningArticle.link"));
        return Outcome::refused;
    }
    if (!ExternalUrlOpener::open(parsed)) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("无法打开链接")), QStringLiteral("LearningArticle.link"));
        return Outcome::failed;
    }
    return Outcome::opened;
}

} // namespace learning_article_links

namespace {

// Holds the replacement converter in a function-local static, so it exists from the first call on.
// The reset hook is registered once, by the second static's initialisation, and empties the
// function, which makes read() use the built-in conversion again.
LearningArticleRichText::Converter &converterOverride()
{
    static LearningArticleRichText::Converter converter;
    static const bool registered = core::registerSingletonReset([] { converterOverride() = nullptr; });
    Q_UNUSED(registered);
    return converter;
}

RichTextBlockStyle block(RichTextTextStyle text, RichTextSpacing vertical = {}, RichTextSpacing line = {},
                         RichTextSpacing horizontal = {})
{
    RichTextBlockStyle b;
    b.text = std::move(text);
    b.vertical = vertical;
    b.line = line;
    b.horizontal = horizontal;
    return b;
}

// The plain-text fallback with the viewer's inner margins.
class FallbackText final : public QTextEdit {
public:
    using QTextEdit::QTextEdit;
    using QTextEdit::setViewportMargins;
};

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// Works in one pass, tracking whether the output stands at a line start. Text "a", markers M1 and
// M2, then "b\n" become "a", "\n", M1, "\n", M2, "\n", "b\n": the break added after M1 already
// puts M2 at a line start, so no blank line appears between them.
Delta learning_article_links::isolateEmbedMarkers(const Delta &delta)
{
    // Tables, cards and players are blocks as wide as the column: two of them on one line
    // (the cleaned HTML may leave markers side by side in one paragraph) would share its
    // height and overlap. Each marker gets a line of its own; the line break that already
    // follows one keeps its line attributes.
    const QString scheme = QString::fromLatin1(kLearningEmbedScheme);
    const QList<DeltaOp> &ops = delta.ops();
    Delta out;
    out.reserve(ops.size());
    bool atLineStart = true;
    for (qsizetype i = 0; i < ops.size(); ++i) {
        const DeltaOp &op = ops.at(i);
        // A marker is an embed whose value starts with the learning scheme; other embeds take the
        // plain path below and stay inline.
        const bool marker = op.isEmbed() && op.embed->valueText().trimmed().startsWith(scheme);
        if (!marker) {
            out.push(op);
            // An embed that is not a marker leaves its line open, so a marker right after it still
            // gets a break in front.
            atLineStart = !op.isEmbed() && op.text.endsWith(QLatin1Char('\n'));
            continue;
        }
        if (!atLineStart) out.push(DeltaOp{QStringLiteral("\n"), std::nullopt, {}});
        out.push(op);
        // Only the very next op counts. If it is text that begins with a line break, that break
        // ends the marker's line and no second one is added, which would show as an empty line.
        const bool breakFollows =
            i + 1 < ops.size() && !ops.at(i + 1).isEmbed() && ops.at(i + 1).text.startsWith(QLatin1Char('\n'));
        if (!breakFollows) out.push(DeltaOp{QStringLiteral("\n"), std::nullopt, {}});
        // False when the existing break follows: that break has not been copied yet, and the next
        // pass sets the flag again from the op that holds it.
        atLineStart = !breakFollows;
    }
    return out;
}

QMarginsF LearningArticleRichText::padding(bool compact)
{
    return compact ? QMarginsF(16, 14, 16, 28) : QMarginsF(42, 22, 42, 42);
}

// Builds every style from scratch on each call, with the theme's colours at that moment, so a
// caller must ask again after a theme change instead of keeping the result. Sizes come in compact
// and normal pairs chosen by pick().
RichTextStyleSet LearningArticleRichText::styleSet(bool compact)
{
    const auto pick = [compact](double small, double normal) { return compact ? small : normal; };
    const QColor title = ThemeUtil::titleColor();
    const QColor accent = LearningStyle::accentColor();

    RichTextTextStyle base;
    base.family = ThemeUtil::uiFontFamily();
    base.size = pick(14, 16);
    base.weight = QFont::Normal;
    base.lineHeight = pick(1.72, 1.75);
    base.color = title;

    RichTextTextStyle code;
    code.family = QStringLiteral("monospace");
    code.size = pick(12.5, 14);
    code.lineHeight = 1.58;
    code.color = title;

    RichTextStyleSet s;
    const double sizes[6][2] = {{21, 27}, {19, 23}, {17, 20}, {15.5, 18}, {14.5, 17}, {14, 16}};
    const double heights[6] = {1.38, 1.4, 1.45, 1.5, 1.55, 1.6};
    const double before[6][2] = {{12, 12}, {11, 11}, {10, 10}, {8, 8}, {7, 7}, {6, 6}};
    const double after[6] = {8, 7, 6, 5, 4, 3};
    // Index 0 is the largest header: 27 high in the normal layout and 21 in the compact one, line
    // height 1.38, with 12 before it and 8 after. Everything else comes from the base text, apart
    // from the heavier weight.
    for (int i = 0; i < 6; ++i) {
        RichTextTextStyle t = base;
        t.size = pick(sizes[i][0], sizes[i][1]);
        t.lineHeight = heights[i];
        t.weight = QFont::DemiBold;
        s.headers[i] = block(t, {before[i][0], after[i]});
    }
    const double paragraphAfter = pick(12, 14);
    s.paragraph = block(base, {0, paragraphAfter});
    // Copies the base style and changes only its line height, so family, size and colour stay
    // equal to the paragraph's.
    const auto withHeight = [&](double h) {
        RichTextTextStyle t = base;
        t.lineHeight = h;
        return block(t);
    };
    s.lineHeightNormal = withHeight(1.5);
    s.lineHeightTight = withHeight(1.35);
    s.lineHeightOneAndHalf = withHeight(1.65);
    s.lineHeightDouble = withHeight(1.95);
    // These inline styles set a size and nothing more; the remaining fields keep the struct's
    // defaults.
    s.small = RichTextTextStyle{.size = pick(11.5, 13)};
    s.sizeSmall = RichTextTextStyle{.size = pick(11.5, 13)};
    s.sizeLarge = RichTextTextStyle{.size = pick(16, 19)};
    s.sizeHuge = RichTextTextStyle{.size = pick(20, 25)};

    RichTextInlineCodeStyle inlineCode;
    inlineCode.base = code;
    RichTextTextStyle h1 = code, h2 = code, h3 = code;
    h1.size = pick(18, 22);
    h2.size = pick(16, 19);
    h3.size = pick(14.5, 17);
    h1.weight = h2.weight = h3.weight = QFont::Medium;
    inlineCode.header1 = h1;
    inlineCode.header2 = h2;
    inlineCode.header3 = h3;
    inlineCode.background = LearningStyle::softBackgroundColor();
    inlineCode.radius = 3;
    s.inlineCode = inlineCode;

    s.lists = block(base, {2, 2}, {0, 4});
    RichTextTextStyle quoteText = base;
    quoteText.color = LearningStyle::secondaryTextColor();
    RichTextBlockStyle quote = block(quoteText, {7, 7}, {0, 4}, {14, 0});
    quote.decoration = RichTextBlockDecoration{.leftBorderWidth = 3, .leftBorderColor = withAlpha(accent, 0.45)};
    s.quote = quote;
    RichTextBlockStyle codeBlock = block(code, {7, 7}, {0, 0}, {11, 11});
    codeBlock.decoration = RichTextBlockDecoration{.background = LearningStyle::softBackgroundColor(), .radius = 5};
    s.code = codeBlock;
    s.indent = block(base, {0, paragraphAfter}, {0, paragraphAfter});
    s.align = block(base, {0, paragraphAfter}, {0, paragraphAfter});
    s.leading = block(base);
    s.link = RichTextTextStyle{.underline = true, .color = accent, .decorationColor = accent};
    return RichTextStyleSet::defaults().merged(s);
}

void LearningArticleRichText::setConverterForTesting(Converter converter)
{
    converterOverride() = std::move(converter);
}

// Creates the controller before the viewer that takes it, then the fallback and the message. The
// first parse() comes last because it can end on any of the three pages, and so needs all of them
// to exist.
LearningArticleRichText::LearningArticleRichText(const QString &html, bool compact,
                                                 LearningArticleVideoBuilder videoBuilder, QWidget *parent)
    : QWidget(parent), m_html(html), m_compact(compact), m_video(std::move(videoBuilder))
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_controller = new RichTextController(this);
    m_controller->restyle(styleSet(compact), padding(compact));
    m_controller->setReadOnly(true);
    m_viewer = new RichTextViewer(m_controller, this);
    m_viewer->setFrameShape(QFrame::NoFrame);
    m_viewer->viewport()->setCursor(Qt::IBeamCursor);
    // On whatever panel holds it.
    m_viewer->viewport()->setAutoFillBackground(false);
    m_viewer->setLinkHandler([](const QString &href) { learning_article_links::launchSafeLink(href); });
    m_stack->addWidget(m_viewer);

    // Kept in a local of the derived type because setViewportMargins is protected in Qt's scroll
    // area and only FallbackText makes it public; m_fallback is a plain QTextEdit pointer.
    auto *fallback = new FallbackText(this);
    m_fallback = fallback;
    m_fallback->setReadOnly(true);
    m_fallback->setFrameShape(QFrame::NoFrame);
    m_fallback->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_fallback->setAcceptRichText(false);
    m_fallback->viewport()->setAutoFillBackground(false);
    m_fallback->setFont(learning_paint::font(compact ? 14 : 16));
    const QMarginsF pad = padding(compact);
    fallback->setViewportMargins(int(pad.left()), int(pad.top()), int(pad.right()), int(pad.bottom()));
    m_stack->addWidget(m_fallback);

    m_empty = new QLabel(QString::fromUtf8(kEmptyText), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(learning_paint::font(compact ? 12.5 : 14));
    m_stack->addWidget(m_empty);

    // Starts from each widget's present palette and replaces only the listed roles. Viewer and
    // fallback share one palette, so selection and text colours match whichever of them shows.
    const auto applyTheme = [this] {
        QPalette palette = m_viewer->palette();
        palette.setColor(QPalette::Highlight, withAlpha(LearningStyle::accentColor(), 0.18));
        palette.setColor(QPalette::HighlightedText, ThemeUtil::titleColor());
        palette.setColor(QPalette::Text, ThemeUtil::titleColor());
        palette.setColor(QPalette::Base, Qt::transparent);
        m_viewer->setPalette(palette);
        m_fallback->setPalette(palette);
        QPalette emptyPalette = m_empty->palette();
        emptyPalette.setColor(QPalette::WindowText, ThemeUtil::placeholderColor());
        m_empty->setPalette(emptyPalette);
    };
    applyTheme();
    // With this as the context object, the connection ends with the widget, so the captured
    // pointer is not used after destruction. Palettes alone would not do: the text colours are
    // part of the style set and reach the controller through restyle().
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this, applyTheme](bool) {
        applyTheme();
        m_controller->restyle(styleSet(m_compact), padding(m_compact));
    });
    parse();
}

// Qt deletes children in the order they were added, which would take the controller first, as it
// was created before the viewer. Deleting the viewer by hand reverses that, and also removes it
// from the parent's children, so it is not deleted twice.
LearningArticleRichText::~LearningArticleRichText()
{
    // The viewer goes before its controller.
    delete m_viewer;
    m_viewer = nullptr;
}

// Answers by the page on show, not by existence: the viewer object lives on while the fallback or
// the message is current, yet null is returned then.
RichTextViewer *LearningArticleRichText::viewer() const
{
    return m_stack->currentWidget() == m_viewer ? m_viewer : nullptr;
}

// Compares the raw HTML, before any cleaning. Both scroll bars are reset because either page may
// come to show the new body.
void LearningArticleRichText::setHtml(const QString &html)
{
    if (html == m_html) return;
    m_html = html;
    parse();
    m_viewer->verticalScrollBar()->setValue(0);
    m_fallback->verticalScrollBar()->setValue(0);
}

// Gives three kinds of result: a cleaned body that is blank has neither delta nor failure, a
// converted one has a delta, and one whose conversion threw has only the failure text. The
// document is filled in all three, so the plain text is still at hand after a failed conversion.
LearningArticleRichText::Reading LearningArticleRichText::read(const QString &html)
{
    Reading reading;
    reading.document = prepareLearningArticleNativeDocument(html);
    if (reading.document.html.trimmed().isEmpty()) return reading;
    try {
        const Converter &override = converterOverride();
        reading.delta = learning_article_links::isolateEmbedMarkers(
            override ? override(reading.document.html) : convertLearningArticleHtmlToDelta(reading.document.html));
    } catch (const std::exception &error) {
        reading.failure = QString::fromUtf8(error.what());
    }
    return reading;
}

namespace {

// Reads a long body on a worker and shows it here, unless the widget is gone or has been
// given another body meanwhile.
QCoro::Task<> learningArticleReadInWorker(QPointer<LearningArticleRichText> view, QString html,
                                          std::function<void(LearningArticleRichText::Reading)> show)
{
    LearningArticleRichText::Reading reading;
    try {
        // The worker's lambda owns a copy of the text and calls a static method, so it does not
        // depend on the widget living until it finishes.
        QCoro::Task<LearningArticleRichText::Reading> reading_ = core::computeInWorker<LearningArticleRichText::Reading>(
            [html] { return LearningArticleRichText::read(html); }, "LearningArticle.read");
        reading = co_await std::move(reading_);
    } catch (const std::exception &error) {
        // Starts from an empty reading, so its blank document leads showReading() to the empty
        // message.
        reading = {};
        reading.failure = QString::fromUtf8(error.what());
    }
    // The widget may have been destroyed during the wait, so the weak pointer is tested only after
    // it.
    if (view) show(std::move(reading));
}

} // namespace

// Takes a new generation for short bodies as well as long ones, so that a short body also outdates
// a pending worker. If a long body got generation 1 and a short one then got 2, the worker's
// answer finds 1 against 2 and is dropped.
void LearningArticleRichText::parse()
{
    ++m_parses;
    const quint64 generation = ++m_readGeneration;
    // The limit is 65536 UTF-16 units: a body of 65535 is read here at once, one of 65536 goes to
    // the worker.
    if (m_html.size() < kWorkerReadChars) {
        m_reading = false;
        showReading(read(m_html));
        return;
    }
    // A long body would hold the window for a while: the worker reads it, the page shows
    // that it is on its way until then.
    m_reading = true;
    // Clears the former article right away, so its content does not stay in the controller while
    // the next one is read.
    m_controller->setDelta(Delta());
    m_empty->setText(QString::fromUtf8(kReadingText));
    m_stack->setCurrentWidget(m_empty);
    QPointer<LearningArticleRichText> self(this);
    core::spawnDetached(learningArticleReadInWorker(self, m_html,
                                                    [self, generation](Reading reading) {
                                                        // An outdated answer leaves m_reading alone, since
                                                        // the flag then speaks for the newer body.
                                                        if (!self || generation != self->m_readGeneration) return;
                                                        self->m_reading = false;
                                                        self->showReading(std::move(reading));
                                                    }),
                        QStringLiteral("LearningArticleRichText.read"));
}

// The one place where a finished reading becomes visible, shared by the direct and the worker
// path. It shows the viewer if there is a delta, the plain text if there is none but some text
// remains, and the empty message otherwise.
void LearningArticleRichText::showReading(Reading reading)
{
    m_document = std::move(reading.document);
    // parse() may have left the loading text on this label, so it is put back before any branch
    // can show it.
    m_empty->setText(QString::fromUtf8(kEmptyText));
    if (m_document.html.trimmed().isEmpty()) {
        m_controller->setDelta(Delta());
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    if (reading.delta) {
        // The builder shares a constant copy of the embeds instead of pointing into m_document,
        // which the next reading replaces.
        auto embeds = std::make_shared<const QList<LearningArticleEmbedData>>(m_document.embeds);
        QPointer<LearningArticleRichText> self(this);
        // Installed ahead of setDelta, so the markers of the new delta meet the builder that holds
        // their own embeds and not the previous article's.
        m_controller->setEmbedBuilders({std::make_shared<LearningArticleEmbedBuilder>(
            embeds, m_compact,
            [self](const QString &url) {
                if (self) self->showImagePreview(url);
            },
            m_video)});
        m_controller->setDelta(*reading.delta);
        m_controller->setSelection(0, 0);
        m_stack->setCurrentWidget(m_viewer);
        return;
    }
    LogUtil::w(QStringLiteral("文章正文转换失败：") + reading.failure);
    m_controller->setDelta(Delta());
    const QString plain = m_document.plainText;
    if (plain.trimmed().isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_fallback->setPlainText(plain);
    // The line height is merged after setPlainText, because that call replaces the document's
    // blocks. 178 is a percentage, so lines stand 1.78 times their natural height.
    QTextCursor cursor(m_fallback->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(178, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
    m_stack->setCurrentWidget(m_fallback);
}

void LearningArticleRichText::showImagePreview(const QString &url)
{
    DesktopImagePreviewItem item;
    item.key = url;
    item.canDisplay = true;
    item.name = QStringLiteral("article");
    DesktopImagePreviewDialog{.items = {item}, .initialIndex = 0, .saveNamePrefix = QStringLiteral("learning-article-image")}
        .show();
}
