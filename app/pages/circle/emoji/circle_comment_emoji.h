#pragma once

// One emoji or sticker of the comment catalogue and one pack of them. An emoji is
// written into a comment's text as its edit token, "[<pack label>·<label>]", and sent
// by its code, "<pack id>/<name>". Immutable values.

#include <QList>
#include <QPair>
#include <QString>

enum class CircleCommentEmojiFormat { svg, image };
enum class CircleCommentEmojiPresentation { inline_, sticker };

class CircleCommentEmoji {
public:
    CircleCommentEmoji() = default;
    CircleCommentEmoji(QString name, QString label, QString packId, QString packLabel, QString asset,
                       CircleCommentEmojiFormat format, CircleCommentEmojiPresentation presentation);

    const QString &name() const { return m_name; }
    const QString &label() const { return m_label; }
    const QString &packId() const { return m_packId; }
    const QString &packLabel() const { return m_packLabel; }
    // The asset's path ("assets/comment-emojis/…"), also its resource path after ":/".
    const QString &asset() const { return m_asset; }
    CircleCommentEmojiFormat format() const { return m_format; }
    CircleCommentEmojiPresentation presentation() const { return m_presentation; }
    bool isSticker() const { return m_presentation == CircleCommentEmojiPresentation::sticker; }

    // "<pack id>/<name>", e.g. "basic/smile".
    const QString &code() const { return m_code; }
    // "[<pack label>·<label>]", e.g. "[基础表情·微笑]".
    const QString &token() const { return m_token; }

    bool operator==(const CircleCommentEmoji &other) const { return m_code == other.m_code; }

private:
    QString m_name;
    QString m_label;
    QString m_packId;
    QString m_packLabel;
    QString m_asset;
    CircleCommentEmojiFormat m_format = CircleCommentEmojiFormat::svg;
    CircleCommentEmojiPresentation m_presentation = CircleCommentEmojiPresentation::inline_;
    QString m_code;
    QString m_token;
};

// Names to labels, in display order.
using CircleCommentEmojiLabels = QList<QPair<QString, QString>>;

class CircleCommentEmojiPack {
public:
    CircleCommentEmojiPack() = default;
    CircleCommentEmojiPack(QString id, QString label, QList<CircleCommentEmoji> emojis);

    // A sticker pack: one WebP sticker per entry, "assets/comment-emojis/<id>/<name>.webp".
    static CircleCommentEmojiPack images(const QString &id, const CircleCommentEmojiLabels &labels,
                                         const QString &packLabel);

    const QString &id() const { return m_id; }
    const QString &label() const { return m_label; }
    const QList<CircleCommentEmoji> &emojis() const { return m_emojis; }
    bool hasStickers() const;

private:
    QString m_id;
    QString m_label;
    QList<CircleCommentEmoji> m_emojis;
};

// The four sticker packs (circle_comment_sticker_packs.cpp).
const CircleCommentEmojiPack &circleCommentWriterDogPack();
const CircleCommentEmojiPack &circleCommentEditorCatPack();
const CircleCommentEmojiPack &circleCommentTirvenPack();
const CircleCommentEmojiPack &circleCommentQuilloPack();
// The sixteen names and labels the Tirven and Quillo packs share.
const CircleCommentEmojiLabels &circleCommentGreetingLabels();
