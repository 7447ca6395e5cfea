#pragma once

// What a post card shows, derived from the post alone: the images it can show, the
// cover, the title and summary lines, the first comment, the time, the colours and the
// tags. Pure functions of the post and the card's options; the card and its measuring
// read them, the notice rows and the post detail share the title rule.

#include "entity/circle/circle_post_entity.h"

#include <QColor>
#include <QList>
#include <QString>

struct CirclePostCardTag {
    QString text;
    QColor color;
    bool operator==(const CirclePostCardTag &other) const = default;
};

class CirclePostCardModel {
public:
    static constexpr const char *kUntitled = "无标题帖子";
    static constexpr double kLongImageRatio = 4.0;

    // The palette shades the cards use.
    static QColor accentBlue() { return QColor::fromRgba(0xFF0099FF); }
    static QColor orangeAccent() { return QColor::fromRgba(0xFFFFAB40); }
    static QColor redAccent() { return QColor::fromRgba(0xFFFF5252); }
    static QColor blueGrey() { return QColor::fromRgba(0xFF607D8B); }
    static QColor deepPurpleAccent() { return QColor::fromRgba(0xFF7C4DFF); }

    CirclePostCardModel(const CirclePostEntity &post, bool promoted = false, bool profilePinned = false);

    const CirclePostEntity &post() const { return m_post; }
    bool isSpecial() const;

    QList<CirclePostImageEntity> _previewImages() const;
    QList<CirclePostImageEntity> _displayImages() const;
    std::optional<CirclePostImageEntity> _coverImageEntity() const;
    QString _coverImage() const;
    bool _coverImageAvailable() const;
    // The long-image tag of the cover: both sides known and height / width ≥ 4.
    bool isLongCover() const;

    QString _displayTitle() const { return displayTitle(m_post); }
    QString _displaySummary() const;
    QString _firstCommentText() const;
    // The bold part of the first comment ("<nick>："), a prefix of _firstCommentText.
    QString firstCommentPrefix() const;
    QString _displayTime() const;
    QColor _statusColor() const;
    QColor _specialColor() const;
    QString _specialMetaText() const;
    QList<CirclePostCardTag> _tagList() const;

    // The first non-empty of the trimmed title, summary and content; "无标题帖子".
    static QString displayTitle(const CirclePostEntity &post);

private:
    const CirclePostEntity &m_post;
    bool m_promoted;
    bool m_profilePinned;
};
