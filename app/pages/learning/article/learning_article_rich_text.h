#pragma once

// The body of a learning article: its HTML cleaned into a native document, converted to
// rich text and shown read-only in the rich-text viewer with the learning look, its
// pictures, tables, media cards and videos drawn by the article's embed builder. A body
// that does not convert shows its plain text (selectable); an empty one "暂无正文内容".
// The body is parsed once per text: setting the same text again neither parses nor moves;
// a new text starts at the top.

#include "pages/learning/article/learning_article_html_parser.h"
#include "pages/learning/article/learning_article_embed_builder.h"

#include <QMarginsF>
#include <QWidget>

#include <optional>

#include <functional>

class QLabel;
class QStackedLayout;
class QTextEdit;
class RichTextController;
class RichTextStyleSet;
class RichTextViewer;

namespace learning_article_links {
enum class Outcome { opened, refused, failed };
// Opens a link of an article outside the application: http, https and mailto only
// ("链接地址不可用" otherwise); a refusal of the system shows "无法打开链接".
Outcome launchSafeLink(const QString &url);
// The delta with every embed marker on a line of its own.
Delta isolateEmbedMarkers(const Delta &delta);
} // namespace learning_article_links

class LearningArticleRichText : public QWidget {
    Q_OBJECT
public:
    LearningArticleRichText(const QString &html, bool compact, LearningArticleVideoBuilder videoBuilder,
                            QWidget *parent = nullptr);
    ~LearningArticleRichText() override;

    // A new body (parsed and shown from the top); the same text does nothing.
    void setHtml(const QString &html);
    QString html() const { return m_html; }
    bool isCompact() const { return m_compact; }

    static QMarginsF padding(bool compact);
    // The article's text styles over the viewer's defaults, in the current appearance.
    static RichTextStyleSet styleSet(bool compact);

    // What shows: the viewer (null when not), the plain-text fallback, the empty message.
    RichTextViewer *viewer() const;
    QTextEdit *fallbackView() const { return m_fallback; }
    QLabel *emptyLabel() const { return m_empty; }
    RichTextController *controller() const { return m_controller; }
    const LearningArticleNativeDocument &document() const { return m_document; }
    int parseCount() const { return m_parses; }
    // A long body is read on a worker: true until its reading is shown.
    bool isReading() const { return m_reading; }
    static constexpr const char *kEmptyText = "暂无正文内容";
    // Shown while a long body is read.
    static constexpr const char *kReadingText = "正文加载中…";
    // Bodies of at least this many characters are read on a worker rather than here.
    static constexpr qsizetype kWorkerReadChars = 64 * 1024;

    // Replaces the HTML-to-delta conversion (checks of the fallback); empty restores it.
    using Converter = std::function<Delta(const QString &html)>;
    static void setConverterForTesting(Converter converter);

    // What reading a body gives: its document and, unless the conversion failed, its delta.
    struct Reading {
        LearningArticleNativeDocument document;
        std::optional<Delta> delta;
        QString failure;
    };
    static Reading read(const QString &html);

private:
    void parse();
    void showReading(Reading reading);
    void showImagePreview(const QString &url);

    QString m_html;
    bool m_compact;
    LearningArticleVideoBuilder m_video;
    LearningArticleNativeDocument m_document;
    QStackedLayout *m_stack = nullptr;
    RichTextController *m_controller = nullptr;
    RichTextViewer *m_viewer = nullptr;
    QTextEdit *m_fallback = nullptr;
    QLabel *m_empty = nullptr;
    int m_parses = 0;
    bool m_reading = false;
    // Tells a worker's reading of an older body from the current one.
    quint64 m_readGeneration = 0;
};
