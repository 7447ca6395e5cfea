/*
 * Shows a dialog with type tabs above a scrolling list of decorations that can be put on or taken
 * off. show() creates the logic object, opens the dialog around it and then starts loading, so the
 * dialog is on screen before loading ends. Clicks go to the logic; its change callback asks for a
 * rebuild, which recreates the tabs and the list from the logic's current state. The widgets
 * therefore hold no state of their own beyond hover, and the handlers reach the logic through weak
 * pointers.
 */
#include "widget/decoration/decoration_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/cached_image.h"
#include "widget/decoration/decoration_logic.h"
#include "widget/decoration/user_center_parts.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel *decorLabel(const QString &text, int pixelSize, QColor color, QFont::Weight weight = QFont::Normal)
{
    // Decoration names and descriptions come from the service: shown as plain text.
    return PlainTextLabel::create(text, ThemeUtil::uiFont(pixelSize, weight), color);
}

// One type tab: filled with the title colour when selected, the container colour under
// the pointer.
class DecorationTab : public UserCenterTapWidget {
public:
    // The selected state is fixed at creation; a change of type shows because rebuild() makes new
    // tabs.
    DecorationTab(QString label, bool selected, std::function<void()> onTap)
        : UserCenterTapWidget(std::move(onTap)), m_label(std::move(label)), m_selected(selected)
    {
        setFixedHeight(32);
        setAccessibleName(m_label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Selection outranks hover, so the selected tab looks the same with the pointer on it.
        p.setBrush(m_selected ? ThemeUtil::titleColor() : m_hover ? ThemeUtil::containerColor() : Qt::transparent);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
        p.setPen(m_selected ? ThemeUtil::containerColor() : ThemeUtil::subtitleColor());
        p.setFont(ThemeUtil::uiFont(13, QFont::Medium));
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }
    void enterEvent(QEnterEvent *) override
    {
        m_hover = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hover = false;
        update();
    }

private:
    QString m_label;
    bool m_selected;
    bool m_hover = false;
};

// A rounded card with the soft fill and the accent border, for the rows.
class DecorationRowCard : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(UserCenterColors::accentBorder(), 1));
        p.setBrush(UserCenterColors::softFill());
        // The half-pixel inset keeps the 1-wide border fully inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// Makes a new widget on each call, which lets it be used directly and also be passed to the image
// widgets as their fallback factory.
QWidget *decorSparkleIcon()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/sparkle.svg"), .width = 24,
                                     .color = ThemeUtil::subtitleColor()}),
                 0, Qt::AlignCenter);
    return w;
}

// The 52 × 52 tile with the item's picture (a sparkle when it has none or it fails).
QWidget *decorationTile(const DecorationItemEntity &item)
{
    auto *tile = new QWidget;
    tile->setFixedSize(52, 52);
    auto *l = new QVBoxLayout(tile);
    l->setContentsMargins(0, 0, 0, 0);
    const QString url = item.displayUrl();
    if (url.isEmpty()) {
        l->addWidget(decorSparkleIcon());
    } else if (item.itemType == QLatin1String(DecorationType::kBadge)) {
        // Badges are drawn at 40 × 40 in the middle of the tile, by a different image widget from
        // the other types, which may fill the full 52.
        l->addWidget(new DecorationAssetImage({.url = url, .width = 40, .height = 40, .fallback = decorSparkleIcon}), 0,
                     Qt::AlignCenter);
    } else {
        CachedImage::Params p;
        p.url = url;
        p.width = 52;
        p.height = 52;
        p.fit = ImageFit::contain;
        // An empty widget stands in while the picture loads, so the sparkle appears only when
        // loading fails.
        p.placeholder = [] { return new QWidget; };
        p.errorPlaceholder = decorSparkleIcon;
        l->addWidget(new CachedImage(std::move(p)));
    }
    return tile;
}

// Picks one line by priority: the expiry if it is more than blanks, then a non-empty description,
// then the text for permanent validity. An item with both an expiry and a description shows the
// expiry alone.
QString decorationDescriptionLine(const DecorationItemEntity &item)
{
    if (item.expireAt && !item.expireAt->trimmed().isEmpty()) return QStringLiteral("有效期至 ") + *item.expireAt;
    if (item.description && !item.description->isEmpty()) return *item.description;
    return QStringLiteral("永久有效");
}

} // namespace

DecorationDialog::DecorationDialog(QString initialType) : m_initialType(std::move(initialType)) {}

