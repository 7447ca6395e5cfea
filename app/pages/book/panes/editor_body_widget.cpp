/*
 * Shows one editor pane: a title strip, a placeholder for when no chapter is open, and the
 * content, where the title field sits in a row of the body's text field. The pane's tab logic owns
 * the text and settings; its change notices lead to refresh(), which brings the widgets in line,
 * while title edits, taps and geometry flow back to the tab. The same widget serves as the tab's
 * view for scrolling, caret boxes and focus. The tab, manager and highlight logic are looked up
 * once, in the constructor, and each may be absent. detach() ends the subscriptions and must come
 * before the parts they use are gone.
 */
#include "pages/book/panes/editor_body_widget.h"

#include "data/sync/sync_chapter_conflict.h"
#include "pages/book/search/editor_sensitive_widget.h"
#include "pages/book/correction/correction_insertion_marker.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/locator.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/bars/editor_speech_follower.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/highlights/editor_highlight_logic.h"
#include "pages/book/highlights/editor_highlight_underlay.h"
#include "pages/book/editor/editor_text_context_menu.h"
#include "pages/book/editor/editor_text_field.h"
#include "pages/book/appearance/editor_backdrop.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/effects/typing_effect_overlay.h"
#include "platform/audio/keyboard_sound_manager.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/desktop_editable_text_context_menu.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"
#include "widget/title_input_field.h"
#include "widget/ui_animation.h"
#include "widget/ui_style.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <QVBoxLayout>

#include <utility>

namespace {

QColor bodyWidgetDividerColor()
{
    return ThemeUtil::containerSeparatorColor();
}

QColor bodyWidgetHoverColor()
{
    QColor hover = ThemeUtil::titleColor();
    hover.setAlphaF(0.08f);
    return hover;
}

// A missing tab and a tab without a chapter both give the placeholder. A chapter whose title is
// blank gives an empty string instead, since the title is trimmed and not replaced.
QString bodyWidgetStripTitle(const std::shared_ptr<EditorBodyTabLogic> &tab)
{
    if (!tab || !tab->currentChapter()) return QStringLiteral("未选择章节");
    return tab->currentChapter()->title.value().trimmed();
}

} // namespace

// The pane's top strip: the chapter's title on one line and the close button; a click
// on it makes the pane the active one.
class EditorBodyWidget::TopStrip : public QWidget {
public:
    // The strip also fills the owner's m_closeButton, which setState() later labels with the
    // chapter's title. The stretch pushes that button to the right edge; the title itself is
    // painted, not laid out.
    explicit TopStrip(EditorBodyWidget *owner) : QWidget(owner), m_owner(owner)
    {
        setFixedHeight(kTopStripHeight);
        setCursor(Qt::PointingHandCursor);
        AccessibleInfo::setRole(this, QAccessible::Button);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addStretch(1);
        auto *close = new MouseHover(
            {.cursor = Qt::PointingHandCursor,
             .builder =
                 [](MouseHover *, bool hovering) {
                     // Each call builds a new box for the given hover state, so the background is
                     // decided here once and nothing has to be reset when the pointer leaves.
                     auto *box = new QWidget;
                     box->setFixedSize(kCloseButtonSize, kCloseButtonSize);
                     if (hovering) {
                         box->setAutoFillBackground(true);
                         QPalette palette = box->palette();
                         palette.setColor(QPalette::Window, bodyWidgetHoverColor());
                         box->setPalette(palette);
                     }
                     auto *icon = new SvgAssetWidget({QStringLiteral("assets/svgs/close.svg"), 12.0,
                                                      ThemeUtil::titleColor()},
                                                     box);
                     icon->setGeometry(0, 0, kCloseButtonSize, kCloseButtonSize);
                     return box;
                 },
             .onTap =
                 [owner](MouseHover *, QPoint) {
                     if (owner->m_manager) owner->m_manager->closePaneFromView(owner->m_paneId);
                 }},
            this);
        close->setFixedSize(kCloseButtonSize, kCloseButtonSize);
        AccessibleInfo::setRole(close, QAccessible::Button);
        layout->addWidget(close);
        owner->m_closeButton = close;
    }

