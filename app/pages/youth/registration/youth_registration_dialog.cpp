/*
 * Runs the registration for one activity: it loads the activity, its form fields and any
 * unconfirmed earlier request, lets the user fill in the form, and submits it after a
 * confirmation. The content widget holds the state, and the coroutines in `YouthRegistrationRuns`
 * work on it through a guarded pointer because it can be destroyed while they wait. `rebuild`
 * turns that state into either a message view or the form, and builds the form anew only when
 * `m_formRevision` has moved on. A request is saved under its number before it is sent, so one
 * with an unknown outcome can be repeated as the same request. While such a record is held in
 * `m_pending`, the answers are locked.
 */
#include "pages/youth/registration/youth_registration_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "pages/youth/data/youth_home_repository.h"
#include "pages/youth/kit/youth_action_confirm_dialog.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_format.h"
#include "pages/youth/kit/youth_info_section.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/registration/youth_activity_field_input.h"
#include "pages/youth/registration/youth_registration_result_dialog.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/ui_animation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// An answer as the service takes it: a text, a list of texts or null.
core::Json youthAnswerJson(const QVariant &value)
{
    // Null has to be caught first; the text conversion at the end would turn it into an empty
    // string.
    if (!value.isValid() || value.isNull()) return nullptr;
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        core::Json list = core::Json::array();
        for (const QString &item : value.toStringList()) list.push_back(item.toStdString());
        return list;
    }
    return value.toString().toStdString();
}

QVariant youthAnswerValue(const core::Json &json)
{
    // Turns a stored answer back into what an input accepts as its initial value. Items of a list
    // that are not strings are dropped, and null, booleans and objects give an invalid QVariant,
    // so the field starts empty.
    if (json.is_string()) return QString::fromStdString(json.get<std::string>());
    if (json.is_array()) {
        QStringList list;
        for (const core::Json &item : json)
            if (item.is_string()) list.append(QString::fromStdString(item.get<std::string>()));
        return list;
    }
    // Integers are tested before general numbers, since `is_number` accepts them too and the
    // double format keeps six digits: 1234567 would come out as "1.23457e+06".
    if (json.is_number_integer()) return QString::number(json.get<qint64>());
    if (json.is_number()) return QString::number(json.get<double>());
    return {};
}

