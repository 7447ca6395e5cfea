#pragma once

// "举报房间": one reason of five ("房间名或备注不当" first), a text of at most 120 visible
// characters for "其他" (kept while another reason is chosen), one optional evidence
// picture uploaded just before the report, and one report request per submission.
// While a report is being sent only the close button and the mask act; closing lets the
// work finish (its toast still shows) without touching the closed dialog.

#include "pages/circle/moderation/circle_report_form.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QAbstractButton>
#include <QList>
#include <QString>

class SpellingRoomReportDialog {
public:
    static constexpr const char *kTag = "spelling_room_report_dialog";
    static constexpr int kMaxReason = CircleReportForm::kMaxReason;
    static constexpr const char *kEvidenceType = "room_report_evidence";

    using Reason = CircleReportForm::Reason;
    static const QList<Reason> &reasons();

    static DialogHandle show(qint64 roomId);
};

// A text button of the evidence row: its label in the community's action colour, drawn
// faint while disabled.
class SpellingReportInlineButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SpellingReportInlineButton(const QString &label, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class SpellingRoomReportView : public CircleReportForm {
    Q_OBJECT
public:
    explicit SpellingRoomReportView(qint64 roomId, QWidget *parent = nullptr);
    ~SpellingRoomReportView() override;

    qint64 roomId() const { return m_roomId; }
    const QString &reasonType() const { return selectedReason(); }
    bool picking() const { return pickingEvidence(); }
    QTextEdit *reasonField() const { return descriptionField(); }

protected:
    core::Json reportBody(const QString &reason) const override;
    API reportApi() const override;
    QAbstractButton *makeEvidenceButton(const QString &label) override;
    void relabelEvidenceButton(QAbstractButton *button, const QString &label) override;
    // Nothing but the close button and the mask acts while a report is being sent.
    void applied() override;

private:
    qint64 m_roomId;
};