    // Keeps what paintEvent() draws and what assistive tools read in step: title, active state and
    // the close button's label change together, then a repaint is asked for.
    void setState(const QString &title, bool active)
    {
        m_title = title;
        m_active = active;
        AccessibleInfo::setLabel(this, title + QStringLiteral(" 编辑分栏"));
        AccessibleInfo::setSelected(this, active);
        if (m_owner->m_closeButton)
            AccessibleInfo::setLabel(m_owner->m_closeButton, QStringLiteral("关闭") + title + QStringLiteral("分栏"));
        update();
    }
    const QString &title() const { return m_title; }
    bool isActive() const { return m_active; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font = ThemeUtil::uiFont(13, m_active ? QFont::DemiBold : QFont::Normal);
        p.setFont(font);
        p.setPen(m_active ? ThemeUtil::titleColor() : ThemeUtil::mutedTextColor());
        // The text box starts 12 px in and ends 4 px before the close button. A longer title is
        // cut with an ellipsis to that width, so it cannot run under the button.
        const QRect textBox = rect().adjusted(12, 0, -(kCloseButtonSize + 4), 0);
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(m_title, Qt::ElideRight, textBox.width()));
        if (m_active) {
            QColor accent = UiStyle::accentColor();
            accent.setAlphaF(0.8f);
            p.fillRect(QRect(0, height() - 2, width(), 2), accent);
        } else {
            p.fillRect(QRect(0, height() - 1, width(), 1), bodyWidgetDividerColor());
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // The pane becomes active on the press, without waiting for the release. Only the left
        // button does this; the event then goes on to QWidget in either case.
        if (event->button() == Qt::LeftButton && m_owner->m_tab) m_owner->m_tab->switchCurrentTab();
        QWidget::mousePressEvent(event);
    }

private:
    EditorBodyWidget *m_owner;
    QString m_title;
    bool m_active = false;
};

// The pane id selects which tab and highlight logic this widget belongs to; the manager is shared.
// The order below matters: widgets first, then subscriptions, then the typing effect, settings and
// a first refresh().
EditorBodyWidget::EditorBodyWidget(QString paneId, QWidget *parent) : QWidget(parent), m_paneId(std::move(paneId))
{
    setObjectName(QStringLiteral("EditorBodyWidget"));
    if (Get::isRegistered<EditorBodyTabLogic>(m_paneId)) m_tab = Get::find<EditorBodyTabLogic>(m_paneId);
    if (Get::isRegistered<EditorBodyTabManagerLogic>()) m_manager = Get::find<EditorBodyTabManagerLogic>();
    if (Get::isRegistered<EditorHighlightLogic>(m_paneId)) m_highlight = Get::find<EditorHighlightLogic>(m_paneId);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The strip sits above an empty pane too ("未选择章节"), so that pane can be closed.
    m_strip = new TopStrip(this);
    layout->addWidget(m_strip);
    m_empty = new QLabel(QStringLiteral("请新建或选择目录中的章节或大纲进行编辑"), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setFont(ThemeUtil::uiFont(16));
    layout->addWidget(m_empty, 1);
    // Must run before the subscriptions below, whose callbacks use the field, the title and the
    // decorations made here.
    buildContent();
    layout->addWidget(m_content, 1);

    if (m_tab) {
        m_tab->setView(this);
        m_tabSubscription = m_tab->changes().listen([this] { refresh(); });
        m_titleSubscription = m_tab->titleController().listeners().listen([this] { syncTitleFromController(); });
        m_bodySubscription = m_tab->bodyController().listeners().listen([this] { placeBodyHint(); });
        // Read-aloud follows the sentence; the author's own scrolls (wheel, bar, keys:
        // the bar's actions, never its programmatic moves) hold it for a while.
        QPointer<EditorTextField> field = m_field;
        // The follower reaches the view through a callback and asks for the height each time. A
        // field that is already gone counts as height 0.
        m_speechFollower = std::make_unique<EditorSpeechFollower>(
            m_tab->bodyController(), [this]() -> EditorPaneViewAccess * { return this; },
            [field]() -> qreal { return field ? field->viewport()->height() : 0; });
        connect(m_field->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
            if (m_speechFollower) m_speechFollower->noteUserScroll();
        });
        m_speechFollower->attach();
    }
    if (m_manager) m_managerSubscription = m_manager->changes().listen([this] { refresh(); });
    m_conflictHoldSubscription =
        eventBus.on<ChapterConflictHoldsChangedEvent>([this](const ChapterConflictHoldsChangedEvent &) { applyConflictHold(); });
    if (m_highlight) {
        // The title fades with the body while a focus range is shown.
        m_highlightSubscription = m_highlight->updates().listen([this] { applyTitleColor(); });
        QPointer<EditorTextField> field = m_field;
        // Gives the visual line that holds an offset. At a soft wrap one offset can belong to the
        // end of one line or the start of the next, so for the caret's own offset the field is
        // asked which line the caret is on; other offsets go to the text layout. No range is
        // returned while the field is hidden or has no width, as there are no meaningful lines
        // then.
        m_highlight->setVisualLineProvider([field](int offset) -> std::optional<TextRange> {
            if (!field || !field->isVisible() || field->viewport()->width() <= 0 || !field->controller())
                return std::nullopt;
            const auto line = field->controller()->value().selectionExtent == offset
                                  ? field->caretVisualLine()
                                  : field->textLayout().lineForPosition(offset);
            if (!line.isValid()) return std::nullopt;
            return TextRange{line.start, line.end};
        });
        // Held weakly, so the decorations do not keep the highlight logic alive; once it is gone
        // the callback does nothing.
        m_decorations->setWidthCallback([highlight = std::weak_ptr<EditorHighlightLogic>(m_highlight)] {
            if (auto logic = highlight.lock()) logic->refreshAfterTextLayoutChange();
        });
    }
    // The overlay has to exist before applySettings(), which hands it the text colour and font.
    followTypingEffect();
    applySettings();
    refresh();
    // Keys typed into the title or the body may sound; the pane applies the sound
    // settings a moment after it is set up.
    KeyboardSoundManager::instance().addFocusNode(m_field);
    if (QLineEdit *title = titleField()) KeyboardSoundManager::instance().addFocusNode(title);
    core::Scheduler::instance()
        .after(1000,
               [] {
                   if (Get::isRegistered<EditorConfigLogic>()) Get::find<EditorConfigLogic>()->applyKeyboardSoundConfig();
               },
               this)
        .release();
}