QLabel *youthRegistrationLabel(const QString &text, double px, QFont::Weight weight, const QColor &colour,
                               QWidget *parent)
{
    QLabel *label = PlainTextLabel::create(text, youth_paint::font(px, weight), colour, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// ---- Requests -------------------------------------------------------------------------

struct YouthRegistrationRuns {
    using Self = QPointer<YouthRegistrationContent>;

    static bool gone(const Self &self, int generation)
    {
        // The null test has to come first. A load is also over when a newer load or a logout has
        // moved the generation on.
        return !self || self->stale(generation);
    }

    static QCoro::Task<> load(Self self, int generation)
    {
        QCoro::Task<bool> admitting = YouthRegistrationContent::loginBeforeLoad(
            self.data(), generation, QString::fromLatin1(youth_login_tags::kRegistration), [self] { self->askForLogin(); });
        const bool admitted = co_await std::move(admitting);
        if (!admitted) co_return;
        const std::optional<qint64> userId = Account::instance().userId();
        // Being admitted does not guarantee a user id, and without one the pending record cannot
        // be looked up for its owner.
        if (!userId) {
            self->askForLogin();
            co_return;
        }
        // Copied before the reset below can clear them; after loading, they decide together with
        // both user ids and the pending record what the form resumes with.
        const core::Json keptAnswers = self->m_answers;
        const bool keptDirty = self->m_dirty;
        const std::optional<qint64> previousUser = self->m_loadedUserId;
        // A different account has logged in, so the form of the previous one is dropped before
        // anything is awaited. The first load has no previous user and skips this.
        if (previousUser && previousUser != userId) {
            self->m_activity.reset();
            self->m_fields.clear();
            self->m_pending.reset();
            self->m_answers = core::Json::object();
            self->m_dirty = false;
            ++self->m_formRevision;
        }
        self->showLoading();

        const qint64 id = self->m_inputs.contentId;
        // The exception is kept and handed to `endLoad` after the checks below, so a failure of an
        // outdated load never reaches the screen.
        std::exception_ptr failure;
        std::optional<YouthContentDetailEntity> activity;
        std::optional<QList<YouthActivityFieldEntity>> fields;
        std::optional<YouthPendingOperation> pending;
        try {
            // All three leave at once; they are awaited in turn.
            QCoro::Task<YouthContentDetailEntity> content = YouthHomeRepository::instance().getContent(id);
            QCoro::Task<QList<YouthActivityFieldEntity>> form = YouthHomeRepository::instance().getActivityForm(id);
            QCoro::Task<std::optional<YouthPendingOperation>> reading = YouthPendingOperationStore::instance().read(
                id, QString::fromLatin1(YouthPendingOperationStore::kRegistration), userId);
            activity = co_await std::move(content);
            fields = co_await std::move(form);
            pending = co_await std::move(reading);
        } catch (...) {
            failure = std::current_exception();
        }
        // The content may have been destroyed or reloaded during the awaits, so this comes before
        // any further use of `self`.
        if (gone(self, generation)) co_return;
        // The results were fetched for another user than the one now logged in; none of them is
        // taken over.
        if (Account::instance().userId() != userId) {
            self->m_loading = false;
            self->rebuild();
            co_return;
        }
        // The results are applied together or not at all, so the fields and the pending record
        // belong to the activity shown.
        if (!failure && activity && fields) {
            self->m_activity = std::move(activity);
            self->m_fields = std::move(*fields);
            self->m_pending = std::move(pending);
            const YouthRegistrationResumeState resume = resolveYouthRegistrationResumeState(
                userId, keptAnswers, keptDirty, self->m_pending, previousUser);
            self->m_answers = resume.answers;
            self->m_dirty = resume.dirty;
            self->m_loadedUserId = userId;
            // Tells `rebuild` that the form on screen no longer fits the loaded fields and
            // answers.
            ++self->m_formRevision;
        }
        self->endLoad(failure);
    }

    static QCoro::Task<> submit(Self self)
    {
        // Checked again here because the confirmation dialog may have been open for a while before
        // its action runs.
        if (!self || self->m_closing || self->m_submitting) co_return;
        // Logging in does not continue the submission; the user is asked to check the form and
        // confirm once more.
        if (!Account::instance().isLogin()) {
            QCoro::Task<bool> asking = requireYouthLogin(QString::fromLatin1(youth_login_tags::kRegistration));
            const bool loggedIn = co_await std::move(asking);
            if (loggedIn && self && !self->m_closing) youthToast(QStringLiteral("登录成功，请重新确认报名信息"));
            co_return;
        }
        const std::optional<qint64> userId = Account::instance().userId();
        if (!userId) {
            youthToast(QStringLiteral("登录状态异常，请重新登录后再试"));
            co_return;
        }
        // The id, the kind, the user and the callbacks are copied to locals because the dialog may
        // vanish during an await, while the stored record still has to be cleared afterwards.
        const qint64 id = self->m_inputs.contentId;
        const QString kind = QString::fromLatin1(YouthPendingOperationStore::kRegistration);
        const auto &store = YouthPendingOperationStore::instance();
        const auto callbacks = self->m_inputs;
        // Set before the first await of the sending path, so a second tap stops at the guard above
        // and the inputs lock at once.
        self->m_submitting = true;
        self->applyFormState();

        const bool retry = self->m_pending.has_value();
        // A retry reuses the old record with its request number and its answers; a first attempt
        // makes a new one from the current form. What gets sent is the record's answers, not
        // `m_answers`.
        const YouthPendingOperation record = retry ? *self->m_pending : store.create(self->m_answers);
        self->m_pending = record;
        bool saved = true;
        try {
            // The record is saved before the request goes out. If the outcome stays unknown or the
            // dialog is closed, the next load can find it and repeat the same request.
            QCoro::Task<> saving = store.save(id, record, kind, userId);
            co_await std::move(saving);
        } catch (...) {
            saved = false;
        }
        if (!saved) {
            // Nothing was sent: the answers stay in the form; a record that was on disk
            // before stays held for its retry.
            if (self && !self->m_closing) {
                // A new record that could not be saved is dropped, which unlocks the form again.
                if (!retry) self->m_pending.reset();
                self->m_submitting = false;
                self->applyFormState();
                youthToast(QStringLiteral("报名未完成，请重试"));
            }
            co_return;
        }
        // The answers are now held by the saved record, so closing the dialog would lose nothing.
        if (self && !self->m_closing) self->m_dirty = false;

        std::optional<YouthRegistrationResultEntity> result;
        std::optional<YouthApiException> refusal;
        try {
            QCoro::Task<YouthRegistrationResultEntity> sending =
                YouthHomeRepository::instance().registerActivity(id, record.requestNo, record.answers);
            result = co_await std::move(sending);
        } catch (const YouthApiException &e) {
            // Only an answer from the service counts as a refusal. Network errors and other
            // exceptions leave both `result` and `refusal` empty, which below means that the
            // outcome is unknown.
            if (!e.isNetworkError) refusal = e;
        } catch (...) {
        }
        if (result) {
            // Runs even when the dialog is gone, since a record left behind would offer a finished
            // registration for confirmation again.
            QCoro::Task<> clearing = store.clearAfterAnswer(id, kind, userId);
            co_await std::move(clearing);
            if (self && !self->m_closing) {
                self->m_pending.reset();
                self->m_submitting = false;
                self->applyFormState();
            }
            // Another account is active by now; it should see neither the refreshed data nor the
            // result of this registration.
            if (Account::instance().userId() != userId) co_return;
            core::spawnDetached(refreshYouthUserInfo(), QStringLiteral("YouthRegistrationDialog.refreshUser"));
            if (!self || self->m_closing) co_return;
            if (callbacks.onContentChanged) callbacks.onContentChanged();
            // Set before the dismissal is awaited, so that rebuilds, edits and close requests
            // arriving meanwhile return early.
            self->m_closing = true;
            QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(YouthRegistrationDialog::kTag));
            co_await std::move(closing);
            // Filled from locals only, because the content may already be destroyed once the
            // dismissal has finished.
            YouthRegistrationResultDialog next;
            next.registrationId = result->registrationId;
            next.onOpenRight = callbacks.onOpenRight;
            next.onOpenRights = callbacks.onOpenRights;
            next.show();
            co_return;
        }
        if (refusal) {
            // A refusal is a definite answer, so the record is removed and the next attempt gets a
            // new one. The answers stay in the form, now editable, and count as unsaved again.
            QCoro::Task<> clearing = store.clearAfterAnswer(id, kind, userId);
            co_await std::move(clearing);
            if (self && !self->m_closing) {
                self->m_pending.reset();
                self->m_dirty = true;
                if (Account::instance().userId() == userId) youthToast(refusal->toString());
            }
        } else if (self && !self->m_closing && Account::instance().userId() == userId) {
            // The outcome is unknown, so `m_pending` stays set: the form remains locked and the
            // button offers to confirm the earlier request.
            youthToast(QStringLiteral("报名结果暂未确认，请稍后点击“继续确认报名结果”"));
        }
        if (self && !self->m_closing) {
            self->m_submitting = false;
            self->applyFormState();
        }
    }
};

// ---- Dialog ---------------------------------------------------------------------------

DialogHandle YouthRegistrationDialog::show() const
{
    DialogOptions options;
    options.tag = QString::fromLatin1(kTag);
    options.maskColor = ThemeUtil::nestedDialogMaskColor();
    // Neither a tap on the mask nor the back action closes the dialog, so entered answers cannot
    // be lost without the question in `requestClose`.
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    return showYouthBodyDialog<YouthRegistrationContent>(
        std::move(options), QStringLiteral("活动报名"), kWidth, {560, 760},
        [inputs = *this] { return new YouthRegistrationContent(inputs); },
        [](YouthRegistrationContent *content, YouthDialogFrame::Params &frame) {
            frame.footer = content->footer();
            // The frame can outlive the content, hence the guarded pointer in its close callback.
            frame.onClose = [guarded = QPointer<YouthRegistrationContent>(content)] {
                if (guarded) guarded->requestClose();
            };
        });
}

// ---- Content --------------------------------------------------------------------------

YouthRegistrationContent::YouthRegistrationContent(YouthRegistrationDialog inputs, QWidget *parent)
    : YouthDetailBody(parent), m_inputs(std::move(inputs))
{
    // Created without a parent because it is placed in the dialog frame, outside the scrolling
    // content. It stays hidden until an activity can be shown.
    m_footer = new QWidget;
    auto *row = youthRow(m_footer, {24, 8, 24, 18}, 12);
    m_footerHint = youthRegistrationLabel(QString(), 12.5, QFont::Normal, ThemeUtil::mutedTextColor(), m_footer);
    row->addWidget(m_footerHint, 1);
    m_button = new YouthPrimaryButton(YouthPrimaryButton::Params{}, m_footer);
    row->addWidget(m_button);
    m_footer->hide();

    m_scrollAnimation = std::make_unique<UiAnimation>(kScrollMs, this);
    m_scrollAnimation->setCurve(QEasingCurve::OutCubic);
    m_scrollAnimation->onChanged = [this] {
        if (!m_scroll) return;
        const double t = m_scrollAnimation->curved();
        // Interpolates between the positions stored by `scrollTo`: going from 100 to 300, a curve
        // value of 0.5 sets the bar to 200.
        m_scroll->verticalScrollBar()->setValue(int(std::lround(m_scrollFrom + (m_scrollTo - m_scrollFrom) * t)));
    };

    m_subscriptions.push_back(eventBus.on<LogoutSuccessEvent>([this](const LogoutSuccessEvent &) { handleLogout(); }));
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] {
        // The widgets take their colours when they are built, so a theme change has to force a new
        // form even though the data is the same. The answers come back from `m_answers`.
        m_builtRevision = -1;
        rebuild();
    });
    // Runs before the load so that the dialog has something to show from the start.
    rebuild();
    load();
}

