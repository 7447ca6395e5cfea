/*
 * Shows the editor's title row and tool tiles, and turns the controllers' state into what each
 * tile displays and does. Change notices from the controllers, the configuration and the active
 * pane all lead to refresh(), which works out every look anew and passes it to the tiles; a tile
 * redraws only if its look differs. A tap runs the action stored with the look, and longer work is
 * spawned as a detached task. Controllers come from a registry and may be absent, so they are
 * tested before use.
 */
#include "pages/book/bars/editor_top_bar_widget.h"

#include "pages/book/random_name/editor_random_name_dialog.h"
#include "pages/book/sensitive/editor_detect_sensitive_dialog.h"

#include "core/async.h"
#include "core/locator.h"
#include "event/app_events.h"
#include "pages/book/lock/lock_app_dialog.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "pages/book/correction/text_smart_correction_logic.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/search/book_full_search_logic.h"
#include "pages/book/history/chapter_history_dialog.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/search/editor_search_box_widget.h"
#include "pages/book/bars/editor_title_bar_widget.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"
#include "widget/sync/sync_handle_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr QRgb kTopBarAccentBlue = 0xFF0099FF;

// Asks whether the type is registered before looking it up, so a missing controller comes back as
// null and callers have to test for it.
template<typename T>
std::shared_ptr<T> topBarController()
{
    return Get::isRegistered<T>() ? Get::find<T>() : nullptr;
}

std::shared_ptr<EditorConfigLogic> topBarConfig()
{
    return topBarController<EditorConfigLogic>();
}

// Detached, so plain tap handlers can show a message without being coroutines.
void showTopBarToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("EditorTopBarWidget"));
}

// A thin vertical line between groups of tiles.
class EditorTopBarDivider final : public QWidget {
public:
    explicit EditorTopBarDivider(QWidget *parent) : QWidget(parent) { setFixedSize(13, EditorTopBarTile::kHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto config = topBarConfig();
        // The 1 px line at x = 6 of 13 leaves 6 px free on either side, and its 15 px are centred
        // in the tile height.
        p.fillRect(QRect(6, (height() - 15) / 2, 1, 15),
                   config ? config->chromeDividerColor() : ThemeUtil::containerSeparatorColor());
    }
};

// The chapter history opens on what is stored: the pane's pending edits are written first.
QCoro::Task<> openTopBarChapterHistory(std::shared_ptr<EditorBodyTabLogic> tab)
{
    // A failed save ends here with a message: the history would otherwise open on stored text that
    // lacks the latest edits.
    bool flushed = true;
    try {
        QCoro::Task<> flush = tab->flushPendingSave();
        co_await std::move(flush);
    } catch (...) {
        LogUtil::w(QStringLiteral("打开章节历史前保存失败：") + core::describeException(std::current_exception()));
        flushed = false;
    }
    if (!flushed) {
        showTopBarToast(QStringLiteral("当前章节尚未保存，请稍后重试"));
        co_return;
    }
    // The pane may have closed or moved to no chapter while it saved: then nothing opens.
    const std::optional<ChapterHistoryRequest> request = chapterHistoryRequestFor(tab);
    if (!request) co_return;
    ChapterHistoryDialog(*request).show();
}

} // namespace

// ---- one tile -----------------------------------------------------------------------------------

EditorTopBarTile::EditorTopBarTile(QWidget *parent) : MouseHover(Params{}, parent)
{
    setFixedSize(kWidth, kHeight);
    m_label = new QLabel(this);
    m_label->setFont(ThemeUtil::uiFont(kLabelPx));
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Must agree with the text rectangle in paint(), which draws the same label at the same offset
    // when it is asked to.
    m_label->setGeometry(0, 22, kWidth, 16);
    setOnTap([this](MouseHover *, QPoint) { tap(); });
}

QColor EditorTopBarTile::defaultColor()
{
    return ThemeUtil::titleColor();
}

QColor EditorTopBarTile::iconColor() const
{
    // The colour carries meaning beyond drawing: tileState() compares it with the disabled colour
    // to tell whether the tile is greyed out.
    return m_look.color.value_or(defaultColor());
}

