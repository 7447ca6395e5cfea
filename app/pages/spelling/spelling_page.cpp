/*
 * Draws the spelling rooms page and turns clicks into calls on its SpellingPageLogic. The
 * constructor builds the top bar and attaches the logic; the stacked area beneath is built by the
 * first showEvent. From then on a state change arrives through onChanged in apply(), which updates
 * the bar, rebuilds the room grid or the joined room's card and picks one of five screens. Dialogs
 * are reached through the Screens callbacks, which withDefaults() fills in where the caller gave
 * none. Room cards hold the logic weakly, so they don't keep it alive.
 */
#include "pages/spelling/spelling_page.h"

#include "core/clock.h"
#include "core/locator.h"
#include "data/account/account.h"
#include "data/http/http_settings.h"
#include "pages/account/login_dialog.h"
#include "pages/spelling/forms/spelling_create_room_dialog.h"
#include "pages/spelling/organizer/spelling_organizer_info_dialog.h"
#include "pages/spelling/rank/spelling_record_dialog.h"
#include "pages/spelling/settings/spelling_setting_dialog.h"
#include "pages/spelling/spelling_logic.h"
#include "pages/spelling/organizer/spelling_organizer_info.h"
#include "pages/spelling/list/room_grid_layout.h"
#include "pages/spelling/list/spelling_room_card.h"
#include "pages/spelling/kit/spelling_room_icons.h"
#include "utils/device_util.h"
#include "utils/theme_util.h"
#include "widget/account/account_refresh_scope.h"
#include "widget/app_jump_util.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/dialog/single_selection_dialog.h"
#include "widget/empty_data_placeholder.h"
#include "widget/plain_text_label.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Below this page width the small top-bar buttons shrink; at exactly 760 they keep their full
// size.
constexpr int kSpellingPageCompactWidth = 760;

// The six digits of a room (its password or its number), then "进入房间".
void askRoomDigits(const QString &title, const QString &hint, std::function<void(const QString &)> onEntered)
{
    SingleFieldDialog{.title = title,
                      .hintText = hint,
                      .confirmText = QStringLiteral("进入房间"),
                      .keyboardType = TextInputType::Number,
                      .maxLength = 6,
                      .storageKey = QStringLiteral("tb_book.name"),
                      .forbidSpaces = false,
                      .allowEmpty = false,
                      .onConfirm = std::move(onEntered)}
        .show();
}

