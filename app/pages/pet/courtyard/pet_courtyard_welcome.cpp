/*
 * Turns account and coordinator status into two small panels: a card with a picture and one
 * button, and a strip that reports a pending action, stale data or a clock notice. In both,
 * decide() maps the status to texts without touching a widget, and refresh() writes that state
 * into the widgets and binds the button's tap anew. The strip listens to the coordinator and
 * refreshes itself, while the card changes only when its refresh() is called. Retry taps start the
 * coordinator's refresh detached, so the outcome shows at a later refresh().
 */
#include "pages/pet/courtyard/pet_courtyard_welcome.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/account/login_dialog.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

class PetWelcomePicture final : public QWidget {
public:
    PetWelcomePicture() { setFixedSize(160, 160); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Static, so the image is loaded once, at the first paint, and shared by later ones. If it
        // can't be loaded, the area stays blank but keeps its 160 × 160 space.
        static const QImage still(QStringLiteral(":/assets/pet/quillo-v02/stills/hatch.png"));
        if (still.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fits the whole image and centres what is left over: a 320 × 240 still is drawn at 160 ×
        // 120, 20 px from the top.
        const QSizeF drawn = QSizeF(still.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn), still);
    }
};

} // namespace

// ---- welcome ----

PetCourtyardWelcome::State PetCourtyardWelcome::decide(bool loggedIn, bool refreshing, const QString &errorText)
{
    // Login is tested first, so a logged-out user gets the login button even while a load runs or
    // an error is set.
    if (!loggedIn) return {QStringLiteral("奎洛在等你"), QStringLiteral("登录后，码字就能陪它长大"), QStringLiteral("去登录")};
    if (refreshing) return {QStringLiteral("正在打开小院…"), {}, {}};
    return {QStringLiteral("小院暂未连上"), errorText.isEmpty() ? QStringLiteral("请稍后重试") : errorText,
            QStringLiteral("重试")};
}

PetCourtyardWelcome::PetCourtyardWelcome(std::shared_ptr<PetSceneLogic> scene, QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene))
{
    m_picture = new PetWelcomePicture;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_title = PlainTextLabel::create(QString(), ThemeUtil::uiFont(18, QFont::DemiBold), QColor());
    m_title->setWordWrap(true);
    m_message = PlainTextLabel::create(QString(), ThemeUtil::uiFont(13), QColor());
    m_message->setWordWrap(true);
    const std::weak_ptr<PetSceneLogic> weak = m_scene;
    m_button = new PetGameButton(QString(), {}, true);
    column->addWidget(m_title);
    column->addWidget(m_message);
    column->addWidget(m_button, 0, Qt::AlignLeft);
    auto *card = new PetPaper(body, QMargins(18, 16, 18, 16), 14, false);
    card->setMinimumWidth(200);
    card->setMaximumWidth(320);
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_layout->addStretch(1);
    m_layout->addWidget(m_picture, 0, Qt::AlignCenter);
    m_layout->addWidget(card, 0, Qt::AlignCenter);
    m_layout->addStretch(1);
    // The labels and button were built with empty texts and no valid colour; this call gives them
    // their first content.
    refresh();
}

void PetCourtyardWelcome::refresh()
{
    PetCoordinatorApi &c = m_scene->coordinator();
    // Loading and error are read only once the coordinator is ready. Logged in but not ready
    // therefore gives the retry card with its default message.
    m_state = decide(Account::instance().isLogin(), c.ready() && c.loading(), c.ready() ? c.error() : QString());
    const PetScenePalette palette = PetScenePalette::current();
    m_title->setText(m_state.title);
    petpanel::setColour(m_title, palette.ink());
    m_message->setText(m_state.message);
    m_message->setVisible(!m_state.message.isEmpty());
    petpanel::setColour(m_message, palette.mutedInk());
    m_button->setVisible(!m_state.button.isEmpty());
    m_button->labelWidget()->setText(m_state.button);
    m_button->pressable()->setLabel(m_state.button);
    // The tap holds the scene weakly, so the button doesn't keep it alive; once the scene is gone,
    // a tap does nothing.
    const std::weak_ptr<PetSceneLogic> weak = m_scene;
    // The action is chosen by comparing the label with the texts decide() returns, so a label must
    // be changed in both places.
    if (m_state.button == QStringLiteral("去登录")) {
        m_button->pressable()->setOnTap([] { LoginDialog::show(QString::fromLatin1(LoginDialog::kAccountTag)); });
    } else if (m_state.button == QStringLiteral("重试")) {
        m_button->pressable()->setOnTap([weak] {
            if (const auto s = weak.lock())
                core::spawnDetached(s->coordinator().refresh(), QStringLiteral("PetCourtyardWelcome.retry"));
        });
    } else {
        m_button->pressable()->setOnTap({});
    }
}

void PetCourtyardWelcome::resizeEvent(QResizeEvent *)
{
    // Side by side when wider than high.
    const QBoxLayout::Direction direction = width() > height() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // A square area stacks: 400 × 400 runs top to bottom, 401 × 400 left to right.
    if (m_layout->direction() != direction) m_layout->setDirection(direction);
}

// ---- sync notice ----

PetSyncNotice::State PetSyncNotice::decide(const PetCoordinatorApi &c)
{
    State s;
    const bool pending = c.hasPendingAction();
    const bool failed = c.stale();
    const QString clock = c.clockNotice();
    if (!pending && !failed && clock.isEmpty()) return s;
    s.shown = true;
    // One reason is shown at a time: a pending action wins over stale data, which wins over the
    // clock notice.
    s.text = pending ? QStringLiteral("上次操作待确认") : failed ? QStringLiteral("状态待更新") : QStringLiteral("码字时间待校准");
    // While work is under way the state is disabled, and refresh() then binds an empty tap, so the
    // strip can't start a second refresh.
    if (c.loading() || c.acting()) {
        s.button = QStringLiteral("正在更新…");
        s.enabled = false;
    } else {
        // Only the wording differs; both labels run the same coordinator refresh.
        s.button = pending ? QStringLiteral("确认上次操作") : QStringLiteral("重新连接");
        s.enabled = true;
    }
    return s;
}

// The coordinator is kept by reference and must outlive this widget.
PetSyncNotice::PetSyncNotice(PetCoordinatorApi &coordinator, QWidget *parent) : QWidget(parent), m_coordinator(coordinator)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(6);
    m_text = PlainTextLabel::create(QString(), ThemeUtil::uiFont(13), QColor());
    m_button = new PetGameButton(QString(), {}, false);
    column->addWidget(m_text);
    column->addWidget(m_button);
    m_subscription = m_coordinator.listen([this] { refresh(); });
    refresh();
}

void PetSyncNotice::refresh()
{
    m_state = decide(m_coordinator);
    setVisible(m_state.shown);
    // A hidden strip keeps its old texts and tap; they are all rewritten before it is next used.
    if (!m_state.shown) return;
    petpanel::setColour(m_text, PetScenePalette::current().alert());
    m_text->setText(m_state.text);
    m_button->labelWidget()->setText(m_state.button);
    m_button->pressable()->setLabel(m_state.button);
    PetCoordinatorApi *c = &m_coordinator;
    if (m_state.enabled)
        m_button->pressable()->setOnTap([c] { core::spawnDetached(c->refresh(), QStringLiteral("PetSyncNotice.refresh")); });
    else m_button->pressable()->setOnTap({});
}