QColor EditorTopBarTile::labelColor() const
{
    // Without its own colour the label follows the icon, so greying a tile needs only one value.
    // The lock tile sets just the text colour, which reddens its label and leaves the icon as it
    // is.
    if (m_look.textColor) return *m_look.textColor;
    return iconColor();
}

void EditorTopBarTile::apply(EditorTopBarTileLook look)
{
    // The bar re-applies every tile on each change of the editor (typing included):
    // only a tile whose look changed is drawn again.
    const bool same = look.icon == m_look.icon && look.label == m_look.label && look.color == m_look.color &&
                      look.textColor == m_look.textColor && look.selected == m_look.selected &&
                      bool(look.action) == bool(m_look.action) && !m_look.label.isEmpty();
    // Stored even when nothing visible changed. Two std::function objects cannot be compared, so
    // the test above sees only whether an action exists, and the new one may point to another
    // pane; keeping the old one would make undo act on the pane left behind. A tile whose stored
    // label is still empty always goes on to the full update.
    m_look = std::move(look);
    if (same) return;
    setCursor(m_look.action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(m_look.label);
    if (m_label->text() != m_look.label) m_label->setText(m_look.label);
    QPalette palette = m_label->palette();
    // The palette is set only on a real change, because setting it makes Qt process a palette
    // change and repaint the label.
    if (palette.color(QPalette::WindowText) != labelColor()) {
        palette.setColor(QPalette::WindowText, labelColor());
        m_label->setPalette(palette);
    }
    update();
}

void EditorTopBarTile::tap()
{
    // A look without an action makes the tile inert; its colour plays no part in this.
    if (!m_look.action) return;
    // The action may rebuild the bar: run a copy.
    auto action = m_look.action;
    action();
}

// Takes the box, look and hover state as arguments and reads nothing from a tile's members, so a
// look can be drawn into whatever rectangle the caller has. Selection takes precedence over hover,
// and the painter's state is restored at the end.
void EditorTopBarTile::paint(QPainter &p, const QRect &box, const EditorTopBarTileLook &look, bool hovered,
                             bool withLabel)
{
    const auto config = topBarConfig();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (look.selected) {
        // A missing configuration is treated like the plain page. Other styles use their own
        // selection colour, without the gradient.
        if (!config || config->isNormalBgStyle()) {
            // On the plain page a light blue wash from the left.
            QLinearGradient wash(box.topLeft(), box.topRight());
            QColor from = QColor::fromRgba(kTopBarAccentBlue);
            from.setAlphaF(0.18f);
            QColor to = from;
            to.setAlphaF(0.04f);
            wash.setColorAt(0, from);
            wash.setColorAt(1, to);
            p.setPen(Qt::NoPen);
            p.setBrush(wash);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(config->chromeSelectedColor());
        }
        // Inset by 1 px on each side, so the backgrounds of neighbouring tiles do not touch.
        p.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 4, 4);
    } else if (hovered && look.action) {
        p.setPen(Qt::NoPen);
        p.setBrush(config ? config->chromeHoverColor() : ThemeUtil::containerSeparatorColor());
        p.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 4, 4);
    }
    const QColor icon = look.color.value_or(defaultColor());
    SvgAssetWidget::paint(p, QRectF(box.x(), box.y() + 5, box.width(), kIconPx), look.icon, kIconPx, icon);
    if (withLabel) {
        // The same fallback as labelColor(): the label takes the icon's colour unless it has its
        // own.
        p.setPen(look.textColor.value_or(icon));
        p.setFont(ThemeUtil::uiFont(kLabelPx));
        p.drawText(QRect(box.x(), box.y() + 22, box.width(), 16), Qt::AlignHCenter | Qt::AlignTop, look.label);
    }
    p.restore();
}

void EditorTopBarTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The label is left out because the QLabel child already shows it; drawing it here as well
    // would put the text there twice.
    paint(p, rect(), m_look, hovering(), false);
}

// ---- the bar --------------------------------------------------------------------------------------

