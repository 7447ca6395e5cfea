#pragma once

// The pet scene's controls, drawn from the scene kit: a text button, an icon action on
// a raised card, an illustrated icon, a titled section, a panel header icon and a tab
// strip. Each takes its colours from the scene palette when it is built or repainted.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class PetPressable;
class QLabel;

// A control that is one pressable around its look, filling the control; the pressable
// takes the taps and says the label to assistive technology.
class PetPressableControl : public QWidget {
public:
    PetPressable *pressable() const { return m_pressable; }

protected:
    using QWidget::QWidget;
    // Puts `look` into the pressable that fills this control.
    void wrap(QWidget *look, const QString &label, std::function<void()> onTap);

private:
    PetPressable *m_pressable = nullptr;
};

// A label on a rounded box at least 36 px high: highlighted (accent fill, onAccent text)
// or plain (paper fill, line border, ink text). Without a tap it shows at 48 %.
class PetGameButton : public PetPressableControl {
public:
    static constexpr int kMinHeight = 36;

    PetGameButton(const QString &label, std::function<void()> onTap, bool highlighted = false,
                  QWidget *parent = nullptr);

    QLabel *labelWidget() const { return m_label; }
    bool highlighted() const { return m_highlighted; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColours();

    bool m_highlighted;
    QLabel *m_label = nullptr;
    QWidget *m_box = nullptr;
};

// An SVG icon (21 px, ink) in a 48 × 48 raised card; the label is for assistive
// technology only.
class PetRoundAction : public PetPressableControl {
public:
    PetRoundAction(const QString &icon, const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
};

// "assets/pet/courtyard/icons/<name>.svg" at `size` × `size`, hidden from assistive
// technology (its neighbours say what it is).
class PetIllustratedIcon : public QWidget {
public:
    PetIllustratedIcon(const QString &name, int size, QWidget *parent = nullptr);
    static QString assetPath(const QString &name);
};

// A title (16 px, weight 600, ink) above its child, left-aligned.
class PetGameSection : public QWidget {
public:
    PetGameSection(const QString &title, QWidget *child, QWidget *parent = nullptr);
};

// A header icon: the SVG at 16 px, ink, centred in 40 × 40.
class PetPanelIcon : public PetPressableControl {
public:
    static constexpr int kSide = 40;
    PetPanelIcon(const QString &icon, const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
};

// Tabs of equal width in the given order; the one whose value equals `selected` is ink,
// bold and underlined 2 px, the others muted with a faint 1-px line. A tap selects its
// value, also when it is selected already.
class PetPanelTabs : public QWidget {
public:
    using Tabs = QList<QPair<QVariant, QString>>;
    static constexpr int kMinHeight = 38;

    PetPanelTabs(Tabs tabs, QVariant selected, std::function<void(const QVariant &)> onSelect,
                 QWidget *parent = nullptr);

    const QList<PetPressable *> &tabControls() const { return m_controls; }
    bool isSelected(int index) const;

private:
    Tabs m_tabs;
    QVariant m_selected;
    QList<PetPressable *> m_controls;
};