// Callbacks into this widget are taken away before its members go. The field is a child widget, so
// QWidget's destructor deletes it later than the members, and it must not call back into them in
// between.
EditorBodyWidget::~EditorBodyWidget()
{
    KeyboardSoundManager::instance().removeFocusNode(m_field);
    KeyboardSoundManager::instance().removeFocusNode(titleField());
    detach();
    // The underlay uses m_decorations and m_backdrop, and the overlay uses m_correctionMarker.
    // These die with the members, before the field does, so both painters are cleared here.
    if (m_field) m_field->setUnderlay({});
    if (m_field) m_field->setOverlay({});
    // Cleared only while the tab still points at this widget. If another view has been set on the
    // tab since, that one stays registered.
    if (m_tab && m_tab->view() == this) m_tab->setView(nullptr);
    if (m_field) m_field->removeEventFilter(this);
}

// Can be called early and again from the destructor; the second call returns at once. The flag
// also stops refresh(), applyConflictHold(), applyTypingEffect() and offerBodyFocus() from
// touching the widgets afterwards.
void EditorBodyWidget::detach()
{
    if (m_detached) return;
    m_detached = true;
    m_tabSubscription.cancel();
    m_managerSubscription.cancel();
    m_titleSubscription.cancel();
    m_bodySubscription.cancel();
    m_highlightSubscription.cancel();
    m_conflictHoldSubscription.cancel();
    if (m_speechFollower) m_speechFollower->dispose();
    if (m_highlight) m_highlight->setVisualLineProvider({});
    QObject::disconnect(m_typingEffectConfig);
    // The id is swapped for 0 as it is passed on, so the same listener cannot be removed twice.
    if (m_motionListener) MotionPreferences::unlisten(std::exchange(m_motionListener, 0));
}