// An action of the top bar: icon and label. The secondary ones are flat and small; the
// main ones share a row in equal parts, tinted in the rooms' blue.
class SpellingTopAction : public QAbstractButton {
public:
    SpellingTopAction(const QString &label, SpellingIcon icon, bool main, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_icon(icon), m_main(main)
    {
        setText(label);
        setAccessibleName(label);
        // The label also serves as identity: actionButton finds a button by it and applyTopBar
        // picks the two to hide by it, so a changed label has to change there too.
        setObjectName(QStringLiteral("spellingAction:") + label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setMinimumWidth(main ? 80 : 0);
        setSizePolicy(main ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setCompact(bool compact)
    {
        if (m_compact == compact) return;
        m_compact = compact;
        // The size hint depends on m_compact and these buttons have a fixed size policy, so the
        // layout must ask again; a repaint alone would leave the old width.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        if (m_main) return {metrics.horizontalAdvance(text()) + 60, 46};
        // Padding, a 16 pixel icon, a gap of 5, the label and padding again, the same figures
        // paintEvent uses. A label 26 wide gives 10 + 16 + 5 + 26 + 10 = 67 at full size; in
        // compact form the same width gives 59.
        const int pad = m_compact ? 6 : 10;
        return {pad + 16 + 5 + metrics.horizontalAdvance(text()) + pad, m_compact ? 28 : 32};
    }

protected:
    QFont labelFont() const
    {
        return ThemeUtil::uiFont(m_main ? 14 : (m_compact ? 12 : 13), m_main ? QFont::Medium : QFont::Normal);
    }
    void enterEvent(QEnterEvent *) override
    {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hovered = false;
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor blue(0x2F, 0x6F, 0xDB);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QFont font = labelFont();
        const QFontMetrics metrics(font);
        if (m_main) {
            QColor fill = blue;
            // Hover or press wins over the theme: 0.18 in both, otherwise 0.16 on dark and 0.08 on
            // light.
            fill.setAlphaF(m_hovered || isDown() ? 0.18 : (ThemeUtil::isDarkMode() ? 0.16 : 0.08));
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(box, 10, 10);
            // An icon of 20, a gap of 8 and the label are centred as one block. In a button 200
            // wide with a label of 56 the block is 84 wide, so the icon starts at 58 and the label
            // at 86.
            const int content = 20 + 8 + metrics.horizontalAdvance(text());
            const double x = box.center().x() - content / 2.0;
            spelling_icons::paint(p, QRectF(x, box.center().y() - 10, 20, 20), m_icon,
                                  ThemeUtil::isDarkMode() ? blue.lighter(150) : blue);
            p.setPen(ThemeUtil::titleColor());
            p.setFont(font);
            p.drawText(QRectF(x + 28, box.top(), content, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
            return;
        }
        if (m_hovered || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(ThemeUtil::isDarkMode() ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 12));
            p.drawRoundedRect(box, 6, 6);
        }
        const int pad = m_compact ? 6 : 10;
        spelling_icons::paint(p, QRectF(pad, box.center().y() - 8, 16, 16), m_icon, ThemeUtil::subtitleColor());
        p.setPen(ThemeUtil::subtitleColor());
        p.setFont(font);
        p.drawText(QRectF(pad + 21, 0, width() - pad - 21, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    SpellingIcon m_icon;
    bool m_main;
    bool m_compact = false;
    bool m_hovered = false;
};

QScrollArea *spellingPageScrollArea(QWidget *content)
{
    auto *area = new QScrollArea;
    // The content takes the width of the viewport, so no horizontal bar is needed. setWidget makes
    // the area the owner of the content; the area itself gets its parent when buildContent adds it
    // to the stack.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    area->setWidget(content);
    return area;
}

} // namespace

// Fills in only the callbacks the caller left empty, so a page can be given its own dialogs one by
// one and use the standard ones for the rest.
SpellingPageLogic::Screens SpellingPage::withDefaults(SpellingPageLogic::Screens s)
{
    if (!s.showLogin) s.showLogin = [] { LoginDialog::show(QString::fromLatin1(LoginDialog::kAccountTag)); };
    if (!s.askPassword) {
        s.askPassword = [](std::function<void(const QString &)> onEntered) {
            askRoomDigits(QStringLiteral("房间密码"), QStringLiteral("请输入房间密码 6位数字"), std::move(onEntered));
        };
    }
    if (!s.askRoomNumber) {
        s.askRoomNumber = [](std::function<void(const QString &)> onEntered) {
            askRoomDigits(QStringLiteral("搜索房间"), QStringLiteral("请输入房间编号"), std::move(onEntered));
        };
    }
    if (!s.askRandomMode) {
        s.askRandomMode = [](std::function<void(int)> onPicked) {
            SingleSelectionDialog{.title = QStringLiteral("请选择房间类型"),
                                  .items = {QStringLiteral("字数模式"), QStringLiteral("时长模式"), QStringLiteral("闯关模式")},
                                  .selectedIndex = 0,
                                  .onSelected = std::move(onPicked)}
                .show();
        };
    }
    if (!s.openCreateRoom) {
        s.openCreateRoom = [](std::function<void(const RoomEntity &)> onCreated) {
            SpellingCreateRoomDialog dialog;
            dialog.onCreated = std::move(onCreated);
            return dialog.show();
        };
    }
    if (!s.openRoomDialog) {
        s.openRoomDialog = [] {
            // The hook is looked up on each call, so it may be set after the page was created.
            // While none is set the call does nothing.
            if (const auto &open = SpellingLogic::hooks().openRoomDialog) open();
        };
    }
    if (!s.openOrganizerInfo) {
        s.openOrganizerInfo = [](const core::Json &info) {
            SpellingOrganizerInfoDialog(SpellingOrganizerInfo::fromJson(info)).show();
        };
    }
    if (!s.openRecords) s.openRecords = [] { SpellingRecordDialog::show(); };
    if (!s.openSettings) s.openSettings = [] { SpellingSettingDialog::show(); };
    if (!s.openRules) {
        s.openRules = [] {
            // The base address is read at each click, so a changed setting takes effect at once.
            // Trailing slashes are cut, however many there are, so that the path is joined with
            // exactly one.
            QString base = HttpSettings::apiBaseUrl();
            while (base.endsWith(QLatin1Char('/'))) base.chop(1);
            return AppJumpUtil::openWebAddress(QUrl(base + QStringLiteral("/spelling-rule.html")));
        };
    }
    return s;
}

SpellingPage::SpellingPage(SpellingPageLogic::Screens screens, QWidget *parent)
    : QWidget(parent), m_logic(SpellingPageLogic::create(withDefaults(std::move(screens))))
{
    setObjectName(QStringLiteral("SpellingPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 0);
    layout->setSpacing(16);
    layout->addWidget(buildTopBar());

    // The content below the bar (placeholders and the two scrolled areas) is built when
    // the page is first shown: at start the rooms tab sits hidden behind the bookshelf.
    m_content = new QStackedWidget;
    layout->addWidget(m_content, 1);

    // Set before attach(), so a change reported while attaching already reaches the page. The
    // apply() after it shows the starting state, which at this point means only the top bar, since
    // the content isn't built.
    m_logic->onChanged = [this] { apply(); };
    m_logic->attach();
    apply();
    // Labels hold their colours in a palette and need new ones. The top-bar buttons read ThemeUtil
    // while painting, so a repaint is enough for them.
    QObject::connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] {
        applyTopBar();
        for (QWidget *child : findChildren<QWidget *>()) child->update();
    });
}

void SpellingPage::buildContent()
{
    // m_loggedOut doubles as the sign that the content exists; showEvent, apply and
    // placeholderText test it too. It is therefore the first widget made here, and a second call
    // builds nothing.
    if (m_loggedOut) return;
    m_loggedOut = new EmptyDataPlaceholder(QStringLiteral("单机模式不能参加拼字"));
    m_empty = new EmptyDataPlaceholder(QStringLiteral("暂无拼字房"));
    // A list that could not be loaded: why, and a reload.
    m_failed = new QWidget;
    m_failed->setObjectName(QStringLiteral("spellingListFailed"));
    auto *failedColumn = new QVBoxLayout(m_failed);
    failedColumn->setSpacing(14);
    failedColumn->addStretch(1);
    m_failedMessage = PlainTextLabel::create(QString(), ThemeUtil::uiFont(14), ThemeUtil::subtitleColor());
    m_failedMessage->setAlignment(Qt::AlignCenter);
    m_failedMessage->setWordWrap(true);
    failedColumn->addWidget(m_failedMessage);
    auto *reload = new DesktopDialogActionButton({.label = QString::fromUtf8(SpellingPageLogic::kReloadText),
                                                  .onPressed = [this] {
                                                      core::spawnDetached(m_logic->refreshWithTip(),
                                                                          QStringLiteral("SpellingPage.reload"));
                                                  },
                                                  .minWidth = 96});
    m_reload = reload;
    failedColumn->addWidget(reload, 0, Qt::AlignHCenter);
    failedColumn->addStretch(1);
    m_activeHolder = new QWidget;
    auto *activeColumn = new QVBoxLayout(m_activeHolder);
    activeColumn->setContentsMargins(0, 0, 0, 18);
    // The stretch fills the space below the card, which rebuildActiveCard inserts at index 0, and
    // so holds the card at the top.
    activeColumn->addStretch(1);
    m_activeArea = spellingPageScrollArea(m_activeHolder);
    m_activeArea->setObjectName(QStringLiteral("spellingActiveRoomArea"));
    m_gridHolder = new QWidget;
    m_gridHolder->setObjectName(QStringLiteral("spellingRoomGrid"));
    m_gridLayout = new RoomGridLayout(m_gridHolder);
    m_gridArea = spellingPageScrollArea(m_gridHolder);
    m_gridArea->setObjectName(QStringLiteral("spellingRoomGridArea"));
    // The stack takes ownership of the five screens. apply() chooses among them by pointer through
    // screenFor, so the order of these calls doesn't matter to it.
    m_content->addWidget(m_loggedOut);
    m_content->addWidget(m_activeArea);
    m_content->addWidget(m_empty);
    m_content->addWidget(m_failed);
    m_content->addWidget(m_gridArea);
}

SpellingPage::~SpellingPage()
{
    // The logic is shared and a task may hold it longer than the page lives, while onChanged holds
    // a bare pointer to the page. Hence the explicit close here.
    m_logic->close();
}

QWidget *SpellingPage::buildTopBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("spellingTopBar"));
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = PlainTextLabel::create(QStringLiteral("拼字房间"), ThemeUtil::uiFont(22, QFont::DemiBold), ThemeUtil::titleColor());
    m_status = PlainTextLabel::create(QString(), ThemeUtil::uiFont(13), ThemeUtil::subtitleColor());
    m_status->setObjectName(QStringLiteral("spellingStatusLine"));
    titles->addWidget(m_title);
    titles->addWidget(m_status);
    row->addLayout(titles);
    row->addStretch(1);
    // Creates a small button, wires it and lists it in m_secondary. updateCompact casts the
    // entries of that list back to SpellingTopAction, so no other kind of button may be put there.
    // The page is the context of the connection, which ends with it.
    const auto secondary = [&](const QString &label, SpellingIcon icon, std::function<void()> action) {
        auto *button = new SpellingTopAction(label, icon, false);
        QObject::connect(button, &QAbstractButton::clicked, this, std::move(action));
        m_secondary << button;
        row->addWidget(button, 0, Qt::AlignTop);
    };
    secondary(QStringLiteral("记录"), SpellingIcon::history, [this] { m_logic->openRecords(); });
    secondary(QStringLiteral("规则"), SpellingIcon::rules, [this] { m_logic->openRules(); });
    secondary(QStringLiteral("设置"), SpellingIcon::settings, [this] { m_logic->openSettings(); });
    secondary(QStringLiteral("刷新"), SpellingIcon::refresh,
              [this] { core::spawnDetached(m_logic->refreshWithTip(), QStringLiteral("SpellingPage.refreshTip")); });
    secondary(QStringLiteral("更多"), SpellingIcon::more,
              [this] { core::spawnDetached(m_logic->loadMoreWithTip(), QStringLiteral("SpellingPage.more")); });
    column->addLayout(row);

    auto *mainRow = new QHBoxLayout;
    mainRow->setSpacing(12);
    const auto main = [&](const QString &label, SpellingIcon icon, std::function<void()> action) {
        auto *button = new SpellingTopAction(label, icon, true);
        QObject::connect(button, &QAbstractButton::clicked, this, std::move(action));
        m_main << button;
        mainRow->addWidget(button, 1);
    };
    main(QStringLiteral("创建房间"), SpellingIcon::add,
         [this] { core::spawnDetached(m_logic->createRoom(), QStringLiteral("SpellingPage.create")); });
    main(QStringLiteral("搜索房间"), SpellingIcon::search, [this] { m_logic->searchRoom(); });
    main(QStringLiteral("自由匹配"), SpellingIcon::shuffle, [this] { m_logic->randomMatch(); });
    main(QStringLiteral("主理等级"), SpellingIcon::premium,
         [this] { core::spawnDetached(m_logic->openOrganizerLevel(), QStringLiteral("SpellingPage.organizer")); });
    column->addLayout(mainRow);
    return bar;
}

QAbstractButton *SpellingPage::actionButton(const QString &label) const
{
    for (QAbstractButton *button : m_secondary + m_main)
        if (button->text() == label) return button;
    return nullptr;
}

QList<SpellingRoomCard *> SpellingPage::cards() const
{
    QList<SpellingRoomCard *> out;
    // Before the first show there is no grid, and the list is empty. Afterwards the cards come in
    // layout order, the order in which rebuildGrid added the rooms.
    if (!m_gridLayout) return out;
    for (int i = 0; i < m_gridLayout->count(); ++i)
        if (auto *card = dynamic_cast<SpellingRoomCard *>(m_gridLayout->itemAt(i)->widget())) out << card;
    return out;
}

QString SpellingPage::placeholderText() const
{
    // This test has to come first: before the content is built both m_loggedOut and the stack's
    // current widget are null, so the comparison below would match and read through a null
    // pointer.
    if (!m_loggedOut) return QString();
    if (m_content->currentWidget() == m_loggedOut) return m_loggedOut->text();
    if (m_content->currentWidget() == m_empty) return m_empty->text();
    if (m_content->currentWidget() == m_failed) return m_failedMessage->text();
    return QString();
}

bool SpellingPage::event(QEvent *event)
{
    // The scope is found by walking up the parents, and at this event the new parent may itself
    // not be in its place yet. The search is therefore posted to run later, with a QPointer
    // because the page may be deleted before that.
    if (event->type() == QEvent::ParentChange) {
        QPointer<SpellingPage> self = this;
        core::Scheduler::instance().post([self] {
            if (self) self->bindScope();
        });
    }
    return QWidget::event(event);
}

void SpellingPage::bindScope()
{
    AccountRefreshScope *scope = AccountRefreshScope::nearest(parentWidget());
    // The same scope again is ignored, as a second connection would call activated() twice for one
    // change.
    if (!scope || scope == m_scope) return;
    m_scope = scope;
    QObject::connect(scope, &AccountRefreshScope::activeChanged, this, [this](bool active) {
        if (active) m_logic->activated();
    });
    // A scope that is already active sends no change for this page to hear, so its state is taken
    // up here.
    if (scope->isActive()) m_logic->activated();
}

void SpellingPage::showEvent(QShowEvent *event)
{
    // The first show builds the content and fills it at once, so the screen matches the logic's
    // state before anything is painted.
    if (!m_loggedOut) {
        buildContent();
        apply();
    }
    // A spontaneous show, such as a window restored by the system, doesn't count as becoming
    // active in the test that follows.
    QWidget::showEvent(event);
    // Without a tab around it (a page shown on its own), being shown is being active.
    if (!event->spontaneous() && !AccountRefreshScope::nearest(parentWidget())) m_logic->activated();
}

void SpellingPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateCompact();
}

void SpellingPage::updateCompact()
{
    const bool compact = width() < kSpellingPageCompactWidth;
    // Buttons are touched only when the width crosses the limit: going from 800 to 700 shrinks
    // them, going on to 650 does nothing.
    if (compact == m_compact) return;
    m_compact = compact;
    for (QAbstractButton *button : std::as_const(m_secondary)) static_cast<SpellingTopAction *>(button)->setCompact(compact);
}

void SpellingPage::apply()
{
    applyTopBar();
    const SpellingPageLogic::Content content = m_logic->content();
    m_shown = content;
    // Not shown yet: the content follows the state when it is built.
    if (!m_loggedOut) return;
    // Only the grid keeps its cards; the active room's card follows the state either way.
    if (content != SpellingPageLogic::Content::grid) m_gridLayout->clearItems();
    // Called for whichever content is shown, because it also removes the card when the joined room
    // is no longer the content. Called for the grid alone or not at all, it would leave an old
    // card behind.
    rebuildActiveCard();
    if (content == SpellingPageLogic::Content::failed)
        m_failedMessage->setText(m_logic->loadError().value_or(QString()));
    if (content == SpellingPageLogic::Content::grid) rebuildGrid();
    // Switched last, when the screen already has its message or cards, so stale content doesn't
    // come into view.
    m_content->setCurrentWidget(screenFor(content));
}

QWidget *SpellingPage::screenFor(SpellingPageLogic::Content content) const
{
    switch (content) {
    case SpellingPageLogic::Content::loggedOut: return m_loggedOut;
    case SpellingPageLogic::Content::activeRoom: return m_activeArea;
    case SpellingPageLogic::Content::failed: return m_failed;
    case SpellingPageLogic::Content::empty: return m_empty;
    case SpellingPageLogic::Content::grid: break;
    }
    return m_gridArea;
}

void SpellingPage::applyTopBar()
{
    m_status->setText(m_logic->statusLine());
    const bool loggedIn = m_logic->isLoggedIn();
    for (QAbstractButton *button : std::as_const(m_secondary)) {
        if (button->text() == QStringLiteral("刷新") || button->text() == QStringLiteral("更多")) button->setVisible(loggedIn);
    }
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_title->setPalette(palette);
    palette = m_status->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::subtitleColor());
    m_status->setPalette(palette);
    // The message has the same colour as the status line and shares its palette. It is null until
    // the content is built, while the bar is already updated.
    if (m_failedMessage) m_failedMessage->setPalette(palette);
}

void SpellingPage::rebuildGrid()
{
    // The cards are made anew on each call, even for unchanged rooms, so nothing may keep a
    // pointer to a card from before. The shadow style is worked out once from the current viewport
    // width and shared by them.
    m_gridLayout->clearItems();
    const QList<RoomEntity> &rooms = m_logic->rooms();
    const bool compactShadow = RoomGridColumns::forWidth(m_gridArea->viewport()->width()).useCompactShadow();
    const std::optional<qint64> userId = Account::instance().userId();
    std::weak_ptr<SpellingPageLogic> weak = m_logic;
    for (const RoomEntity &room : rooms) {
        auto *card = new SpellingRoomCard(room,
                                          {.isJoined = false,
                                           .useCompactShadow = compactShadow,
                                           .userId = userId,
                                           .onJoin =
                                               [weak](const RoomEntity &r) {
                                                   if (const auto logic = weak.lock())
                                                       core::spawnDetached(logic->tryJoinRoom(r),
                                                                           QStringLiteral("SpellingPage.join"));
                                               }},
                                          m_gridHolder);
        m_gridLayout->addWidget(card);
    }
}

void SpellingPage::rebuildActiveCard()
{
    const std::optional<RoomEntity> room =
        m_logic->content() == SpellingPageLogic::Content::activeRoom ? m_logic->activeRoom() : std::nullopt;
    if (!room) {
        if (m_activeCard) {
            // This may run inside the card's own click, when onEnter leads to a state change.
            // deleteLater() lets that handler finish first, and hide() takes the card off the
            // screen until then.
            m_activeCard->hide();
            m_activeCard->deleteLater();
            m_activeCard = nullptr;
        }
        return;
    }
    // A room equal to the one shown keeps its card, so a refresh that brings nothing new doesn't
    // replace a widget the user may be pressing. A difference in what the comparison covers brings
    // a new card.
    if (!m_activeCard || !(m_activeCard->room() == *room)) {
        if (m_activeCard) {
            m_activeCard->hide();
            m_activeCard->deleteLater();
        }
        std::weak_ptr<SpellingPageLogic> weak = m_logic;
        m_activeCard = new SpellingRoomCard(*room,
                                            {.isJoined = true,
                                             .useCompactShadow = true,
                                             .userId = Account::instance().userId(),
                                             .deviceUuid = DeviceUtil::instance().deviceUuid(),
                                             .onEnter =
                                                 [weak] {
                                                     if (const auto logic = weak.lock()) logic->enterActiveRoom();
                                                 }},
                                            m_activeHolder);
        m_activeCard->setMaximumWidth(SpellingRoomCard::kMaxJoinedWidth);
        // Index 0 puts the card above the stretch. The cast relies on buildContent having given
        // m_activeHolder a QVBoxLayout.
        static_cast<QVBoxLayout *>(m_activeHolder->layout())->insertWidget(0, m_activeCard, 0, Qt::AlignHCenter | Qt::AlignTop);
    }
}
