#pragma once

// Small pieces the user-centre dialogs share (decorations, notices, help centre):
// their accent colours, a painted text button and the top bar with title and close.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>

class DialogCloseButton;
class QLayout;
class QObject;

// Deletes every item of a layout and the widgets they hold.
void clearLayoutWidgets(QLayout *layout);

// Runs `rebuild` once on the next turn of the event loop however often it is asked
// before then: a change can come from a button's own click, and that button must not
// be deleted inside its signal.
class DeferredRebuild {
public:
    DeferredRebuild(QObject *context, std::function<void()> rebuild)
        : m_context(context), m_rebuild(std::move(rebuild))
    {
    }
    void request();

private:
    QObject *m_context;
    std::function<void()> m_rebuild;
    bool m_pending = false;
};

// A widget that runs its callback on a left click released inside it, with the hand
// pointer when it has one.
class UserCenterTapWidget : public QWidget {
public:
    explicit UserCenterTapWidget(std::function<void()> onTap = {}, QWidget *parent = nullptr);
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    std::function<void()> m_onTap;
};

struct UserCenterColors {
    // The title colour at 0.10 (dark) / 0.06 (light).
    static QColor softFill();
    // The title colour at 0.18 / 0.12.
    static QColor accentBorder();
    // The title colour at 0.82 / 0.86.
    static QColor buttonHover();
};

// A rounded button drawn with a label: enabled, it is filled with the title colour
// (lighter under the pointer) and labelled in the container colour; disabled, it is
// filled with the separator colour and labelled in the secondary text colour.
class UserCenterButton : public QAbstractButton {
public:
    UserCenterButton(const QString &label, QSize size, int pixelSize = 12, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void changeEvent(QEvent *) override;

private:
    int m_pixelSize;
    bool m_hover = false;
};

// The title on the left and the close button on the right of a dialog's top bar.
class UserCenterTopBar : public QWidget {
public:
    UserCenterTopBar(const QString &title, std::function<void()> onClose, QWidget *parent = nullptr);
    DialogCloseButton *closeButton() const { return m_close; }

private:
    DialogCloseButton *m_close = nullptr;
};
