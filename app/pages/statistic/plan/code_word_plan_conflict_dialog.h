#pragma once

// "解决码字计划冲突": sync found that this device and the service each hold a different
// writing plan, and only one can stay in force. The author picks one of the two cards
// and confirms; nothing else closes the dialog (no close button, the mask and Escape do
// nothing). The plan not chosen is ended, never deleted.
//
// The answer is delivered once: true for the local plan, false for the cloud one. When
// the account switches while the question is open, the dialog closes and the answer
// fails with the session-changed error, so the sync pass of the old account gives up
// instead of waiting. Any other close without a choice fails the answer as well.

#include "entity/statistic/code_word_plan_entity.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QAbstractButton>
#include <QList>
#include <QPair>

#include <functional>

class PlanButton;
class PlanChoiceCard;
class QLabel;

class CodeWordPlanConflictDialog {
public:
    static constexpr const char *kTag = "code_word_plan_conflict";
    static constexpr int kWidth = 560;
    static constexpr int kMaxHeight = 580;

    CodeWordPlanConflictDialog(CodeWordPlanEntity local, CodeWordPlanEntity cloud)
        : m_local(std::move(local)), m_cloud(std::move(cloud))
    {
    }

    QCoro::Task<bool> show() const;

    // Makes this dialog the question a sync asks when two plans conflict (start-up).
    static void install();

private:
    CodeWordPlanEntity m_local;
    CodeWordPlanEntity m_cloud;
};

class CodeWordPlanConflictView : public DialogCard {
public:
    enum class Choice { none, local, cloud };

    // `onConfirmed` receives true for the local plan; it runs at most once.
    CodeWordPlanConflictView(const CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud,
                             std::function<void(bool keepLocal)> onConfirmed);

    Choice choice() const { return m_choice; }
    void choose(Choice choice);
    // Confirms the chosen side; does nothing while none is chosen.
    void confirm();

    PlanChoiceCard *localCard() const { return m_localCard; }
    PlanChoiceCard *cloudCard() const { return m_cloudCard; }
    PlanButton *confirmButton() const { return m_confirm; }
    QString noteText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void apply();

    Choice m_choice = Choice::none;
    std::function<void(bool)> m_onConfirmed;
    bool m_confirmed = false;
    PlanChoiceCard *m_localCard = nullptr;
    PlanChoiceCard *m_cloudCard = nullptr;
    QLabel *m_note = nullptr;
    PlanButton *m_confirm = nullptr;
};

// One plan as a choice: a heading with the selection mark and the plan's rows.
class PlanChoiceCard : public QAbstractButton {
public:
    PlanChoiceCard(bool local, const CodeWordPlanEntity &plan, QWidget *parent = nullptr);

    // The rows as shown (label, value), for the plan as of now.
    static QList<QPair<QString, QString>> rowsFor(const CodeWordPlanEntity &plan);
    const QList<QPair<QString, QString>> &rows() const { return m_rows; }
    bool isLocal() const { return m_local; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_local;
    QList<QPair<QString, QString>> m_rows;
    bool m_selected = false;
    bool m_hover = false;
};
