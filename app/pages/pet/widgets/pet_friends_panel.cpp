/*
 * Shows either the mutual friends or the visit records in one scrolling list, with a search field
 * for friends, a gift note bubble and a button that opens the own courtyard. The list logic holds
 * the data and the chosen tab; user actions ask it to load, and its change notice runs rebuild(),
 * which sets the visibility of the parts and then syncs the rows. Tabs are therefore not switched
 * by hand: selectTab() only starts a load. An open note is tied to the position its row had on
 * opening, so tab switches, scrolling, visits and rebuilds close it first. On destruction the note
 * and the pending search go before the guard, and the guard before the logic it queries.
 */
#include "pages/pet/widgets/pet_friends_panel.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/logics/pet_coordinator_api.h"
#include "pages/pet/logics/pet_dialog_session.h"
#include "pages/pet/logics/pet_social_settings_save.h"
#include "pages/pet/utils/pet_social_format.h"
#include "pages/pet/utils/pet_wardrobe_rules.h"
#include "pages/pet/utils/pet_window_insets.h"
#include "pages/pet/widgets/pet_kit_controls.h"
#include "pages/pet/widgets/pet_scene_kit.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Colours are read from the scene palette once, at creation, so a label does not follow a later
// palette change until it is built again.
QLabel *petFriendsText(const QString &text, int pixelSize, bool muted, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel;
    PlainTextLabel::makePlain(label);
    label->setText(text);
    label->setFont(ThemeUtil::uiFont(pixelSize, weight));
    QPalette palette = label->palette();
    const PetScenePalette colours = PetScenePalette::current();
    palette.setColor(QPalette::WindowText, muted ? colours.mutedInk() : colours.ink());
    label->setPalette(palette);
    return label;
}

// A one-line label that cuts its text with "…" at whatever width it gets.
class PetElidedLabel : public QLabel {
public:
    // The constructor sets the whole text; the cut happens in resizeEvent, once a width is known.
    // The Ignored horizontal policy keeps a long nick from widening its row, and it also means
    // that replacing the text during a resize does not ask for a new width.
    PetElidedLabel(const QString &text, int pixelSize, bool muted, QFont::Weight weight = QFont::Normal)
        : m_full(text)
    {
        PlainTextLabel::makePlain(this);
        setFont(ThemeUtil::uiFont(pixelSize, weight));
        QPalette palette = this->palette();
        const PetScenePalette colours = PetScenePalette::current();
        palette.setColor(QPalette::WindowText, muted ? colours.mutedInk() : colours.ink());
        setPalette(palette);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(QString());
        setText(text);
    }
    // After a resize text() may hold the shortened form, so the uncut string has to be read from
    // here.
    const QString &fullText() const { return m_full; }

protected:
    // Cuts from m_full rather than from the text on show, so a label that grows gets its lost
    // characters back.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        setText(QFontMetrics(font()).elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// A row's content with a divider line under it.
class PetFriendRowBox : public QWidget {
protected:
    // Fills the bottom pixel row of the box at half opacity: at height 58 that is y = 57. The
    // 10-px bottom margin set in petFriendRow keeps the content clear of it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor line = PetScenePalette::current().line();
        line.setAlphaF(0.5);
        p.fillRect(QRect(0, height() - 1, width(), 1), line);
    }
};

// The shared row: the 38-px avatar (no frame), then the content.
PetPressable *petFriendRow(const QString &avatarUrl, QWidget *content, std::function<void()> onTap)
{
    auto *box = new PetFriendRowBox;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(12);
    AvatarWithFrame::Params avatar;
    avatar.avatarUrl = avatarUrl;
    // An empty URL marks the avatar as unavailable, so the avatar widget is not told to expect a
    // picture.
    avatar.avatarAvailable = !avatarUrl.isEmpty();
    avatar.size = PetFriendsPanel::kAvatarSide;
    // Top alignment keeps the avatar beside the nick when the text next to it wraps to several
    // lines.
    line->addWidget(new AvatarWithFrame(avatar), 0, Qt::AlignTop);
    line->addWidget(content, 1);
    auto *row = new PetPressable(box);
    // Callers pass an empty function for rows that lead nowhere, such as a closed courtyard.
    // Fading is switched off because such a row still carries text that should be readable.
    row->setOnTap(std::move(onTap));
    row->setFadeWhenDisabled(false);
    return row;
}