void DecorationDialog::show()
{
    // Shared between the builder closure and the content widget; the load below is started on this
    // same object.
    auto logic = std::make_shared<DecorationLogic>(m_initialType);
    DialogLayer::show({.builder = [logic](const DialogHandle &) { return new DecorationDialogContent(logic); },
                       .maskColor = QColor(0, 0, 0, 64),
                       .tag = QString::fromLatin1(kTag),
                       .clickMaskDismiss = false});
    QCoro::Task<> loading = logic->load();
    core::spawnDetached(std::move(loading), QStringLiteral("DecorationDialog.load"));
}

DecorationDialogContent::DecorationDialogContent(std::shared_ptr<DecorationLogic> logic, QWidget *parent)
    : DialogCard(DecorationDialog::kMaxWidth, parent), m_logic(std::move(logic)), m_deferredRebuild(this, [this] { rebuild(); })
{
    // The card is at most 560 high and at least 300: a limit of 500 gives 500, a limit of 250
    // still gives 300. The shadow margin is then added on both sides.
    const int height = int(std::min(560.0, PcScreenUtil::instance().dialogMaxHeight()));
    setFixedSize(DecorationDialog::kMaxWidth + shadowMargin() * 2, std::max(300, height) + shadowMargin() * 2);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(new UserCenterTopBar(QStringLiteral("我的装饰"), [] {
        QCoro::Task<> closing = DialogLayer::dismiss();
        core::spawnDetached(std::move(closing), QStringLiteral("DecorationDialog.close"));
    }));
    m_tabs = new QWidget;
    auto *tabs = new QHBoxLayout(m_tabs);
    tabs->setContentsMargins(20, 4, 20, 8);
    tabs->setSpacing(8);
    layout->addWidget(m_tabs);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the viewport's width, so rows stretch across it and no horizontal
    // scroll bar is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);
    // Goes through m_deferredRebuild rather than calling rebuild() directly, because tab and
    // button handlers call into the logic, and rebuild() replaces those very widgets.
    m_logic->onChanged = [this] { m_deferredRebuild.request(); };
    // The first build is made directly, so the dialog has its tabs and list before any change is
    // reported.
    rebuild();
}

DecorationDialogContent::~DecorationDialogContent()
{
    // The logic is shared and may outlive this widget, so it is closed explicitly here rather than
    // left to its own destruction.
    m_logic->close();
}

