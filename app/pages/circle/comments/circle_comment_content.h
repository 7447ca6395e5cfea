#pragma once

// The body of one community comment: its rich text (text runs, catalogue emoji and
// stickers as embeds, mentions as links in the accent colour), an optional "@nick "
// prefix naming the user a reply answers, an optional cut to a few lines with "展开" /
// "收起", selection with copying (an emoji copies as its edit token, so a comment pasted
// into the composer keeps its emoji; a text with emoji also offers "复制完整评论", the
// stored text), and the comment's images underneath.
//
// The text is a rich-text document (a Delta shown by a RichTextViewer), never HTML.

#include "entity/circle/circle_comment_entity.h"
#include "richtext/delta.h"
#include "richtext/rich_text_embed.h"

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CircleCommentImages;
class QLabel;
class QTextDocument;
class RichTextController;
class RichTextViewer;

// The look of a comment's text.
struct CircleCommentTextStyle {
    double fontSize = 14;
    double lineHeight = 1.0; // a multiple of the font size
    int weight = 400;
    QColor color; // invalid: the theme's title colour
};

// Draws a catalogue emoji inside comment text: an inline emoji 1.5 × the font size,
// centred on the text; a sticker as wide as the column allows up to 120 px (whatever the
// text scale), standing on the line. Copies as the emoji's edit token.
class CircleCommentEmojiEmbed : public RichTextEmbedBuilder {
public:
    static constexpr const char *kType = "circle_emoji";
    static constexpr double kMaxStickerSide = 120;

    explicit CircleCommentEmojiEmbed(double fontSize, double textScale = 1.0);

    QString key() const override;
    QSizeF size(const RichTextEmbedContext &context, double lineWidth) const override;
    void paint(QPainter &painter, const QRectF &rect, const RichTextEmbedContext &context) const override;
    QString copyText(const RichTextEmbedContext &context) const override;

    double inlineSide() const { return 1.5 * m_fontSize; }
    // The side of a sticker in a column `maxWidth` wide.
    double stickerSide(double maxWidth) const;

private:
    double m_fontSize;
    double m_textScale;
};

// The small text action under a cut comment ("展开" / "收起").
class CircleCommentTextAction : public QAbstractButton {
public:
    explicit CircleCommentTextAction(const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hover = false;
};

// A comment's document painted, not selectable: whole, or its first lines with the last
// one ending in "…" (`maxLines` above 0). Mentions on it still open their profile.
class CircleCommentCutText : public QWidget {
public:
    CircleCommentCutText(QTextDocument *document, int maxLines, std::function<void(const QString &)> onLink,
                         QWidget *parent = nullptr);
    ~CircleCommentCutText() override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int maxLines);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The height of the first `m_maxLines` lines at `width`.
    double cutHeight(double width) const;

    QTextDocument *m_document;
    int m_maxLines;
    std::function<void(const QString &)> m_onLink;
};

class CircleCommentContent : public QWidget {
public:
    using MentionTap = std::function<void(qint64 userId)>;

    static constexpr const char *kDeletedText = "评论已删除";
    static constexpr const char *kCopyAllText = "复制完整评论";
    static constexpr const char *kMentionLinkPrefix = "mention:";
    static constexpr const char *kExpandText = "展开";
    static constexpr const char *kCollapseText = "收起";
    static constexpr int kImagesGap = 8;

    CircleCommentContent(const CircleCommentEntity &comment, CircleCommentTextStyle style, MentionTap onMentionTap,
                         bool showReplyTarget, std::optional<int> maxLines, QWidget *parent = nullptr);
    ~CircleCommentContent() override;

    // Shows another comment (or a fresher copy): the expanded state stays only for the
    // same id and the same stored text.
    void setComment(const CircleCommentEntity &comment);
    const CircleCommentEntity &comment() const { return m_comment; }

    // What the text of a comment becomes.
    struct Body {
        Delta delta;
        bool hasText = false;   // a text block shows
        bool hasEmbeds = false; // it holds emoji or stickers
        bool replyPrefix = false;
    };
    static Body buildBody(const CircleCommentEntity &comment, bool showReplyTarget);
    // The user id of a mention link ("mention:<integer>"); none for anything else.
    static std::optional<qint64> mentionUserId(const QString &href);
    // The number of laid-out lines of `document` at `width`.
    static int lineCount(QTextDocument *document, double width);
    // The height a content of `comment` shown whole (no cut) takes at `width`, from its
    // text laid out in a document of its own and the images' boxes, without widgets:
    // what heightForWidth answers once the content is laid out at that width.
    static int measureHeight(const CircleCommentEntity &comment, const CircleCommentTextStyle &style,
                             bool showReplyTarget, int width);

    bool expanded() const { return m_expanded; }
    bool overflows() const { return m_overflows; }
    // The cut, non-selectable text shows.
    bool isCut() const { return m_overflows && !m_expanded; }
    // The selectable view of the text (made on first use: the pointer over the text);
    // none without a text block.
    RichTextViewer *viewer();
    bool hasViewer() const { return m_viewer != nullptr; }
    CircleCommentCutText *cutText() const { return m_cut; }
    CircleCommentTextAction *toggle() const { return m_toggle; }
    CircleCommentImages *images() const { return m_images; }
    QLabel *deletedLabel() const { return m_deleted; }
    // The text of the document shown (embeds as U+FFFC); empty without a text block.
    QString documentText() const;
    // Flips expanded (the toggle's tap).
    void toggleExpanded();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    void rebuild();
    RichTextEmbedBuilders embedBuilders() const;
    void applyWidth(int width);
    void applyLaidOutWidth();
    void openLink(const QString &href);
    int textHeightFor(int width) const;

    CircleCommentEntity m_comment;
    CircleCommentTextStyle m_style;
    MentionTap m_onMentionTap;
    bool m_showReplyTarget;
    std::optional<int> m_maxLines;
    bool m_expanded = false;
    bool m_overflows = false;
    bool m_hasEmbeds = false;
    int m_laidOutWidth = -1;

    Delta m_delta;
    QTextDocument *m_document = nullptr;
    mutable QHash<int, int> m_heights; // heightForWidth by width
    RichTextController *m_controller = nullptr;
    RichTextViewer *m_viewer = nullptr;
    CircleCommentCutText *m_cut = nullptr;
    CircleCommentTextAction *m_toggle = nullptr;
    CircleCommentImages *m_images = nullptr;
    QLabel *m_deleted = nullptr;
};
