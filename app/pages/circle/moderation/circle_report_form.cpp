/*
 * Runs a report form from a little shared state: the chosen reason, the picture's path, and one
 * flag each for picking and sending. User actions change that state and then call apply(), which
 * brings the widgets in line with it. Picking and sending are detached coroutines that hold the
 * form through a QPointer, so they can finish after the dialog has closed and call back only if
 * the form still exists. A submission works on copies taken when it starts, uploads the picture
 * first and then sends the report. build() must run before the other methods, since the child
 * widgets are null until then.
 */
#include "pages/circle/moderation/circle_report_form.h"

#include "core/async.h"
#include "data/http/account_request.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_parts.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/moderation/report_evidence_upload_util.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/text_block.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Takes the setup rather than the form, so a send that outlives its form can still show its
// result.
void reportFormSay(const CircleReportForm::Setup &setup, const QString &message)
{
    if (setup.toast) setup.toast(message);
    else core::spawnDetached(HUDUtil::showToast(message), setup.workName);
}

QCoro::Task<> runReportFormPick(QPointer<CircleReportForm> form, ReportEvidenceUploadUtil::ToastFn toast)
{
    QCoro::Task<std::optional<QString>> picking = ReportEvidenceUploadUtil::pickImage(std::move(toast));
    const std::optional<QString> file = co_await std::move(picking);
    // The form can be destroyed while the file dialog is open, so the pointer is tested after the
    // wait, not before it.
    if (form) form->_pickFinished(file);
}

// The parameters are taken by value because the coroutine goes on after submit() has returned;
// references to the form's members could dangle.
QCoro::Task<> runReportFormSend(QPointer<CircleReportForm> form, CircleReportForm::Setup setup, API api, core::Json body,
                                std::optional<QString> evidence)
{
    if (evidence) {
        // Every try uploads the picture again: a refused report leaves no resource to reuse.
        QCoro::Task<std::optional<ReportEvidenceUploadResult>> uploading =
            ReportEvidenceUploadUtil::upload(*evidence, setup.evidenceType, setup.toast);
        const std::optional<ReportEvidenceUploadResult> uploaded = co_await std::move(uploading);
        if (!uploaded) {
            // The upload step said why; every choice stays for another try.
            if (form) form->_submitFailed();
            co_return;
        }
        // These two keys are added only after a successful upload. A report without a picture
        // leaves them out altogether.
        body["evidenceResourceId"] = uploaded->evidenceResourceId.toStdString();
        body["evidenceImageKey"] = uploaded->evidenceImageKey.toStdString();
    }
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(std::move(api), {.data = std::move(body)});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply) {
        // Another account now: nothing of this report is sent or said.
        if (form) form->_submitFailed();
        co_return;
    }
    if (reply->status == 200) {
        // The sending flag is not cleared on success, so submit() keeps refusing a second report
        // while the dialog goes away. The dismissal uses the tag and needs no living form.
        core::spawnDetached(DialogLayer::dismiss(setup.tag), setup.workName + QStringLiteral(".done"));
        reportFormSay(setup, setup.submitted);
        co_return;
    }
    // The form is unlocked with its choices intact, and the server's message is shown even if the
    // form has gone.
    if (form) form->_submitFailed();
    reportFormSay(setup, reply->message);
}

} // namespace

// ---- a reason chip ---------------------------------------------------------------------

CircleReportReasonChip::CircleReportReasonChip(const QString &code, const QString &label, QWidget *parent)
    : CircleHoverButton(parent), m_code(code)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // sizeHint() measures text(), so the size can be fixed only after setText().
    setFixedSize(sizeHint());
}

void CircleReportReasonChip::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

