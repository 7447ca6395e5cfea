#include "pages/account/profile/edit_user_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "utils/city_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/decoration/decoration_dialog.h"
#include "widget/dialog/select_city_dialog.h"
#include "widget/dialog/select_date_dialog.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/dialog/single_selection_dialog.h"
#include "widget/image/image_crop_dialogs.h"
#include "widget/settings_list_item_widget.h"
#include "widget/user/user_avatar_with_frame.h"
#include "widget/user/user_nickname.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

namespace {

QString editUserTag()
{
    return QString::fromLatin1(EditUserDialog::kTag);
}

// The room a value has beside its row's title and button while the list scrolls: the
// card's 318 of content, less the scroll bar, the 80 of the title, the gaps (20 and 10)
// and the 76 of the button. A wider value would push the button under the scroll bar.
constexpr int kProfileValueWidth = 118;

QLabel *profileValueLabel(const QString &text, int maxWidth = -1)
{
    auto *label = new QLabel;
    PlainTextLabel::makePlain(label);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeUtil::subtitleColor().name()));
    const int width = maxWidth > 0 ? maxWidth : kProfileValueWidth;
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
    label->setMaximumWidth(width);
    label->setToolTip(PlainTextLabel::toolTip(text));
    return label;
}

} // namespace

EditUserPanel::EditUserPanel(std::shared_ptr<EditUserLogic> logic, QWidget *parent)
    : AccountDialogCard([] { core::spawnDetached(DialogLayer::dismiss(editUserTag()), QStringLiteral("EditUserDialog.close")); },
                        parent),
      m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("editUserDialog"));
    setMaxCardWidth(400);
    setMaximumHeight(int(PcScreenUtil::instance().dialogMaxHeight()));
    auto *title = new QLabel(QStringLiteral("个人资料"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeUtil::titleColor().name()));
    body()->addWidget(title);
    body()->addSpacing(12);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("profileContent"));
    content->setStyleSheet(QStringLiteral("#profileContent { background: transparent; }"));
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    scroll->setWidget(content);
    scroll->setMinimumHeight(420);
    body()->addWidget(scroll, 1);

    const std::weak_ptr<EditUserLogic> weak = m_logic;
    m_logic->setCropper([weak](QByteArray bytes) {
        ImageCropScaleDialog{.bytes = bytes,
                             .ratio = 1,
                             .onResult =
                                 [weak](const QByteArray &jpeg) {
                                     if (auto l = weak.lock())
                                         core::spawnDetached(l->uploadAvatar(jpeg), QStringLiteral("EditUserDialog.avatar"));
                                 }}
            .show();
    });
    m_logic->setOnChanged([this] { rebuild(); });
    m_userInfo = eventBus.on<UserInfoUpdatedEvent>([this](const UserInfoUpdatedEvent &) { rebuild(); });
    rebuild();
}

EditUserPanel::~EditUserPanel()
{
    m_userInfo.cancel();
    m_logic->setOnChanged(nullptr);
    m_logic->setCropper(nullptr);
    m_logic->close();
}

QString EditUserPanel::valueOf(const QString &title) const
{
    return m_values.value(title);
}

QAbstractButton *EditUserPanel::actionOf(const QString &title) const
{
    SettingsListItemWidget *row = m_rows.value(title);
    return row ? row->button() : nullptr;
}

void EditUserPanel::rebuild()
{
    for (QWidget *w : m_built) {
        m_content->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    m_built.clear();
    m_rows.clear();
    m_values.clear();
    const std::optional<UserEntity> &user = Account::instance().user();
    const std::shared_ptr<EditUserLogic> logic = m_logic;

    m_avatar = new MouseHover({.cursor = Qt::PointingHandCursor, .onTap = [logic](MouseHover *, QPoint) {
                                   core::spawnDetached(logic->_showSelectPhotoOriginal(), QStringLiteral("EditUserDialog.pick"));
                               }});
    m_avatar->setObjectName(QStringLiteral("profileAvatar"));
    m_avatar->setFixedSize(88, 88);
    auto *avatarLayout = new QHBoxLayout(m_avatar);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    auto *avatar = new UserAvatarWithFrame(user ? user->avatar.value_or(QString()) : QString(), 74, 1.18);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatarLayout->addWidget(avatar, 0, Qt::AlignCenter);
    auto *avatarRow = new QWidget;
    auto *avatarRowLayout = new QVBoxLayout(avatarRow);
    avatarRowLayout->setContentsMargins(0, 8, 0, 8);
    avatarRowLayout->addWidget(m_avatar, 0, Qt::AlignHCenter);
    auto *hint = new QLabel(QStringLiteral("点击上传/修改头像"));
    QFont small = hint->font();
    small.setPixelSize(12);
    hint->setFont(small);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeUtil::subtitleColor().name()));
    avatarRowLayout->addWidget(hint, 0, Qt::AlignHCenter);
    m_content->addWidget(avatarRow);
    m_built << avatarRow;

    const auto addRow = [this](const QString &title, const QString &valueText, QWidget *value, const QString &action,
                               std::function<void()> onAction) {
        SettingsListItemWidget::Params params{.title = title, .content = value};
        if (!action.isEmpty()) {
            params.buttonText = action;
            params.onTap = std::move(onAction);
        }
        auto *row = new SettingsListItemWidget(std::move(params));
        m_content->addWidget(row);
        m_built << row;
        m_rows.insert(title, row);
        m_values.insert(title, valueText);
    };
    const QString id = EditUserLogic::idText(user);
    addRow(QStringLiteral("ID"), id, profileValueLabel(id), QString(), {});
    const QString nick = user ? user->nick.value_or(QString()) : QString();
    addRow(QStringLiteral("昵称"), nick,
           new UserNickname({.text = nick, .userId = user ? user->userId : std::nullopt, .currentUser = true}),
           QStringLiteral("修改"), [logic] { showModifyNameDialog(logic); });
    addRow(QStringLiteral("我的装饰"), QStringLiteral("头像框 / 徽章 / 气泡"), profileValueLabel(QStringLiteral("头像框 / 徽章 / 气泡")),
           QStringLiteral("设置"), [] { DecorationDialog(QStringLiteral("avatar_frame")).show(); });
    const QString bio = EditUserLogic::bioText(user);
    addRow(QStringLiteral("个人简介"), bio, profileValueLabel(bio), QStringLiteral("修改"), [logic] { showModifyBioDialog(logic); });
    const QString gender = EditUserLogic::genderText(user);
    addRow(QStringLiteral("性别"), gender, profileValueLabel(gender), QStringLiteral("修改"), [logic] { showModifyGenderDialog(logic); });
    const QString birthday = EditUserLogic::birthday(user).toString(QStringLiteral("yyyy-MM-dd"));
    addRow(QStringLiteral("生日"), birthday, profileValueLabel(birthday), QStringLiteral("修改"),
           [logic] { showModifyBirthdayDialog(logic); });
    const QString city = user ? user->provinceCity.value_or(QString()) : QString();
    addRow(QStringLiteral("所在省市"), city, profileValueLabel(city), QStringLiteral("修改"),
           [logic] { showModifyProvinceCityDialog(logic); });
    auto *end = new QWidget;
    m_content->addWidget(end, 1);
    m_built << end;
}

