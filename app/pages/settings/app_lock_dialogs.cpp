#include "pages/settings/app_lock_dialogs.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/app_lock/app_lock_screen.h"
#include "data/account/account.h"
#include "pages/account/sms_verify_dialog.h"
#include "utils/app_exit_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/gesture_recognition_v2/gesture_view.h"
#include "widget/hud_util.h"
#include "widget/settings_list_item_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

const QColor kAppLockAccent(0xFF0099FF);

void appLockToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("AppLock.toast"));
}

// Five wrong answers: the application quits (the dialog stays up meanwhile).
void appLockQuit()
{
    core::spawnDetached(AppExitUtil::destroyWindow(), QStringLiteral("AppLock.destroyWindow"));
}

// Stores a new password of one kind; `done` learns whether it reached the store.
QCoro::Task<> appLockStorePassword(QList<int> sequence, bool digit, std::function<void(bool)> done)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<> storing = digit ? AppLockUtil::setDigitPassword(sequence) : AppLockUtil::setGesturePassword(sequence);
        co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The error names the store, never the password.
    if (failure) LogUtil::e(QStringLiteral("保存应用锁失败：") + core::describeException(failure));
    done(!failure);
}

// Checks an entered password with its slow derivation on a worker; `done` learns the
// answer on the UI thread (false as well when the check failed to run).
QCoro::Task<> appLockVerifyPassword(QList<int> sequence, bool digit, std::function<void(bool)> done)
{
    bool verified = false;
    try {
        QCoro::Task<bool> checking = digit ? AppLockUtil::verifyDigitPasswordInWorker(sequence)
                                           : AppLockUtil::verifyGesturePasswordInWorker(sequence);
        verified = co_await std::move(checking);
    } catch (...) {
        LogUtil::e(QStringLiteral("验证应用锁失败：") + core::describeException(std::current_exception()));
    }
    done(verified);
}

std::function<void()> &appLockVerifyWithoutMobileSlot()
{
    static std::function<void()> verify;
    static const bool registered = core::registerSingletonReset([] { appLockVerifyWithoutMobileSlot() = nullptr; });
    Q_UNUSED(registered);
    return verify;
}

// "忘记密码?": the account proves who it is, and the lock goes.
void appLockForgotPassword()
{
    const std::optional<UserEntity> &user = Account::instance().user();
    if (!user || user->mobile.value_or(QString()).isEmpty()) {
        // QQ or WeChat proves it (the account dialogs install that at start-up).
        if (const auto &verify = AppLockRemoval::verifyWithoutMobile()) verify();
        return;
    }
    SmsVerifyDialog{.purpose = SmsVerifyLogic::removeAppLock}.show();
}

DialogOptions appLockDialogOptions(const QString &tag, bool verifyMode,
                                   std::function<QWidget *(const DialogHandle &)> builder)
{
    DialogOptions options{.builder = std::move(builder),
                          .alignment = Qt::AlignCenter,
                          // Opaque: nothing of the window shows through while it is locked.
                          .maskColor = ThemeUtil::pageBgColor(),
                          .tag = tag,
                          .clickMaskDismiss = false,
                          .backDismiss = false};
    if (verifyMode) {
        // Until the lock closes, however it closes, the automatic sync waits and no
        // question of background work opens over it.
        AppLockScreen::opened();
        options.onDismiss = [] { AppLockScreen::closed(); };
    }
    return options;
}

// The set-mode bar: the title at the left, the close button at the right.
QWidget *appLockTitleBar(const QString &title, std::function<void()> onClose)
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(SettingsListItemWidget::themedLabel(title, 16, &ThemeUtil::titleColor, QFont::Medium));
    row->addStretch(1);
    row->addWidget(new DialogCloseButton(34, std::move(onClose), DialogCard::kRadius));
    return bar;
}

QLabel *appLockForgotLink()
{
    auto *link = SettingsListItemWidget::themedLabel(QStringLiteral("忘记密码?"), 12, &ThemeUtil::placeholderColor);
    link->setObjectName(QStringLiteral("appLockForgot"));
    link->setCursor(Qt::PointingHandCursor);
    link->setFixedHeight(30);
    link->setAlignment(Qt::AlignCenter);
    return link;
}