void EditorBodyWidget::buildContent()
{
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_field = new EditorTextField(m_content);
    if (m_tab) m_field->bindTab(m_tab);
    m_decorations = std::make_unique<EditorHighlightUnderlay>(m_field, [this] { return hasTitleFocus(); });
    m_decorations->followConfiguration();
    // Painted back to front: the backdrop fills the exposed area, then the highlights go on top.
    // The other way round the backdrop would cover them.
    m_field->setUnderlay([this](QPainter &painter, const QRectF &exposed) {
        if (m_ownBackdrop) m_backdrop->paint(painter, exposed.toAlignedRect());
        m_decorations->paint(painter, exposed);
    });
    // With a pane to show, the field paints the background beneath it itself.
    if (m_tab) setOwnBackdrop(true);
    if (m_tab) {
        m_correctionMarker = std::make_unique<CorrectionInsertionMarker>(m_field, m_tab->bodyController());
        m_field->setOverlay([this](QPainter &painter, const QRectF &exposed) { m_correctionMarker->paint(painter, exposed); });
    }
    // Created without a parent; adding it to the title row's layout below makes the row its
    // parent. The row is then handed to the body field, so title and text share one scrolling
    // surface.
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("EditorTitleField"));
    m_title->setFrame(false);
    m_title->setTextMargins(0, 0, 0, 0);
    m_title->setContentsMargins(0, 0, 0, 0);
    m_title->setPlaceholderText(QStringLiteral("请输入标题"));
    m_title->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_title->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    TitleInputField::install(m_title.data(), {kTitleMaxLength, QStringLiteral("tb_book_chapter.title"), QStringLiteral("章节名称")});
    DesktopEditableTextContextMenu::install(m_title.data());
    // The title field sits at the bottom of its 60 px row.
    auto *titleRow = new QWidget;
    auto *titleLayout = new QVBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addStretch(1);
    titleLayout->addWidget(m_title);
    m_field->setTitleRow(titleRow, int(kTitleRowHeight));
    // textEdited fires for the user's typing but not for setText(), so syncTitleFromController()
    // does not come back through here. The flag covers the other direction: the controller's
    // notice during setText() must not rewrite the field being typed in.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!m_tab || m_syncingTitle) return;
        m_syncingTitle = true;
        m_tab->titleController().setText(text, m_title->cursorPosition());
        m_syncingTitle = false;
    });
    m_title->installEventFilter(this);
    m_field->installEventFilter(this);
    m_field->viewport()->installEventFilter(this);
    m_field->setContextMenuHandler([this](QPoint windowPosition) { openBodyMenu(windowPosition); });
    connect(m_field->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeBodyHint(); });

    m_bodyHint = new QLabel(QStringLiteral("请输入正文"), m_field->viewport());
    m_bodyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bodyHint->hide();
    column->addWidget(m_field, 1);
    // The sensitive-word badge in the writing area's corner.
    new EditorSensitiveWidget(m_paneId, m_content);
}

// A pane without a tab gets no effect. The overlay takes the viewport's size here, and
// eventFilter() keeps it matched on each resize. Changes to the configuration and to the motion
// preferences both end in applyTypingEffect().
void EditorBodyWidget::followTypingEffect()
{
    if (!m_tab) return;
    m_typingEffect = new TypingEffectOverlay(m_field, m_tab->bodyController());
    m_typingEffect->setGeometry(m_field->viewport()->rect());
    if (Get::isRegistered<EditorConfigLogic>())
        m_typingEffectConfig = connect(Get::find<EditorConfigLogic>().get(), &EditorConfigLogic::changed, this,
                                       [this] { applyTypingEffect(); });
    m_motionListener = MotionPreferences::listen([this] { applyTypingEffect(); });
    applyTypingEffect();
}

void EditorBodyWidget::applyTypingEffect()
{
    if (!m_typingEffect || m_detached) return;
    // Either preference is enough to reduce motion. It is set before the effect, so the new effect
    // starts under the right mode; without a registered configuration the effect is off.
    const bool reduced = MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation();
    m_typingEffect->setReducedMotion(reduced);
    const auto config = Get::isRegistered<EditorConfigLogic>() ? Get::find<EditorConfigLogic>() : nullptr;
    m_typingEffect->setEffect(config ? config->typingEffect() : TypingEffectType::off);
}

// Pushes the tab's settings into the body, title, hint and typing effect. The copy given to the
// field doubles as the record of what was last applied: refresh() compares against it to decide
// whether to come here again.
void EditorBodyWidget::applySettings()
{
    if (!m_tab) return;
    const EditorTextSettings &settings = m_tab->settings();
    m_field->setSettings(settings);
    if (m_typingEffect) m_typingEffect->setTextStyle(settings.fontColor, settings.contentFont());
    m_title->setFont(settings.titleFont(kTitleFontSize));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::Highlight, settings.selectionColor);
    m_title->setPalette(palette);
    applyTitleColor();
    m_bodyHint->setFont(settings.contentFont());
    // The theme's placeholder colour. Inside the body's viewport a label would take the
    // viewport's foreground role (the text's colour) unless told otherwise.
    m_bodyHint->setForegroundRole(QPalette::WindowText);
    QPalette hint = m_bodyHint->palette();
    hint.setColor(QPalette::WindowText, ThemeUtil::placeholderColor());
    hint.setColor(QPalette::Text, ThemeUtil::placeholderColor());
    m_bodyHint->setPalette(hint);
    m_bodyHint->adjustSize();
    QPalette empty = m_empty->palette();
    empty.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    m_empty->setPalette(empty);
}