void DecorationDialogContent::rebuild()
{
    // The cast holds because the constructor gives m_tabs a QHBoxLayout; changing that layout
    // means changing this line too.
    auto *tabs = static_cast<QHBoxLayout *>(m_tabs->layout());
    clearLayoutWidgets(tabs);
    for (const DecorationType &type : DecorationType::all()) {
        const QString key = type.key;
        // A weak pointer, so a tab does not keep the logic alive; a tap after the logic has gone
        // does nothing.
        std::weak_ptr<DecorationLogic> weak = m_logic;
        tabs->addWidget(new DecorationTab(type.name, key == m_logic->selectedType(), [weak, key] {
                            if (auto logic = weak.lock()) logic->selectType(key);
                        }),
                        1);
    }

    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(20, 4, 20, 20);
    list->setSpacing(10);
    const QString typeName = DecorationType::nameOf(m_logic->selectedType());
    const QList<DecorationItemEntity> items = m_logic->itemsOfSelectedType();
    // The spinner shows only while nothing at all has been loaded. During a later load the
    // existing items stay visible, and a type without items gets the placeholder instead.
    if (m_logic->isLoading() && m_logic->items().isEmpty()) {
        list->addStretch(1);
        list->addWidget(new AppHudSpinner, 0, Qt::AlignCenter);
        list->addStretch(1);
    } else if (items.isEmpty()) {
        list->addWidget(new EmptyDataPlaceholder(QStringLiteral("暂未获得") + typeName), 1, Qt::AlignCenter);
    } else {
        std::weak_ptr<DecorationLogic> weak = m_logic;
        // Lays out one row: tile, texts, button. The texts take all the spare width, which keeps
        // the buttons lined up at the right edge.
        auto addRow = [&](QWidget *tile, QWidget *texts, UserCenterButton *button) {
            auto *card = new DecorationRowCard;
            auto *row = new QHBoxLayout(card);
            row->setContentsMargins(12, 10, 12, 10);
            row->setSpacing(12);
            row->addWidget(tile);
            row->addWidget(texts, 1);
            row->addWidget(button);
            list->addWidget(card);
        };
        // Taking the type's item off.
        {
            auto *tile = new QWidget;
            tile->setFixedSize(52, 52);
            auto *tl = new QVBoxLayout(tile);
            tl->setContentsMargins(0, 0, 0, 0);
            tl->addWidget(new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/block.svg"), .width = 26,
                                              .color = ThemeUtil::subtitleColor()}),
                          0, Qt::AlignCenter);
            auto *texts = decorLabel(QStringLiteral("不佩戴") + typeName, 14, ThemeUtil::titleColor(), QFont::Medium);
            auto *button = new UserCenterButton(QStringLiteral("取消"), QSize(66, 30));
            button->setObjectName(QStringLiteral("unequip"));
            // Enabled only when an item of this type is worn and no other change is under way.
            button->setEnabled(m_logic->hasEquippedOfSelectedType() && !m_logic->isEquipping());
            QObject::connect(button, &QAbstractButton::clicked, button, [weak] {
                // Id 0 is passed to equip() here to mean wearing nothing, while the item rows pass
                // the item's own id.
                if (auto logic = weak.lock()) core::spawnDetached(logic->equip(0), QStringLiteral("DecorationDialog.unequip"));
            });
            addRow(tile, texts, button);
        }
        for (const DecorationItemEntity &item : items) {
            auto *texts = new QWidget;
            auto *tl = new QVBoxLayout(texts);
            tl->setContentsMargins(0, 0, 0, 0);
            tl->setSpacing(4);
            auto *nameRow = new QHBoxLayout;
            nameRow->setSpacing(6);
            // A missing name and an empty one are both shown as a dash, so the row keeps its name
            // line.
            const QString name = item.itemName && !item.itemName->isEmpty() ? *item.itemName : QStringLiteral("-");
            nameRow->addWidget(decorLabel(name, 14, ThemeUtil::titleColor(), QFont::Medium));
            if (item.equipped) {
                auto *tag = decorLabel(QStringLiteral("使用中"), 10, ThemeUtil::containerColor());
                tag->setObjectName(QStringLiteral("inUse"));
                // A label paints no background by default; this flag makes it fill itself with the
                // palette's Window colour set below.
                tag->setAutoFillBackground(true);
                QPalette pal = tag->palette();
                pal.setColor(QPalette::Window, ThemeUtil::titleColor());
                tag->setPalette(pal);
                tag->setContentsMargins(5, 1, 5, 1);
                nameRow->addWidget(tag);
            }
            // Takes the spare width, so the name and the tag stay together at the left.
            nameRow->addStretch(1);
            tl->addLayout(nameRow);
            auto *description = decorLabel(decorationDescriptionLine(item), 12, ThemeUtil::subtitleColor());
            description->setObjectName(QStringLiteral("description"));
            description->setMaximumWidth(300);
            // The text is cut with the label's own font metrics, to the same 300 as the maximum
            // width, so a long description ends in an ellipsis instead of being clipped.
            description->setText(description->fontMetrics().elidedText(description->text(), Qt::ElideRight, 300));
            tl->addWidget(description);
            auto *button = new UserCenterButton(item.equipped ? QStringLiteral("已佩戴") : QStringLiteral("佩戴"), QSize(66, 30));
            button->setObjectName(QStringLiteral("equip_%1").arg(item.id.value_or(0)));
            // All the wear buttons are disabled while a change is under way, so a second one
            // cannot be started from this list meanwhile. The next rebuild works the state out
            // again.
            button->setEnabled(DecorationLogic::canWear(item) && !m_logic->isEquipping());
            const qint64 id = item.id.value_or(0);
            // The id is captured by value because the item belongs to a list local to rebuild(),
            // which is gone by the time of a click. The button as context ends the connection with
            // it.
            QObject::connect(button, &QAbstractButton::clicked, button, [weak, id] {
                if (auto logic = weak.lock()) core::spawnDetached(logic->equip(id), QStringLiteral("DecorationDialog.equip"));
            });
            addRow(decorationTile(item), texts, button);
        }
        // Pushes the rows to the top when they do not fill the viewport.
        list->addStretch(1);
    }
    m_listBody = body;
    m_scroll->setWidget(body); // deletes the previous body
    body->setAutoFillBackground(false); // setWidget turns it on
}