// An open courtyard gets the "串门" mark, the pet's name and the tap. A closed one gets neither mark
// nor tap, and its second line says so instead of naming the pet.
PetPressable *petFriendTile(const PetFriendEntity &friendEntity, std::function<void()> onTap)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->addWidget(new PetElidedLabel(friendEntity.nick, 14, false, QFont::DemiBold), 1);
    if (friendEntity.open) {
        QLabel *go = petFriendsText(QStringLiteral("串门"), 12, false, QFont::DemiBold);
        go->setMaximumWidth(72);
        top->addWidget(go);
    }
    column->addLayout(top);
    QLabel *second = petFriendsText(friendEntity.open ? friendEntity.petName : QStringLiteral("小院未开放"), 12, true);
    second->setWordWrap(true);
    // Room for two lines at this font; a longer pet name wraps and the rest is not shown, which
    // bounds the row's height.
    second->setMaximumHeight(QFontMetrics(second->font()).lineSpacing() * 2);
    column->addWidget(second);
    PetPressable *row = petFriendRow(friendEntity.avatar, content, friendEntity.open ? std::move(onTap) : nullptr);
    // The spoken label joins the nick and the second line, so it also tells whether the courtyard
    // is open.
    row->setLabel(friendEntity.nick + QStringLiteral("，") + second->text());
    return row;
}

// A gift note in one line: whole when it fits; otherwise cut, with a question mark, and
// the row opens the whole note.
class PetGiftNoteLine : public QWidget {
public:
    // Starts in the "fits" state with the icon hidden. onFits is called on a change of that state,
    // so a note that fits from the start does not trigger it, and the caller's initial setup must
    // already suit a note that fits.
    PetGiftNoteLine(const QString &note, std::function<void(bool fits)> onFits) : m_note(note), m_onFits(std::move(onFits))
    {
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        m_label = petFriendsText(note, 12, false);
        m_label->setObjectName(QStringLiteral("giftNote"));
        // Ignored lets the label shrink below the note's own width; otherwise a long note would
        // stretch the row instead of being cut.
        m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(m_label, 1);
        SvgAssetWidget::Params icon;
        icon.assetPath = QStringLiteral("assets/svgs/question_mark.svg");
        icon.width = 14;
        icon.color = PetScenePalette::current().mutedInk();
        m_icon = new SvgAssetWidget(icon);
        m_icon->setFixedSize(14, 14);
        m_icon->hide();
        line->addWidget(m_icon);
    }
    bool fits() const { return m_fits; }

protected:
    // Decides by the full note against the whole width, since the icon takes no room while hidden.
    // At width 200 a 200-px note is shown whole, while a 230-px one is cut to 180 px: the other 20
    // are the 14-px icon and the 6-px spacing. The maximum with 0 covers widths below 20.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const QFontMetrics metrics(m_label->font());
        const bool fits = metrics.horizontalAdvance(m_note) <= width();
        m_label->setText(fits ? m_note : metrics.elidedText(m_note, Qt::ElideRight, std::max(0, width() - 20)));
        m_icon->setVisible(!fits);
        // Reports on a flip only, so dragging a window edge does not reset the row's label and tap
        // at each step.
        if (fits != m_fits) {
            m_fits = fits;
            if (m_onFits) m_onFits(fits);
        }
    }

private:
    QString m_note;
    std::function<void(bool)> m_onFits;
    QLabel *m_label = nullptr;
    QWidget *m_icon = nullptr;
    bool m_fits = true;
};

