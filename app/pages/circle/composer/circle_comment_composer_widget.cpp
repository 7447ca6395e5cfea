/*
 * Shows one comment composer and turns clicks, focus moves and account events into calls on it.
 * State flows one way: an operation changes the composer, its changed signal reaches
 * _composerChanged(), and apply() writes the new state into the widgets, with the open panel last.
 * The view remembers which panel is wished, which one is on display, and the revision and session
 * generation it last saw; comparing those tells it that a reset or another session happened.
 * listen() ties the view to a composer and has to run after the widgets exist, because apply()
 * touches them.
 */
#include "pages/circle/composer/circle_comment_composer_widget.h"

#include "core/async.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "event/token_invalid_event.h"
#include "pages/circle/composer/circle_comment_composer.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/comments/circle_comment_action.h"
#include "pages/circle/composer/circle_comment_attachments_panel.h"
#include "pages/circle/emoji/circle_comment_emoji_panel.h"
#include "pages/circle/composer/circle_comment_friends_panel.h"
#include "pages/circle/composer/circle_comment_text_binding.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/desktop_editable_text_context_menu.h"

#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QFocusEvent>
#include <QResizeEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kEmotionIcon = QStringLiteral("assets/svgs/comment_emotion.svg");
const QString kKeyboardIcon = QStringLiteral("assets/svgs/comment_keyboard.svg");
const QString kComposerImageIcon = QStringLiteral("assets/svgs/comment_image.svg");
const QString kMentionIcon = QStringLiteral("assets/svgs/comment_mention.svg");
// 18.9 pixels, the least height fittingHeight() counts for one line; a font with a larger line
// spacing replaces it.
constexpr double kFieldLineHeight = 13.5 * 1.4;

// True while a send runs or its outcome is unclear. A repeat must carry the same content, so the
// view then locks the field, the tools and the clearing of the reply target.
bool composerFrozen(const CircleCommentComposer &composer)
{
    return composer.sending() || composer.resultUnconfirmed();
}

} // namespace

// ---- field -----------------------------------------------------------------------------

CircleCommentField::CircleCommentField(QWidget *parent) : QTextEdit(parent)
{
    // Rich text that is pasted or dropped comes in as plain text.
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont font = ThemeUtil::uiFont(14);
    font.setPixelSize(14); // 13.5 in whole pixels
    setFont(font);
    document()->setDocumentMargin(2);
    setCursorWidth(1);
    DesktopEditableTextContextMenu::install(this);
    // The height is fixed, so it has to be set again whenever the text changes; otherwise the
    // field would keep the height of its first text.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { setFixedHeight(fittingHeight()); });
    setFixedHeight(fittingHeight());
}

// Converts the laid-out document height to a line count, clamps it to 1 to 4 and converts back.
// With a line of 18.9 and a margin of 2, a document 38 high gives 34 / 18.9 = 1.80, so 2 lines and
// ceil(37.8 + 4 + 4) = 46 pixels. Beyond four lines the height stays at 84 and the scroll bar
// takes over.
int CircleCommentField::fittingHeight() const
{
    const double docHeight = document()->documentLayout()->documentSize().height();
    const double line = std::max(kFieldLineHeight, QFontMetricsF(font()).lineSpacing());
    // The 0.05 absorbs small layout differences: a text measuring 1.03 lines still counts as one
    // line instead of being rounded up to two.
    const int lines = std::clamp(int(std::ceil((docHeight - 2 * document()->documentMargin()) / line - 0.05)), 1, 4);
    return int(std::ceil(lines * line + 2 * document()->documentMargin() + 4));
}

QSize CircleCommentField::sizeHint() const
{
    return QSize(300, fittingHeight());
}

// The base class handles the event first, so the cursor is active before listeners react. The view
// uses the signal to close an open tool panel.
void CircleCommentField::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    emit focusGained();
}

// ---- view ------------------------------------------------------------------------------

