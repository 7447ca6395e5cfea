#pragma once

// The gift panel of a visit: one item of the own backpack and a short note for the
// friend. Only items the friend's pet may still take this week are offered; the panel
// completes with the terms of the chosen gift, or with none when it is closed.

#include "entity/pet/pet_catalogue_records.h"
#include "entity/pet/pet_social_records.h"
#include "pages/pet/visit/pet_visit_quotes.h"
#include "pages/pet/kit/pet_scene_kit.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class PetGameButton;
class PetPressable;
class QLabel;

// Opens the panel under `tag` (a dialog over the courtyard).
QCoro::Task<std::optional<PetGiftQuote>> showPetGiftDialog(PetVisitEntity visit, QList<PetItemEntity> items, QString tag);

// One backpack item: its icon, name, effect and how many may be given; "已选" when
// chosen. Drawn in one piece over its one control, so that a full backpack stays cheap.
class PetGiftItemTile : public PetPressable {
public:
    static constexpr int kMinHeight = 68;
    static constexpr int kIconSize = 40;

    PetGiftItemTile(const PetItemEntity &item, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    PetPressable *pressable() { return this; }
    qint64 itemId() const { return m_itemId; }
    // The texts the tile draws: the name, the effect line, and "已选" when chosen.
    QStringList lines() const;

private:
    class Body;
    PetGiftItemTile(Body *body, qint64 itemId, const QString &label, bool selected, std::function<void()> onTap,
                    QWidget *parent);
    qint64 m_itemId = 0;
    bool m_selected = false;
    Body *m_body = nullptr;
};

// The three notes as chips in one wrapping row.
class PetGiftNoteOptions : public QWidget {
public:
    PetGiftNoteOptions(const QString &selected, std::function<void(const QString &code)> onChanged, QWidget *parent = nullptr);
    void setSelected(const QString &code);
    const QList<PetPressable *> &chips() const { return m_chips; }
    QString selected() const { return m_selected; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the chips in rows of `width`; returns the height used.
    int flow(int width, bool apply) const;

    QString m_selected;
    QList<PetPressable *> m_chips;
    QList<QWidget *> m_boxes;
};

class PetGiftChoices : public QWidget {
public:
    PetGiftChoices(PetVisitEntity visit, QList<PetItemEntity> items, std::function<void(const PetGiftQuote &)> onSubmit,
                   QWidget *parent = nullptr);

    const QList<PetGiftItemTile *> &tiles() const { return m_tiles; }
    PetGiftNoteOptions *notes() const { return m_notes; }
    PetGameButton *submitButton() const { return m_submit; }
    QLabel *emptyText() const { return m_empty; }
    std::optional<PetGiftQuote> quote() const;

    void selectItem(qint64 id);
    void selectNote(const QString &code);

private:
    void refresh();

    PetVisitEntity m_visit;
    QList<PetItemEntity> m_offered;
    std::function<void(const PetGiftQuote &)> m_onSubmit;
    std::optional<qint64> m_selectedItem;
    QString m_note = QStringLiteral("cheer");
    QList<PetGiftItemTile *> m_tiles;
    PetGiftNoteOptions *m_notes = nullptr;
    PetGameButton *m_submit = nullptr;
    QLabel *m_empty = nullptr;
};
