/*
 * Shows the update dialog of a room and sends the edited fields. The view turns the room into a
 * SpellingUpdateRoomForm, its fields write into that form, and apply() brings the select texts,
 * the hint and the buttons in line with it. Pressing update checks the form, marks the view as
 * saving and starts sendUpdate(), which runs apart from the view. That coroutine either frees the
 * view again through finishSaving() or closes the dialog and hands the new room to onUpdated.
 */
#include "pages/spelling/forms/spelling_update_room_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "pages/spelling/forms/spelling_room_form_kit.h"
#include "pages/spelling/spelling_logic.h"
#include "utils/device_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/dialog/dropdown_field.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace spelling_room_form_kit;

namespace {

// Works on values of its own, since the view may be destroyed while the request is under way; each
// use of the view follows a test that it still exists. onUpdated is independent of the view and is
// called for a readable room even when the view is gone.
QCoro::Task<> sendUpdate(core::Json body, std::weak_ptr<bool> alive, QPointer<SpellingUpdateRoomView> view,
                         std::function<void(const RoomEntity &)> onUpdated)
{
    QCoro::Task<std::optional<ResponseEntity>> sending = sendForm(API::updateRoom(), std::move(body));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    // sendForm() has already shown the message if there was one, so all that is left is to free
    // the buttons for another try.
    if (!reply) {
        if (!alive.expired() && view) view->finishSaving();
        co_return;
    }
    // The service may accept the update and still send a room that cannot be read. The dialog then
    // stays open and onUpdated is not called.
    const std::optional<RoomEntity> room = SpellingLogic::readRoomReply(*reply, QStringLiteral("修改后的房间无法读取: "));
    if (!room) {
        // The fields stay as typed; the room dialog reads the room again on its own.
        if (!alive.expired() && view) view->finishSaving();
        SpellingLogic::toast(QString::fromUtf8(SpellingLogic::kRoomFormBroken));
        co_return;
    }
    // The dismissal is awaited first, so onUpdated runs after it. finishSaving() is not called on
    // this path, which keeps the buttons locked while the dialog closes.
    if (!alive.expired() && view) {
        QCoro::Task<> closing = DialogLayer::dismiss();
        co_await std::move(closing);
    }
    if (onUpdated) onUpdated(*room);
}

} // namespace

DialogHandle SpellingUpdateRoomDialog::show() const
{
    DialogOptions options;
    options.maskColor = QColor(0, 0, 0, 64);
    options.clickMaskDismiss = false;
    options.animation = DialogAnimation::Fade;
    // The builder captures copies, so it does not depend on this dialog object staying alive.
    const RoomEntity roomCopy = room;
    const auto onUpdatedCopy = onUpdated;
    options.builder = [roomCopy, onUpdatedCopy](const DialogHandle &handle) -> QWidget * {
        const DialogHandle self = handle;
        // This close does not ask isSaving(). During a save it is apply() that blocks it, by
        // taking the handler away from the cancel button.
        auto *view = new SpellingUpdateRoomView(roomCopy, onUpdatedCopy, [self] { self.close(); });
        auto *scroll = new QScrollArea;
        // The scroll area becomes the owner of the view and deletes it, so the callbacks below
        // hold it through a QPointer.
        scroll->setWidget(view);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
        // Without a host the window counts as 1150 by 800. The height limit is 88 percent, so 800
        // allows 704, and longer content scrolls.
        const QSize window = DialogLayer::host() ? DialogLayer::host()->size() : QSize(1150, 800);
        auto *frame = new StandardDialogFrame(
            {.title = QStringLiteral("修改房间"),
             .content = scroll,
             .onClose = [self, guard = QPointer<SpellingUpdateRoomView>(view)] {
                 // Not while the update runs.
                 if (guard && !guard->isSaving()) self.close();
             },
             .windowFit = StandardDialogFrame::WindowFit{.width = kWidth, .maxHeight = int(window.height() * 0.88)}});
        frame->setObjectName(QStringLiteral("spellingUpdateRoomDialog"));
        // The bound is measured once the dialog is on screen.
        QPointer<SpellingUpdateRoomView> guard(view);
        // The view can be gone before the next frame, hence the test. Until measureBound() runs,
        // the form keeps its starting bound of 60.
        core::Scheduler::instance().nextFrame([guard] {
            if (guard) guard->measureBound();
        });
        return frame;
    };
    return DialogLayer::show(std::move(options));
}

