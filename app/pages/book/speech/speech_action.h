#pragma once

// The two button kinds of the speech panel: a labelled action in three styles (the
// solid main action, a small chip, a link-like text action) and the square icon button
// of a transport row (also the history playback bar's). Without a tap callback both are
// disabled.

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>

enum class SpeechActionStyle { primary, chip, text };

// "SpeechActionStyle." and the value's name.
QString speechActionStyleName(SpeechActionStyle style);

// The colours the panel draws with: the editor chrome's palette when the editor is open,
// the theme's colours otherwise.
struct SpeechPanelColors {
    QColor controlSurface;
    QColor divider;
    QColor hover;
    QColor selected;
    QColor controlOutline;
    QColor mutedText;
    QColor secondaryText;
    QColor selectedTitle;
    QColor title;
    QColor container;
    QColor containerSeparator;
    QColor disabledText;
    QColor accent;
    static SpeechPanelColors current();
};

class SpeechAction : public QAbstractButton {
    Q_OBJECT

public:
    struct Params {
        QString label;
        std::function<void()> onTap{};
        SpeechActionStyle style = SpeechActionStyle::text;
        QString semanticLabel{};
        QString icon{};
        QString trailingIcon{};
        bool active = false;
    };

    explicit SpeechAction(Params params, QWidget *parent = nullptr);

    const Params &params() const { return m_params; }
    bool isTappable() const { return bool(m_params.onTap); }
    QColor foregroundColor() const;
    QColor backgroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont labelFont() const;
    int iconSize() const;
    QMargins padding() const;
    QSize minimumBox() const;

    Params m_params;
    bool m_hover = false;
};

// A 36 × 36 target with an 18 px icon in the title colour (a round hover behind it), or
// in the disabled colour and without reaction while it has no tap callback; the click
// cursor only while enabled; Enter or Return clicks it when it has the focus; to
// assistive technology a button with its label. Label, icon and callback may change
// while it is shown (the play button turns into pause).
class SpeechTransportButton : public QAbstractButton {
    Q_OBJECT

public:
    SpeechTransportButton(QString label, QString icon, std::function<void()> onTap, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    const QString &icon() const { return m_icon; }
    bool isTappable() const { return bool(m_onTap); }
    QColor iconColor() const;
    void setLabel(const QString &label);
    void setIcon(const QString &icon);
    // None: disabled.
    void setOnTap(std::function<void()> onTap);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_label;
    QString m_icon;
    std::function<void()> m_onTap;
};
