/*
 * Builds the create-room dialog around one form object, m_form: edits are written into it, and
 * apply() brings the widgets back in line with it. createRoom() checks the form and starts a
 * detached coroutine that sends it, closes the dialog by its tag and then hands the new room to
 * the opener's callback. The dialog can close while the request is under way, so the coroutine
 * works on its own copies of the body and the callback. It looks at m_alive before it touches the
 * view again.
 */
#include "pages/spelling/forms/spelling_create_room_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/locator.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "pages/spelling/invitations/spelling_friend_picker_dialog.h"
#include "pages/spelling/forms/spelling_room_form_kit.h"
#include "pages/spelling/spelling_logic.h"
#include "utils/device_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/custom_switch.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/dialog/dropdown_field.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <algorithm>

using namespace spelling_room_form_kit;

namespace {

// Holds the replacement friend picker. Being a local static, it is built on first use, whatever
// the order of static initialisation. Empty, as it starts, means the real picker dialog is used.
SpellingCreateRoomView::FriendPicker &createPickerSlot()
{
    static SpellingCreateRoomView::FriendPicker picker;
    return picker;
}

// The constant exists for its initialiser, which registers the reset at start-up. The reset
// empties the slot, so a replacement picker does not carry over.
const bool kCreateRoomReset = core::registerSingletonReset([] { createPickerSlot() = nullptr; });

// A column of the form under its section title, its rows 10 apart.
QWidget *sectionColumn(const QString &title, QVBoxLayout **layout)
{
    // The box owns the layout. The caller receives it through the out parameter to add its rows,
    // so that pointer must not be null.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(PlainTextLabel::create(title, ThemeUtil::uiFont(15, QFont::Medium), ThemeUtil::titleColor()));
    *layout = column;
    return box;
}

// The invite row: a click area with its text and an arrow.
class CreateInviteRow : public Tappable<QWidget> {
public:
    explicit CreateInviteRow(std::function<void()> onTap) : Tappable<QWidget>(std::move(onTap))
    {
        // A fixed name, since the visible text changes with the number of friends chosen.
        setAccessibleName(QStringLiteral("邀请好友"));
    }
};

// Carries one create request from sending to the invitation toast. The parameters are taken by
// value so that they live in the coroutine frame: the body and the callback are still needed after
// the dialog has closed.
QCoro::Task<> sendCreate(core::Json body, std::weak_ptr<bool> alive, QPointer<SpellingCreateRoomView> view,
                         std::function<void(const RoomEntity &)> onCreated)
{
    QCoro::Task<std::optional<ResponseEntity>> sending = sendForm(API::createRoom(), std::move(body));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    // Refused: everything stays as typed for another try (the caller clears the busy mark).
    if (!reply) co_return;
    // The reply is read before the dialog closes but judged only afterwards. An unreadable reply
    // closes the dialog too, because the room has been made and another press would create a
    // second one.
    const std::optional<RoomEntity> room = SpellingLogic::readRoomReply(*reply, QStringLiteral("创建的房间无法读取: "));
    QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(SpellingCreateRoomDialog::kTag));
    co_await std::move(closing);
    if (!room) {
        // The room exists on the service: the active-room read brings it into view.
        SpellingLogic::toast(QString::fromUtf8(SpellingLogic::kRoomFormBroken));
        // Tested after the waits above, during which the controller may have been unregistered.
        if (Get::isRegistered<SpellingLogic>()) {
            QCoro::Task<SpellingLogic::ActiveRoomSyncResult> syncing = Get::find<SpellingLogic>()->getNotOverRoom();
            co_await std::move(syncing);
        }
        co_return;
    }
    // Runs once the dialog is gone, so whatever the opener shows does not meet this one still
    // open.
    if (onCreated) onCreated(*room);
    // Without a message the coroutine ends at once; the delay is spent only when there is
    // something to tell, and it counts from the return of onCreated.
    if (const auto message = spelling_room_form::invitationToast(reply->data)) {
        QCoro::Task<> waiting = core::Scheduler::instance().delay(SpellingCreateRoomDialog::kInvitationToastDelayMs);
        co_await std::move(waiting);
        SpellingLogic::toast(*message);
    }
}

} // namespace

