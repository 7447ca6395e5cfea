#pragma once

// Binds a comment text field (QTextEdit) to its CircleCommentTextController: every
// committed edit of the field becomes one value of the controller (an input method's
// composition stays in the field until it is committed: Qt keeps the preedit outside
// the document, so the model sees committed text only), what the controller inserts
// is written into the field as one edit, and the mentions are drawn in the accent
// colour by a syntax highlighter that reads the controller's ranges. A controller that
// goes before its field leaves the field as it is.

#include <QObject>
#include <QPointer>

#include <memory>

class CircleCommentTextController;
class QTextEdit;
class CircleCommentMentionHighlighter;

class CircleCommentTextBinding : public QObject {
public:
    // Lives as long as the field (a child of it).
    static CircleCommentTextBinding *bind(QTextEdit *field, CircleCommentTextController &controller);
    ~CircleCommentTextBinding() override;

    QTextEdit *field() const { return m_field; }

private:
    CircleCommentTextBinding(QTextEdit *field, CircleCommentTextController &controller);
    void takeFieldEdit();
    void takeFieldSelection();
    void applyController();

    bool controllerAlive() const { return !m_alive.expired(); }

    QPointer<QTextEdit> m_field;
    CircleCommentTextController *m_controller;
    std::weak_ptr<const void> m_alive;
    CircleCommentMentionHighlighter *m_highlighter = nullptr;
    int m_listener = 0;
    bool m_applying = false;
    QString m_mentionSignature;
};