// Clicks on a label run `onClick`.
class AppLockClickFilter final : public QObject {
public:
    AppLockClickFilter(QWidget *target, std::function<void()> onClick) : QObject(target), m_onClick(std::move(onClick))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_onClick();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_onClick;
};

// Six cells; cell i shows a dot once more than i digits are typed. The digits never show.
class DigitCellsView final : public QWidget {
public:
    static constexpr int kCellWidth = 34;
    static constexpr int kCellHeight = 40;
    static constexpr int kCellGap = 4;

    explicit DigitCellsView(std::function<int()> count, std::function<void()> onClick)
        : m_count(std::move(count)), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("digitCells"));
        setFixedSize(DigitPasswordPanel::kDigits * (kCellWidth + 2 * kCellGap), kCellHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int typed = m_count();
        for (int i = 0; i < DigitPasswordPanel::kDigits; ++i) {
            const QRectF cell(kCellGap + i * (kCellWidth + 2 * kCellGap) + 0.5, 0.5, kCellWidth - 1, kCellHeight - 1);
            p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(cell, 8, 8);
            if (typed > i) {
                p.setPen(Qt::NoPen);
                p.setBrush(ThemeUtil::titleColor());
                p.drawEllipse(cell.center(), 4, 4);
            }
        }
    }
    void mousePressEvent(QMouseEvent *) override { m_onClick(); }

private:
    std::function<int()> m_count;
    std::function<void()> m_onClick;
};

} // namespace

void AppLockRemoval::setVerifyWithoutMobile(std::function<void()> verify)
{
    appLockVerifyWithoutMobileSlot() = std::move(verify);
}

const std::function<void()> &AppLockRemoval::verifyWithoutMobile()
{
    return appLockVerifyWithoutMobileSlot();
}

// ---- showing -----------------------------------------------------------------------------

DialogHandle DigitPasswordDialog::show() const
{
    AppLockDialogParams params = *this;
    return DialogLayer::show(appLockDialogOptions(QString::fromLatin1(kTag), verifyMode, [params](const DialogHandle &handle) {
        return new DigitPasswordPanel(params, handle);
    }));
}

DialogHandle GesturePasswordDialog::show() const
{
    AppLockDialogParams params = *this;
    return DialogLayer::show(appLockDialogOptions(QString::fromLatin1(kTag), verifyMode, [params](const DialogHandle &handle) {
        return new GesturePasswordPanel(params, handle);
    }));
}

void AppLockDialogGate::showUnlock(AppLockType type, std::function<void()> onSuccess)
{
    if (type == AppLockType::digit) {
        DigitPasswordDialog dialog;
        dialog.verifyMode = true;
        dialog.onVerified = std::move(onSuccess);
        dialog.show();
    } else if (type == AppLockType::gesture) {
        GesturePasswordDialog dialog;
        dialog.verifyMode = true;
        dialog.onVerified = std::move(onSuccess);
        dialog.show();
    } else if (onSuccess) {
        onSuccess();
    }
}

// ---- the digit dialog --------------------------------------------------------------------