// Sets the title's text and placeholder colours, faded while a focus range is shown. The opacity
// multiplies the colour's own alpha, so a colour at 0.8 under an opacity of 0.5 would end at 0.4.
// It starts from the settings each time, so repeated calls do not fade it further.
void EditorBodyWidget::applyTitleColor()
{
    if (!m_tab || !m_title) return;
    const float opacity = m_highlight && m_highlight->isFocusShown() ? float(EditorHighlightLogic::kFocusOpacity) : 1.0f;
    QColor color = m_tab->settings().fontColor;
    color.setAlphaF(color.alphaF() * opacity);
    QColor hint = ThemeUtil::placeholderColor();
    hint.setAlphaF(hint.alphaF() * opacity);
    QPalette palette = m_title->palette();
    // Highlight updates may come often; with both colours already in place the palette is left
    // alone, which spares the title a needless restyle.
    if (palette.color(QPalette::Text) == color && palette.color(QPalette::PlaceholderText) == hint) return;
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::PlaceholderText, hint);
    m_title->setPalette(palette);
}

// Switches the field between painting its own background and letting what lies behind show
// through. The backdrop object is made on first use and kept. The opaque attribute and
// m_ownBackdrop must change together: an opaque widget has to fill its whole exposed area, and the
// underlay does so only while the flag is set.
void EditorBodyWidget::setOwnBackdrop(bool own)
{
    if (own == m_ownBackdrop) return;
    if (!m_backdrop) m_backdrop = std::make_unique<EditorBackdrop>(m_field->viewport());
    m_ownBackdrop = own;
    // Opaque, the field's repaint stops at the field: the page, the background view and
    // the containers between are not drawn again under each changed line.
    m_field->viewport()->setAttribute(Qt::WA_OpaquePaintEvent, own);
    m_field->viewport()->update();
}

QLineEdit *EditorBodyWidget::titleField() const
{
    return m_title.data();
}

bool EditorBodyWidget::showsEmptyState() const
{
    return !m_tab || !m_tab->currentChapter();
}

void EditorBodyWidget::refresh()
{
    if (m_detached || (m_tab && m_tab->isClosed())) return;
    // Settings are compared first, so the fonts and padding are current before the hint is placed
    // and the geometry is reported below.
    if (m_tab && m_tab->settings() != m_field->settings()) applySettings();
    const bool empty = showsEmptyState();
    m_empty->setVisible(empty);
    m_content->setVisible(!empty);
    const bool multiple = m_manager && m_manager->panes().size() >= 2;
    m_strip->setVisible(multiple);
    // The strip is filled only when there are two or more panes, since it is hidden otherwise. The
    // cast holds because the constructor makes m_strip a TopStrip.
    if (multiple) static_cast<TopStrip *>(m_strip)->setState(bodyWidgetStripTitle(m_tab), m_manager->activePaneId() == m_paneId);
    syncTitleFromController();
    placeBodyHint();
    applyConflictHold();
    // Lay out now, so that positioning on the next frame finds the fields in place.
    if (layout()) layout()->activate();
    if (m_content->layout()) m_content->layout()->activate();
    writeViewGeometry();
}

// Makes title and body read-only while the open chapter's conflict is being resolved. Without a
// chapter, or with no predicate set, nothing is held and both fields are editable. setReadOnly()
// is called only on a real change.
void EditorBodyWidget::applyConflictHold()
{
    // A closed pane (or a page being torn down) asks nothing: the fields stay as they are.
    if (m_detached || (m_tab && m_tab->isClosed())) return;
    bool held = false;
    if (m_tab && m_tab->currentChapter()) {
        // The predicate is given a chapter id this call owns, not a reference into the pane.
        const QString chapterId = m_tab->currentChapterId();
        const auto &isResolving = m_tab->services().isResolvingConflictChapter;
        held = isResolving && isResolving(chapterId);
    }
    if (m_field && m_field->isReadOnly() != held) m_field->setReadOnly(held);
    if (m_title && m_title->isReadOnly() != held) m_title->setReadOnly(held);
}