YouthRegistrationContent::~YouthRegistrationContent()
{
    // Loads still running hold an older generation from here on, and code that looks at
    // `m_closing` returns early.
    ++m_generation;
    m_closing = true;
    // The footer belongs to the frame; it may already be gone with it.
}

void YouthRegistrationContent::attachTitle(QLabel *title)
{
    m_title = title;
    // The title label arrives after construction; rebuilding writes the current text into it.
    rebuild();
}

void YouthRegistrationContent::load()
{
    // Each load takes a new generation, which makes the results of any earlier one outdated.
    const int generation = ++m_generation;
    core::spawnDetached(YouthRegistrationRuns::load(QPointer<YouthRegistrationContent>(this), generation),
                        QStringLiteral("YouthRegistrationDialog.load"));
}

YouthActivityFieldInput *YouthRegistrationContent::input(const QString &fieldId) const
{
    return m_fieldInputs.value(fieldId);
}

qint64 YouthRegistrationContent::pointsCost() const
{
    return m_activity ? m_activity->pointsValue.value_or(0) : 0;
}

qint64 YouthRegistrationContent::balance() const
{
    // The balance delivered with the activity takes precedence over the account's own figure; if
    // both are missing, it counts as 0.
    if (m_activity && m_activity->userPoints) return *m_activity->userPoints;
    const auto &user = Account::instance().user();
    if (user && user->gold) return *user->gold;
    return 0;
}