EditorTopBarWidget::EditorTopBarWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EditorTopBarWidget"));
    m_editor = topBarController<BookEditorLogic>();
    m_config = topBarConfig();
    m_manager = topBarController<EditorBodyTabManagerLogic>();
    m_topBar = topBarController<EditorTopBarLogic>();

    auto *column = new QVBoxLayout(this);
    // The bottom margin of 1 px keeps the rows off the line that paintEvent() draws there.
    column->setContentsMargins(0, 0, 0, 1);
    column->setSpacing(0);
    // The tool row is made first so its tiles come first among the bar's controls
    // (keyboard order starts at "返回"); the title row goes above it.
    buildRow();
    m_title = new EditorTitleBarWidget(this);
    column->addWidget(m_title);
    column->addWidget(m_row);

    const auto listen = [this](EditorChangeNotifier &changes) {
        // The callbacks hold a plain this, so the subscriptions are kept as a member of the bar.
        m_subscriptions.push_back(changes.listen([this] { refresh(); }));
    };
    if (m_editor) listen(m_editor->changes());
    if (auto menu = topBarController<BookMenuLogic>()) listen(menu->changes());
    if (m_manager) listen(m_manager->changes());
    if (auto sidebar = topBarController<RightSidebarLogic>()) listen(sidebar->changes());
    if (m_topBar) listen(m_topBar->changes());
    if (auto search = topBarController<EditorSearchBoxLogic>()) listen(search->changes());
    // With this as the context object, Qt drops the connection when the bar is destroyed.
    if (m_config) connect(m_config.get(), &EditorConfigLogic::changed, this, [this] { refresh(); });
    // Has to come after both rows exist, since refresh() uses m_title, m_row and the tiles without
    // testing them.
    refresh();
}

EditorTopBarWidget::~EditorTopBarWidget() = default;

// Fills the row in the order of the tile numbers. m_tiles gets exactly one entry per number, which
// is what lets tile() turn a number into an index.
void EditorTopBarWidget::buildRow()
{
    m_row = new QWidget(this);
    m_row->setObjectName(QStringLiteral("EditorTopBarToolRow"));
    m_row->setFixedHeight(EditorTopBarTile::kHeight);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(kToolRowGap, 0, kToolRowGap, 0);
    row->setSpacing(0);
    for (int number = 1; number <= kTileCount; ++number) {
        if (number == sync) {
            // The sync widget's callback holds a plain this; the token tells it whether the bar
            // still exists before this is used.
            std::weak_ptr<int> alive = m_alive;
            SyncHandleWidget::Params params;
            params.style = SyncHandleWidget::kEditorStyle;
            params.openFailureOnTap = true;
            params.onSyncEvent = [this, alive](const SyncStateUpdateEvent &event) {
                if (alive.lock()) onSyncCallback(event);
            };
            if (m_config) params.hoverColor = m_config->chromeHoverColor();
            m_sync = new SyncHandleWidget(params, m_row);
            row->addWidget(m_sync);
            // The null keeps the later tiles at their index. Without it every tile after this slot
            // would be found one number too low.
            m_tiles << nullptr;
            continue;
        }
        if (number == findReplace) {
            m_search = new EditorSearchToggleItem(m_row);
            row->addWidget(m_search);
            // The search item is another kind of widget, so its slot is null as well, and
            // tileState() and tapTile() treat it separately.
            m_tiles << nullptr;
            continue;
        }
        auto *tile = new EditorTopBarTile(m_row);
        tile->setObjectName(QStringLiteral("editorTopBarTile%1").arg(number));
        if (number == lock) tile->labelWidget()->setObjectName(QStringLiteral("editorLockTile"));
        row->addWidget(tile);
        m_tiles << tile;
        // The dividers follow "目录", "智能纠错" and "参考".
        if (number == catalogue || number == correction || number == reference) row->addWidget(new EditorTopBarDivider(m_row));
    }
    // Takes up the spare width, so the tiles stay together at the left.
    row->addStretch(1);
}

