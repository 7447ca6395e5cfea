#pragma once

// The support dialog of the post detail (tag "circle_post_support_dialog_<id>"): eight
// preset amounts, a digits-only field for another amount and the confirmation, which
// closes the dialog before the tip is sent (the outcome shows in the detail).

#include "pages/circle/kit/circle_dialog_kit.h"

#include "pages/circle/kit/circle_hover.h"

#include <QAbstractButton>
#include <QList>
#include <QString>

#include <memory>

class CirclePostDetailLogic;
class QLineEdit;

// One preset amount, 68 × 34, radius 17; filled with the title colour while selected.
class CircleSupportGoldChip : public CircleHoverButton {
public:
    CircleSupportGoldChip(qint64 amount, bool selected, QWidget *parent = nullptr);
    qint64 amount() const { return m_amount; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return QSize(68, 34); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qint64 m_amount;
    bool m_selected;
};

class CircleSupportAuthorPanel : public CircleDialogPanel {
public:
    CircleSupportAuthorPanel(std::weak_ptr<CirclePostDetailLogic> logic, QString tag);

    static const QList<qint64> &presets();
    // The custom amount when the field holds any text (0 when it does not parse as a
    // signed 64-bit number), else the selected preset.
    static qint64 amountOf(const QString &custom, qint64 selected);

    const QList<CircleSupportGoldChip *> &chips() const { return m_chips; }
    QLineEdit *field() const { return m_field; }
    QAbstractButton *confirmButton() const { return m_confirm; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    qint64 selectedAmount() const { return m_selected; }

    void pick(qint64 amount);
    void confirm();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applySelection();
    void close();

    std::weak_ptr<CirclePostDetailLogic> m_logic;
    QString m_tag;
    qint64 m_selected = 10;
    // The tip went out: Enter reaches both the field and the panel, and a fading panel
    // still takes clicks, yet one panel sends one tip.
    bool m_confirmed = false;
    QList<CircleSupportGoldChip *> m_chips;
    QLineEdit *m_field = nullptr;
    QAbstractButton *m_confirm = nullptr;
    QAbstractButton *m_cancel = nullptr;
};
