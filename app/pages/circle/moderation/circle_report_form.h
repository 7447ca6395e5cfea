#pragma once

// The form a report dialog shows: a title and its close button, one reason of a few
// chips (the first chosen at the start), a text of at most 120 visible characters for
// "other" (kept while another reason is chosen), one optional evidence picture picked at
// a time (a cancelled pick keeps the earlier one), and one report request per
// submission, the picture uploaded just before it. While a report is being sent only
// the close button and the mask act; closing lets the work finish (its toast still
// shows) without touching the closed form.
//
// A dialog gives its texts, tag and picture type in a Setup, builds its request body in
// reportBody() and names its endpoint in reportApi(); its constructor calls build().

#include "core/json/json.h"

#include "pages/circle/kit/circle_hover.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class API;
class QLabel;
class QTextEdit;

// A reason chip: filled with the title colour while selected.
class CircleReportReasonChip : public CircleHoverButton {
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

private:
    QString m_code;
    bool m_selected = false;
    bool m_interactive = true;
};

class CircleReportForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxReason = 120;

    struct Reason {
        QString code;
        QString label;
    };

    struct Setup {
        QString title;
        QString heading;       // above the chips
        QList<Reason> reasons; // the first is chosen at the start
        QString formatterKey;  // the text's input formatter
        QString submitLabel;
        QString missingReason; // said when "other" has no text
        QString submitted;     // said once the report is accepted
        QString evidenceType;  // the picture's resource type
        QString tag;           // the dialog's tag, dismissed on close and on success
        QString workName;      // names the background work
        int closeSize = 30;
        // Says the form's messages and the picture steps' failures; none: the HUD's toast.
        std::function<void(const QString &)> toast;
    };

    ~CircleReportForm() override;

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

    // Steps of the running work (called back while the form lives).
    void _pickFinished(std::optional<QString> file);
    void _submitFailed();

protected:
    explicit CircleReportForm(Setup setup, QWidget *parent = nullptr);

    // Lays the form out; called once by the dialog's constructor, so the hooks below are its own.
    void build();
    // The request body without the picture; `reason` is the chosen reason's label, or the
    // trimmed text for "other".
    virtual core::Json reportBody(const QString &reason) const = 0;
    virtual API reportApi() const = 0;
    // The "选择" and "移除" buttons, and how one shows a new label.
    virtual QAbstractButton *makeEvidenceButton(const QString &label);
    virtual void relabelEvidenceButton(QAbstractButton *button, const QString &label);
    // After every change of the state, for what a dialog shows beyond the form's own.
    virtual void applied() {}

    void keyPressEvent(QKeyEvent *event) override;

private:
    void apply();
    void say(const QString &message) const;

    Setup m_setup;
    QString m_selected;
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