// Gives out the slot by reference: assigning a function replaces the picker dialog, assigning
// nullptr brings it back.
SpellingCreateRoomView::FriendPicker &SpellingCreateRoomView::friendPickerForTesting()
{
    return createPickerSlot();
}

QCoro::Task<> SpellingCreateRoomDialog::show() const
{
    DialogOptions options;
    options.tag = QString::fromLatin1(kTag);
    // Black with alpha 64 of 255, about 25 %.
    options.maskColor = QColor(0, 0, 0, 64);
    // A stray click beside the dialog must not throw away a half-filled form.
    options.clickMaskDismiss = false;
    options.animation = DialogAnimation::Fade;
    // The builder gets its own copy of the callback, so it does not depend on the lifetime of this
    // dialog object.
    const auto onCreatedCopy = onCreated;
    options.builder = [onCreatedCopy](const DialogHandle &handle) -> QWidget * {
        const DialogHandle self = handle;
        auto *view = new SpellingCreateRoomView(onCreatedCopy, [self] { self.close(); });
        auto *frame = new StandardDialogFrame({.title = QStringLiteral("创建房间"),
                                               .content = view,
                                               .onClose = [self] { self.close(); },
                                               .windowFit = StandardDialogFrame::WindowFit{.width = kWidth, .maxHeight = 720}});
        frame->setObjectName(QStringLiteral("spellingCreateRoomDialog"));
        return frame;
    };
    const DialogHandle handle = DialogLayer::show(std::move(options));
    // The close control, the cancel button and the dismissal after a create all end this wait.
    QCoro::Task<> closed = handle.closed();
    co_await std::move(closed);
}

// The order matters: the defaults go into m_form before the columns are built, because the info
// fields are made from them, and apply() comes last because it uses widgets from both columns.
SpellingCreateRoomView::SpellingCreateRoomView(std::function<void(const RoomEntity &)> onCreated,
                                               std::function<void()> close, QWidget *parent)
    : QWidget(parent), m_onCreated(std::move(onCreated)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("spellingCreateRoomView"));
    // Defaults: "<nick>的房间" and one of the phrases at random.
    const auto &user = Account::instance().user();
    // Without a user or a nick the name is just "的房间".
    m_form.name = (user && user->nick ? *user->nick : QString()) + QStringLiteral("的房间");
    const int phrases = int(std::size(spelling_room_form::kRemarkPhrases));
    // bounded(n) yields 0 to n - 1, so the result is a valid index into the phrases.
    m_form.remark = QString::fromUtf8(spelling_room_form::kRemarkPhrases[QRandomGenerator::global()->bounded(phrases)]);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(14);

    auto *modeRow = new QWidget;
    auto *modeLayout = new QHBoxLayout(modeRow);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(10);
    modeLayout->addWidget(PlainTextLabel::create(QStringLiteral("拼字模式"), ThemeUtil::uiFont(14), ThemeUtil::subtitleColor()));
    const QStringList modes{QStringLiteral("字数模式"), QStringLiteral("时长模式"), QStringLiteral("闯关模式")};
    for (int i = 0; i < modes.size(); ++i) {
        // Modes count from 1 while the list counts from 0: the third pill, i = 2, selects mode 3,
        // the challenge that the rest of the view tests for.
        auto *pill = new SpellingFormPill(modes[i], [this, i] { changeMode(i + 1); });
        m_modePills << pill;
        modeLayout->addWidget(pill);
    }
    modeLayout->addStretch(1);
    column->addWidget(modeRow);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(40);
    columns->addWidget(buildSettingsColumn(), 1);
    columns->addWidget(buildInfoColumn(), 1);
    column->addLayout(columns);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    m_cancelButton = new DesktopDialogActionButton({.label = QStringLiteral("取消"),
                                                    .onPressed = [this] { if (m_close) m_close(); },
                                                    .style = DesktopDialogActionStyle::secondary});
    m_createButton = new DesktopDialogActionButton({.label = QStringLiteral("创建"), .onPressed = [this] { createRoom(); }});
    footer->addWidget(m_cancelButton);
    footer->addWidget(m_createButton);
    column->addLayout(footer);
    // Fills the fields, hides the rows that do not belong to the starting mode and sets the button
    // handlers.
    apply();
}