CircleCommentComposerWidget::CircleCommentComposerWidget(std::shared_ptr<CircleCommentComposer> composer,
                                                         qint64 postId, std::optional<QString> replyTargetNick,
                                                         std::function<void()> onSubmit,
                                                         std::function<void()> onClearReply, QWidget *parent)
    : QWidget(parent)
    , m_composer(std::move(composer))
    , m_postId(postId)
    , m_replyNick(std::move(replyTargetNick))
    , m_onSubmit(std::move(onSubmit))
    , m_onClearReply(std::move(onClearReply))
{
    QVBoxLayout *column = circleColumn(this, QMargins(0, 0, 0, 0), 8);

    m_replyRow = new QWidget;
    QHBoxLayout *replyLine = circleRow(m_replyRow, QMargins(0, 0, 0, 0), 6);
    QFont replyFont = ThemeUtil::uiFont(13);
    replyFont.setPixelSize(13);
    m_replyLabel = PlainTextLabel::create(QString(), replyFont, ThemeUtil::subtitleColor());
    // The label's own width is ignored, so a long nick cannot force the whole view to become
    // wider.
    m_replyLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    replyLine->addWidget(m_replyLabel, 1);
    m_clearReply = new CircleCommentAction({QStringLiteral("取消回复"), {}, {}, false, true});
    replyLine->addWidget(m_clearReply);
    column->addWidget(m_replyRow);

    m_fieldBox = new QWidget;
    // apply() addresses its style sheet to this name, which keeps the background and the rounded
    // corners off the child widgets.
    m_fieldBox->setObjectName(QStringLiteral("fieldBox"));
    m_fieldBox->setAttribute(Qt::WA_StyledBackground);
    m_fieldBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *fieldLayout = new QVBoxLayout(m_fieldBox);
    fieldLayout->setContentsMargins(10, 6, 10, 6);
    m_field = new CircleCommentField;
    fieldLayout->addWidget(m_field);
    column->addWidget(m_fieldBox);
    connect(m_field, &CircleCommentField::focusGained, this, [this] { _focusChanged(); });

    // Tools on the left, counter and send on the right; two lines when narrow.
    m_toolbar = new QBoxLayout(QBoxLayout::LeftToRight);
    m_toolbar->setContentsMargins(0, 0, 0, 0);
    m_toolbar->setSpacing(4);
    auto *left = new QHBoxLayout;
    left->setSpacing(4);
    // The tools sit in a widget of their own so that placeToolbar() can measure them together and
    // rebuildTools() can exchange them without touching the rest of the line.
    m_tools = new QWidget;
    QHBoxLayout *toolsLayout = circleRow(m_tools, QMargins(0, 0, 0, 0), 4);
    left->addWidget(m_tools);
    left->addStretch(1);
    auto *right = new QHBoxLayout;
    right->setSpacing(4);
    right->addStretch(1);
    m_counter = PlainTextLabel::create(QString(), ThemeUtil::uiFont(11), CircleStyle::mutedTextColor());
    right->addWidget(m_counter);
    m_send = new CircleCommentAction({QStringLiteral("发送"), {}, {}, true, true});
    right->addWidget(m_send);
    m_toolbar->addLayout(left, 1);
    m_toolbar->addLayout(right);
    column->addLayout(m_toolbar);

    m_note = PlainTextLabel::create(QStringLiteral("发送结果尚未确认，请重试确认结果。原内容已保留。"), ThemeUtil::uiFont(12),
                                    ThemeUtil::subtitleColor());
    m_note->setWordWrap(true);
    column->addWidget(m_note);

    m_divider = new QWidget;
    m_divider->setFixedHeight(1);
    m_divider->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(m_divider);
    m_panelHost = new QVBoxLayout;
    m_panelHost->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_panelHost);
    column->addStretch(1);

    // The account's events and the return to the foreground: a new session resets.
    m_subscriptions.push_back(eventBus.on<AccountSessionChangedEvent>([this](const auto &) { accountEvent(); }));
    m_subscriptions.push_back(eventBus.on<AccountSessionReadyEvent>([this](const auto &) { accountEvent(); }));
    m_subscriptions.push_back(eventBus.on<LogoutSuccessEvent>([this](const auto &) { accountEvent(); }));
    m_subscriptions.push_back(eventBus.on<TokenInvalidEvent>([this](const auto &) { accountEvent(); }));
    m_subscriptions.push_back(eventBus.on<UserInfoUpdatedEvent>([this](const auto &) { accountEvent(); }));
    // Coming back to the foreground sends no account event, so the generation is compared here as
    // well.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) accountEvent();
    });

    // Noted before anything can call accountEvent(); a start value of 0 could look like a session
    // change and reset a fresh draft.
    m_accountGeneration = Account::instance().sessionGeneration();
    listen();
}