void EditorBodyWidget::syncTitleFromController()
{
    // Skipped while a title edit is on its way to the controller, as the field already holds that
    // text and its caret must stay put.
    if (!m_tab || m_syncingTitle || !m_title) return;
    const QString text = m_tab->titleController().text();
    if (m_title->text() == text) return;
    m_syncingTitle = true;
    const int cursor = m_title->cursorPosition();
    m_title->setText(text);
    // setText() moves the caret to the end, so the old position is put back, limited to the new
    // length: a caret at 8 in a title cut to 5 characters lands at 5.
    m_title->setCursorPosition(std::min(cursor, int(text.size())));
    m_syncingTitle = false;
}

void EditorBodyWidget::placeBodyHint()
{
    if (!m_tab || !m_bodyHint) return;
    // Stops at the first character that is not a space: a chapter is never copied here.
    const QString &text = m_tab->bodyController().text();
    // True for an empty body as well, since all_of holds for an empty range. A body of only spaces
    // or line breaks therefore also shows the hint.
    const bool blank = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
    // Hidden under a composition, as Qt's editors hide theirs.
    m_bodyHint->setVisible(blank && !showsEmptyState() && !m_tab->bodyController().isFieldComposing());
    if (!blank) return;
    m_bodyHint->adjustSize();
    // The hint is a child of the viewport, not of the text, so it has to be moved as the body
    // scrolls. With the text starting at 60 and a scroll of 20 it sits at 40.
    m_bodyHint->move(int(m_field->horizontalPadding()), int(m_field->textTop() - m_field->scrollY()));
}

void EditorBodyWidget::writeViewGeometry()
{
    if (!m_tab || !m_field) return;
    const qreal width = m_field->viewport()->width();
    // The tab gets the width left for text, without the padding on both sides. A viewport of 800
    // with 40 of padding gives 720; one of 50 would give -30 and is raised to 0.
    m_tab->setViewGeometry(std::max<qreal>(0, width - 2 * m_field->horizontalPadding()), m_field->viewport()->height());
}

// Only the title's Enter and Down keys are consumed here. Everything else is observed and passed
// on, so the fields still handle their own mouse, resize and focus events.
bool EditorBodyWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::KeyPress && moveFromTitleToBody(static_cast<QKeyEvent *>(event)))
        return true;
    if (watched == m_field->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        watchBodyTap(static_cast<QMouseEvent *>(event));
    if (watched == m_field->viewport() && event->type() == QEvent::Resize) {
        writeViewGeometry();
        placeBodyHint();
        m_decorations->viewportResized();
        if (m_typingEffect) m_typingEffect->setGeometry(m_field->viewport()->rect());
        if (m_speechFollower) m_speechFollower->schedule();
    } else if ((watched == m_field || watched == m_title) && event->type() == QEvent::FocusIn) {
        if (m_tab) m_tab->onFieldFocusChanged();
    }
    if ((watched == m_field || watched == m_title)
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Runs for focus gained and lost on either field, because the decorations ask
        // hasTitleFocus() and their result can change both ways.
        m_decorations->scheduleMeasurement();
        if (m_highlight) m_highlight->onFieldFocusChanged();
    }
    return QWidget::eventFilter(watched, event);
}

// A tap in the body runs the pane's annotation tap once the field has placed the caret
// (the release is handled by the field after this filter).
void EditorBodyWidget::watchBodyTap(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    if (event->type() == QEvent::MouseButtonPress) {
        m_tapStart = event->position();
        return;
    }
    // Taking the start also clears it, so a release without a press before it is ignored. The
    // distance adds both axes: with a drag limit of 10, a move of 6 across and 5 down makes 11 and
    // is no tap.
    const std::optional<QPointF> start = std::exchange(m_tapStart, std::nullopt);
    if (!start || (event->position() - *start).manhattanLength() > QApplication::startDragDistance()) return;
    QPointer<EditorBodyWidget> self(this);
    // Runs after the current event, so the widget, its tab and any composition are checked again
    // at that time.
    core::Scheduler::instance().post([self] {
        if (!self || !self->m_tab || self->m_field->isComposing()) return;
        const TextEditingValue value = self->m_tab->bodyController().value();
        // A selected range, such as the word taken by a double click, is not a tap; only a
        // collapsed caret goes on.
        if (value.selectionBase == value.selectionExtent) self->m_tab->handleAnnotationTap();
    }, this);
}