void EditUserPanel::showModifyNameDialog(std::shared_ptr<EditUserLogic> logic)
{
    const auto &user = Account::instance().user();
    SingleFieldDialog{.title = QStringLiteral("修改昵称"),
                      .initialText = user ? user->nick.value_or(QString()) : QString(),
                      .hintText = QStringLiteral("请输入新的昵称"),
                      .confirmText = QStringLiteral("确定"),
                      .maxLength = EditUserLogic::kNickMaxLength,
                      .storageKey = QStringLiteral("tb_user.nick"),
                      .allowEmpty = false,
                      .onConfirm = [logic](const QString &text) { logic->updateField("nick", text.trimmed().toStdString()); }}
        .show();
}

void EditUserPanel::showModifyBioDialog(std::shared_ptr<EditUserLogic> logic)
{
    const auto &user = Account::instance().user();
    SingleFieldDialog{.title = QStringLiteral("修改个人简介"),
                      .initialText = user ? user->bio.value_or(QString()) : QString(),
                      .hintText = QStringLiteral("请输入个人简介"),
                      .confirmText = QStringLiteral("确定"),
                      .maxLength = EditUserLogic::kBioMaxLength,
                      .storageKey = QStringLiteral("tb_user.bio"),
                      .allowEmpty = true,
                      .onConfirm = [logic](const QString &text) { logic->updateField("bio", text.trimmed().toStdString()); }}
        .show();
}

void EditUserPanel::showModifyGenderDialog(std::shared_ptr<EditUserLogic> logic)
{
    SingleSelectionDialog{.title = QStringLiteral("修改性别"),
                          .items = {QStringLiteral("男"), QStringLiteral("女")},
                          .selectedIndex = EditUserLogic::genderIndex(Account::instance().user()),
                          .onSelected = [logic](int index) { logic->updateField("gender", index == 1 ? "2" : "1"); }}
        .show();
}

void EditUserPanel::showModifyBirthdayDialog(std::shared_ptr<EditUserLogic> logic)
{
    SelectDateDialog{.title = QStringLiteral("修改生日"),
                     .initialDate = EditUserLogic::birthday(Account::instance().user()),
                     .onSelected = [logic](const QDateTime &date) { logic->updateField("birthday", date.toMSecsSinceEpoch()); }}
        .show();
}

void EditUserPanel::showModifyProvinceCityDialog(std::shared_ptr<EditUserLogic> logic)
{
    core::spawnDetached(
        [](std::shared_ptr<EditUserLogic> logic) -> QCoro::Task<> {
            QCoro::Task<> loading = CityUtil::instance().loadProvinceCityList();
            co_await loading;
            if (logic->isClosed()) co_return;
            const auto &user = Account::instance().user();
            SelectCityDialog{.title = QStringLiteral("修改城市"),
                             .initialCity = user ? user->provinceCity.value_or(QString()) : QString(),
                             .onSelected = [logic](const QString &city) { logic->updateField("provinceCity", city.toStdString()); }}
                .show();
        }(logic),
        QStringLiteral("EditUserDialog.city"));
}

DialogHandle EditUserDialog::show() const
{
    if (DialogLayer::isShowing(editUserTag())) return DialogLayer::find(editUserTag());
    const std::shared_ptr<EditUserLogic> logic = EditUserLogic::create();
    return DialogLayer::show({
        .builder = [logic](const DialogHandle &) -> QWidget * { return new EditUserPanel(logic); },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = editUserTag(),
        .clickMaskDismiss = false,
        .onDismiss = [logic] { logic->close(); },
    });
}