SpellingUpdateRoomView::SpellingUpdateRoomView(const RoomEntity &room, std::function<void(const RoomEntity &)> onUpdated,
                                               std::function<void()> close, QWidget *parent)
    : QWidget(parent), m_form(SpellingUpdateRoomForm::fromRoom(room)), m_createdAt(room.createdAt),
      m_onUpdated(std::move(onUpdated)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("spellingUpdateRoomView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(10);
    // The mode is fixed for the life of the view and decides which controls are built: one number
    // field for words or minutes, or the two selects of a challenge.
    const bool challenge = m_form.mode == QLatin1String("3");
    if (!challenge) {
        // Five digits are enough for the largest target, 20000.
        m_target = numberField(spelling_room_form::targetHint(m_form.mode.toInt()), 5,
                               [this](const QString &text) { m_form.target = text; });
        column->addWidget(labelledRow(QStringLiteral("拼字目标"), m_target));
    } else {
        m_challenge = new DropdownField(QString(), [this](DropdownField *field) {
            // Has the order of challengeTargetItems(), so one index serves both lists.
            // selectedChallengeTarget() returns a listed value in every case, so indexOf() finds
            // it: 3000 gives index 3.
            const QList<int> targets(std::begin(spelling_room_form::kChallengeTargets),
                                     std::end(spelling_room_form::kChallengeTargets));
            DropdownDialog{.anchorContext = field,
                           .selectedIndex = int(targets.indexOf(m_form.selectedChallengeTarget())),
                           .width = double(SpellingUpdateRoomDialog::kSelectWidth),
                           .items = spelling_room_form::challengeTargetItems(),
                           .onSelected = [this, targets](int chosen) {
                               if (chosen < 0 || chosen >= targets.size()) return;
                               // The target changes only on a choice; opening and closing the list
                               // leaves a stored target outside the list as it was.
                               m_form.target = QString::number(targets[chosen]);
                               apply();
                           }}
                .show();
        });
        m_challenge->setFixedWidth(SpellingUpdateRoomDialog::kSelectWidth);
        auto *challengeBox = new QWidget;
        auto *challengeLayout = new QHBoxLayout(challengeBox);
        challengeLayout->setContentsMargins(0, 0, 0, 0);
        challengeLayout->addWidget(m_challenge);
        challengeLayout->addStretch(1);
        column->addWidget(labelledRow(QStringLiteral("拼字目标"), challengeBox));
        auto *difficultyBox = new QWidget;
        auto *difficultyLayout = new QHBoxLayout(difficultyBox);
        difficultyLayout->setContentsMargins(0, 0, 0, 0);
        // The select writes the chosen code into m_form.difficulty through a reference, so the
        // callback only has to refresh the shown texts.
        m_difficulty = difficultySelect(
            m_form.difficulty, [](const DropdownField *) { return double(SpellingUpdateRoomDialog::kSelectWidth); },
            [this] { apply(); });
        m_difficulty->setFixedWidth(SpellingUpdateRoomDialog::kSelectWidth);
        difficultyLayout->addWidget(m_difficulty);
        difficultyLayout->addWidget(link(QStringLiteral("查看关卡"), [this] {
            // Previews the target that the select shows. For a stored target outside the list that
            // is 3000, not the value in m_form.target.
            previewChallenge(m_form.selectedChallengeTarget(), m_form.difficulty, true);
        }));
        difficultyLayout->addStretch(1);
        column->addWidget(labelledRow(QStringLiteral("闯关难度"), difficultyBox));
    }
    const RoomInfoFields info = addRoomInfoFields(column, m_form.name, m_form.remark, m_form.password);
    m_name = info.name;
    m_remark = info.remark;
    m_password = info.password;
    // Two digits cover the largest bound, 60. The hint starts empty because apply() sets it from
    // the bound.
    m_autoStart = numberField(QString(), 2, [this](const QString &text) { m_form.autoStart = text; });
    column->addWidget(labelledRow(QStringLiteral("自动开始"), m_autoStart));
    column->addStretch(1);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    m_cancelButton = new DesktopDialogActionButton({.label = QStringLiteral("取消"), .style = DesktopDialogActionStyle::secondary});
    m_updateButton = new DesktopDialogActionButton({.label = QStringLiteral("更新")});
    footer->addWidget(m_cancelButton);
    footer->addWidget(m_updateButton);
    column->addLayout(footer);
    // The fields start from the room.
    if (m_target) m_target->setText(m_form.target);
    // Text set in the name and remark fields comes back to m_form through textChanged. The number
    // fields do not report setText(), so m_form has to hold their values beforehand, as it does
    // after fromRoom().
    m_name->setText(m_form.name);
    m_remark->setText(m_form.remark);
    m_password->setText(m_form.password);
    m_autoStart->setText(m_form.autoStart);
    // Has to come after all widgets are made: apply() uses the automatic start field and both
    // buttons without testing them for null.
    apply();
}

SpellingUpdateRoomView::~SpellingUpdateRoomView()
{
    *m_alive = false;
}

void SpellingUpdateRoomView::measureBound()
{
    // Uses the creation time kept from the room, as the form does not store it. The apply() that
    // follows puts the new bound into the hint; validate() and body() read it from the form.
    m_form.bound = SpellingUpdateRoomForm::boundFor(m_createdAt, core::Clock::instance().nowMs());
    apply();
}

// Call this after a change to the challenge target, the difficulty, the bound or m_saving, because
// the widgets do not follow the form by themselves. The selects exist only in a challenge, so they
// are tested first.
void SpellingUpdateRoomView::apply()
{
    if (m_challenge) m_challenge->setText(QString::number(m_form.selectedChallengeTarget()) + QStringLiteral("字"));
    if (m_difficulty) m_difficulty->setText(roomChallengeDifficultyName(m_form.difficulty));
    m_autoStart->setPlaceholderText(m_form.autoStartHint());
    // While saving, both buttons get an empty handler, so a press neither closes the dialog nor
    // sends a second request.
    m_cancelButton->setOnPressed(m_saving ? std::function<void()>{} : [this] { if (m_close) m_close(); });
    m_updateButton->setOnPressed(m_saving ? std::function<void()>{} : [this] { updateRoom(); });
    m_updateButton->setLabel(m_saving ? QStringLiteral("更新中") : QStringLiteral("更新"));
}

void SpellingUpdateRoomView::updateRoom()
{
    // A true result means m_saving is already set, so the apply() below locks the buttons before
    // the request starts.
    if (!startSending(m_saving, m_form.validate())) return;
    apply();
    // The body is built at this point, so typing during the save does not change what is sent.
    core::spawnDetached(sendUpdate(m_form.body(DeviceUtil::instance().deviceUuid()), m_alive,
                                   QPointer<SpellingUpdateRoomView>(this), m_onUpdated),
                        QStringLiteral("SpellingUpdateRoom.update"));
}

// Undoes what startSending() set, after a failed save; the typed values stay in the form and the
// handlers return to both buttons.
void SpellingUpdateRoomView::finishSaving()
{
    m_saving = false;
    apply();
}
