#pragma once

// The report dialog of a post, a user or a comment: one reason of five ("ad" first),
// a description of at most 120 visible characters for "其他" (kept while another reason
// is chosen), one optional evidence picture, and one report request. While a report is
// being sent only the close button and the mask act; closing lets the work finish (its
// toast still shows) without touching the closed dialog.

#include "pages/circle/moderation/circle_report_form.h"

#include <QList>
#include <QString>

class DialogHandle;

class CircleReportDialog {
public:
    static constexpr const char *kListTag = "circle_post_action_report_dialog";
    static constexpr const char *kDetailTagPrefix = "circle_post_report_dialog_";
    static constexpr int kMaxReason = CircleReportForm::kMaxReason;

    using Reason = CircleReportForm::Reason;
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

class CircleReportDialogContent : public CircleReportForm {
    Q_OBJECT
public:
    explicit CircleReportDialogContent(CircleReportDialog options, QWidget *parent = nullptr);
    ~CircleReportDialogContent() override;

    const CircleReportDialog &options() const { return m_options; }

protected:
    core::Json reportBody(const QString &reason) const override;
    API reportApi() const override;

private:
    CircleReportDialog m_options;
};