// The whole note in a small card.
QWidget *petFriendNoteBubble(const QString &note, int width, int maxHeight)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(petFriendsText(QStringLiteral("赠礼附言"), 14, false, QFont::DemiBold));
    QLabel *text = petFriendsText(note, 12, false);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *card = new PetPaper(inner, QMargins(14, 12, 14, 12), 14, true);
    // The width is fixed so that the note wraps to the span chosen by the placement. The height is
    // only capped, so a short note gets a lower card.
    card->setFixedWidth(width);
    card->setMaximumHeight(maxHeight);
    card->setObjectName(QStringLiteral("friendNote"));
    return card;
}

// Builds nick, time and event text, and for a gift with a note a second pressable nested inside
// the row. That inner row opens the note while the outer one visits the courtyard, so the two taps
// stay separate.
PetPressable *petVisitRecordTile(const PetSocialRecordEntity &record, std::function<void()> onTap,
                                 std::function<void(QWidget *, const QString &)> onNote)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->addWidget(new PetElidedLabel(record.nick, 14, false, QFont::DemiBold), 1);
    QLabel *time = petFriendsText(petsocial::recordTime(record.occurredAt, core::Clock::instance().now()), 12, true);
    time->setMaximumWidth(72);
    top->addWidget(time);
    column->addLayout(top);
    QLabel *text = petFriendsText(petsocial::recordText(record), 12, true);
    text->setWordWrap(true);
    column->addWidget(text);
    if (record.kind == QLatin1String("gift") && !record.giftNote.isEmpty()) {
        // A copy, because the callbacks below outlive the record reference. Inside this block the
        // name hides the label called `text`; the label is meant again after the block.
        const QString text = record.giftNote;
        auto holder = std::make_shared<PetPressable *>(nullptr);
        // The line needs a callback at construction, yet the pressable that the callback changes
        // can only be built around the finished line. The shared holder closes that loop: it is
        // null until the row exists, and the callback returns early while it is.
        auto *line = new PetGiftNoteLine(text, [holder, text, onNote](bool fits) {
            PetPressable *row = *holder;
            if (!row) return;
            // A cut note makes the row at least 48 px high, says in its label that there is more,
            // and gets a tap. When the note fits again after a resize, all three are taken back.
            row->setMinimumHeight(fits ? 0 : 48);
            row->setLabel(fits ? text : QStringLiteral("赠礼附言：%1，查看全文").arg(text));
            row->setOnTap(fits ? std::function<void()>() : std::function<void()>([row, text, onNote] { onNote(row, text); }));
        });
        auto *noteRow = new PetPressable(line);
        noteRow->setFadeWhenDisabled(false);
        noteRow->setObjectName(QStringLiteral("giftNoteRow"));
        *holder = noteRow;
        column->addWidget(noteRow);
    }
    // A record whose user id is 0 or negative gets no tap, so onTap is not run for a visitor who
    // cannot be identified.
    PetPressable *row = petFriendRow(record.avatar, content, record.userId >= 1 ? std::move(onTap) : nullptr);
    row->setLabel(record.nick + QStringLiteral("，") + text->text());
    return row;
}

} // namespace

// Delegates with default services; the main constructor fills in the missing toast and session
// functions.
PetFriendsPanel::PetFriendsPanel(std::function<void(qint64)> onVisit) : PetFriendsPanel(std::move(onVisit), Services()) {}