QString YouthRegistrationContent::actionLabel() const
{
    // A pending request comes first, so its confirmation is offered even if the activity no longer
    // accepts registrations.
    if (m_pending) return QStringLiteral("继续确认报名结果");
    if (!m_activity) return QStringLiteral("暂不可报名");
    if (m_activity->canAcquire)
        return m_activity->isFree() ? QStringLiteral("提交报名")
                                    : QStringLiteral("使用 %1 积分提交").arg(pointsCost());
    return m_activity->unavailableReason.isEmpty() ? QStringLiteral("暂不可报名") : m_activity->unavailableReason;
}

bool YouthRegistrationContent::actionEnabled() const
{
    // Confirming an earlier request does not depend on `canAcquire`, since places may have run out
    // after it was sent.
    return m_pending || (m_activity && m_activity->canAcquire);
}

void YouthRegistrationContent::updateAnswer(const QString &fieldId, const QVariant &value)
{
    // While a request is pending the answers must stay as they were sent, so late edits are
    // ignored.
    if (m_closing || m_pending) return;
    m_answers[fieldId.toStdString()] = youthAnswerJson(value);
    m_dirty = true;
}

void YouthRegistrationContent::rebuild()
{
    if (m_closing) return;
    if (m_title)
        m_title->setText(m_activity ? QStringLiteral("活动报名 · ") + m_activity->title : QStringLiteral("活动报名"));

    YouthStateView::Params state;
    bool useState = true;
    // The order sets the priority: loading hides a login prompt, which hides an error, which hides
    // a missing activity.
    if (m_loading) {
        state.loading = true;
        state.message = QStringLiteral("正在加载报名信息");
    } else if (m_loginRequired) {
        // The text depends on what would be resumed after login: a pending request, unsent answers
        // or nothing.
        state.message = m_pending ? QStringLiteral("登录已失效，重新登录后可继续确认报名结果")
                        : m_dirty ? QStringLiteral("登录已失效，重新登录后将恢复尚未提交的报名信息")
                                  : QStringLiteral("登录后可填写活动报名信息");
        state.actionLabel = QStringLiteral("去登录");
        state.onAction = [this] { load(); };
    } else if (m_error) {
        state.message = *m_error;
        state.actionLabel = QStringLiteral("重新加载");
        state.onAction = [this] { load(); };
    } else if (!m_activity) {
        state.message = QStringLiteral("未找到活动信息");
    } else {
        useState = false;
    }

    // The form on screen is still the right one, so only its enabled state and the footer are
    // refreshed. Building it again would lose the focus, the caret and the scroll position.
    if (!useState && m_scroll && m_builtRevision == m_formRevision) {
        applyFormState();
        return;
    }
    // These pointers refer to widgets of the page that is about to be dropped, so they are cleared
    // first.
    m_warning = nullptr;
    m_emptyNote = nullptr;
    m_fieldInputs.clear();
    m_builtRevision = -1;
    dropShown();
    if (useState) {
        m_state = youthShowState(m_column, m_shown, std::move(state));
        applyFooter();
        return;
    }
    buildForm();
    applyFormState();
}

