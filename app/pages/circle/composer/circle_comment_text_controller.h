#pragma once

// The model of the comment composer's text field. The field holds plain text: emoji
// stand in it as edit tokens and mentions as "@nick" stretches. The controller keeps
// which stretches are mentions of which users right through every edit (typing,
// deleting, pasting, replacing a selection, an input method's commit), inserts text,
// emoji and mentions at the caret, turns the text into a rich comment document and its
// request form, and counts the length the comment limit applies to. The field is bound
// to it by CircleCommentTextBinding, which also colours the mentions.

#include "pages/circle/comments/circle_comment_rich_content.h"
#include "utils/text_editing_value.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class CircleCommentEmoji;
struct CircleAuthorEntity;

class CircleCommentTextController {
public:
    // At most this many different users can be mentioned in one comment.
    static constexpr int kMaxMentionedUsers = 20;

    CircleCommentTextController();

    const TextEditingValue &value() const { return m_value; }
    const QString &text() const { return m_value.text; }
    // Every edit goes through here: the mention ranges follow the edit (a range the edit
    // touches goes, ranges after it move), then the value is stored and listeners hear.
    void setValue(const TextEditingValue &value);
    const QList<CircleCommentMentionRange> &mentionRanges() const { return m_ranges; }

    // Replaces the selection (the end of the text when there is none) with `text`, puts
    // the caret after it and returns where it begins.
    int insertText(const QString &text);
    void insertEmoji(const CircleCommentEmoji &emoji);
    // "@nick " at the caret as a mention of the author (id above 0, a nickname not blank
    // when trimmed); refused past 20 different users, unless the author is among them
    // or the selection replaces mentions.
    bool insertMention(const CircleAuthorEntity &author);
    // No text, no mentions (the supported codes stay).
    void reset();

    void setSupportedEmojiCodes(const QSet<QString> &codes);
    const QSet<QString> &supportedEmojiCodes() const { return m_supported; }

    CircleCommentRichContentEntity document() const;
    core::Json requestContent() const;
    // Text runs in visible characters, each emoji 1, each mention its visible characters.
    int contentLength() const;

    // Listeners run after every change, in the order they were added.
    int addListener(std::function<void()> listener);
    void removeListener(int id);
    // Expires when the controller goes (a bound field may outlive it).
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

private:
    void notify();
    // The selection to replace: both ends at the end of the text when invalid.
    std::pair<int, int> insertionStretch() const;

    TextEditingValue m_value;
    QList<CircleCommentMentionRange> m_ranges;
    QSet<QString> m_supported;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
    std::shared_ptr<const void> m_lifetime = std::make_shared<int>(0);
};