// Sets up the logic and the guard first, then the widgets, then the subscription, since the button
// handlers and rebuild() use m_logic and rebuild() touches nearly every widget made here.
PetFriendsPanel::PetFriendsPanel(std::function<void(qint64)> onVisit, Services services, QWidget *parent)
    : QWidget(parent), m_onVisit(std::move(onVisit)), m_services(std::move(services))
{
    if (!m_services.toast)
        m_services.toast = [](const QString &text) {
            core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("PetFriendsPanel.toast"));
        };
    // m_services.list is passed as given. The fallback to the account's session generation below
    // is for this panel's own guard.
    m_logic = PetSocialListLogic::create(m_services.list);
    std::function<qint64()> session = m_services.list.session;
    if (!session) session = [] { return Account::instance().sessionGeneration(); };
    // The guard ties a request to both the session generation and the logic's validity. It holds
    // the logic by raw pointer, so it must not be asked again once the logic is gone.
    m_guard = std::make_unique<AccountRequestGuard>(session, [logic = m_logic.get()] { return logic->valid(); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_searchHeader = new QWidget;
    auto *searchLine = new QHBoxLayout(m_searchHeader);
    searchLine->setContentsMargins(18, 10, 18, 10);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("搜索好友"));
    m_search->setFont(ThemeUtil::uiFont(14));
    // Follows the font: a 16-px-high font gives 16 + 24 = 40, while a 10-px one would give 34 and
    // is raised to 38.
    m_search->setMinimumHeight(std::max(38, QFontMetrics(m_search->font()).height() + 24));
    searchLine->addWidget(m_search);
    // textEdited fires for typing but not for setText(), so filling the field from code would not
    // start a search.
    connect(m_search, &QLineEdit::textEdited, this, [this] { searchChanged(); });
    // Enter searches at once. Cancelling the pending delayed search first keeps the same text from
    // being loaded twice.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        m_debounce.cancel();
        core::spawnDetached(m_logic->load(false, m_search->text()), QStringLiteral("PetFriendsPanel.search"));
    });

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No style sheet: under one every widget inside would be polished by the style sheet
    // engine (a shop tab's hundred cards, a long friends list).
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(18, 8, 18, 18);
    column->setSpacing(10);
    // The order in this column is the order on screen: open button, snack line, rows, message,
    // retry, more.
    m_open = new PetGameButton(QStringLiteral("开启我的小院"), [this] { openCourtyard(); }, true);
    column->addWidget(m_open);
    m_snack = petFriendsText(QString(), 12, true);
    m_snack->setWordWrap(true);
    column->addWidget(m_snack);
    // Rows have a layout of their own, so a row appended later still lands above the message and
    // the two buttons.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(0);
    column->addLayout(m_rowsLayout);
    m_note = petFriendsText(QString(), 13, true);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    // load(true) is what the "more" button uses to continue the list. A retry does the same when a
    // page is already loaded; at page 0 it starts the list again.
    m_retry = new PetGameButton(QStringLiteral("重试"), [this] {
        core::spawnDetached(m_logic->load(m_logic->page() > 0), QStringLiteral("PetFriendsPanel.retry"));
    }, false);
    column->addWidget(m_retry);
    m_more = new PetGameButton(QStringLiteral("查看更多"), [this] {
        core::spawnDetached(m_logic->load(true), QStringLiteral("PetFriendsPanel.more"));
    }, false);
    column->addWidget(m_more);
    column->addStretch(1);
    m_scroll->setWidget(body);
    // The bubble is placed from the row's position at opening and does not move with it, so a
    // scroll closes it.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { closeNote(); });
    body->setAutoFillBackground(false); // the panel's paper shows through

    m_tabs = new QWidget;
    auto *tabsLine = new QVBoxLayout(m_tabs);
    tabsLine->setContentsMargins(18, 0, 18, 0);
    // The tabs and the search field sit outside the scroll area and stay in place while the list
    // moves; the scroll area takes the remaining height.
    outer->addWidget(m_tabs);
    outer->addWidget(m_searchHeader);
    outer->addWidget(m_scroll, 1);

    // Subscribes before the first load so that its notices are not missed. The direct rebuild()
    // gives the panel a consistent look before any answer arrives.
    m_subscription = m_logic->listen([this] { rebuild(); });
    // The own courtyard's state (the switches, the snack counters) comes with the home.
    rebuild();
    core::spawnDetached(m_logic->load(), QStringLiteral("PetFriendsPanel.load"));
}

// The bubble lives in the dialog layer and would outlast the panel if it were not closed here. The
// delayed search captures `this`, so it is cancelled before the members go away.
PetFriendsPanel::~PetFriendsPanel()
{
    if (m_noteBubble && m_noteBubble->isOpen()) m_noteBubble->close();
    m_debounce.cancel();
    m_guard->dispose();
    m_logic->dispose();
}

