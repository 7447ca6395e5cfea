#pragma once

// The controls that the chapter history dialog and everything it opens share: the framed
// dialog box, the text and icon buttons, the error line with its retry, the tags by
// which the dialogs and menus opened on top of the history dialog are found and closed,
// and where the drop-down menus open.

#include "widget/dialog_layer/dialog_layer.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace core {
class TimerHandle;
}

class ChapterHistoryController;
class HistoryIconButton;
class HistoryElidedText;
class HistoryTextButton;
class QHBoxLayout;
class QKeyEvent;

// Selection marks and progress lines.
inline QColor historyAccentBlue()
{
    return QColor::fromRgb(0xFF0099FF);
}

// One line of text cut with an ellipsis at the width it is given; the whole text is its
// tooltip while cut.
class HistoryElidedText : public QWidget {
public:
    struct Params {
        QString text;
        int pixelSize = 13;
        QFont::Weight weight = QFont::Normal;
        std::function<QColor()> color{};
        double lineHeight = 1.25;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };
    explicit HistoryElidedText(Params params, QWidget *parent = nullptr);

    const QString &text() const { return m_params.text; }
    void setText(const QString &text);
    void setWeight(QFont::Weight weight);
    void setColor(std::function<QColor()> color);
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QFont font() const;
    Params m_params;
};

// The text button of the history dialogs: the label at 13 px (semi-bold when selected), in
// the disabled colour without an action, else in its colour (the title colour unless
// given), with an optional trailing icon 6 px after it. At least 36 × 34.
class HistoryTextButton : public QAbstractButton {
public:
    struct Params {
        QString label;
        std::function<void()> action{};
        bool selected = false;
        std::function<QColor()> color{};
        QString trailingIcon{};
    };

    explicit HistoryTextButton(Params params, QWidget *parent = nullptr);

    const QString &label() const { return m_params.label; }
    void setLabel(const QString &label);
    // None: disabled.
    void setAction(std::function<void()> action);
    bool hasAction() const { return static_cast<bool>(m_params.action); }
    void setSelected(bool selected);
    bool isSelected() const { return m_params.selected; }
    void setColor(std::function<QColor()> color);
    // The colour the label is drawn in now.
    QColor textColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    // Enter presses a focused button, as Space does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    QFont labelFont() const;

    Params m_params;
};

// A 34 × 34 target with a 12 px icon, in the title colour when enabled and the disabled
// colour otherwise.
class HistoryIconButton : public QAbstractButton {
public:
    struct Params {
        QString accessibleLabel;
        QString icon;
        std::function<void()> action{};
    };

    explicit HistoryIconButton(Params params, QWidget *parent = nullptr);

    void setAction(std::function<void()> action);
    bool hasAction() const { return static_cast<bool>(m_params.action); }
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Params m_params;
};

// The error line: the message in the error colour at 12 px, then "重试". Screen readers
// hear a new message at once.
class HistoryNotice : public QWidget {
public:
    HistoryNotice(QString message, std::function<void()> retry, QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);
    // None: the retry control is disabled.
    void setRetry(std::function<void()> retry);
    HistoryTextButton *retryButton() const { return m_retry; }

private:
    HistoryElidedText *m_message;
    HistoryTextButton *m_retry;
};

// The 2 px progress line: an indeterminate bar in the accent blue while running, empty
// otherwise.
class HistoryProgressLine : public QWidget {
public:
    explicit HistoryProgressLine(QWidget *parent = nullptr);
    ~HistoryProgressLine() override;

    void setRunning(bool running);
    bool isRunning() const { return m_running; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_running = false;
    qint64 m_startedAt = 0;
    std::unique_ptr<core::TimerHandle> m_ticks;
};

// The framed box of the history dialog, its version picker and its settings: container
// colour with corners of 8, a header of at least 48 px (title, header actions, close
// control) over a separator, and the body below. It asks for its preferred size less
// 48 px of the window in each direction, never below 0.
class HistoryDialogFrame : public QWidget {
public:
    struct Params {
        QString title;
        int preferredWidth = 0;
        int preferredHeight = 0;
        // None: the close control is disabled.
        std::function<void()> closeAction{};
        QList<QWidget *> headerActions{};
        QWidget *body = nullptr;
    };

    static constexpr int kWindowMargin = 48;
    static constexpr int kHeaderHeight = 48;

    explicit HistoryDialogFrame(Params params, QWidget *parent = nullptr);

    // The size of a frame that prefers `preferred` in a window of `window`.
    static QSize fittedSize(QSize preferred, QSize window);

    void setTitle(const QString &title);
    QString title() const;
    void setCloseAction(std::function<void()> action);
    HistoryIconButton *closeButton() const { return m_close; }
    QWidget *body() const { return m_body; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    // Its size is the window's, whatever wraps inside.
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Params m_params;
    QPointer<QWidget> m_watchedWindow;
    HistoryElidedText *m_title = nullptr;
    HistoryIconButton *m_close = nullptr;
    QWidget *m_body = nullptr;
};

// The dialog layer's tags of what the history dialog opens on top of itself: the base
// tag of one open dialog ("chapter-history-" and the controller's identity), "-", and
// the child's name.
class HistoryDialogTags {
public:
    // Attached menus, then dialogs, in the order they are closed.
    static const QStringList &menuNames();
    static const QStringList &dialogNames();

    static QString access(const ChapterHistoryController *controller);
    static QString of(const ChapterHistoryController *controller, const QString &name);
    static QString of(const QString &base, const QString &name);
    // Dismisses every child of the dialog with base tag `base`, one after the other; a
    // child that is not open is skipped.
    static QCoro::Task<> closeChildren(QString base);
    static QCoro::Task<> closeChildren(const ChapterHistoryController *controller)
    {
        return closeChildren(access(controller));
    }
};

// The confirmation of the history dialogs (a restore, a storage change): the alert of the
// kit (title, message, "取消" and the confirm button) opened over the dialog under the
// nested mask and kept open by a click beside it. As in every dialog, Escape cancels and
// Enter confirms (a focused button takes Enter as its own press). `onConfirm` runs once
// the confirmation has closed; cancelling runs nothing.
class HistoryConfirmDialog {
public:
    QString title;
    QString content;
    QString confirmLabel;
    QString tag;
    std::function<void()> onConfirm{};

    DialogHandle show() const;
};

// Enter on a key press: Return or the keypad's Enter.
bool isHistoryEnterKey(const QKeyEvent *event);

// The top edge of a drop-down menu of `menuHeight` hung from a control at `anchorPos`
// (top-left) of `anchorSize` in a window `windowHeight` high: below the control, above it
// when it would reach within 8 px of the bottom, kept 8 px inside the window.
int historyDropdownTop(int windowHeight, int menuHeight, QPoint anchorPos, QSize anchorSize);

// The placement of every drop-down menu of the history dialogs: `itemCount` items of
// `itemHeight` plus 20 px, in the window of `context`. The dialog layer hangs an attached
// menu from its anchor's bottom edge, so the rule reports the top less the anchor's height.
DialogTargetAdjust historyDropdownPosition(const QWidget *context, int itemCount, int itemHeight);