// Enter and Down in the title go on to the body: the caret lands at the body's start,
// and the body's text stays as it is (the key is not typed there).
bool EditorBodyWidget::moveFromTitleToBody(QKeyEvent *event)
{
    // The keypad's Enter carries the keypad modifier, which is dropped so that it acts like
    // Return. With Shift, Ctrl or another modifier held, the key is left to the title field.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
    const bool down = event->key() == Qt::Key_Down && mods == Qt::NoModifier;
    if (!enter && !down) return false;
    // Without a chapter there is no body to go to, yet the key is still consumed.
    if (!m_tab || !m_tab->currentChapter()) return true;
    focusBody();
    TextEditingValue start = m_tab->bodyController().value();
    // Both ends of the selection are set to 0, which collapses it at the start; the rest of the
    // value is written back as it was read.
    start.selectionBase = start.selectionExtent = 0;
    m_tab->bodyController().setValue(start);
    m_field->setScrollY(0);
    return true;
}

// Collects what the context menu may offer for this pane. Quick create and foreshadowing are
// allowed only when a chapter is open and its type is 0. The tab is held weakly by the actions, so
// an open menu does not keep a closed pane's logic alive.
void EditorBodyWidget::openBodyMenu(QPoint windowPosition)
{
    if (!m_tab) return;
    const bool textChapter = m_tab->currentChapter() && m_tab->currentChapter()->type == 0;
    const EditorPaneServices &services = m_tab->services();
    EditorTextContextMenu::Options options;
    options.allowQuickCreate = textChapter;
    options.quickCreate = services.characterQuickCreate.get();
    std::weak_ptr<EditorBodyTabLogic> weak = m_tab;
    options.onQuickCreate = [weak](const QString &name) {
        if (auto tab = weak.lock())
            core::spawnDetached(tab->quickCreateCharacter(name), QStringLiteral("EditorBodyWidget.quickCreate"));
    };
    options.allowForeshadow = textChapter;
    options.foreshadow = services.foreshadowActions.get();
    options.onForeshadow = [weak](const EditorForeshadowAnchor &anchor) {
        if (auto tab = weak.lock()) tab->showForeshadowActions(anchor);
    };
    QPointer<EditorTextField> field = m_field;
    // Taken when the menu opens, not when paste is chosen, so the paste is tied to the writing
    // place the menu was opened on.
    const EditorWritingOrigin origin = m_tab->writingOrigin();
    options.onPaste = [field, origin] {
        if (!field) return;
        auto paste = origin.paste([field]() -> QCoro::Task<> {
            if (field) return field->pasteClipboard(EditorPasteCause::toolbar);
            // The field may be gone by the time the paste is run. A task must still be returned,
            // so this one finishes at once without pasting.
            return []() -> QCoro::Task<> { co_return; }();
        },
                                  EditorPasteCause::toolbar);
        core::spawnDetached(std::move(paste), QStringLiteral("EditorBodyWidget.paste"));
    };
    EditorTextContextMenu::open(m_field, windowPosition, options);
}

// ---- EditorPaneViewAccess --------------------------------------------------------------------------

bool EditorBodyWidget::isScrollAttached() const
{
    return m_field && m_field->isVisible() && m_field->viewport()->height() > 0;
}

qreal EditorBodyWidget::scrollOffset() const
{
    return m_field->scrollY();
}

qreal EditorBodyWidget::maxScrollExtent() const
{
    return m_field->maxScrollY();
}

void EditorBodyWidget::jumpTo(qreal offset)
{
    // A running animation is stopped and its target dropped first; otherwise its next frame would
    // overwrite the jump.
    if (m_scroll) m_scroll->stop();
    m_scrollTarget = nullptr;
    m_field->setScrollY(offset);
}

void EditorBodyWidget::animateTo(qreal offset, int durationMs)
{
    animateToTarget([offset] { return offset; }, durationMs);
}