// The composer is shared and may outlive the view. Its signal and the bus subscriptions run
// lambdas that use this view's members, so both are cut before the members are destroyed.
CircleCommentComposerWidget::~CircleCommentComposerWidget()
{
    m_subscriptions.clear();
    disconnect(m_changed);
}

// Attaches the view to m_composer, from the constructor and again after each exchange. The order
// matters: the binding goes first, so that emptying the field is not carried as an edit through
// the old binding, and the new binding is made on an empty field.
void CircleCommentComposerWidget::listen()
{
    // Noted now, so the first change signal of this composer is not mistaken for a reset.
    m_draftRevision = m_composer->revision();
    m_changed = connect(m_composer.get(), &CircleCommentComposer::changed, this, [this] { _composerChanged(); });
    delete m_binding;
    m_field->clear();
    m_binding = CircleCommentTextBinding::bind(m_field, m_composer->textController());
    apply();
    // Runs on its own; apply() has already shown the state known so far, and later change signals
    // bring the view up to date.
    core::spawnDetached(m_composer->loadConfig(), QStringLiteral("CircleCommentComposerWidget"));
}

void CircleCommentComposerWidget::setComposer(std::shared_ptr<CircleCommentComposer> composer)
{
    // The same composer again is ignored, since listening anew would empty the field and close the
    // panel for nothing. Null is ignored too, so m_composer stays usable.
    if (!composer || composer == m_composer) return;
    disconnect(m_changed);
    m_composer = std::move(composer);
    // With no panel wished, the apply() inside listen() also removes a panel widget that was built
    // for the previous composer.
    m_panel = Panel::none;
    m_field->clearFocus();
    listen();
}

void CircleCommentComposerWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeToolbar();
}

// Sums the preferred widths of tools, counter and send button plus 24 pixels for gaps. With 200 +
// 50 + 60 + 24 = 334, a view 333 wide gets two lines and one 334 wide gets a single line. It runs
// after a resize and at the end of apply(), because labels such as the counter change width too.
void CircleCommentComposerWidget::placeToolbar()
{
    const int needed = m_tools->sizeHint().width() + m_counter->sizeHint().width() + m_send->sizeHint().width() + 24;
    const auto direction = width() < needed ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_toolbar->direction() != direction) m_toolbar->setDirection(direction);
}

bool CircleCommentComposerWidget::toolbarWrapped() const
{
    return m_toolbar->direction() == QBoxLayout::TopToBottom;
}

void CircleCommentComposerWidget::setReplyTargetNick(std::optional<QString> nick)
{
    m_replyNick = std::move(nick);
    apply();
}

void CircleCommentComposerWidget::accountEvent()
{
    // A hidden view returns without noting the new generation, so the difference is still there to
    // be found by the next event that arrives while it is visible.
    if (!isVisible()) return;
    const qint64 generation = Account::instance().sessionGeneration();
    if (generation != m_accountGeneration) {
        // Stored before the reset, so that a nested call finds the generations equal and does not
        // reset twice.
        m_accountGeneration = generation;
        m_composer->reset();
    }
    apply();
}

void CircleCommentComposerWidget::_composerChanged()
{
    // A revision that moved on means the draft was replaced, not edited; ordinary changes only
    // need apply().
    if (m_composer->revision() != m_draftRevision) {
        // A reset: the panel closes and the field lets the focus go.
        m_draftRevision = m_composer->revision();
        m_field->clearFocus();
        m_panel = Panel::none;
    }
    apply();
}

// Field focus and an open panel exclude each other. The early return matters when _toggle() or
// _selectFriend() give the focus back: they have already set the panel to none, so nothing is
// applied twice.
void CircleCommentComposerWidget::_focusChanged()
{
    if (m_panel == Panel::none) return;
    m_panel = Panel::none;
    apply();
}