void YouthRegistrationContent::buildForm()
{
    const YouthContentDetailEntity &a = *m_activity;
    QWidget *page = newPage();
    page->setAutoFillBackground(false);
    auto *column = youthColumn(page, {24, 20, 24, 24}, 14);

    auto *summary = new YouthPanelBox(page);
    auto *summaryColumn = youthColumn(summary, {16, 14, 16, 14}, 6);
    summaryColumn->addWidget(youthRegistrationLabel(a.title, 17, QFont::DemiBold, ThemeUtil::titleColor(), summary));
    summaryColumn->addWidget(youthRegistrationLabel(
        a.venueName + QStringLiteral(" · ") + youthDateRangeText(a.eventStartAt, a.eventEndAt), 12.5, QFont::Normal,
        ThemeUtil::mutedTextColor(), summary));
    summaryColumn->addWidget(youthRegistrationLabel(
        a.registrationReviewRequired ? QStringLiteral("提交后由活动发布方审核，结果会同步到报名进度与我的权益。")
                                     : QStringLiteral("提交后报名立即生效，活动凭证会同步到我的权益。"),
        12.5, QFont::Normal, ThemeUtil::mutedTextColor(), summary));
    column->addWidget(summary);

    auto *box = new YouthPanelBox(page);
    auto *boxColumn = youthColumn(box, {16, 14, 16, 16}, 18);
    boxColumn->addWidget(new YouthSectionTitle(QStringLiteral("报名信息"), nullptr, box));
    // Always created; `applyFormState` shows it only while a request is pending, so that change
    // needs no new form.
    m_warning = youthRegistrationLabel(
        QStringLiteral("上次报名结果尚未确认，报名信息已锁定。继续确认时会复用原请求编号，不会重复扣分或占用名额。"),
        12.5, QFont::Normal, ThemeUtil::warningColor(), box);
    boxColumn->addWidget(m_warning);
    if (m_fields.isEmpty()) {
        m_emptyNote = youthRegistrationLabel(QStringLiteral("本活动无需补充报名信息，确认后即可提交。"), 13,
                                             QFont::Normal, ThemeUtil::mutedTextColor(), box);
        boxColumn->addWidget(m_emptyNote);
    }
    const bool editable = !m_pending && !m_submitting;
    for (int i = 0; i < m_fields.size(); ++i) {
        const YouthActivityFieldEntity &field = m_fields[i];
        YouthActivityFieldInput::Params params;
        params.field = field;
        const std::string key = field.fieldId.toStdString();
        // Starting from `m_answers` is what keeps typed text across a rebuild. A field without an
        // entry starts empty.
        if (m_answers.is_object() && m_answers.contains(key)) params.initialValue = youthAnswerValue(m_answers[key]);
        const QString fieldId = field.fieldId;
        // The id is captured by value, because the loop's `field` reference does not outlive a
        // change of `m_fields`.
        params.onChanged = [this, fieldId](const QVariant &value) { updateAnswer(fieldId, value); };
        // Only the last field ends the input: with three fields the first two move on with "next"
        // and the third has "done".
        params.textInputAction = i == m_fields.size() - 1 ? QStringLiteral("done") : QStringLiteral("next");
        params.enabled = editable;
        auto *input = new YouthActivityFieldInput(std::move(params), box);
        m_fieldInputs.insert(fieldId, input);
        boxColumn->addWidget(input);
    }
    column->addWidget(box);

    auto *note = youthRegistrationLabel(QStringLiteral("报名信息仅用于本次活动组织与联系，请确认信息准确。"), 12,
                                        QFont::Normal, ThemeUtil::mutedTextColor(), page);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    column->addStretch(1);
    showPage(page, true);
    // Recorded once the page is complete, so the next `rebuild` can keep it until the revision
    // changes.
    m_builtRevision = m_formRevision;
}

