#pragma once

// The platform's input method as the chapter body's field asks it to commit or reset, in
// the two ways Debian's Qt 6 input methods answer those requests:
//
// - Fcitx 5 ignores a commit request (QPlatformInputContext::commit), and on a reset first
//   commits the letters it shows (its client-side preedit) to the focused object, at once;
// - IBus commits the letters it shows on a commit request, and drops them on a reset
//   without a word to the widget.
//
// The test drives the composition through it (the events go to the focused object, as
// the platform's plugins send them). Installed for the object's life.

#include "pages/book/editor/editor_text_field.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>

namespace testenv {

class FakeInputMethod {
public:
    enum class Kind { fcitx5, ibus };

    explicit FakeInputMethod(Kind kind) : m_kind(kind)
    {
        EditorTextField::setInputMethodPortForTesting({[this] { onCommitRequest(); }, [this] { onResetRequest(); }});
    }
    ~FakeInputMethod() { EditorTextField::setInputMethodPortForTesting({}); }
    FakeInputMethod(const FakeInputMethod &) = delete;
    FakeInputMethod &operator=(const FakeInputMethod &) = delete;

    static const char *name(Kind kind) { return kind == Kind::fcitx5 ? "Fcitx 5" : "IBus"; }

    // The composition shows `letters` (a preedit event with the caret at its end).
    void compose(const QString &letters)
    {
        m_shown = letters;
        QList<QInputMethodEvent::Attribute> attributes;
        attributes.append({QInputMethodEvent::Cursor, int(letters.size()), 1, {}});
        QInputMethodEvent event(letters, attributes);
        send(event);
    }
    // The author picks a candidate: `text` is committed and the composition ends.
    void commit(QString text) // by value: it may be the letters shown, cleared here
    {
        m_shown.clear();
        QInputMethodEvent event;
        event.setCommitString(text);
        send(event);
    }

    int resets() const { return m_resets; }
    int commitRequests() const { return m_commits; }
    // The letters the input method shows now (empty once it committed or was reset).
    const QString &shown() const { return m_shown; }

private:
    void onCommitRequest()
    {
        ++m_commits;
        if (m_kind == Kind::ibus && !m_shown.isEmpty()) commit(m_shown);
    }
    void onResetRequest()
    {
        ++m_resets;
        if (m_kind == Kind::fcitx5 && !m_shown.isEmpty()) commit(m_shown);
        m_shown.clear();
    }
    static void send(QInputMethodEvent &event)
    {
        if (QObject *target = QGuiApplication::focusObject()) QCoreApplication::sendEvent(target, &event);
    }

    Kind m_kind;
    QString m_shown;
    int m_resets = 0;
    int m_commits = 0;
};

} // namespace testenv