void CircleCommentComposerWidget::_toggle(Panel panel)
{
    if (composerFrozen(*m_composer)) return;
    // Tapping the tool of the open panel closes it and returns to typing; the emoji tool shows a
    // keyboard icon for that.
    if (m_panel == panel) {
        m_panel = Panel::none;
        apply();
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The field must lose the focus when a panel opens. If it kept it, a later click into the
    // field would raise no focus event and the panel would stay open.
    if (QWidget *focused = QApplication::focusWidget(); focused && (focused == m_field || isAncestorOf(focused)))
        focused->clearFocus();
    m_panel = panel;
    apply();
}

// The panel stays open, so several emoji can be chosen in a row.
void CircleCommentComposerWidget::_selectEmoji(const CircleCommentEmoji &emoji)
{
    m_composer->insertEmoji(emoji);
}

void CircleCommentComposerWidget::_selectFriend(const CircleAuthorEntity &author)
{
    // When the composer refuses the mention, the panel stays open for another choice.
    if (!m_composer->mention(author)) return;
    m_panel = Panel::none;
    apply();
    m_field->setFocus(Qt::OtherFocusReason);
}

// Sending belongs to the owner of the view, which supplied the callback; the composer's submit()
// is not called from here.
void CircleCommentComposerWidget::_submit()
{
    if (isVisible() && m_onSubmit) m_onSubmit();
}

QList<CircleCommentAction *> CircleCommentComposerWidget::toolActions() const
{
    return m_toolActions;
}

QString CircleCommentComposerWidget::counterText() const
{
    return m_counter->text();
}

QString CircleCommentComposerWidget::noteText() const
{
    // Visibility is asked relative to this view, so the answer is right even while the window
    // itself is not shown.
    return m_note->isVisibleTo(this) ? m_note->text() : QString();
}

QString CircleCommentComposerWidget::replyText() const
{
    return m_replyRow->isVisibleTo(this) ? m_replyLabel->text() : QString();
}

// The signature names the kind of toolbar: three tools, a loading text or the offer to load.
// Buttons are exchanged only when the kind changes and otherwise just get new parameters, so a
// click that leads to apply() normally leaves its own button in place.
void CircleCommentComposerWidget::rebuildTools()
{
    const bool frozen = composerFrozen(*m_composer);
    QString signature;
    // An enabled configuration wins over a running load, so reloading does not take the tools
    // away.
    if (m_composer->richEnabled()) signature = QStringLiteral("rich");
    else signature = m_composer->loadingConfig() ? QStringLiteral("loading") : QStringLiteral("load");
    if (signature != m_toolsSignature) {
        for (auto *action : std::as_const(m_toolActions)) {
            action->hide();
            // The click on the load offer can lead here while its button is still handling it, so
            // deletion waits for the event loop.
            action->deleteLater();
        }
        m_toolActions.clear();
        auto *layout = static_cast<QHBoxLayout *>(m_tools->layout());
        const int count = signature == QLatin1String("rich") ? 3 : 1;
        for (int i = 0; i < count; ++i) {
            auto *action = new CircleCommentAction({QStringLiteral("·"), {}, {}, false, false});
            layout->addWidget(action);
            m_toolActions << action;
        }
        m_toolsSignature = signature;
    }
    if (signature == QLatin1String("rich")) {
        const bool emojiOpen = m_panel == Panel::emoji;
        auto tap = [this, frozen](Panel panel) -> std::function<void()> {
            // An empty callback while frozen; the next apply() after the freeze hands out working
            // ones.
            if (frozen) return {};
            return [this, panel] { _toggle(panel); };
        };
        m_toolActions[0]->setParams({emojiOpen ? QStringLiteral("键盘") : QStringLiteral("表情"),
                                     emojiOpen ? kKeyboardIcon : kEmotionIcon, tap(Panel::emoji), emojiOpen, false});
        m_toolActions[1]->setParams({QStringLiteral("图片"), kComposerImageIcon, tap(Panel::images), m_panel == Panel::images, false});
        m_toolActions[2]->setParams(
            {QStringLiteral("@好友"), kMentionIcon, tap(Panel::friends), m_panel == Panel::friends, false});
        for (auto *action : std::as_const(m_toolActions)) action->setToolTip(action->params().label);
    } else if (signature == QLatin1String("loading")) {
        m_toolActions[0]->setParams({QStringLiteral("加载工具中"), {}, {}, false, true});
    } else {
        // Holds the composer itself rather than the view, so it stays alive as long as the button
        // keeps this callback.
        std::function<void()> load = [composer = m_composer] {
            core::spawnDetached(composer->loadConfig(), QStringLiteral("CircleCommentComposerWidget"));
        };
        m_toolActions[0]->setParams({QStringLiteral("加载评论工具"), {}, load, false, true});
    }
}

// Writes the complete state into the widgets and can be called at any time and repeatedly. Texts
// are set before placeToolbar(), which measures them, and showPanel() comes last.
void CircleCommentComposerWidget::apply()
{
    const CircleCommentComposer &composer = *m_composer;
    const bool frozen = composerFrozen(composer);

    m_replyRow->setVisible(m_replyNick.has_value());
    if (m_replyNick) {
        m_replyLabel->setText(QStringLiteral("回复 @") + *m_replyNick);
        std::function<void()> clear;
        // The reply target is part of what a repeat sends, so it cannot be cleared while the
        // composer is frozen.
        if (!frozen && m_onClearReply) clear = m_onClearReply;
        m_clearReply->setParams({QStringLiteral("取消回复"), {}, clear, false, true});
    }

    m_fieldBox->setStyleSheet(QStringLiteral("#fieldBox { background: %1; border-radius: 8px; }")
                                  .arg(ThemeUtil::pageBgColor().name(QColor::HexArgb)));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, ThemeUtil::titleColor());
    palette.setColor(QPalette::PlaceholderText, ThemeUtil::placeholderColor());
    m_field->setPalette(palette);
    m_field->setPlaceholderText(m_replyNick ? QStringLiteral("写下你的回复") : QStringLiteral("写下你的评论"));
    m_field->setReadOnly(frozen);

    rebuildTools();
    const int length = composer.contentLength();
    m_counter->setText(QStringLiteral("%1/%2").arg(length).arg(CircleCommentComposer::kMaxLength));
    QPalette counterPalette = m_counter->palette();
    // The colour changes only beyond the limit: 1000/1000 stays muted, 1001/1000 takes the title
    // colour.
    counterPalette.setColor(QPalette::WindowText,
                            length > CircleCommentComposer::kMaxLength ? ThemeUtil::titleColor() : CircleStyle::mutedTextColor());
    m_counter->setPalette(counterPalette);
    // Sending is tested first, so a repeat under way reads as sending even if the earlier outcome
    // is still unclear.
    const QString sendLabel = composer.sending() ? QStringLiteral("发送中")
        : composer.resultUnconfirmed()           ? QStringLiteral("重试发送")
                                                 : QStringLiteral("发送");
    std::function<void()> send;
    if (composer.canSend()) send = [this] { _submit(); };
    m_send->setParams({sendLabel, {}, send, true, true});
    m_note->setVisible(composer.resultUnconfirmed());
    placeToolbar();
    showPanel();
}