DigitPasswordPanel::DigitPasswordPanel(AppLockDialogParams params, DialogHandle handle, QWidget *parent)
    : DialogCard(kCardWidth, parent), m_params(std::move(params)), m_handle(std::move(handle))
{
    setObjectName(QStringLiteral("digitPasswordDialog"));
    const int margin = shadowMargin();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    if (m_params.verifyMode) {
        column->addSpacing(28);
    } else {
        auto *bar = appLockTitleBar(QStringLiteral("设置数字密码"), [this] { m_handle.close(); });
        bar->setFixedHeight(34);
        column->addWidget(bar);
        column->addSpacing(10);
    }

    m_messageLabel = SettingsListItemWidget::themedLabel(QString(), 14, &ThemeUtil::titleColor);
    m_messageLabel->setObjectName(QStringLiteral("digitMessage"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_messageLabel);
    column->addSpacing(16);

    m_cells = new DigitCellsView([this] { return int(m_input ? m_input->text().size() : 0); },
                                 [this] { m_input->setFocus(); });
    m_input = new QLineEdit(m_cells);
    m_input->setObjectName(QStringLiteral("digitInput"));
    m_input->setGeometry(m_cells->rect());
    m_input->setMaxLength(kDigits);
    m_input->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_input));
    m_input->setEchoMode(QLineEdit::Password);
    m_input->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    m_input->setContextMenuPolicy(Qt::NoContextMenu);
    m_input->setFrame(false);
    m_input->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Fully transparent, cursor and selection included: only the cells show.
    m_input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: transparent; "
                                          "selection-background-color: transparent; selection-color: transparent; }"));
    QPalette palette = m_input->palette();
    palette.setColor(QPalette::Text, Qt::transparent);
    m_input->setPalette(palette);
    connect(m_input, &QLineEdit::textChanged, this, [this](const QString &text) { onInputChanged(text); });
    connect(m_input, &QLineEdit::selectionChanged, this, [this] {
        if (m_input->hasSelectedText()) m_input->deselect();
    });
    column->addWidget(m_cells, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    if (m_params.verifyMode) {
        QLabel *forgot = appLockForgotLink();
        new AppLockClickFilter(forgot, [] { appLockForgotPassword(); });
        column->addWidget(forgot, 0, Qt::AlignHCenter);
        column->addSpacing(10);
    } else {
        column->addSpacing(30);
    }
    setMessage(m_params.verifyMode ? QStringLiteral("请输入数字密码") : QStringLiteral("请输入6位数字密码"));
}

void DigitPasswordPanel::showEvent(QShowEvent *event)
{
    DialogCard::showEvent(event);
    m_input->setFocus();
}

void DigitPasswordPanel::setMessage(const QString &message)
{
    m_message = message;
    m_messageLabel->setText(message);
}

void DigitPasswordPanel::onInputChanged(const QString &text)
{
    m_cells->update();
    if (m_busy || text.size() != kDigits) return;
    m_busy = true;
    const QList<int> sequence = AppLockUtil::digitTextToList(text);
    if (m_params.verifyMode) verify(sequence);
    else setPassword(sequence);
}

void DigitPasswordPanel::verify(const QList<int> &sequence)
{
    // The input stays busy (further keys are ignored) while the check runs.
    const QString prompt = m_message;
    setMessage(QString::fromUtf8(kVerifying));
    QPointer<DigitPasswordPanel> guard(this);
    core::spawnDetached(appLockVerifyPassword(sequence, true,
                                              [guard, prompt](bool verified) {
                                                  if (!guard) return;
                                                  guard->setMessage(prompt);
                                                  guard->verified(verified);
                                              }),
                        QStringLiteral("DigitPasswordDialog.verify"));
}

void DigitPasswordPanel::verified(bool ok)
{
    if (ok) {
        m_handle.close();
        if (m_params.onVerified) m_params.onVerified();
        return;
    }
    --m_attemptsLeft;
    appLockToast(QStringLiteral("验证失败"));
    if (m_attemptsLeft <= 0) {
        appLockQuit();
        return;
    }
    resetInput();
}

void DigitPasswordPanel::setPassword(const QList<int> &sequence)
{
    if (m_firstEntry.isEmpty()) {
        m_firstEntry = sequence;
        setMessage(QStringLiteral("请再输入一次"));
        appLockToast(QStringLiteral("请再输入一次"));
        resetInput();
        return;
    }
    if (!AppLockUtil::isSamePassword(m_firstEntry, sequence)) {
        m_firstEntry.clear();
        setMessage(QStringLiteral("请输入6位数字密码"));
        appLockToast(QStringLiteral("两次密码不一致"));
        resetInput();
        return;
    }
    QPointer<DigitPasswordPanel> guard(this);
    DialogHandle handle = m_handle;
    auto onPasswordSet = m_params.onPasswordSet;
    core::spawnDetached(appLockStorePassword(sequence, true,
                                             [guard, handle, onPasswordSet](bool stored) {
                                                 if (!stored) {
                                                     appLockToast(QStringLiteral("保存失败，请稍后重试"));
                                                     if (guard) guard->resetInput();
                                                     return;
                                                 }
                                                 handle.close();
                                                 appLockToast(QStringLiteral("设置成功"));
                                                 if (onPasswordSet) onPasswordSet();
                                             }),
                        QStringLiteral("DigitPasswordDialog.store"));
}

