#pragma once

// Pieces the account dialogs share: the card with its close control, the title with
// its subtitle, text links and the circular confirm button.

#include "widget/dialog/standard_dialog_frame.h"
#include "widget/mouse_hover.h"

#include <QColor>
#include <QString>
#include <QVBoxLayout>

#include <functional>

// The account dialogs' card (at most 350 wide): the close control in a 40 × 40 area at
// the top right, then the form in `body()`, 30 from the sides.
class AccountDialogCard : public DialogCard {
public:
    static constexpr int kMaxWidth = 350;
    static constexpr int kCloseSize = 40;
    static constexpr int kSideMargin = 30;

    explicit AccountDialogCard(std::function<void()> onClose, QWidget *parent = nullptr);

    QVBoxLayout *body() const { return m_body; }
    DialogCloseButton *closeButton() const { return m_close; }

private:
    QVBoxLayout *m_body;
    DialogCloseButton *m_close;
};

// The form's title (20, medium) and its subtitle (13, subtitle colour) below it.
class AccountFormTitle : public QWidget {
public:
    AccountFormTitle(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_title;
    QString m_subtitle;
};

// A piece of text that reacts to clicks (a link, a mode switch), in a colour and size
// of its own; with no action it is plain text with the ordinary pointer.
class AccountTextLink : public MouseHover {
public:
    struct Params {
        QString text;
        int pixelSize = 13;
        // A theme getter, or a fixed colour (used when the getter is null).
        QColor (*color)() = nullptr;
        QColor fixedColor{};
        std::function<void()> onPressed{};
    };

    explicit AccountTextLink(Params params, QWidget *parent = nullptr);

    QString text() const { return m_params.text; }
    void setText(const QString &text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override { update(); }

private:
    Params m_params;
};

// The circular confirm button (68 across, a forward arrow). Disabled it is grey, shows
// the ordinary pointer and ignores clicks.
class AccountConfirmButton : public MouseHover {
public:
    static constexpr int kDiameter = 68;

    explicit AccountConfirmButton(std::function<void()> onPressed, QWidget *parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override { update(); }

private:
    std::function<void()> m_onPressed;
    bool m_active = false;
};
