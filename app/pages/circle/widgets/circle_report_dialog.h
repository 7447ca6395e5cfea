#pragma once

// The report dialog of a post, a user or a comment: one reason of five ("ad" first),
// a description of at most 120 visible characters for "其他" (kept while another reason
// is chosen), one optional evidence picture, and one report request. While a report is
// being sent only the close button and the mask act; closing lets the work finish (its
// toast still shows) without touching the closed dialog.

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class DialogHandle;
class QLabel;
class QTextEdit;
class QVBoxLayout;

class CircleReportDialog {
public:
    static constexpr const char *kListTag = "circle_post_action_report_dialog";
    static constexpr const char *kDetailTagPrefix = "circle_post_report_dialog_";
    static constexpr int kMaxReason = 120;

    struct Reason {
        QString code;
        QString label;
    };
    static const QList<Reason> &reasons();

    qint64 targetId = 0;
    QString targetType; // "post", "user" or "comment"
    QString title;
    // kListTag, or kDetailTagPrefix followed by the detail's post id.
    QString tag = QString::fromLatin1(kListTag);
    // The detail's look: its icon close button and its dialog buttons.
    bool detailLook = false;

    DialogHandle show() const;
    static QString detailTag(qint64 postId) { return QString::fromLatin1(kDetailTagPrefix) + QString::number(postId); }
};

// A reason chip: filled with the title colour while selected.
class CircleReportReasonChip : public QAbstractButton {
    Q_OBJECT
public:
    CircleReportReasonChip(const QString &code, const QString &label, QWidget *parent = nullptr);
    const QString &code() const { return m_code; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setInteractive(bool interactive);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_code;
    bool m_selected = false;
    bool m_interactive = true;
    bool m_hover = false;
};

class CircleReportDialogContent : public QWidget {
    Q_OBJECT
public:
    explicit CircleReportDialogContent(CircleReportDialog options, QWidget *parent = nullptr);
    ~CircleReportDialogContent() override;

    const CircleReportDialog &options() const { return m_options; }
    const QString &selectedReason() const { return m_selected; }
    bool submitting() const { return m_submitting; }
    bool pickingEvidence() const { return m_picking; }
    const std::optional<QString> &evidenceFile() const { return m_evidence; }
    QTextEdit *descriptionField() const { return m_description; }
    QList<CircleReportReasonChip *> chips() const { return m_chips; }
    QAbstractButton *closeButton() const { return m_close; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QAbstractButton *submitButton() const { return m_submit; }
    QAbstractButton *pickButton() const { return m_pick; }
    QAbstractButton *removeButton() const { return m_remove; }
    QString evidenceText() const;

    void selectReason(const QString &code);
    void pickEvidence();
    void removeEvidence();
    void submit();
    void close();

    // Steps of the running work (called back while the dialog lives).
    void _pickFinished(std::optional<QString> file);
    void _submitFailed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void apply();

    CircleReportDialog m_options;
    QString m_selected = QStringLiteral("ad");
    bool m_submitting = false;
    bool m_picking = false;
    std::optional<QString> m_evidence;
    QList<CircleReportReasonChip *> m_chips;
    QTextEdit *m_description = nullptr;
    QLabel *m_evidenceLabel = nullptr;
    QAbstractButton *m_close = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QAbstractButton *m_submit = nullptr;
    QAbstractButton *m_pick = nullptr;
    QAbstractButton *m_remove = nullptr;
};