// Waiting tasks hold m_alive weakly and ask whether it has expired. The view is its only owner, so
// the flag goes with the view and they leave it alone.
SpellingCreateRoomView::~SpellingCreateRoomView()
{
    *m_alive = false;
}

QWidget *SpellingCreateRoomView::buildSettingsColumn()
{
    QVBoxLayout *layout = nullptr;
    QWidget *box = sectionColumn(QStringLiteral("拼字设置"), &layout);

    m_target = numberField(QString(), 5, [this](const QString &text) {
        // The text is filed under the current mode. Mode 3 takes its target from the dropdown, so
        // there is nothing to store for it here.
        if (m_form.mode != 3) m_form.draft.textControllerForMode(m_form.mode) = text;
    });
    m_target->setObjectName(QStringLiteral("spellingCreateTarget"));
    m_targetRow = labelledRow(QStringLiteral("拼字目标"), m_target);
    layout->addWidget(m_targetRow);

    m_challengeTarget = new DropdownField(QString(), [this](DropdownField *field) {
        // The dropdown answers with a position, which is turned back into a target through this
        // list. The items shown must therefore keep the order of kChallengeTargets.
        const QList<int> targets(std::begin(spelling_room_form::kChallengeTargets), std::end(spelling_room_form::kChallengeTargets));
        // indexOf gives -1 for a target outside the list; the dropdown then marks index 3, the
        // fourth entry.
        const int index = int(targets.indexOf(m_form.draft.challengeTarget));
        DropdownDialog{.anchorContext = field,
                       .selectedIndex = index >= 0 ? index : 3,
                       .width = field->width() > 0 ? double(field->width()) : 272.0,
                       .items = spelling_room_form::challengeTargetItems(),
                       .onSelected = [this, targets](int chosen) {
                           if (chosen < 0 || chosen >= targets.size()) return;
                           m_form.draft.challengeTarget = targets[chosen];
                           apply();
                       }}
            .show();
    });
    m_challengeRow = labelledRow(QStringLiteral("拼字目标"), m_challengeTarget);
    layout->addWidget(m_challengeRow);

    auto *difficultyBox = new QWidget;
    auto *difficultyLayout = new QHBoxLayout(difficultyBox);
    difficultyLayout->setContentsMargins(0, 0, 0, 0);
    m_difficulty = difficultySelect(
        m_form.difficulty, [](const DropdownField *field) { return field->width() > 0 ? double(field->width()) : 202.0; },
        [this] { apply(); });
    difficultyLayout->addWidget(m_difficulty, 1);
    difficultyLayout->addWidget(link(QStringLiteral("查看关卡"), [this] {
        // Target and difficulty are read at the click, so the preview follows the current choice
        // and not the one at building time.
        previewChallenge(m_form.draft.challengeTarget, m_form.difficulty, false);
    }));
    m_difficultyRow = labelledRow(QStringLiteral("闯关难度"), difficultyBox);
    layout->addWidget(m_difficultyRow);

    auto *typeBox = new QWidget;
    auto *typeLayout = new QHBoxLayout(typeBox);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    typeLayout->setSpacing(10);
    const QStringList types{QStringLiteral("单人房间"), QStringLiteral("多人房间")};
    for (int i = 0; i < types.size(); ++i) {
        // As with the modes, the type is the index plus one: 1 is the single room, 2 the room for
        // several.
        auto *pill = new SpellingFormPill(types[i], [this, i] { changeRoomType(i + 1); });
        m_typePills << pill;
        typeLayout->addWidget(pill);
    }
    typeLayout->addStretch(1);
    layout->addWidget(labelledRow(QStringLiteral("房间类型"), typeBox));

    // The form keeps the count as typed text; selectInviteFriends() turns it into a number when it
    // needs one.
    m_members = numberField(QString(), 3, [this](const QString &text) { m_form.maxUserCount = text; });
    m_members->setObjectName(QStringLiteral("spellingCreateMembers"));
    layout->addWidget(labelledRow(QStringLiteral("最大人数"), m_members));
    m_autoStart = numberField(QStringLiteral("5-60分钟后(可选)"), 2, [this](const QString &text) { m_form.autoStart = text; });
    layout->addWidget(labelledRow(QStringLiteral("自动开始"), m_autoStart));
    layout->addStretch(1);
    return box;
}