void YouthRegistrationContent::applyFormState()
{
    if (m_closing) return;
    if (m_warning) m_warning->setVisible(m_pending.has_value());
    // The inputs are locked while a request is being sent and also afterwards, as long as its
    // outcome is unknown.
    const bool editable = !m_pending && !m_submitting;
    for (const auto &input : std::as_const(m_fieldInputs))
        if (input) input->setInputEnabled(editable);
    applyFooter();
}

void YouthRegistrationContent::applyFooter()
{
    // Mirrors the conditions in `rebuild`: the footer appears only together with the form, never
    // under a message view.
    const bool shown = m_activity && !m_loading && !m_loginRequired && !m_error;
    m_footer->setVisible(shown);
    if (!shown) return;
    m_footerHint->setText(m_activity->registrationReviewRequired ? QStringLiteral("提交后等待运营方审核")
                                                                 : QStringLiteral("提交后直接生成活动权益"));
    YouthPrimaryButton::Params button;
    button.label = actionLabel();
    button.busy = m_submitting;
    // Without a handler the button does nothing, which covers both an unavailable activity and a
    // running submission.
    if (actionEnabled() && !m_submitting) button.onTap = [this] { validateAndConfirm(); };
    m_button->setParams(std::move(button));
    // Reserves room for the whole label, which can be a long reason text, because the hint beside
    // it takes the remaining width.
    m_button->setMinimumWidth(m_button->sizeHint().width());
}

void YouthRegistrationContent::scrollTo(QWidget *control)
{
    if (!m_scroll || !control || !m_scroll->widget()) return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int top = control->mapTo(m_scroll->widget(), QPoint(0, 0)).y();
    // Places the control a fraction of the visible height below the top edge. The clamp handles
    // fields near either end, where the bar cannot scroll that far.
    const int target = std::clamp(int(top - kScrollAnchor * m_scroll->viewport()->height()), bar->minimum(),
                                  bar->maximum());
    m_scrollFrom = bar->value();
    m_scrollTo = target;
    if (MotionPreferences::disableAnimations()) {
        // An earlier scroll that is still running would overwrite the position set directly below.
        m_scrollAnimation->stop();
        bar->setValue(target);
        return;
    }
    // Starts again from zero, so a scroll requested during another one continues from the bar's
    // present position.
    m_scrollAnimation->setValue(0);
    m_scrollAnimation->forward();
}