// Scrolls to a target that may move on the way, for instance when estimated text heights become
// exact. Without a tab, with animations disabled or with no positive duration it jumps instead.
void EditorBodyWidget::animateToTarget(std::function<qreal()> target, int durationMs)
{
    if (!target) return;
    if (!m_tab || m_tab->settings().disableAnimations || durationMs <= 0) {
        jumpTo(target());
        // Drawing the text there may turn estimated heights exact: once more on it.
        jumpTo(target());
        return;
    }
    if (!m_scroll) {
        m_scroll = std::make_unique<UiAnimation>(durationMs, this);
        m_scroll->setCurve(QEasingCurve(QEasingCurve::InOutCubic));
        m_scroll->onChanged = [this] {
            // The target is asked again on each frame, while the start stays fixed. From 100
            // towards 500, the curve's halfway point gives 300; if the target has meanwhile become
            // 600, the same point gives 350.
            if (m_scrollTarget) m_scrollTo = m_scrollTarget();
            m_field->setScrollY(m_scrollFrom + (m_scrollTo - m_scrollFrom) * m_scroll->curved());
        };
    }
    m_scroll->stop();
    m_scrollTarget = std::move(target);
    m_scrollFrom = m_field->scrollY();
    m_scrollTo = m_scrollTarget();
    m_scroll->setValue(0);
    m_scroll->forward();
}

bool EditorBodyWidget::isBodyLaidOut() const
{
    return isScrollAttached() && m_field->viewport()->width() > 0;
}

// Gives the caret's box measured from the top of the body text, not of the viewport, so scrolling
// does not change it. With a scroll of 300 and the text starting at 60, a box at 160 in the
// viewport becomes 160 + 300 - 60 = 400. Nothing is returned before the body has a size.
std::optional<QRectF> EditorBodyWidget::caretRect(int offset)
{
    if (!isBodyLaidOut()) return std::nullopt;
    const QRectF box = m_field->caretRectFor(offset);
    return box.translated(0, m_field->scrollY() - m_field->textTop());
}

QList<QRectF> EditorBodyWidget::selectionBoxes(int from, int to)
{
    QList<QRectF> boxes;
    if (!isBodyLaidOut()) return boxes;
    // The same shift as in caretRect(), so both results can be compared directly. A body that is
    // not laid out yields an empty list.
    const qreal shift = m_field->scrollY() - m_field->textTop();
    for (const QRectF &box : m_field->selectionBoxes(from, to)) boxes.append(box.translated(0, shift));
    return boxes;
}

bool EditorBodyWidget::isTitleMounted() const
{
    return m_title && m_title->isVisible();
}

bool EditorBodyWidget::hasBodyFocus() const
{
    return m_field && m_field->hasFocus();
}

bool EditorBodyWidget::hasTitleFocus() const
{
    return m_title && m_title->hasFocus();
}

void EditorBodyWidget::focusBody()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

// True while the loading layer is open or a dialog is open, visible and not permanent. Permanent
// and hidden dialogs do not count, so they do not keep offerBodyFocus() from acting.
bool EditorBodyWidget::isDialogWaiting()
{
    if (DialogLayer::loading().isOpen()) return true;
    for (const DialogHandle &dialog : DialogLayer::dialogs())
        if (dialog.isOpen() && dialog.isVisible() && !dialog.isPermanent()) return true;
    return false;
}

// Takes the keyboard only when that disturbs nothing: the body must be visible and editable, hold
// a chapter, belong to the active pane, and have no dialog waiting over it. focusBody() has none
// of these checks and takes the focus at once.
void EditorBodyWidget::offerBodyFocus()
{
    if (m_detached || !m_tab || !m_field || !m_field->isVisible() || m_field->isReadOnly()) return;
    if (m_manager && m_manager->activePaneId() != m_paneId) return;
    if (!m_tab->currentChapter() || isDialogWaiting()) return;
    if (!m_field->hasFocus()) m_field->setFocus(Qt::OtherFocusReason);
}

void EditorBodyWidget::focusTitle()
{
    if (m_title) m_title->setFocus(Qt::OtherFocusReason);
}

void EditorBodyWidget::unfocusFields()
{
    // Each field gives up the focus only if it has it, so the focus of a widget elsewhere in the
    // window is not disturbed.
    if (m_field->hasFocus()) m_field->clearFocus();
    if (m_title && m_title->hasFocus()) m_title->clearFocus();
}

void EditorBodyWidget::selectTitle(int from, int to)
{
    // setSelection() takes a start and a length, not an end: from 2 to 5 selects 3 characters.
    if (m_title) m_title->setSelection(from, to - from);
}