// Null until rebuild() has made a strip with exactly two controls; index 0 is the friends tab,
// index 1 the visit records.
PetPressable *PetFriendsPanel::tab(bool history) const
{
    const auto *tabs = m_tabs->findChild<PetPanelTabs *>();
    return tabs && tabs->tabControls().size() == 2 ? tabs->tabControls()[history ? 1 : 0] : nullptr;
}

// Changes nothing when the tab is already shown. Otherwise it clears what belongs to the old tab,
// then starts a load; the strip and rows follow when the logic reports its change.
void PetFriendsPanel::selectTab(bool history)
{
    if (history == m_logic->showHistory()) return;
    closeNote();
    m_debounce.cancel();
    // The search field is hidden on the records tab, so focus is dropped before it can stay in a
    // hidden field.
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    m_scroll->verticalScrollBar()->setValue(0);
    // Records are loaded without a search. Going back to the friends passes the text still in the
    // field, so the list matches what the user sees there.
    const std::optional<QString> search = history ? std::nullopt : std::optional<QString>(m_search->text());
    core::spawnDetached(m_logic->load(false, search, history), QStringLiteral("PetFriendsPanel.tab"));
}

// Rows hold only the user id and come through here. A tap that arrives after the logic became
// invalid closes the note but does not reach the callback.
void PetFriendsPanel::visit(qint64 userId)
{
    closeNote();
    if (m_logic->valid() && m_onVisit) m_onVisit(userId);
}

QString PetFriendsPanel::openNoteTag() const
{
    return m_noteBubble && m_noteBubble->isOpen() ? m_noteBubble->tag() : QString();
}

// The handle is kept after closing, so isOpen() decides; calling this with no note open does
// nothing.
void PetFriendsPanel::closeNote()
{
    if (m_noteBubble && m_noteBubble->isOpen()) m_noteBubble->close();
}

// Closes the old note, measures the row, asks for a placement, then attaches a new dialog to the
// row. With a hidden row or no placement it stops there, and the old note stays closed.
void PetFriendsPanel::showNote(QWidget *row, const QString &note)
{
    closeNote();
    if (!row || !row->isVisible()) return;
    // The tag is made on the first note and reused by this panel afterwards. The static counter
    // keeps panels apart: the first to open a note takes number 1, the next number 2. When a
    // dialog session exists, the tag it returns is the one used.
    if (m_noteTag.isEmpty()) {
        static quint64 serial = 0;
        const QString tag = QStringLiteral("pet.friends.note.%1").arg(++serial);
        const std::shared_ptr<PetDialogSession> session = PetDialogSession::current();
        m_noteTag = session ? session->own(tag, PetDialogSession::EntryKind::popup) : tag;
    }
    const PetWindowInsets window = PetWindowInsets::of(row);
    // The row's rectangle in window coordinates, the same space as the window size and insets
    // passed along with it.
    const QRectF rect(QPointF(row->mapTo(row->window(), QPoint(0, 0))), QSizeF(row->size()));
    const std::optional<PetHintPlacement> placement = PetHintPlacement::place(window.size, window.insets, window.keyboard, rect);
    if (!placement) return;
    const PetHintPlacement place = *placement;
    // The builder creates the card and targetAdjust needs its height, so both share this pointer.
    // The QPointer inside turns null if the card is deleted, and the height then counts as 0.
    auto bubble = std::make_shared<QPointer<QWidget>>();
    DialogOptions options;
    options.tag = m_noteTag;
    options.maskColor = QColor(Qt::transparent);
    options.clickMaskDismiss = true;
    options.backDismiss = true;
    options.animationMs = (MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation()) ? 0 : 100;
    options.animation = DialogAnimation::Fade;
    options.instantClose = true;
    // The mask closes the bubble outside the panel only: the panel itself stays usable.
    options.maskHole = [panel = QPointer<QWidget>(this)] {
        // Worked out at each call, so a moved or resized panel is followed. A hidden or deleted
        // panel yields an empty rectangle, meaning no hole in the mask.
        if (!panel || !panel->isVisible()) return QRect();
        return QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    };
    options.builder = [note, place, bubble](const DialogHandle &) {
        QWidget *card = petFriendNoteBubble(note, place.width, place.maxHeight);
        *bubble = card;
        return card;
    };
    // Centres `size` on the placed span: with left 20, width 240 and a size 100 wide, x is 20 +
    // 120 - 50 = 90. The card's height is capped at maxHeight before the placement works out the
    // top, as the card itself is capped.
    options.targetAdjust = [place, rect, bubble](QPoint, QSize size) {
        const int height = *bubble ? std::min((*bubble)->sizeHint().height(), place.maxHeight) : 0;
        return QPoint(place.left + place.width / 2 - size.width() / 2, place.top(rect, height) - size.height());
    };
    m_noteBubble = std::make_unique<DialogHandle>(DialogLayer::attach(row, options));
}

