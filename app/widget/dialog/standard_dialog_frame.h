#pragma once

// The frame that the application's centred dialogs share: a rounded card with a soft
// shadow, a close icon at the top right, a left-aligned title, the content, and a
// right-aligned bottom bar with the standard cancel and confirm buttons.

#include "widget/mouse_hover.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QPainter;

// Closes a dialog (by tag, else the topmost one) on the first call only, then runs the
// callback once it is closed. A second press while the dialog fades out would otherwise
// close whatever dialog is then on top and run its callback twice. Every copy of the
// returned function shares the one "already closing" flag.
using DialogCloser = std::function<void(std::function<void()> then)>;
DialogCloser closeOnceThen(const QString &tag, const QString &where);
// Whether a closer made by closeOnceThen has already been used.
bool isClosing(const DialogCloser &closer);

// A rounded card (radius 8, container colour) with the standard card shadow (blur 8,
// spread 2.5, container shadow colour). The widget is larger than the card by the
// shadow's reach on every side; its contents margins keep children on the card.
class DialogCard : public QWidget {
public:
    static constexpr double kRadius = 8;
    static constexpr double kShadowBlur = 8;
    static constexpr double kShadowSpread = 2.5;

    explicit DialogCard(int maxCardWidth, QWidget *parent = nullptr);

    int maxCardWidth() const { return m_maxCardWidth; }
    void setMaxCardWidth(int width);
    // The card in this widget's coordinates.
    QRect cardRect() const;
    static int shadowMargin();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_maxCardWidth;
};

// The close icon ("assets/svgs/close.svg", 12, title colour) in a square click area
// whose background turns the page colour under the pointer. Announced as "关闭".
class DialogCloseButton : public MouseHover {
public:
    DialogCloseButton(int size, std::function<void()> onClose, double topRightRadius = 0, QWidget *parent = nullptr);

    // The look both close controls share: the page colour under the pointer (following a
    // card corner of `topRightRadius`), the cross 12 wide in the title colour.
    static void paintClose(QPainter &p, const QRect &rect, bool hovered, double topRightRadius = 0);

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override { update(); }

private:
    double m_topRightRadius;
};

// The square close icon of a dialog's top bar (40 × 40 in the room dialogs, 34 × 34 in
// "数据同步"), painted like DialogCloseButton. The host gives the action; while it gives
// none (a dialog that must not close while it works) the pointer is the arrow and a
// click does nothing, though the icon still shows and still lights up.
class HoverCloseIcon : public MouseHover {
public:
    static constexpr int kSize = 40;

    explicit HoverCloseIcon(std::function<void()> action = {}, int size = kSize, QWidget *parent = nullptr);

    void setAction(std::function<void()> action);
    bool hasAction() const { return bool(m_action); }

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override { update(); }

private:
    std::function<void()> m_action;
};

// The standard cancel ("取消" on the subtitle colour) and confirm buttons (on the title
// colour): 76 × 30 (wider only for a label that needs it), radius 5, label 12 in the
// container colour, the hand pointer, no hover change.
class StandardDialogButton : public QAbstractButton {
public:
    StandardDialogButton(const QString &label, QColor (*background)(), std::function<void()> onPressed,
                         QWidget *parent = nullptr);

    static StandardDialogButton *cancel(std::function<void()> onPressed);
    static StandardDialogButton *confirm(std::function<void()> onPressed, const QString &label = QStringLiteral("确定"));

    QColor backgroundColor() const { return m_background(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor (*m_background)();
    std::function<void()> m_onPressed;
};

class StandardDialogFrame : public DialogCard {
public:
    static constexpr int kMaxWidth = 350;
    // Card width less the content's side margins.
    static constexpr int kContentWidth = kMaxWidth - 60;
    // A card fitted to the window is never narrower than kMinWidth and leaves
    // kWindowMargin of the window free.
    static constexpr int kMinWidth = 320;
    static constexpr int kWindowMargin = 48;

    // A card that follows the window: `width` wide where the window allows, at most
    // `maxHeight`, the screen's dialog height and the window high, and `height` high
    // when given, the content taking the room left.
    struct WindowFit {
        int width = kMaxWidth;
        std::optional<int> height{};
        int maxHeight = 680;
    };

    struct Params {
        QString title;
        QWidget *content = nullptr;
        // Null: only the confirm button.
        QWidget *cancelButton = nullptr;
        QWidget *confirmButton = nullptr;
        std::function<void()> onClose{};
        // A dialog's own buttons, in place of cancel and confirm.
        QList<QWidget *> actions{};
        // None: the standard card, kMaxWidth wide and as high as its content.
        std::optional<WindowFit> windowFit{};
    };

    explicit StandardDialogFrame(Params params, QWidget *parent = nullptr);

    // The width and height limit of a fitted card in a window of `window` on a screen
    // whose dialogs may be `dialogMaxHeight` high.
    static int cardWidth(int wanted, QSize window);
    static int heightLimit(int maxHeight, double dialogMaxHeight, QSize window);

    // Fits an open card to another size (a dialog that grows and shrinks).
    void setWindowFit(const WindowFit &fit);

    QWidget *titleWidget() const { return m_title; }
    QWidget *contentWidget() const { return m_content; }
    DialogCloseButton *closeButton() const { return m_close; }
    // The bottom bar with the buttons, 10 apart at the right; null without buttons.
    QHBoxLayout *actionRow() const { return m_actionRow; }

    QSize sizeHint() const override;

private:
    QWidget *m_title = nullptr;
    QWidget *m_content = nullptr;
    DialogCloseButton *m_close = nullptr;
    QHBoxLayout *m_actionRow = nullptr;
    bool m_fixedHeight = false;
};

// A fixed-size text block: the message of an alert and the like.
class ParagraphWidget : public QWidget {
public:
    struct Params {
        QString text;
        int pixelSize = 14;
        double lineHeight = 1.5;
        int maxLines = 0;
        QColor (*color)() = nullptr; // theme getter; default the title colour
    };
    ParagraphWidget(Params params, int width, QWidget *parent = nullptr);
    bool isTruncated() const;
    QStringList shownLines() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_params;
};
