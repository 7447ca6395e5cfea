#pragma once

// The comment composer at the foot of a post detail: the line naming the comment being
// answered, the text field, the toolbar (emoji, images and friends, or the offer to load
// them; the length counter; the send button), the note after a send with an unclear
// outcome, and at most one open tool panel. All logic lives in the composer; the view
// re-applies it on every change and decides only which panel is open and where the focus
// is. Account changes and the return to the foreground reset the composer when the
// account's session generation moved on.

#include "event/event_bus.h"

#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CircleCommentComposer;
class CircleCommentAction;
class CircleCommentTextBinding;
class CircleCommentEmoji;
struct CircleAuthorEntity;
class QBoxLayout;
class QLabel;
class QVBoxLayout;

// The composer's text field: 1 to 4 lines, Enter breaks the line.
class CircleCommentField : public QTextEdit {
    Q_OBJECT
public:
    explicit CircleCommentField(QWidget *parent = nullptr);
    // The height for the current text, 1 to 4 lines.
    int fittingHeight() const;
    QSize sizeHint() const override;

signals:
    void focusGained();

protected:
    void focusInEvent(QFocusEvent *event) override;
};

class CircleCommentComposerWidget : public QWidget {
    Q_OBJECT
public:
    enum class Panel { none, emoji, images, friends };

    CircleCommentComposerWidget(std::shared_ptr<CircleCommentComposer> composer, qint64 postId,
                                std::optional<QString> replyTargetNick, std::function<void()> onSubmit,
                                std::function<void()> onClearReply, QWidget *parent = nullptr);
    ~CircleCommentComposerWidget() override;

    // A new composer (another post) or reply target.
    void setComposer(std::shared_ptr<CircleCommentComposer> composer);
    void setReplyTargetNick(std::optional<QString> nick);

    Panel openPanel() const { return m_panel; }
    QWidget *panelWidget() const { return m_panelWidget; }
    CircleCommentField *field() const { return m_field; }
    // The toolbar's actions in order (tools, then send); the reply line's action.
    QList<CircleCommentAction *> toolActions() const;
    CircleCommentAction *sendAction() const { return m_send; }
    CircleCommentAction *clearReplyAction() const { return m_clearReply; }
    QString counterText() const;
    QString noteText() const;
    QString replyText() const;
    // Counter and send button on a line of their own (a narrow view).
    bool toolbarWrapped() const;

    void _toggle(Panel panel);
    void _selectEmoji(const CircleCommentEmoji &emoji);
    void _selectFriend(const CircleAuthorEntity &author);
    void _submit();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeToolbar();
    void _focusChanged();
    void _composerChanged();
    void accountEvent();
    void apply();
    void rebuildTools();
    void showPanel();
    void listen();

    std::shared_ptr<CircleCommentComposer> m_composer;
    qint64 m_postId;
    std::optional<QString> m_replyNick;
    std::function<void()> m_onSubmit;
    std::function<void()> m_onClearReply;
    Panel m_panel = Panel::none;
    Panel m_shownPanel = Panel::none;
    int m_draftRevision = 0;
    qint64 m_accountGeneration = 0;
    QMetaObject::Connection m_changed;

    QWidget *m_replyRow = nullptr;
    QLabel *m_replyLabel = nullptr;
    CircleCommentAction *m_clearReply = nullptr;
    QWidget *m_fieldBox = nullptr;
    CircleCommentField *m_field = nullptr;
    QPointer<CircleCommentTextBinding> m_binding;
    QBoxLayout *m_toolbar = nullptr;
    QWidget *m_tools = nullptr;
    QList<CircleCommentAction *> m_toolActions;
    QString m_toolsSignature;
    QLabel *m_counter = nullptr;
    CircleCommentAction *m_send = nullptr;
    QLabel *m_note = nullptr;
    QWidget *m_divider = nullptr;
    QVBoxLayout *m_panelHost = nullptr;
    QWidget *m_panelWidget = nullptr;
    std::vector<EventSubscription> m_subscriptions;
};