void DigitPasswordPanel::resetInput()
{
    m_input->clear();
    m_busy = false;
    m_cells->update();
    m_input->setFocus();
}

// ---- the gesture dialog ------------------------------------------------------------------

GesturePasswordPanel::GesturePasswordPanel(AppLockDialogParams params, DialogHandle handle, QWidget *parent)
    : DialogCard(kCardWidth, parent), m_params(std::move(params)), m_handle(std::move(handle))
{
    setObjectName(QStringLiteral("gesturePasswordDialog"));
    const int margin = shadowMargin();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin + 10);
    column->setSpacing(0);
    if (!m_params.verifyMode) {
        auto *bar = appLockTitleBar(QStringLiteral("设置手势密码"), [this] { m_handle.close(); });
        bar->setFixedHeight(34);
        column->addWidget(bar);
    } else {
        column->addSpacing(10);
    }
    m_pad = new gesture_recognition_v2::GestureView({.padSize = kPadSize,
                                                     .selectedColor = kAppLockAccent,
                                                     .idleColor = &ThemeUtil::placeholderColor,
                                                     .onPatternComplete = [this](QList<int> p) { onPattern(p); }});
    column->addWidget(m_pad, 0, Qt::AlignHCenter);
    if (m_params.verifyMode) {
        QLabel *forgot = appLockForgotLink();
        new AppLockClickFilter(forgot, [] { appLockForgotPassword(); });
        column->addWidget(forgot, 0, Qt::AlignHCenter);
    }
}

void GesturePasswordPanel::verified(bool ok)
{
    if (ok) {
        m_handle.close();
        if (m_params.onVerified) m_params.onVerified();
        return;
    }
    --m_attemptsLeft;
    appLockToast(QStringLiteral("验证失败"));
    if (m_attemptsLeft <= 0) appLockQuit();
}

void GesturePasswordPanel::onPattern(const QList<int> &pattern)
{
    if (m_storing || m_verifying || m_attemptsLeft <= 0) return;
    if (m_params.verifyMode) {
        // Patterns drawn while the check runs are ignored.
        m_verifying = true;
        QPointer<GesturePasswordPanel> guard(this);
        core::spawnDetached(appLockVerifyPassword(pattern, false,
                                                  [guard](bool verified) {
                                                      if (!guard) return;
                                                      guard->m_verifying = false;
                                                      guard->verified(verified);
                                                  }),
                            QStringLiteral("GesturePasswordDialog.verify"));
        return;
    }
    if (pattern.size() < kMinPoints) {
        appLockToast(QStringLiteral("至少连接5个点"));
        return;
    }
    if (m_firstPattern.isEmpty()) {
        m_firstPattern = pattern;
        appLockToast(QStringLiteral("请再一次连线"));
        return;
    }
    if (!AppLockUtil::isSamePassword(m_firstPattern, pattern)) {
        // The first pattern stays: the next one is compared with it again.
        appLockToast(QStringLiteral("两次连线不一致"));
        return;
    }
    m_storing = true;
    QPointer<GesturePasswordPanel> guard(this);
    DialogHandle handle = m_handle;
    auto onPasswordSet = m_params.onPasswordSet;
    core::spawnDetached(appLockStorePassword(pattern, false,
                                             [guard, handle, onPasswordSet](bool stored) {
                                                 if (!stored) {
                                                     appLockToast(QStringLiteral("保存失败，请稍后重试"));
                                                     if (guard) guard->m_storing = false;
                                                     return;
                                                 }
                                                 handle.close();
                                                 appLockToast(QStringLiteral("设置成功"));
                                                 if (onPasswordSet) onPasswordSet();
                                             }),
                        QStringLiteral("GesturePasswordDialog.store"));
}
