/*
 * Builds the device list dialog: a panel with one card for each device, whose menu leads to a
 * rename or a delete dialog. The panel draws what the shared logic object holds and rebuilds its
 * cards when the logic reports a change, while the dialogs send their operations back to the
 * logic. The logic is held by shared pointer in the panel, the menu actions and the dialog
 * callbacks, so an operation can still start after the panel has gone. Opening the dialog creates
 * the logic, shows the panel and then starts loading.
 */
#include "pages/account/devices/edit_device_dialog.h"

#include "core/async.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/custom_popover_menu.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/svg_asset_widget.h"
#include "widget/ui_style.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

namespace {

// Dismissal is a coroutine but the card wants a plain callback, so the task is detached and the
// string labels it.
void closeTopDialog()
{
    core::spawnDetached(DialogLayer::dismiss(), QStringLiteral("EditDeviceDialog.close"));
}

// The round platform badge.
class DeviceBadge : public QWidget {
public:
    DeviceBadge(const QString &icon, bool active) : m_active(active)
    {
        setFixedSize(46, 46);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *svg = new SvgAssetWidget({.assetPath = icon, .width = 24, .color = QColor(Qt::white)});
        layout->addWidget(svg, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a pen the ellipse is pure fill, with no outline around the badge.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_active ? UiStyle::accentColor() : ThemeUtil::disabledTextColor());
        painter.drawEllipse(rect());
    }

private:
    bool m_active;
};

} // namespace

// ---- card ----

DeviceCard::DeviceCard(const DeviceEntity &device, std::function<void(QWidget *)> onMenu, QWidget *parent)
    : QWidget(parent), m_device(device), m_icon(EditDeviceLogic::platformIcon(device.platform))
{
    setObjectName(QStringLiteral("deviceCard"));
    setFixedHeight(70);
    // Exactly "1" means active; an absent status becomes an empty string and is drawn greyed out.
    const bool active = device.status.value_or(QString()) == QLatin1String("1");
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 8, 0);
    layout->setSpacing(10);
    layout->addWidget(new DeviceBadge(m_icon, active));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Together with the stretch after the labels, this keeps the name centred vertically, with or
    // without the extra line that marks the current device.
    texts->addStretch();
    auto *name = new QLabel;
    PlainTextLabel::makePlain(name);
    name->setText(device.name.value_or(QString()));
    QFont nameFont = name->font();
    nameFont.setPixelSize(14);
    name->setFont(nameFont);
    name->setStyleSheet(QStringLiteral("color: %1;").arg((active ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor()).name()));
    texts->addWidget(name);
    if (EditDeviceLogic::isCurrent(device)) {
        m_current = new QLabel(QStringLiteral("本机"));
        QFont small = m_current->font();
        small.setPixelSize(11);
        m_current->setFont(small);
        m_current->setStyleSheet(QStringLiteral("color: %1;").arg(UiStyle::accentColor().name()));
        texts->addWidget(m_current);
    }
    texts->addStretch();
    layout->addLayout(texts, 1);
    m_menu = new MouseHover({.cursor = Qt::PointingHandCursor});
    m_menu->setObjectName(QStringLiteral("deviceMenu"));
    m_menu->setFixedSize(30, 30);
    auto *menuLayout = new QHBoxLayout(m_menu);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    auto *more = new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/more.svg"), .width = 18, .color = ThemeUtil::subtitleColor()});
    // Lets the press fall through the icon to the button, which holds the tap handler.
    more->setAttribute(Qt::WA_TransparentForMouseEvents);
    menuLayout->addWidget(more, 0, Qt::AlignCenter);
    MouseHover *anchor = m_menu;
    // Passes the button itself, so the popover can be anchored to this card. An empty `onMenu`
    // makes the tap do nothing.
    m_menu->setOnTap([onMenu = std::move(onMenu), anchor](MouseHover *, QPoint) {
        if (onMenu) onMenu(anchor);
    });
    layout->addWidget(m_menu);
}

// A plain QWidget subclass has no rounded background of its own, so it is painted here beneath the
// child widgets.
void DeviceCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeUtil::pageBgColor());
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

// ---- panel ----

EditDevicePanel::EditDevicePanel(std::shared_ptr<EditDeviceLogic> logic, QWidget *parent)
    : AccountDialogCard(closeTopDialog, parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("editDeviceDialog"));
    setMaxCardWidth(400);
    // The cast drops any fraction: a limit of 600.8 becomes 600, never above the limit.
    setMaximumHeight(int(PcScreenUtil::instance().dialogMaxHeight()));
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("设备管理"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeUtil::titleColor().name()));
    titleRow->addWidget(title);
    m_tips = new MouseHover({.cursor = Qt::PointingHandCursor, .onTap = [](MouseHover *, QPoint) { showDeviceTipsDialog(); }});
    m_tips->setObjectName(QStringLiteral("deviceTips"));
    m_tips->setFixedSize(24, 24);
    auto *tipsLayout = new QHBoxLayout(m_tips);
    tipsLayout->setContentsMargins(0, 0, 0, 0);
    auto *warning = new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/warning.svg"), .width = 16, .color = ThemeUtil::subtitleColor()});
    warning->setAttribute(Qt::WA_TransparentForMouseEvents);
    tipsLayout->addWidget(warning, 0, Qt::AlignCenter);
    titleRow->addWidget(m_tips);
    titleRow->addStretch();
    body()->addLayout(titleRow);
    body()->addSpacing(16);

    auto *scroll = new QScrollArea;
    // The content follows the viewport's width, which suits the disabled horizontal bar: cards are
    // laid out to the visible width instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("deviceList"));
    content->setAutoFillBackground(false);
    // The id selector confines the transparent background to this widget; a bare rule would also
    // reach the cards and labels inside it.
    content->setStyleSheet(QStringLiteral("#deviceList { background: transparent; }"));
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(10);
    // Stays last in the layout, since apply() inserts cards before it. With two cards they take
    // indexes 0 and 1 and the stretch moves to 2, which keeps a short list at the top.
    m_list->addStretch();
    scroll->setWidget(content);
    scroll->setMinimumHeight(320);
    body()->addWidget(scroll, 1);

    // The callback captures the raw `this`, so the destructor has to remove it. The apply() that
    // follows draws whatever the logic already holds, as setting a callback is no request for a
    // redraw.
    m_logic->setOnChanged([this] { apply(); });
    apply();
}

