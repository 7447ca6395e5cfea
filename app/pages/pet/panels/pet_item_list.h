#pragma once

// The pet's items (food, toys, medicine) as cards: the picture of an item, the texts of
// its effect, and the list the backpack and the shop show. The list only shows state and
// hands a pressed card's item to its owner; nothing here talks to the service.

#include "entity/pet/pet_catalogue_records.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "widget/accessible_info.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

struct PetItemArt {
    // The picture's name for a type and a name (trimmed); unknown names take the kind's
    // own picture.
    static QString picture(const QString &itemType, const QString &name);
    // "assets/pet/courtyard/items/<picture>.svg".
    static QString path(const QString &itemType, const QString &name);
};

// petEffectText ("饱食最多 +30") is the purchase logic's (pet_purchase_logic.h).
// "本次 +0.6": what one use really adds to `current` (0..100).
QString petActualEffect(qint64 effectValue, double current);
// The pet's value an item acts on.
double petItemValue(const QString &itemType, const PetStateEntity &pet);

// The item's picture in a `size` square; hidden from assistive technology. Pictures are
// drawn once per path, size and pixel ratio.
class PetItemIcon : public QWidget {
public:
    PetItemIcon(const QString &itemType, const QString &name, int size, QWidget *parent = nullptr);
    const QString &path() const { return m_path; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_path;
    int m_size;
};

// A control over part of a card or tile its owner draws: it draws nothing itself (the
// owner draws the card, the control's look included, so a shop tab of a hundred goods
// stays a hundred small widgets). With a tap it takes clicks, Space and Enter and tab
// focus; without one it is disabled. Announced as a button with its label.
class PetTileControl : public PetTapTarget, public AccessibleActivatable {
public:
    PetTileControl(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);

    // Enabled (tab focus, pointing hand) with a tap, disabled without.
    void setOnTap(std::function<void()> onTap);
    void accessibleActivate() override { tap(); }
    // The keyboard focus ring its owner draws around `box` while the control has focus.
    static void paintFocus(QPainter &painter, const QRectF &box, double radius);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyTapState();
};

// A game button's look (PetGameButton's: a rounded box, its label centred, at 48 % when
// disabled) drawn into `box` by the card or tile that holds the button's control.
void petPaintGameButton(QPainter &painter, const QRect &box, const QString &label, bool enabled);
// A card on the paper colour with a thin line, its edge `inset` inside `card`.
void petPaintFlatPaper(QPainter &painter, const QRect &card, double radius, double inset);
// The height a game button with one line of label takes.
int petGameButtonHeight();

// The cards of items in one or two columns, 12 apart: each card (paper, picture, name,
// effect lines, price, button) is drawn by the list in one piece; the only widgets are
// the cards' buttons, in the items' order.
class PetItemList : public QWidget {
public:
    static constexpr int kGap = 12;
    static constexpr int kTwoColumnWidth = 280;

    struct Params {
        QList<PetItemEntity> items;
        bool shop = false;
        bool enabled = false;
        qint64 gold = 0;
        PetStateEntity pet;
        QString emptyText;
        std::function<void(const PetItemEntity &)> onPressed;
    };

    // What one card shows and allows.
    struct CardState {
        bool full = false;
        bool enabled = false;
        QString button;
        QString actualEffect; // empty: no second line
        QString priceLine;    // shop only
        QString countNote;    // " · 剩 3 份", shop only
    };
    static CardState cardState(const Params &params, const PetItemEntity &item);
    static int columnsFor(int width);

    explicit PetItemList(Params params, QWidget *parent = nullptr);

    int columns() const { return m_columns; }
    int count() const { return int(m_cards.size()); }
    // Per card, in the items' order: its button (announced with the button's text).
    const QList<PetTileControl *> &buttons() const { return m_buttons; }
    // The texts card `index` draws, top to bottom: name, effect, what one use adds, the
    // price line, then the button's text.
    QStringList lines(int index) const;
    // Where card `index` is drawn.
    QRect cardRect(int index) const { return m_cards.value(index).rect; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Card {
        PetItemEntity item;
        CardState state;
        QString effect;
        QRect rect;
    };
    // The fonts' measures, taken once for all cards (a font or style change takes them again).
    struct Measures {
        int nameHeight = 0;
        int smallHeight = 0;
        int priceHeight = 0;
        int buttonHeight = 0;
    };
    void measure();
    int buttonTop(const Card &card) const;
    int cardHeight(const Card &card) const;
    void place(int width);
    void paintCard(QPainter &p, const Card &card, const PetTileControl *button) const;

    Params m_params;
    QList<Card> m_cards;
    QList<PetTileControl *> m_buttons;
    Measures m_measures;
    int m_columns = 0;
    int m_placedWidth = -1;
};
