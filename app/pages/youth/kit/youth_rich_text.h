#pragma once

// The description of a youth content or venue: HTML from the service, cleaned of
// scripts, frames, forms and handlers, converted to rich text and shown read-only at its
// own height inside the dialog's scroll view. Links open only as web or mail links;
// pictures open a preview. HTML that does not convert shows as plain selectable text.

#include "richtext/rich_text_embed.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class RichTextController;
class RichTextStyleSet;
class RichTextViewer;

namespace youth_rich_text {
// Removes each script, style, iframe, object, embed, video, audio, form and button
// element with everything up to the first closing tag of the same name (names compared
// without case). One pass over the text: the same result as the regular expression
// "<(script|…|button)[^>]*>[\s\S]*?</\1\s*>" replaced everywhere, without its quadratic
// search over unclosed tags.
QString stripBlockedElements(const QString &html);
// The four clean-ups in order: blocked elements, input/meta/link tags, on… handler
// attributes, javascript: and data: link targets.
QString sanitize(const QString &html);
// Opens `url` outside when it is an http, https or mailto link; "链接地址不可用" for any
// other (or a relative) address, "无法打开链接" when the system refused it. True when opened.
bool launchSafeUrl(const QString &url);
} // namespace youth_rich_text

// The picture of a description: the whole line wide, a click opens the preview. An
// address that is neither a web address nor a storage key shows "详情图片暂不可用" and
// does nothing; no local file is ever read.
class YouthRemoteImageEmbedBuilder : public RichTextEmbedBuilder {
public:
    explicit YouthRemoteImageEmbedBuilder(std::function<void(const QString &url)> onPreview);

    QString key() const override { return QStringLiteral("image"); }
    QSizeF size(const RichTextEmbedContext &context, double lineWidth) const override;
    void paint(QPainter &painter, const QRectF &rect, const RichTextEmbedContext &context) const override;
    QString copyText(const RichTextEmbedContext &) const override { return QStringLiteral("[图片]"); }
    QWidget *createWidget(const RichTextEmbedContext &context, QWidget *parent) override;

    // The address to load, or empty when the embed has none usable.
    static QString addressOf(const RichTextEmbedContext &context);

private:
    std::function<void(const QString &)> m_onPreview;
};

class YouthRichText : public QWidget {
    Q_OBJECT
public:
    explicit YouthRichText(const QString &html, QWidget *parent = nullptr);
    ~YouthRichText() override;

    // A new text is parsed again; the same text keeps the document, scroll and selection.
    void setHtml(const QString &html);
    const QString &html() const { return m_html; }

    static RichTextStyleSet desktopStyles();

    // What shows: the viewer, the plain-text fallback, or neither (null).
    RichTextViewer *viewer() const;
    QLabel *fallbackView() const;
    RichTextController *controller() const { return m_controller; }
    bool isEmpty() const { return !viewer() && !fallbackView(); }
    int parseCount() const { return m_parses; }

    // Replaces the conversion (checks of the fallback); empty restores it.
    using Converter = std::function<Delta(const QString &html)>;
    static void setConverterForTesting(Converter converter);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void parse();
    void fixViewerHeight();
    void hideEmpty();
    void showFilled();
    void showImagePreview(const QString &url);
    void applyPalette();

    QString m_html;
    RichTextController *m_controller = nullptr;
    RichTextViewer *m_viewer = nullptr;
    QLabel *m_fallback = nullptr;
    bool m_showViewer = false;
    // The viewer's height waits for its first real width (see parse()).
    bool m_heightPending = false;
    // Hidden by parse() for a text with nothing to show.
    bool m_hiddenEmpty = false;
    int m_parses = 0;
};