// Number 1 is at index 0. The result is null for the sync and search slots and for a number
// outside the list, so only callers that name an ordinary tile may skip the test.
EditorTopBarTile *EditorTopBarWidget::tile(Tile number) const
{
    return m_tiles.value(int(number) - 1, nullptr);
}

void EditorTopBarWidget::followActivePane()
{
    auto pane = m_manager ? m_manager->getActiveTabLogic() : nullptr;
    // refresh() runs on every key, and the subscription is replaced only when another pane has
    // become active.
    if (pane == m_followedPane.lock()) return;
    // Undo and redo follow the active pane's text.
    m_followedPane = pane;
    // Assigning over the old subscription moves the bar to the new pane; with no active pane an
    // empty one takes its place.
    m_paneSubscription = pane ? pane->changes().listen([this] { refresh(); }) : EditorChangeNotifier::Subscription();
}

// Brings the whole bar up to date from the current state, so it can be called at any time and any
// number of times. The pane is followed first, because the tiles below read it from
// m_followedPane.
void EditorTopBarWidget::refresh()
{
    followActivePane();
    const bool immersive = m_editor && m_editor->isImmersiveMode();
    // Entering and leaving count as locked too, so the bar does not look free while the window is
    // still changing.
    const bool locked = m_topBar && m_topBar->lockState() != WritingLockState::inactive;
    // Switching books from the title needs an active lock, as canSwitchBook() demands, and no
    // switch already under way.
    const bool switchEnabled = m_topBar && m_topBar->canSwitchBook() && !(m_editor && m_editor->isSwitchingBook());
    m_title->apply(m_editor ? m_editor->book().name.optional().value_or(QString()) : QString(), locked, switchEnabled);
    m_row->setVisible(!immersive);
    // The bar refreshes on every key: its own surface is drawn again only when its
    // colours changed (the tiles redraw themselves when their looks change).
    const std::pair<QColor, QColor> colors = surfaceColors();
    if (colors != m_paintedColors) {
        m_paintedColors = colors;
        update();
    }
    // The hidden tiles keep their old looks meanwhile. Only this method shows the row again, and
    // that same call then goes on to update them.
    if (immersive) return;

    auto pane = m_followedPane.lock();
    const bool hasChapter = pane && pane->currentChapter().has_value();
    auto sidebar = topBarController<RightSidebarLogic>();
    const FeaturePanelType panel = sidebar ? sidebar->currentPanel() : FeaturePanelType::none;
    auto menu = topBarController<BookMenuLogic>();
    const QColor disabled = ThemeUtil::disabledTextColor();
    // Gives the grey colour, or nothing for the default one. It affects the look only: whether a
    // tap acts is settled in the action, as formatting tests the chapter again, or by leaving the
    // action empty, as speech and correction do.
    const auto disabledUnless = [&](bool enabled) -> std::optional<QColor> {
        if (enabled) return std::nullopt;
        return disabled;
    };
    // Tiles keep their actions until the next refresh, so a shared pointer in them would hold a
    // closed pane in memory.
    std::weak_ptr<EditorBodyTabLogic> weakPane = pane;
    // The sidebar is looked up at the tap, not now. The panel is captured by copy, since the
    // parameter is gone by the time the returned function runs.
    const auto togglePanel = [](FeaturePanelType target) {
        return [target] {
            if (auto logic = topBarController<RightSidebarLogic>()) logic->togglePanel(target);
        };
    };

    tile(back)->apply({QStringLiteral("assets/svgs/arrow_left.svg"), QStringLiteral("返回"), {}, {}, false,
                       [this] { exitEditor(); }});
    tile(catalogue)->apply({QStringLiteral("assets/svgs/article_menu.svg"), QStringLiteral("目录"), {}, {},
                            menu && !menu->isCollapse(), [] {
                                if (auto logic = topBarController<BookMenuLogic>()) logic->updateCollapseStatus();
                            }});
    tile(undo)->apply({QStringLiteral("assets/svgs/arrow_circle_left.svg"), QStringLiteral("撤销"),
                       disabledUnless(pane && pane->isCanUndo()), {}, false, [weakPane] {
                           if (auto p = weakPane.lock()) p->undo();
                       }});
    tile(redo)->apply({QStringLiteral("assets/svgs/arrow_circle_right.svg"), QStringLiteral("重做"),
                       disabledUnless(pane && pane->isCanCancelUndo()), {}, false, [weakPane] {
                           if (auto p = weakPane.lock()) p->redo();
                       }});
    tile(format)->apply({QStringLiteral("assets/svgs/format.svg"), QStringLiteral("一键排版"), disabledUnless(hasChapter),
                         {}, false, [weakPane] {
                             auto p = weakPane.lock();
                             // The chapter may have gone since the last refresh, so it is tested
                             // once more, and the message appears only if formatChapter() reports
                             // success.
                             if (p && p->currentChapter() && p->formatChapter()) showTopBarToast(QStringLiteral("排版完成"));
                         }});
    // The search item works out its own state, so it gets no look from here.
    if (auto *item = dynamic_cast<EditorSearchToggleItem *>(m_search)) item->refresh();
    tile(fullSearch)->apply({QStringLiteral("assets/svgs/full_search.svg"), QStringLiteral("全文搜索"), {}, {},
                             panel == FeaturePanelType::fullSearch, [] {
                                 if (auto logic = topBarController<BookFullSearchLogic>())
                                     logic->switchFullSearchPanel();
                             }});
    tile(history)->apply({QStringLiteral("assets/svgs/article_history.svg"), QStringLiteral("章节历史"),
                          disabledUnless(hasChapter), {}, false, [this] { showChapterHistory(); }});
    const bool loading = sidebar && sidebar->isSpeechLoading();
    EditorTopBarTileLook speechLook{QStringLiteral("assets/svgs/speech.svg"),
                                    loading ? QStringLiteral("正在加载") : QStringLiteral("语音朗读"),
                                    disabledUnless(hasChapter && !loading), {}, panel == FeaturePanelType::speech, {}};
    // While speech is loading the action stays empty, so further taps cannot send a second
    // request. The label and the grey colour change with it.
    if (hasChapter && !loading) speechLook.action = [this] { toggleSpeech(); };
    tile(speech)->apply(speechLook);
    EditorTopBarTileLook correctionLook{QStringLiteral("assets/svgs/bug.svg"), QStringLiteral("智能纠错"),
                                        disabledUnless(hasChapter), {}, panel == FeaturePanelType::smartCorrection, {}};
    if (hasChapter) {
        correctionLook.action = [] {
            if (auto logic = topBarController<TextSmartCorrectionLogic>())
                logic->switchTextSmartCorrectionPanel();
        };
    }
    tile(correction)->apply(correctionLook);
    // The pane shown when the dialog opens detects again after each change made there.
    tile(sensitive)->apply({QStringLiteral("assets/svgs/safe.svg"), QStringLiteral("敏感词"), {}, {}, false, [weakPane] {
                                EditorDetectSensitiveDialog{.onChanged = [weakPane] {
                                    if (auto p = weakPane.lock()) p->detectAllSensitive();
                                }}.show();
                            }});
    tile(randomName)->apply({QStringLiteral("assets/svgs/arrow_circle_double.svg"), QStringLiteral("随机取名"), {}, {},
                             false, [] { EditorRandomNameDialog().show(); }});
    // The label doubles as the progress display: with a target of 500 words and 120 counted it
    // reads 380字, in the error colour for as long as a lock is on.
    tile(lock)->apply({QStringLiteral("assets/svgs/lock_app.svg"),
                       m_topBar ? m_topBar->lockAppTitle() : QStringLiteral("小黑屋"), {},
                       locked ? std::optional<QColor>(ThemeUtil::errorColor()) : std::nullopt, false,
                       [this] { showLockAppDialog(); }});
    tile(reference)->apply({QStringLiteral("assets/svgs/learning_section_material.svg"), QStringLiteral("参考"), {}, {},
                            panel == FeaturePanelType::reference, togglePanel(FeaturePanelType::reference)});
    tile(font)->apply({QStringLiteral("assets/svgs/font.svg"), QStringLiteral("字体"), {}, {},
                       panel == FeaturePanelType::settingFont, togglePanel(FeaturePanelType::settingFont)});
    tile(layout)->apply({QStringLiteral("assets/svgs/format_set.svg"), QStringLiteral("排版"), {}, {},
                         panel == FeaturePanelType::settingFormat, togglePanel(FeaturePanelType::settingFormat)});
    tile(theme)->apply({QStringLiteral("assets/svgs/theme.svg"), QStringLiteral("主题"), {}, {},
                        panel == FeaturePanelType::settingBackground, togglePanel(FeaturePanelType::settingBackground)});
    tile(more)->apply({QStringLiteral("assets/svgs/settings_stroke.svg"), QStringLiteral("更多"), {}, {},
                       panel == FeaturePanelType::settingMore, togglePanel(FeaturePanelType::settingMore)});
}

