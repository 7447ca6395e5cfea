#pragma once

// The confirmation before a claim or a registration (and before retrying one whose
// outcome is unknown, the points-shortage notice and the form's discard question):
// what is concerned, the points it costs against the balance when both are known, an
// explanation, "取消" and the confirm button. Confirm closes the dialog first, then runs
// the action once, however often it is pressed. Neither the mask nor the back action
// closes it.

#include "widget/dialog_layer/dialog_layer.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class YouthPrimaryButton;
class YouthTextAction;

struct YouthActionConfirmOptions {
    bool confirmEnabled = true;
    // The points panel shows only with both.
    std::optional<qint64> currentPoints{};
    std::optional<qint64> pointsCost{};
};

struct YouthActionConfirmDialog {
    static constexpr int kWidth = 500;
    using Options = YouthActionConfirmOptions;

    // Runs after the dialog has closed on confirm.
    using Action = std::function<QCoro::Task<>()>;

    static DialogHandle show(QString confirmLabel, QString message, Action onConfirm, QString subject,
                             QString subjectLabel, QString tag, QString title, Options options = {});
};

class YouthActionConfirmContent : public QWidget {
    Q_OBJECT
public:
    YouthActionConfirmContent(QString confirmLabel, QString message, YouthActionConfirmDialog::Action onConfirm,
                              QString subject, QString subjectLabel, QString tag,
                              YouthActionConfirmDialog::Options options, QWidget *parent = nullptr);

    bool usesPoints() const;
    bool hasEnoughPoints() const;
    bool canConfirm() const;
    bool confirming() const { return m_confirming; }
    void confirm();
    void cancel();

    // Null without the points panel / shortage line.
    QWidget *pointsPanel() const { return m_points; }
    QLabel *remainingLabel() const { return m_remaining; }
    QLabel *shortageLabel() const { return m_shortage; }
    YouthPrimaryButton *confirmButton() const { return m_confirm; }
    YouthTextAction *cancelAction() const { return m_cancel; }
    QWidget *footer() const { return m_footer; }

private:
    void apply();

    QString m_confirmLabel;
    YouthActionConfirmDialog::Action m_onConfirm;
    QString m_tag;
    YouthActionConfirmDialog::Options m_options;
    bool m_confirming = false;

    QWidget *m_points = nullptr;
    QLabel *m_remaining = nullptr;
    QLabel *m_shortage = nullptr;
    QWidget *m_footer = nullptr;
    YouthPrimaryButton *m_confirm = nullptr;
    YouthTextAction *m_cancel = nullptr;
};