void PetFriendsPanel::searchChanged()
{
    // The text is read when the delay ends, not when the key is pressed, so the load uses what the
    // field holds by then.
    m_debounce = core::Scheduler::instance().after(kSearchDebounceMs, [this] {
        core::spawnDetached(m_logic->load(false, m_search->text()), QStringLiteral("PetFriendsPanel.search"));
    }, this);
}

// Does nothing without a home or while another action runs. The settings start from the current
// ones, so switching visits on leaves the other switches as they are.
void PetFriendsPanel::openCourtyard()
{
    PetCoordinatorApi &coordinator = m_logic->coordinator();
    if (!coordinator.home() || coordinator.acting()) return;
    PetSocialSettings settings = PetSocialSettings::of(coordinator.home()->social);
    settings.allowVisits = true;
    core::spawnDetached(petsocial::saveSettings(&coordinator, settings, m_guard->start(), m_services.toast),
                        QStringLiteral("PetFriendsPanel.open"));
}

// Runs after each notice from the logic and once from the constructor. It works from the logic's
// current state alone, so repeated calls are harmless and the order of notices does not matter.
void PetFriendsPanel::rebuild()
{
    closeNote(); // every change of the list closes an open note
    const PetSocialListLogic &logic = *m_logic;
    PetCoordinatorApi &coordinator = logic.coordinator();
    const bool shown = logic.valid() && coordinator.home().has_value();
    const bool history = logic.showHistory();

    // The tab strip is rebuilt only when the shown tab changed.
    auto *tabs = m_tabs->findChild<PetPanelTabs *>();
    // The strip carries the tab it was built for in its "history" property, which is compared with
    // the logic's tab.
    if (!tabs || tabs->property("history").toBool() != history) {
        // The old strip may be running the tap that switched tabs: let it finish first.
        if (tabs) {
            // Detaching at once takes the old strip out of the layout and keeps findChild() from
            // returning it before the deferred deletion. It is hidden first, because a visible
            // widget without a parent would become a window.
            tabs->hide();
            tabs->setParent(nullptr);
            tabs->deleteLater();
        }
        tabs = new PetPanelTabs({{false, QStringLiteral("好友")}, {true, QStringLiteral("来访记录")}}, history,
                                [this](const QVariant &value) { selectTab(value.toBool()); });
        tabs->setProperty("history", history);
        m_tabs->layout()->addWidget(tabs);
    }
    m_tabs->setVisible(shown);
    m_searchHeader->setVisible(shown && !history);
    m_scroll->setVisible(shown);
    // rebuildRows() still runs: with an invalid logic it sees empty lists and removes the old
    // rows. The home must not be read past this point unless `shown` is true.
    if (!shown) {
        rebuildRows();
        return;
    }
    const PetHomeEntity &home = *coordinator.home();
    // Offered on the friends tab while visits are off, and only once the pet has hatched.
    m_open->setVisible(!history && !home.social.allowVisits && home.pet.hatchedAt > 0);
    m_open->setEnabled(!coordinator.acting());
    m_open->pressable()->setOnTap(coordinator.acting() ? std::function<void()>() : [this] { openCourtyard(); });
    m_snack->setVisible(!history);
    m_snack->setText(petsocial::freeSnackLine(home));
    rebuildRows();

    // One message at a time: loading comes before an error, and an error before the empty text.
    // For an empty friends list the text depends on the search field, where spaces alone count as
    // no search.
    const bool empty = history ? logic.records().isEmpty() : logic.friends().isEmpty();
    QString note;
    if (logic.loading()) note = history ? QStringLiteral("正在加载记录…") : QStringLiteral("正在加载好友…");
    else if (!logic.error().isEmpty()) note = logic.error();
    else if (empty) {
        if (history) note = QStringLiteral("还没有来访记录");
        else note = m_search->text().trimmed().isEmpty() ? QStringLiteral("互相关注的好友会出现在这里")
                                                         : QStringLiteral("没有找到好友");
    }
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    m_retry->setVisible(!logic.error().isEmpty());
    // During a retry the old error may still be set, so the button can stay visible; its tap is
    // removed to prevent a second load.
    m_retry->pressable()->setOnTap(logic.loading() ? std::function<void()>() : [this] {
        core::spawnDetached(m_logic->load(m_logic->page() > 0), QStringLiteral("PetFriendsPanel.retry"));
    });
    m_more->setVisible(!logic.loading() && logic.error().isEmpty() && logic.hasMore());
}