// Reports what a tile shows: its text, whether it is greyed, whether a tap is taken, and whether
// it is selected.
EditorTopBarWidget::TileState EditorTopBarWidget::tileState(Tile number) const
{
    if (number == sync) return {m_sync ? m_sync->statusText() : QString(), false, true, false};
    if (number == findReplace) {
        auto *item = dynamic_cast<EditorSearchToggleItem *>(m_search);
        if (!item) return {};
        // Refreshed first, so the answer reflects the current state and not that of the last
        // redraw.
        item->refresh();
        return {QStringLiteral("查找替换"), !item->isEnabledItem(), item->isEnabledItem(), item->isSelectedItem()};
    }
    const EditorTopBarTile *t = tile(number);
    if (!t) return {};
    // Greyed is read from the icon colour and is independent of the action. Without a chapter the
    // history tile is therefore greyed and still has an action, which does its own test.
    return {t->label(), t->iconColor() == ThemeUtil::disabledTextColor(), t->hasAction(), t->isSelected()};
}

// Does by number what a click on the tile does, including the two slots that hold other widgets.
void EditorTopBarWidget::tapTile(Tile number)
{
    if (number == findReplace) {
        auto *item = dynamic_cast<EditorSearchToggleItem *>(m_search);
        if (!item) return;
        item->refresh();
        // This path calls the search controller directly and not the item, so it has to test for
        // itself whether the item is enabled.
        if (!item->isEnabledItem()) return;
        if (auto search = topBarController<EditorSearchBoxLogic>()) search->switchSearchBarDisplay();
        return;
    }
    if (number == sync) {
        if (m_sync) m_sync->handleTap();
        return;
    }
    if (auto *t = tile(number)) t->tap();
}