// Brings the panel on display in line with the wished one. Freezing hides the panel but leaves
// m_panel alone, so an images panel open before a send returns if the send ends without a reset.
void CircleCommentComposerWidget::showPanel()
{
    const bool shown = m_composer->richEnabled() && !composerFrozen(*m_composer) && m_panel != Panel::none;
    const Panel wanted = shown ? m_panel : Panel::none;
    m_divider->setVisible(wanted != Panel::none);
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(CircleStyle::borderColor().name(QColor::HexArgb)));
    // The open panel is kept, since building it again would lose its state, such as the friend
    // search. Only the images panel is refreshed, because the attachments change with the
    // composer.
    if (wanted == m_shownPanel && m_panelWidget) {
        if (auto *images = qobject_cast<CircleCommentAttachmentsPanel *>(m_panelWidget)) images->refresh();
        return;
    }
    if (m_panelWidget) {
        // The panel may be the sender of the click being handled now.
        m_panelWidget->hide();
        m_panelWidget->deleteLater();
        m_panelWidget = nullptr;
    }
    m_shownPanel = wanted;
    switch (wanted) {
    // Nothing to build; returning here also keeps the null panel widget away from the layout
    // below.
    case Panel::none: return;
    case Panel::emoji:
        m_panelWidget = new CircleCommentEmojiPanel(m_composer->emojiPacks(),
                                                    [this](const CircleCommentEmoji &e) { _selectEmoji(e); });
        break;
    case Panel::images: m_panelWidget = new CircleCommentAttachmentsPanel(m_composer, m_postId); break;
    case Panel::friends:
        m_panelWidget = new CircleCommentFriendsPanel([this](const CircleAuthorEntity &a) { _selectFriend(a); });
        break;
    }
    // The panels are created without a parent; adding them to the layout makes them children of
    // this view.
    m_panelHost->addWidget(m_panelWidget);
}
