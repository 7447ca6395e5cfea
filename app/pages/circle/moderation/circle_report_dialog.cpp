/*
 * Fills in the shared report form for one target: a post, a user or a comment. show() puts a
 * content widget on the dialog layer, and that widget turns the options into the form's setup and
 * supplies the request body and the endpoint. The form itself does the picking, sending and
 * closing.
 */
#include "pages/circle/moderation/circle_report_dialog.h"

#include "data/http/api.h"
#include "widget/dialog_layer/dialog_layer.h"

namespace {

// No toast is set here, so the form's messages go to the HUD.
CircleReportForm::Setup circleReportSetup(const CircleReportDialog &options)
{
    return {
        .title = options.title,
        .heading = QStringLiteral("投诉原因"),
        .reasons = CircleReportDialog::reasons(),
        .formatterKey = QStringLiteral("tb_circle_report.reason"),
        .submitLabel = QStringLiteral("提交投诉"),
        .missingReason = QStringLiteral("请填写投诉原因"),
        .submitted = QStringLiteral("投诉已提交"),
        .evidenceType = QStringLiteral("circle_report_evidence"),
        .tag = options.tag,
        .workName = QStringLiteral("CircleReportDialog"),
        .closeSize = options.detailLook ? 34 : 30,
    };
}

} // namespace

// ---- the dialog ------------------------------------------------------------------------

const QList<CircleReportDialog::Reason> &CircleReportDialog::reasons()
{
    // The form preselects the first entry and tests for the code "other" by its literal, so both
    // the order and that code matter.
    static const QList<Reason> list{
        {QStringLiteral("ad"), QStringLiteral("发布相关广告")},
        {QStringLiteral("violation"), QStringLiteral("违规内容，违法相关法律、法规")},
        {QStringLiteral("attack"), QStringLiteral("发布具有人身攻击的内容")},
        {QStringLiteral("infringement"), QStringLiteral("发布涉及侵权内容")},
        {QStringLiteral("other"), QStringLiteral("其他")},
    };
    return list;
}

DialogHandle CircleReportDialog::show() const
{
    // The builder keeps its own copy, so it does not depend on this object still existing when it
    // runs.
    const CircleReportDialog options = *this;
    return DialogLayer::show({
        .builder = [options](const DialogHandle &) -> QWidget * { return new CircleReportDialogContent(options); },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 46), // black at 18 %
        .tag = tag,
        .clickMaskDismiss = true,
    });
}

// ---- the content -----------------------------------------------------------------------

CircleReportDialogContent::CircleReportDialogContent(CircleReportDialog options, QWidget *parent)
    : CircleReportForm(circleReportSetup(options), parent), m_options(std::move(options))
{
    // build() calls virtual hooks, which reach this class's overrides only once the base
    // constructor has finished.
    build();
}

CircleReportDialogContent::~CircleReportDialogContent() = default;

core::Json CircleReportDialogContent::reportBody(const QString &reason) const
{
    // With "ad" chosen, reasonType is "ad" and reason is its label; with "other", reason is the
    // typed text.
    return core::Json{{"targetType", m_options.targetType.toStdString()},
                      {"targetId", m_options.targetId},
                      {"reasonType", selectedReason().toStdString()},
                      {"reason", reason.toStdString()}};
}

API CircleReportDialogContent::reportApi() const
{
    return API::submitCircleReport();
}
