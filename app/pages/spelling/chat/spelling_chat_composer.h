#pragma once

// The room chat's composer: a text field ("请输入消息", one to four lines, longer text
// scrolls inside it) and "发送", enabled while the trimmed text is not empty. Enter
// sends (Shift+Enter starts a new line); the field is cleared only when the on-send
// callback answers true, so a refused message keeps its text.

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

class DesktopDialogActionButton;

class SpellingChatComposerField : public QPlainTextEdit {
public:
    explicit SpellingChatComposerField(QWidget *parent = nullptr);
    std::function<void()> onEnter;
    // The height of `lines` lines of text (1 to 4).
    int heightForLines(int lines) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class SpellingChatComposer : public QWidget {
public:
    static constexpr int kMaxLines = 4;

    explicit SpellingChatComposer(std::function<bool(const QString &text)> onSend, QWidget *parent = nullptr);

    SpellingChatComposerField *field() const { return m_field; }
    DesktopDialogActionButton *sendButton() const { return m_send; }
    bool canSend() const;
    void send();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void onTextChanged();

    std::function<bool(const QString &)> m_onSend;
    SpellingChatComposerField *m_field = nullptr;
    DesktopDialogActionButton *m_send = nullptr;
};