QWidget *SpellingCreateRoomView::buildInfoColumn()
{
    QVBoxLayout *layout = nullptr;
    QWidget *box = sectionColumn(QStringLiteral("房间信息"), &layout);
    const RoomInfoFields info = addRoomInfoFields(layout, m_form.name, m_form.remark, m_form.password);
    m_name = info.name;
    m_remark = info.remark;
    m_password = info.password;

    auto *switchBox = new QWidget;
    auto *switchLayout = new QHBoxLayout(switchBox);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    m_midJoin = new CustomSwitch({.onChanged = [this](bool on) { m_form.allowMidJoin = on; }});
    switchLayout->addWidget(m_midJoin);
    switchLayout->addStretch(1);
    m_midJoinRow = labelledRow(QStringLiteral("中途加入"), switchBox);
    layout->addWidget(m_midJoinRow);

    auto *invite = new CreateInviteRow([this] { selectInviteFriends(); });
    auto *inviteLayout = new QHBoxLayout(invite);
    inviteLayout->setContentsMargins(0, 0, 0, 0);
    // Starts empty; apply() writes the prompt or the number chosen.
    m_inviteText = PlainTextLabel::create(QString(), ThemeUtil::uiFont(14), ThemeUtil::titleColor());
    inviteLayout->addWidget(m_inviteText, 1);
    inviteLayout->addWidget(PlainTextLabel::create(QStringLiteral("›"), ThemeUtil::uiFont(16), ThemeUtil::subtitleColor()));
    m_inviteRow = labelledRow(QStringLiteral("邀请好友"), invite);
    layout->addWidget(m_inviteRow);
    layout->addStretch(1);
    return box;
}

// Goes one way, from m_form to the widgets, and can be repeated at will. Whoever changes m_form in
// code must call it afterwards, or the screen keeps the old state.
void SpellingCreateRoomView::apply()
{
    for (int i = 0; i < m_modePills.size(); ++i) m_modePills[i]->setSelected(m_form.mode == i + 1);
    for (int i = 0; i < m_typePills.size(); ++i) m_typePills[i]->setSelected(m_form.roomType == i + 1);
    const bool challenge = m_form.mode == 3;
    m_targetRow->setVisible(!challenge);
    m_challengeRow->setVisible(challenge);
    m_difficultyRow->setVisible(challenge);
    m_midJoinRow->setVisible(!challenge);
    m_inviteRow->setVisible(m_form.roomType == 2);
    // In challenge mode the target field is hidden and left as it is, so the draft is asked for a
    // text only in modes 1 and 2.
    if (!challenge) {
        m_target->setPlaceholderText(spelling_room_form::targetHint(m_form.mode));
        const QString text = m_form.draft.textForMode(m_form.mode);
        // QLineEdit::setText moves the cursor to the end and drops the selection and undo history
        // even for equal text, so it is called only on a difference. setIfChanged below does the
        // same for the other fields.
        if (m_target->text() != text) m_target->setText(text);
    }
    m_challengeTarget->setText(QString::number(m_form.draft.challengeTarget) + QStringLiteral("字"));
    m_difficulty->setText(roomChallengeDifficultyName(m_form.difficulty));
    m_members->setPlaceholderText(m_form.memberHint());
    // A single room leaves no member count to choose, so the field can be read but not edited.
    m_members->setReadOnly(m_form.roomType == 1);
    const auto setIfChanged = [](QLineEdit *field, const QString &text) {
        if (field->text() != text) field->setText(text);
    };
    setIfChanged(m_members, m_form.maxUserCount);
    setIfChanged(m_autoStart, m_form.autoStart);
    setIfChanged(m_name, m_form.name);
    setIfChanged(m_remark, m_form.remark);
    setIfChanged(m_password, m_form.password);
    m_midJoin->setValue(m_form.allowMidJoin);
    m_inviteText->setText(m_form.invited.isEmpty() ? QStringLiteral("选择互关好友")
                                                   : QStringLiteral("已选择%1位").arg(m_form.invited.size()));
    // While a request runs, both buttons lose their handlers, so neither a second create nor a
    // cancel can start. The frame's own close control still works, which is why the view can
    // vanish before the reply.
    m_cancelButton->setOnPressed(m_creating ? std::function<void()>{} : [this] { if (m_close) m_close(); });
    m_createButton->setOnPressed(m_creating ? std::function<void()>{} : [this] { createRoom(); });
    m_createButton->setLabel(m_creating ? QStringLiteral("创建中") : QStringLiteral("创建"));
}