// This changes just the cursor and the hover look. Clicks still arrive, and selectReason() is what
// refuses them during a send.
void CircleReportReasonChip::setInteractive(bool interactive)
{
    m_interactive = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize CircleReportReasonChip::sizeHint() const
{
    // Rounding up keeps a fractional text width from being cut: a label 52.3 wide gives 53 + 28 =
    // 81.
    return QSize(int(std::ceil(TextBlock::advance(circle_detail::font(13, QFont::Medium), text()))) + 28, 32);
}

void CircleReportReasonChip::paintEvent(QPaintEvent *)
{
    circle_detail::paintChip(*this, m_selected, hovered() && m_interactive, 16);
}

// ---- the form --------------------------------------------------------------------------

CircleReportForm::CircleReportForm(Setup setup, QWidget *parent) : QWidget(parent), m_setup(std::move(setup))
{
    // With no reasons the selection stays empty and no chip is marked.
    if (!m_setup.reasons.isEmpty()) m_selected = m_setup.reasons.first().code;
}

CircleReportForm::~CircleReportForm() = default;

void CircleReportForm::build()
{
    // Only the width of this result is used. The height follows the content through adjustSize()
    // in apply().
    setFixedWidth(CircleDialogKit::panelSize(420, 100000, 0.9, 0.9).width());
    QVBoxLayout *column = circlePanelColumn(this, 12, QMargins(22, 16, 16, 18), 12);

    auto *header = new QHBoxLayout;
    header->addWidget(circle_detail::label(m_setup.title, 16, QFont::DemiBold, ThemeUtil::titleColor()), 1);
    m_close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"), m_setup.closeSize);
    connect(m_close, &QAbstractButton::clicked, this, [this] { close(); });
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(circle_detail::label(m_setup.heading, 13, QFont::Normal, CircleStyle::secondaryTextColor()));

    auto *chips = new CircleDetailWrap(8, 8);
    for (const Reason &reason : std::as_const(m_setup.reasons)) {
        auto *chip = new CircleReportReasonChip(reason.code, reason.label);
        const QString code = reason.code;
        connect(chip, &QAbstractButton::clicked, this, [this, code] { selectReason(code); });
        chips->add(chip);
        m_chips.append(chip);
    }
    column->addWidget(chips);

    m_description = new QTextEdit;
    m_description->setAcceptRichText(false);
    m_description->setPlaceholderText(QStringLiteral("请填写具体原因"));
    m_description->setFixedHeight(88);
    m_description->setFont(circle_detail::font(13.5));
    m_description->setStyleSheet(QStringLiteral("QTextEdit { border: 1px solid %1; border-radius: 8px; padding: 4px 6px; "
                                                "background: %2; color: %3; }")
                                     .arg(CircleStyle::borderColor().name(QColor::HexArgb), ThemeUtil::pageBgColor().name(),
                                          ThemeUtil::titleColor().name()));
    // The length limit rests on this formatter; submit() only trims the text and checks whether it
    // is empty.
    BusinessTextInputFormatter::forController(m_description, kMaxReason, m_setup.formatterKey);
    column->addWidget(m_description);

    auto *evidence = new QHBoxLayout;
    evidence->setSpacing(8);
    auto *icon = CircleSvgIcon::squared(QStringLiteral("assets/svgs/image.svg"), 18, CircleStyle::secondaryTextColor());
    evidence->addWidget(icon);
    m_evidenceLabel = PlainTextLabel::create(QString(), circle_detail::font(13), CircleStyle::secondaryTextColor());
    evidence->addWidget(m_evidenceLabel, 1);
    m_pick = makeEvidenceButton(QStringLiteral("选择"));
    connect(m_pick, &QAbstractButton::clicked, this, [this] { pickEvidence(); });
    m_remove = makeEvidenceButton(QStringLiteral("移除"));
    connect(m_remove, &QAbstractButton::clicked, this, [this] { removeEvidence(); });
    evidence->addWidget(m_pick);
    evidence->addWidget(m_remove);
    column->addLayout(evidence);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // Cancel does nothing during a send, unlike the close button in the header, which calls
    // close() without a check.
    m_cancel = circle_detail::dialogButton(QStringLiteral("取消"), [this] {
        if (!m_submitting) close();
    });
    m_submit = circle_detail::dialogButton(m_setup.submitLabel, [this] { submit(); }, true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    column->addLayout(buttons);
    // The form can take the focus itself, which lets Enter reach keyPressEvent() when the text is
    // not being edited.
    setFocusPolicy(Qt::StrongFocus);
    // This comes last because apply() uses the chips, labels and buttons created above.
    apply();
}

QAbstractButton *CircleReportForm::makeEvidenceButton(const QString &label)
{
    // The callback is empty because build() connects the click itself, so an override has only to
    // supply a button.
    return circle_detail::dialogButton(label, {});
}

void CircleReportForm::relabelEvidenceButton(QAbstractButton *button, const QString &label)
{
    button->setText(label);
    button->setAccessibleName(label);
    // The minimum is measured after the text is set, so a longer label such as "选择中" gets its
    // room.
    button->setMinimumWidth(button->sizeHint().width());
}

QString CircleReportForm::evidenceText() const
{
    return m_evidence ? QStringLiteral("已选择证据图") : QStringLiteral("可选上传1张证据图");
}

// Derives what the widgets show from the state alone, so it can be called after any change and
// repeated without harm.
void CircleReportForm::apply()
{
    for (CircleReportReasonChip *chip : std::as_const(m_chips)) {
        chip->setSelected(chip->code() == m_selected);
        chip->setInteractive(!m_submitting);
    }
    // The text stays while another reason is chosen.
    m_description->setVisible(m_selected == QLatin1String("other"));
    m_evidenceLabel->setText(evidenceText());
    QPalette palette = m_evidenceLabel->palette();
    palette.setColor(QPalette::WindowText, m_evidence ? ThemeUtil::titleColor() : CircleStyle::secondaryTextColor());
    m_evidenceLabel->setPalette(palette);
    // A running pick takes priority: the button reads "选择中" even if an earlier picture is held,
    // then "更换" with a picture or "选择" without one.
    relabelEvidenceButton(m_pick, m_picking ? QStringLiteral("选择中") : m_evidence ? QStringLiteral("更换") : QStringLiteral("选择"));
    m_remove->setVisible(m_evidence.has_value());
    const QString submitLabel = m_submitting ? QStringLiteral("提交中") : m_setup.submitLabel;
    m_submit->setText(submitLabel);
    m_submit->setAccessibleName(submitLabel);
    m_submit->setMinimumWidth(m_submit->sizeHint().width());
    // The hook runs before adjustSize(), so whatever a dialog shows or hides in it counts towards
    // the new size.
    applied();
    adjustSize();
}

void CircleReportForm::say(const QString &message) const
{
    reportFormSay(m_setup, message);
}

void CircleReportForm::selectReason(const QString &code)
{
    if (m_submitting) return;
    m_selected = code;
    apply();
    // The focus is set after apply(), which has just made the field visible; until then it may
    // have been hidden.
    if (code == QLatin1String("other")) m_description->setFocus(Qt::OtherFocusReason);
}

void CircleReportForm::pickEvidence()
{
    if (m_submitting || m_picking) return;
    // The flag is set before the coroutine is created, because the task starts running at once and
    // might finish without waiting. Setting it afterwards could leave the button stuck at "选择中".
    m_picking = true;
    apply();
    core::spawnDetached(runReportFormPick(QPointer(this), m_setup.toast), m_setup.workName + QStringLiteral(".pick"));
}

// An open pick does not hold back submit(), so a file may arrive during a send. It then replaces
// m_evidence, but the running send keeps the copy it was given.
void CircleReportForm::_pickFinished(std::optional<QString> file)
{
    m_picking = false;
    // A cancelled pick keeps the earlier choice.
    if (file) m_evidence = std::move(file);
    apply();
}

void CircleReportForm::removeEvidence()
{
    if (m_submitting) return;
    // Only the path is forgotten; the file on disk is not touched here.
    m_evidence.reset();
    apply();
}

void CircleReportForm::submit()
{
    if (m_submitting) return;
    const QString description = m_description->toPlainText().trimmed();
    const bool other = m_selected == QLatin1String("other");
    // Text is required for "other" alone. For the other reasons, whatever was typed earlier is
    // ignored.
    if (other && description.isEmpty()) {
        say(m_setup.missingReason);
        return;
    }
    QString label;
    for (const Reason &reason : std::as_const(m_setup.reasons))
        if (reason.code == m_selected) label = reason.label;
    // With "ad" chosen and old text still in the hidden field, the label of "ad" is passed, not
    // the text. The body is built here, while the form surely exists, so the coroutine never has
    // to call the virtual hooks.
    core::Json body = reportBody(other ? description : label);
    // Set before the send starts, since a send that fails without waiting calls _submitFailed()
    // straight away, and a later assignment would lock the form again.
    m_submitting = true;
    apply();
    core::spawnDetached(runReportFormSend(QPointer(this), m_setup, reportApi(), std::move(body), m_evidence),
                        m_setup.workName + QStringLiteral(".submit"));
}

// Clears only the sending flag; the reason, text and picture stay, so the user can submit again as
// is.
void CircleReportForm::_submitFailed()
{
    m_submitting = false;
    apply();
}

// Does not test m_submitting, so the dialog can be closed during a send. The dismissal runs
// detached because it may outlast this form.
void CircleReportForm::close()
{
    core::spawnDetached(DialogLayer::dismiss(m_setup.tag), m_setup.workName + QStringLiteral(".close"));
}

void CircleReportForm::keyPressEvent(QKeyEvent *event)
{
    // Enter sends the report, except inside the text, where it starts a new line.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_description->hasFocus()) {
        // A held key can repeat this call; submit() drops the repeats while a report is being
        // sent.
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}