void YouthRegistrationContent::validateAndConfirm()
{
    if (!m_activity || m_submitting || m_closing) return;
    QPointer<YouthRegistrationContent> self(this);
    const YouthActionConfirmDialog::Action submit = [self]() -> QCoro::Task<> {
        // `submit` receives its own copy of the guarded pointer, and this lambda reads its capture
        // only before the first suspension.
        QCoro::Task<> running = YouthRegistrationRuns::submit(self);
        co_await std::move(running);
    };
    const bool free = m_activity->isFree();
    // Nothing is validated here: the form is locked, and the saved record's answers are sent again
    // as they are.
    if (m_pending) {
        YouthActionConfirmDialog::show(
            QStringLiteral("继续确认"),
            free ? QStringLiteral("将使用上次的请求编号确认同一次报名，不会重复占用名额。")
                 : QStringLiteral("将使用上次的请求编号确认同一次报名，不会重复扣除积分或占用名额。"),
            submit, m_activity->title, QStringLiteral("报名活动"), QString::fromLatin1(YouthRegistrationDialog::kRetryTag),
            QStringLiteral("确认上次报名结果"));
        return;
    }
    for (const YouthActivityFieldEntity &field : std::as_const(m_fields)) {
        YouthActivityFieldInput *input = m_fieldInputs.value(field.fieldId);
        if (!input) continue;
        // Stops at the first field with a problem, in form order, so the toast, the scroll
        // position and the message under the field all point at the same one.
        if (const std::optional<QString> problem = input->validate()) {
            youthToast(*problem);
            scrollTo(input);
            return;
        }
        // While typing, the raw text was stored; this replaces it with the trimmed one, so " a b "
        // becomes "a b".
        const QVariant value = input->value();
        const core::Json json = youthAnswerJson(value);
        const bool empty = json.is_null() || (json.is_string() && json.get<std::string>().empty()) ||
                           (json.is_array() && json.empty());
        // Empty answers are not written here, so an optional field that was never touched adds no
        // key.
        if (!empty) m_answers[field.fieldId.toStdString()] = json;
    }
    const qint64 cost = pointsCost();
    const qint64 have = balance();
    // With a cost of 50 and a balance of 30 the confirmation still opens and shows both figures,
    // but its button is disabled and says that the points are insufficient.
    const bool enough = free || have >= cost;
    YouthActionConfirmDialog::Options options;
    options.confirmEnabled = enough;
    if (!free) {
        options.currentPoints = have;
        options.pointsCost = cost;
    }
    YouthActionConfirmDialog::show(
        QStringLiteral("确认提交"),
        free ? QStringLiteral("请确认报名信息准确，提交后可在“我的权益”中查看报名进度。")
             : QStringLiteral("请确认报名信息准确；如报名未通过，已扣积分将退回原账户。"),
        submit, m_activity->title, QStringLiteral("报名活动"), QString::fromLatin1(YouthRegistrationDialog::kConfirmTag),
        enough ? QStringLiteral("确认报名") : QStringLiteral("积分不足"), options);
}

void YouthRegistrationContent::requestClose()
{
    // A submission in progress cannot be closed away; the dialog waits until it has an outcome.
    if (m_submitting || m_closing) return;
    // Only unsent edits need the question. A pending request is already saved, so the dialog
    // closes without asking.
    if (m_dirty && !m_pending) {
        QPointer<YouthRegistrationContent> self(this);
        const YouthActionConfirmDialog::Action discard = [self]() -> QCoro::Task<> {
            if (!self || self->m_closing) co_return;
            self->m_dirty = false;
            // Set before the dismissal, so that nothing rebuilds or submits the form while it is
            // closing.
            self->m_closing = true;
            QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(YouthRegistrationDialog::kTag));
            co_await std::move(closing);
        };
        YouthActionConfirmDialog::show(QStringLiteral("退出报名"), QStringLiteral("当前填写的报名信息不会保留，确认退出吗？"),
                                       discard, m_activity ? m_activity->title : QStringLiteral("活动报名信息"),
                                       QStringLiteral("尚未提交"), QString::fromLatin1(YouthRegistrationDialog::kDiscardTag),
                                       QStringLiteral("退出活动报名"));
        return;
    }
    m_closing = true;
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(YouthRegistrationDialog::kTag)),
                        QStringLiteral("YouthRegistrationDialog.close"));
}

void YouthRegistrationContent::handleLogout()
{
    // Results of a load still running belong to the logged-out user and have to be ignored.
    ++m_generation;
    // A confirmation left open could still act on the form after the logout, so all three are
    // closed, even when the dialog itself is already closing.
    for (const char *tag : {YouthRegistrationDialog::kConfirmTag, YouthRegistrationDialog::kRetryTag,
                            YouthRegistrationDialog::kDiscardTag})
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(tag), true),
                            QStringLiteral("YouthRegistrationDialog.logout"));
    if (m_closing) return;
    m_loading = false;
    m_submitting = false;
    // The answers, the dirty flag and the pending record are kept on purpose: if the same user
    // logs in again, the next load uses them to resume, and until then they select the login
    // message.
    m_loginRequired = true;
    m_error.reset();
    rebuild();
}
