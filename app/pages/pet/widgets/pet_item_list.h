#pragma once

// The pet's items (food, toys, medicine) as cards: the picture of an item, the texts of
// its effect, and the list the backpack and the shop show. The list only shows state and
// hands a pressed card's item to its owner; nothing here talks to the service.

#include "entity/pet/pet_catalogue_records.h"
#include "entity/pet/pet_home_entity.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class PetGameButton;
class QGridLayout;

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
    const QList<PetGameButton *> &buttons() const { return m_buttons; }
    QList<QWidget *> cards() const { return m_cards; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int columns);
    QWidget *buildCard(const PetItemEntity &item);

    Params m_params;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_cards;
    QList<PetGameButton *> m_buttons;
    int m_columns = 0;
};

// One item's card, drawn in one piece (paper, picture, name, effect lines, price) over
// its one control, the button: a shop tab of a hundred cards stays cheap to build.
class PetItemCard : public QWidget {
public:
    PetItemCard(const PetItemEntity &item, const PetItemList::CardState &state, bool shop, std::function<void()> onTap,
                QWidget *parent = nullptr);
    PetGameButton *button() const { return m_button; }
    // The texts the card draws, top to bottom.
    QStringList lines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // As tall as its texts at any width; said so, the list's layout can size its rows.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return sizeHint().height(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int textTop() const;
    int buttonTop() const;

    // Measured once (the list's layout asks for the size many times while it builds):
    // a font or style change measures again.
    mutable int m_buttonTop = -1;
    mutable int m_height = -1;
    PetItemEntity m_item;
    PetItemList::CardState m_state;
    bool m_shop;
    QString m_path;
    PetGameButton *m_button = nullptr;
};