void EditorTopBarWidget::exitEditor()
{
    // Tests for anything but inactive, so the way out is also barred while the lock is still being
    // set up or taken down.
    if (m_topBar && m_topBar->lockState() != WritingLockState::inactive) {
        // The writing lock keeps the author in the editor until its target.
        CustomAlertDialog{.title = QStringLiteral("温馨提示"),
                          .content = QStringLiteral("小黑屋开启期间无法退出，完成设定的目标后将自动解除锁定。"),
                          .confirmText = QStringLiteral("我知道了"),
                          .clickMaskDismiss = false,
                          .hideCancel = true}
            .show();
        return;
    }
    if (m_editor) core::spawnDetached(m_editor->exitEditor(), QStringLiteral("EditorTopBarWidget.exitEditor"));
}

void EditorTopBarWidget::showChapterHistory()
{
    auto pane = m_manager ? m_manager->getActiveTabLogic() : nullptr;
    // The pane is asked for again at the tap, because the tile keeps its action even when it is
    // greyed for lack of a chapter.
    if (!pane || !pane->currentChapter()) return;
    // The pane goes in as a shared pointer by value, which keeps it alive in the coroutine while
    // its edits are saved.
    core::spawnDetached(openTopBarChapterHistory(pane), QStringLiteral("EditorTopBarWidget.chapterHistory"));
}

