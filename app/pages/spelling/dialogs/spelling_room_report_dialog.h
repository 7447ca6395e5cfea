#pragma once

// "举报房间": one reason of five ("房间名或备注不当" first), a text of at most 120 visible
// characters for "其他" (kept while another reason is chosen), one optional evidence
// picture uploaded just before the report, and one report request per submission.
// While a report is being sent only the close button and the mask act; closing lets the
// work finish (its toast still shows) without touching the closed dialog.

#include "widget/dialog_layer/dialog_layer.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class CircleReportReasonChip;
class QLabel;
class QTextEdit;

class SpellingRoomReportDialog {
public:
    static constexpr const char *kTag = "spelling_room_report_dialog";
    static constexpr int kMaxReason = 120;
    static constexpr const char *kEvidenceType = "room_report_evidence";

    struct Reason {
        QString key;
        QString label;
    };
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

class SpellingRoomReportView : public QWidget {
    Q_OBJECT
public:
    explicit SpellingRoomReportView(qint64 roomId, QWidget *parent = nullptr);
    ~SpellingRoomReportView() override;

    qint64 roomId() const { return m_roomId; }
    const QString &reasonType() const { return m_reason; }
    bool submitting() const { return m_submitting; }
    bool picking() const { return m_picking; }
    const std::optional<QString> &evidenceFile() const { return m_evidence; }
    QTextEdit *reasonField() const { return m_text; }
    QList<CircleReportReasonChip *> chips() const { return m_chips; }
    QAbstractButton *closeButton() const { return m_close; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QAbstractButton *submitButton() const { return m_submit; }
    QAbstractButton *pickButton() const { return m_pick; }
    QAbstractButton *removeButton() const { return m_remove; }
    QString evidenceText() const;

    void selectReason(const QString &key);
    void pickEvidence();
    void removeEvidence();
    void submit();
    void close();

    // Steps of the running work (called back while the view lives).
    void _pickFinished(std::optional<QString> file);
    void _submitFailed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void apply();

    qint64 m_roomId;
    QString m_reason = QStringLiteral("name_remark");
    bool m_submitting = false;
    bool m_picking = false;
    std::optional<QString> m_evidence;
    QList<CircleReportReasonChip *> m_chips;
    QTextEdit *m_text = nullptr;
    QLabel *m_evidenceLabel = nullptr;
    QAbstractButton *m_close = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QAbstractButton *m_submit = nullptr;
    SpellingReportInlineButton *m_pick = nullptr;
    SpellingReportInlineButton *m_remove = nullptr;
};