// The callback is cleared before close(), so a change reported while closing cannot reach a panel
// under destruction. The dialog's dismiss handler calls close() as well, so close() has to
// tolerate being called twice.
EditDevicePanel::~EditDevicePanel()
{
    m_logic->setOnChanged(nullptr);
    m_logic->close();
}

// Rebuilds all cards instead of comparing old and new, so a card never has to update its device.
void EditDevicePanel::apply()
{
    for (DeviceCard *card : m_cards) {
        m_list->removeWidget(card);
        // Deletion waits for the event loop, as the change may have been set off from a card's own
        // handler. Hiding removes the card from view at once, so old and new cards do not overlap
        // meanwhile.
        card->hide();
        card->deleteLater();
    }
    // Must happen before the refill: the next apply() would otherwise touch cards already deleted.
    m_cards.clear();
    int position = 0;
    for (const DeviceEntity &device : m_logic->devices()) {
        // `device` is captured by value because the loop reference points into the logic's list,
        // which can change while the card is on screen.
        auto *card = new DeviceCard(device, [this, device](QWidget *anchor) { showMenu(device, anchor); });
        m_list->insertWidget(position++, card);
        m_cards << card;
    }
}

void EditDevicePanel::showMenu(const DeviceEntity &device, QWidget *anchor)
{
    // The actions capture this local copy and not `this`: the popover may still be open when the
    // panel is destroyed.
    const std::shared_ptr<EditDeviceLogic> logic = m_logic;
    CustomPopoverMenu{.items = {{.title = QStringLiteral("修改备注"),
                                 .onTap = [logic, device] { showModifyDeviceDialog(logic, device); }},
                                {.title = QStringLiteral("删除设备"),
                                 .color = UiStyle::redAccentColor(),
                                 .onTap = [logic, device] { showDeleteDeviceDialog(logic, device); }}},
                      .anchorContext = anchor,
                      .itemHeight = CustomPopoverMenu::kItemHeight,
                      .width = CustomPopoverMenu::kMinWidth}
        .show();
}

// `device` is the snapshot taken when the card was built, so the field starts with the name shown
// on that card. Spaces are accepted within a name, but an empty one is refused.
void EditDevicePanel::showModifyDeviceDialog(std::shared_ptr<EditDeviceLogic> logic, const DeviceEntity &device)
{
    SingleFieldDialog{.title = QStringLiteral("修改设备名称"),
                      .initialText = device.name.value_or(QString()),
                      .hintText = QStringLiteral("请输入设备备注"),
                      .confirmText = QStringLiteral("确定"),
                      .maxLength = EditDeviceLogic::kNameMaxLength,
                      .storageKey = QStringLiteral("tb_book.name"),
                      .forbidSpaces = false,
                      .allowEmpty = false,
                      .onConfirm =
                          [logic, device](const QString &name) {
                              core::spawnDetached(logic->_modifyDevice(device, name), QStringLiteral("EditDeviceDialog.rename"));
                          }}
        .show();
}

// A click on the mask does not close the question, so a stray click is not taken for an answer.
// The deletion starts from the confirm callback alone; cancelling has no callback here.
void EditDevicePanel::showDeleteDeviceDialog(std::shared_ptr<EditDeviceLogic> logic, const DeviceEntity &device)
{
    CustomAlertDialog{.title = QStringLiteral("删除设备"),
                      .content = QStringLiteral("删除设备后，被删除的设备需要重新登陆才能同步数据，是否确认删除？"),
                      .cancelText = QStringLiteral("取消"),
                      .confirmText = QStringLiteral("确定"),
                      .onConfirm =
                          [logic, device] {
                              core::spawnDetached(logic->_deleteDevice(device), QStringLiteral("EditDeviceDialog.delete"));
                          },
                      .clickMaskDismiss = false}
        .show();
}

// Purely informative: one button, no callback, and no use of the panel's state, which is why the
// tips icon can call it without capturing anything.
void EditDevicePanel::showDeviceTipsDialog()
{
    CustomAlertDialog{.title = QStringLiteral("登录设备"),
                      .content = QStringLiteral("系统会限制同时登陆的设备数量，后登录的设备会自动顶下之前登录的设备，被顶下的设备需要重新登陆后才可以使用同步数据功能"),
                      .confirmText = QStringLiteral("知道了"),
                      .clickMaskDismiss = false,
                      .hideCancel = true}
        .show();
}

DialogHandle EditDeviceDialog::show() const
{
    const std::shared_ptr<EditDeviceLogic> logic = EditDeviceLogic::create();
    DialogHandle handle = DialogLayer::show({
        .builder = [logic](const DialogHandle &) -> QWidget * { return new EditDevicePanel(logic); },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .clickMaskDismiss = false,
        .onDismiss = [logic] { logic->close(); },
    });
    // Loading starts after the dialog is requested. The order is not critical for the list: a
    // result that comes before the panel exists is picked up by the apply() in its constructor,
    // and a later one arrives through the change callback.
    logic->load();
    return handle;
}