// Keeps the longest run of unchanged entries at the top and rebuilds the rest. With A, B, C shown
// and A, B, D, E wanted, `same` is 2: the row of C goes, and D and E are added.
void PetFriendsPanel::rebuildRows()
{
    const PetSocialListLogic &logic = *m_logic;
    const bool history = logic.showHistory();
    // Empty lists for the references below to bind to when the logic is invalid or the other tab
    // is shown.
    static const QList<PetFriendEntity> noFriends;
    static const QList<PetSocialRecordEntity> noRecords;
    const QList<PetFriendEntity> &friends = logic.valid() && !history ? logic.friends() : noFriends;
    const QList<PetSocialRecordEntity> &records = logic.valid() && history ? logic.records() : noRecords;
    const qsizetype count = history ? records.size() : friends.size();
    // Rows that still show the same entry stay; appending a page only adds rows.
    qsizetype same = 0;
    // After a tab switch `same` stays 0 and the whole list is replaced, since the rows of the two
    // tabs are built differently.
    if (history == m_rowsHistory) {
        if (history)
            while (same < count && same < m_shownRecords.size() && records[same] == m_shownRecords[same]) ++same;
        else
            while (same < count && same < m_shownFriends.size() && friends[same] == m_shownFriends[same]) ++same;
    }
    same = std::min(same, m_rows.size());
    while (m_rows.size() > same) {
        // Taken from the end so that the kept rows retain their index. Deletion is deferred, so a
        // row whose tap handler is still running is not destroyed under it.
        PetPressable *row = m_rows.takeLast();
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    // Remembered for the next comparison; entry i here must keep matching m_rows[i]. The list of
    // the other tab is emptied.
    m_rowsHistory = history;
    m_shownFriends = history ? QList<PetFriendEntity>() : friends;
    m_shownRecords = history ? records : QList<PetSocialRecordEntity>();
    for (qsizetype i = same; i < count; ++i) {
        PetPressable *row = nullptr;
        if (history) {
            const PetSocialRecordEntity &record = records[i];
            // The id is copied into the tap handler, because the record reference ends with this
            // call while the row lives on.
            const qint64 userId = record.userId;
            row = petVisitRecordTile(record, [this, userId] { visit(userId); },
                                     [this](QWidget *target, const QString &note) { showNote(target, note); });
        } else {
            const PetFriendEntity &friendEntity = friends[i];
            const qint64 userId = friendEntity.userId;
            row = petFriendTile(friendEntity, [this, userId] { visit(userId); });
        }
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}