void EditorTopBarWidget::toggleSpeech()
{
    auto sidebar = topBarController<RightSidebarLogic>();
    auto pane = m_manager ? m_manager->getActiveTabLogic() : nullptr;
    if (!sidebar || !pane || !pane->currentChapter()) return;
    // The request stands while the same pane shows the same chapter and stays active.
    std::weak_ptr<EditorBodyTabLogic> weakPane = pane;
    std::weak_ptr<EditorBodyTabManagerLogic> weakManager = m_manager;
    // Copied now, so the check below can notice a later change of chapter.
    const QString chapterId = pane->currentChapterId();
    std::function<bool()> stillValid = [weakPane, weakManager, chapterId] {
        auto p = weakPane.lock();
        auto manager = weakManager.lock();
        // If speech was requested for one chapter and the pane shows another by the time loading
        // ends, the ids differ and the request lapses. The closed state is tested separately,
        // since something else may still hold a closed pane in memory.
        return p && manager && !p->isClosed() && p->currentChapterId() == chapterId &&
               manager->activePaneId() == p->paneId();
    };
    core::spawnDetached(sidebar->toggleSpeech(&pane->bodyController(), stillValid),
                        QStringLiteral("EditorTopBarWidget.toggleSpeech"));
}

void EditorTopBarWidget::showLockAppDialog()
{
    // Nothing opens while a lock is on or changing. startLock() tests the state again, as it may
    // change while the dialog is open.
    if (!m_topBar || m_topBar->lockState() != WritingLockState::inactive) return;
    // The dialog's callback must not keep the controller alive; if the editor has gone by then,
    // confirming does nothing.
    std::weak_ptr<EditorTopBarLogic> weakTop = m_topBar;
    LockAppDialog{.onConfirm = [weakTop](LockAppModel model) {
        if (auto logic = weakTop.lock()) logic->startLock(model);
    }}.show();
}

// Handles two kinds of event: the end of a sync reloads the book, and a notice of synced chapters
// reloads the panes that show them. Other events are ignored.
void EditorTopBarWidget::onSyncCallback(const SyncStateUpdateEvent &event)
{
    if (event.status == SyncStatus::finished) {
        LogUtil::d(QStringLiteral("同步完成，更新当前书籍信息"));
        if (m_editor && !m_editor->isClosed())
            core::spawnDetached(m_editor->getBook(), QStringLiteral("EditorTopBarWidget.onSyncCallback"));
        return;
    }
    // The missing id list is ruled out here, because the loop below dereferences it without a
    // test.
    if (event.status != SyncStatus::syncing || event.syncDataCategory != SyncDataCategory::chapter ||
        !event.syncDataIdList || !m_manager)
        return;
    for (const auto &pane : m_manager->allTabLogics()) {
        // Panes without a chapter, or with one that is not in the list, keep their text. Several
        // open panes can match, and each is reloaded by its own task.
        if (!pane || !pane->currentChapter() || !event.syncDataIdList->contains(pane->currentChapterId())) continue;
        LogUtil::d(QStringLiteral("同步了已打开的编辑章节，从本地数据库中重新加载章节 id=") + pane->currentChapterId());
        core::spawnDetached(pane->reloadChapter(false, true), QStringLiteral("EditorTopBarWidget.onSyncCallback"));
    }
}

// The one source of the bar's own colours, surface first and divider second. refresh() compares
// this pair and paintEvent() draws with it, so a colour used only in painting would not trigger a
// redraw when it changes.
std::pair<QColor, QColor> EditorTopBarWidget::surfaceColors() const
{
    return {m_config ? m_config->chromeSurfaceColor() : ThemeUtil::containerColor(),
            m_config ? m_config->chromeDividerColor() : ThemeUtil::containerSeparatorColor()};
}

void EditorTopBarWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto [surface, divider] = surfaceColors();
    // Records what is now on screen, whatever caused the paint, so the next refresh() compares
    // against the colours really drawn.
    m_paintedColors = {surface, divider};
    p.fillRect(rect(), surface);
    // Drawn after the surface, which would otherwise cover it.
    p.fillRect(QRect(0, height() - 1, width(), 1), divider);
}