void SpellingCreateRoomView::changeMode(int mode)
{
    if (mode == m_form.mode) return;
    // The field with the focus may sit in a row that apply() is about to hide; it should not keep
    // the keyboard.
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    // The mode changes before apply() sets the target text, so an edit callback fired by that
    // files the text under the new mode and leaves the old draft alone.
    m_form.mode = mode;
    apply();
}

void SpellingCreateRoomView::changeRoomType(int type)
{
    if (type == m_form.roomType) return;
    // The form makes the change itself; apply() then shows its member text, hint and lock, and
    // shows or hides the invite row.
    m_form.changeRoomType(type);
    apply();
}

void SpellingCreateRoomView::selectInviteFriends()
{
    const qint64 n = spelling_room_form::parseInt(m_form.maxUserCount);
    // The author takes one place, so a room needs at least two members before anyone can be
    // invited.
    if (n <= 1) {
        SpellingLogic::toast(QStringLiteral("请先设置多人房间的最大人数"));
        return;
    }
    // A limit of 5 members leaves 4 friends to choose. The minimum is taken in 64 bits before
    // narrowing, so a huge typed number cannot overflow the int.
    const int limit = int(std::min<qint64>(n - 1, spelling_room_form::kMaxMembers));
    // If the limit was lowered after choosing, only the first friends that still fit are
    // preselected: with 6 chosen and 5 members now, the first 4. m_form.invited itself stays
    // unchanged until the picker answers.
    const QList<CircleAuthorEntity> preselected = m_form.invited.mid(0, limit);
    std::weak_ptr<bool> alive = m_alive;
    auto done = [this, alive](std::optional<QList<CircleAuthorEntity>> chosen) {
        // The picker may answer after the form has gone, so the flag is tested before `this` is
        // used. No list means cancelled and keeps the earlier choice; an empty list is an answer
        // and clears it.
        if (alive.expired() || !chosen) return;
        m_form.invited = *chosen;
        apply();
    };
    if (const auto &picker = createPickerSlot()) {
        picker(preselected, limit, done);
        return;
    }
    SpellingFriendPickerDialog::show(preselected, limit, done);
}

void SpellingCreateRoomView::createRoom()
{
    // startSending gets the busy flag and the result of the validation; if it declines, nothing is
    // sent.
    if (!startSending(m_creating, m_form.validate())) return;
    // Shows the busy state and empties the button handlers before the request starts.
    apply();
    QPointer<SpellingCreateRoomView> view(this);
    std::weak_ptr<bool> alive = m_alive;
    // The lambda captures nothing on purpose. Captures live in the lambda object, which is gone
    // when createRoom() returns, while parameters are kept in the coroutine frame until the task
    // ends.
    auto sending = [](core::Json body, std::weak_ptr<bool> alive, QPointer<SpellingCreateRoomView> view,
                      std::function<void(const RoomEntity &)> onCreated) -> QCoro::Task<> {
        QCoro::Task<> create = sendCreate(std::move(body), alive, view, std::move(onCreated));
        co_await std::move(create);
        // After a refusal the dialog is still open and the buttons must work again. After a
        // success the view has normally gone with the dialog, and this is skipped.
        if (!alive.expired() && view) view->finishCreate(true);
    };
    // The body is built from the form here, so edits made while the request runs do not change
    // what is sent.
    core::spawnDetached(sending(m_form.body(DeviceUtil::instance().deviceUuid()), alive, view, m_onCreated),
                        QStringLiteral("SpellingCreateRoom.create"));
}

// Ends the busy state after a refusal as well as a success; apply() then gives both buttons their
// handlers and the create label back.
void SpellingCreateRoomView::finishCreate(bool)
{
    m_creating = false;
    apply();
}
