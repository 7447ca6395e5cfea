/*
 * Builds the relation dialog: a graph beside a pane that shows a list, a form or a character
 * selector, plus the confirmation shown before a relation is erased. State lives in one shared
 * logic object; widget callbacks call into it, and its onChanged runs apply(), which pushes the
 * state back into frame size, arrangement, graph and pane. Callbacks hold the logic weakly, so
 * they do nothing once it is gone. The body registers itself in a static pointer while it is
 * built, and the static open... functions read that pointer. Signals must be connected before the
 * logic starts and loads.
 */
#include "pages/book/characters/relations/book_character_relation_dialog.h"

#include "core/async.h"
#include "pages/book/characters/relations/book_character_relation_dialog_logic.h"
#include "pages/book/characters/relations/book_character_relation_form.h"
#include "pages/book/characters/relation_graph/book_character_relation_graph.h"
#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "utils/theme_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/hud_util.h"
#include "widget/mouse_hover.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Declared ahead because openBody() needs the name for its pointer type, while the class itself
// comes after the helpers it uses.
class RelationDialogBody;

// Returns a reference, so the body's constructor can assign through it. The QPointer turns null by
// itself when the body is destroyed, so nothing has to clear it. It holds one body: a newer one
// replaces the older.
QPointer<RelationDialogBody> &openBody()
{
    static QPointer<RelationDialogBody> body;
    return body;
}

void relationToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("BookCharacterRelationDialog.toast"));
}

// One tab of the narrow arrangement: the selected one in the title colour with a rule
// under it.
class RelationTab : public MouseHover {
public:
    // The tap callback ignores the widget and position it is given and tolerates an empty onTap.
    RelationTab(const QString &text, std::function<void()> onTap, QWidget *parent)
        : MouseHover({.cursor = Qt::PointingHandCursor,
                      .onTap = [onTap](MouseHover *, QPoint) {
                          if (onTap) onTap();
                      }},
                     parent),
          m_text(text)
    {
        setObjectName(text);
        setAccessibleName(text);
        const QFontMetrics metrics(ThemeUtil::uiFont(12, QFont::Medium));
        // Measured with the medium weight, which paintEvent uses for the selected state, so
        // switching tabs does not move the row. With a font height of 16 the tab is 5 + 16 + 7 =
        // 28 high: text from 5 to 21, the rule from 26.5 to 28.
        setFixedSize(metrics.horizontalAdvance(text) + 2, 5 + metrics.height() + 7);
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(ThemeUtil::uiFont(12, m_selected ? QFont::Medium : QFont::Normal));
        p.setPen(m_selected ? ThemeUtil::titleColor() : ThemeUtil::mutedTextColor());
        p.drawText(rect().adjusted(0, 5, 0, -7), Qt::AlignLeft | Qt::AlignVCenter, m_text);
        if (m_selected) p.fillRect(QRectF(0, height() - 1.5, width(), 1.5), ThemeUtil::titleColor());
    }

private:
    QString m_text;
    bool m_selected = false;
};

// Asks before erasing a relation. The relation is captured by value, so the confirmation keeps its
// own copy even if the list or form it came from is rebuilt meanwhile.
void confirmDelete(const std::shared_ptr<BookCharacterRelationDialogLogic> &logic,
                   const BookCharacterRelationEntity &relation)
{
    const QString tag = BookCharacterRelationDialog::deleteTag(relation.id);
    std::weak_ptr<BookCharacterRelationDialogLogic> weak = logic;
    auto builder = [tag, weak, relation](const DialogHandle &) -> QWidget * {
        // Shared between the copies of erase given to the button and to the Enter filter, so
        // whichever comes first blocks the other. It stays true after a successful erase, which
        // also stops a second one while the dialog is closing.
        auto running = std::make_shared<bool>(false);
        auto erase = [tag, weak, relation, running] {
            const auto logic = weak.lock();
            if (!logic || *running) return;
            *running = true;
            // The coroutine lambda captures nothing and takes its values as parameters. Parameters
            // are copied into the coroutine frame, whereas captures would belong to the lambda
            // object, which is gone once erase returns while the task is still suspended. The
            // shared logic parameter also keeps the logic alive until the erase ends.
            auto run = [](std::shared_ptr<BookCharacterRelationDialogLogic> logic, BookCharacterRelationEntity relation,
                          QString tag, std::shared_ptr<bool> running) -> QCoro::Task<> {
                bool erased = false;
                // Success is reported through this callback. It refers to a local of the suspended
                // coroutine, so it may run only before the awaited task finishes.
                QCoro::Task<> deleting = logic->deleteRelation(relation, [&erased, tag] {
                    erased = true;
                    core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("BookCharacterRelationDialog.deleted"));
                });
                co_await std::move(deleting);
                // A failed erase leaves the confirmation open for another try.
                if (!erased) *running = false;
            };
            core::spawnDetached(run(logic, relation, tag, running), QStringLiteral("BookCharacterRelationDialog.delete"));
        };
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new ParagraphWidget({.text = QStringLiteral("确定删除这条角色关系吗？"),
                                               .pixelSize = 14,
                                               .lineHeight = 1.5,
                                               .color = &ThemeUtil::mutedTextColor},
                                              StandardDialogFrame::kContentWidth));
        // Enter confirms.
        struct EnterFilter : QObject {
            std::function<void()> onEnter;
            // Handles key presses only; other events and keys pass through by returning false.
            // Returning true consumes Return and the keypad's Enter, so the frame does not handle
            // them as well.
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() != QEvent::KeyPress) return false;
                const int key = static_cast<QKeyEvent *>(event)->key();
                if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
                onEnter();
                return true;
            }
        };
        auto *cancel = new CharacterDialogButton({.text = QStringLiteral("取消"), .onTap = [tag] {
                                                      core::spawnDetached(DialogLayer::dismiss(tag),
                                                                          QStringLiteral("BookCharacterRelationDialog.cancelDelete"));
                                                  }});
        cancel->setObjectName(QStringLiteral("relationDeleteCancel"));
        auto *confirm = new CharacterDialogButton({.text = QStringLiteral("删除"), .onTap = erase, .danger = true});
        confirm->setObjectName(QStringLiteral("relationDeleteConfirm"));
        auto *frame = CharacterDialogFrame::create(
            {.tag = tag, .title = QStringLiteral("删除关系"), .body = body, .actions = {cancel, confirm},
             .fit = {.width = 350, .maxHeight = 260}});
        auto *filter = new EnterFilter;
        // Owned by the frame, so the filter and its copy of erase go away together with the
        // confirmation.
        filter->setParent(frame);
        filter->onEnter = erase;
        frame->installEventFilter(filter);
        frame->setFocusPolicy(Qt::StrongFocus);
        // The frame has not been handed to the dialog layer yet, so focus is requested a frame
        // later. Without focus in the frame, Enter would not reach the filter. The QPointer covers
        // a frame destroyed before that.
        QPointer<QWidget> focusTarget(frame);
        core::Scheduler::instance().nextFrame([focusTarget] {
            if (focusTarget) focusTarget->setFocus(Qt::OtherFocusReason);
        }, frame);
        return frame;
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag, .clickMaskDismiss = false});
}

// The dialog's body: owns the logic and the graph controller for as long as it is shown.
class RelationDialogBody : public QWidget {
public:
    RelationDialogBody(const QString &bookId, const QString &focus, const QList<BookCharacterEntity> &characters)
        : m_logic(std::make_shared<BookCharacterRelationDialogLogic>(bookId, focus, characters)),
          m_controller(std::make_shared<BookCharacterRelationGraphController>())
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        m_tabs = new QWidget(this);
        m_tabs->setObjectName(QStringLiteral("relationDialogTabs"));
        auto *tabRow = new QHBoxLayout(m_tabs);
        tabRow->setContentsMargins(0, 0, 0, 8);
        tabRow->setSpacing(20);
        // The widgets' callbacks take this weak pointer instead of a shared one: the body owns the
        // logic, and a callback must not prolong its life.
        std::weak_ptr<BookCharacterRelationDialogLogic> weak = m_logic;
        m_graphTab = new RelationTab(QStringLiteral("关系图"), [weak] {
            if (auto logic = weak.lock()) logic->setShowGraphPane(true);
        }, m_tabs);
        m_listTab = new RelationTab(QStringLiteral("关系列表"), [weak] {
            if (auto logic = weak.lock()) logic->setShowGraphPane(false);
        }, m_tabs);
        tabRow->addWidget(m_graphTab);
        tabRow->addWidget(m_listTab);
        tabRow->addStretch(1);
        column->addWidget(m_tabs);

        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The one graph panel, whatever the arrangement: its view keeps its layout,
        // transform and remembered views.
        m_panel = new BookCharacterRelationGraphPanel(m_controller, this);
        m_panel->setObjectName(QStringLiteral("relationGraphPanel"));
        // Graph and pane share the width 5 to 4 after the fixed gap. At 918 pixels, 18 go to the
        // gap and the rest splits into 500 and 400, as long as no size limit of a child
        // interferes. When the pane and gap are hidden, the graph gets everything.
        row->addWidget(m_panel, 5);
        m_gap = new QWidget(this);
        m_gap->setFixedWidth(18);
        row->addWidget(m_gap);
        m_pane = new QWidget(this);
        m_pane->setObjectName(QStringLiteral("relationManagementPane"));
        auto *paneColumn = new QVBoxLayout(m_pane);
        paneColumn->setContentsMargins(0, 0, 0, 0);
        paneColumn->setSpacing(0);

        m_selectorBox = new QWidget(m_pane);
        m_selectorColumn = new QVBoxLayout(m_selectorBox);
        m_selectorColumn->setContentsMargins(0, 0, 0, 0);
        m_selectorColumn->setSpacing(0);
        auto *selectorHeader = new QWidget(m_selectorBox);
        selectorHeader->setMinimumHeight(30);
        auto *headerRow = new QHBoxLayout(selectorHeader);
        headerRow->setContentsMargins(0, 0, 0, 0);
        headerRow->setSpacing(8);
        m_selectorTitle = new QLabel(selectorHeader);
        m_selectorTitle->setObjectName(QStringLiteral("relationSelectorTitle"));
        m_selectorTitle->setFont(ThemeUtil::uiFont(14, QFont::Medium));
        m_selectorTitle->setWordWrap(true);
        m_selectorTitle->setStyleSheet(QStringLiteral("color:%1").arg(ThemeUtil::titleColor().name(QColor::HexArgb)));
        headerRow->addWidget(m_selectorTitle, 1);
        headerRow->addWidget(new CharacterLinkButton({.text = QStringLiteral("返回"),
                                                      .color = &ThemeUtil::mutedTextColor,
                                                      .onTap = [weak] {
                                                          if (auto logic = weak.lock()) logic->closeSelector();
                                                      }},
                                                     selectorHeader));
        m_selectorColumn->addWidget(selectorHeader);
        m_selectorColumn->addSpacing(8);
        // Selector box, form and list sit in the same column with stretch 1. applyPane shows one
        // of them at a time, and that one fills the pane.
        paneColumn->addWidget(m_selectorBox, 1);

        // The form is made when it first opens: most openings only look at the graph.
        m_paneColumn = paneColumn;
        m_list = new BookCharacterRelationListPanel(m_pane);
        m_list->setObjectName(QStringLiteral("relationListPanel"));
        paneColumn->addWidget(m_list, 1);
        row->addWidget(m_pane, 4);
        column->addLayout(row, 1);
        setMinimumHeight(420);
        // From here the static accessors can find this body; the widgets they ask about exist
        // already, apart from the form and selector, which may be null.
        openBody() = this;

        // A running erase holds the logic by shared pointer, so it can outlive this widget. The
        // guard keeps a late change from reaching a destroyed body.
        QPointer<RelationDialogBody> guard(this);
        m_logic->onChanged = [guard] {
            if (guard) guard->apply();
        };
        m_logic->onToast = relationToast;
        // The handlers are set first so that no change or toast from start() or load() is missed.
        // apply() then gives the widgets their first state without waiting for the records, which
        // arrive through the detached load.
        m_logic->start();
        apply();
        core::spawnDetached(m_logic->load(), QStringLiteral("BookCharacterRelationDialog.load"));
    }

    // Destroying the body does not necessarily destroy the logic, since a running task may still
    // hold it, so it is told explicitly that the dialog has gone.
    ~RelationDialogBody() override { m_logic->close(); }

    std::shared_ptr<BookCharacterRelationDialogLogic> logic() const { return m_logic; }
    BookCharacterRelationGraphPanel *panel() const { return m_panel; }
    // isVisibleTo asks whether the widget would show if the body did, so the answer does not
    // depend on the dialog being on screen yet. A hidden pane above the list counts too and gives
    // null.
    BookCharacterRelationListPanel *list() const { return m_list->isVisibleTo(this) ? m_list : nullptr; }
    BookCharacterRelationForm *form() const { return m_form && m_form->isVisibleTo(this) ? m_form : nullptr; }
    BookCharacterSelectorPanel *selector() const
    {
        return m_selector && m_selectorBox->isVisibleTo(this) ? m_selector.data() : nullptr;
    }
    QWidget *tabs() const { return m_tabs->isVisibleTo(this) ? m_tabs : nullptr; }

protected:
    // Reapplies the state only when the width crosses the limit, not on every resize. m_narrow
    // starts false, matching the wide arrangement the constructor applies, so a dialog that opens
    // narrow switches on its first resize.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const bool narrow = width() < BookCharacterRelationDialog::kNarrowWidth;
        if (narrow != m_narrow) {
            m_narrow = narrow;
            apply();
        }
    }

private:
    // Brings every widget in line with the logic; it runs after each reported change and each
    // switch between narrow and wide. It can run any number of times, so its steps must tolerate
    // unchanged state.
    void apply()
    {
        const BookCharacterRelationDialogLogic &s = *m_logic;
        // The flag is never cleared, so a failed load is announced once per opening, although
        // apply() keeps running while the failure stands.
        if (s.loadFailed() && !m_failureShown) {
            m_failureShown = true;
            relationToast(QStringLiteral("角色关系加载失败，请稍后重试"));
        }
        applyFrameSize();
        applyArrangement();
        applyGraph();
        applyPane();
    }

    // Expansion counts only in the wide arrangement: an expanded graph in a narrow dialog gets the
    // normal fit, and the expanded one returns with the width.
    void applyFrameSize()
    {
        const bool expanded = m_logic->isGraphExpanded() && !m_narrow;
        if (expanded == m_frameExpanded) return;
        // Stored before the frame is resized: the new size can trigger resizeEvent and through it
        // another apply(), which then stops at the comparison above instead of setting the fit
        // again.
        m_frameExpanded = expanded;
        StandardDialogFrame *frame = nullptr;
        // The body does not know its frame directly, as the frame is built around it, so it looks
        // up the chain of parents for the nearest one.
        for (QWidget *w = parentWidget(); w && !frame; w = w->parentWidget()) frame = dynamic_cast<StandardDialogFrame *>(w);
        if (!frame) return;
        if (expanded) {
            frame->setWindowFit({.width = BookCharacterRelationDialog::kExpandedWidth,
                                 .height = BookCharacterRelationDialog::kExpandedHeight,
                                 .maxHeight = BookCharacterRelationDialog::kExpandedHeight});
        } else {
            frame->setWindowFit({.width = BookCharacterRelationDialog::kWidth,
                                 .height = BookCharacterRelationDialog::kHeight,
                                 .maxHeight = BookCharacterRelationDialog::kHeight});
        }
    }

    // Narrow shows either the graph or the pane, chosen by the tabs. Wide shows both, unless the
    // graph is expanded, when the pane and the gap disappear. The graph panel is hidden rather
    // than rebuilt, so it keeps its view.
    void applyArrangement()
    {
        const BookCharacterRelationDialogLogic &s = *m_logic;
        m_tabs->setVisible(m_narrow);
        if (m_narrow) {
            m_graphTab->setSelected(s.showGraphPane());
            m_listTab->setSelected(!s.showGraphPane());
            m_panel->setVisible(s.showGraphPane());
            m_gap->setVisible(false);
            m_pane->setVisible(!s.showGraphPane());
        } else {
            m_panel->setVisible(true);
            m_gap->setVisible(!s.isGraphExpanded());
            m_pane->setVisible(!s.isGraphExpanded());
        }
    }

    void applyGraph()
    {
        const BookCharacterRelationDialogLogic &s = *m_logic;
        std::weak_ptr<BookCharacterRelationDialogLogic> weak = m_logic;
        BookCharacterRelationGraphPanel::Params params;
        params.projection = s.projection();
        params.loadGeneration = s.loadGeneration();
        params.focusName = s.focusName();
        params.expanded = s.isGraphExpanded();
        // A narrow dialog ignores expansion, so the toggle is not offered there.
        params.showExpandToggle = !m_narrow;
        // The graph is disabled while a relation is being created or edited.
        params.enabled = !s.isFormOpen();
        params.onSearch = [weak] {
            if (auto logic = weak.lock()) logic->openBrowseSelector(false);
        };
        params.onShowUnrelated = [weak] {
            if (auto logic = weak.lock()) logic->openBrowseSelector(true);
        };
        params.onToggleExpand = [weak] {
            if (auto logic = weak.lock()) logic->toggleExpanded();
        };
        params.onShowAll = [weak] {
            if (auto logic = weak.lock()) logic->showAll();
        };
        params.onBatchChanged = [weak](int index) {
            if (auto logic = weak.lock()) logic->setBatch(index);
        };
        // The controller is captured weakly from the member at this point, so the callback needs
        // no pointer to the body.
        params.onCharacterTap = [weak, controller = std::weak_ptr(m_controller)](const QString &id) {
            // Locked first: focusing rebuilds the panel, which replaces this callback.
            const auto logic = weak.lock();
            const auto graphController = controller.lock();
            if (!logic) return;
            // Copied because the reference may belong to the panel's old records, and the id is
            // needed again after the logic has changed focus. The controller comes second, so it
            // is asked to focus once the logic knows the character.
            const QString characterId = id;
            logic->focusCharacter(characterId);
            if (graphController) graphController->focusCharacter(characterId);
        };
        params.onRelationTap = [weak](const BookCharacterRelationEntity &relation) {
            const auto logic = weak.lock();
            // A copy, for the same reason as the id above: opening the form can replace the
            // records the reference points into.
            const BookCharacterRelationEntity copy = relation;
            if (logic) logic->beginEdit(copy);
        };
        m_panel->setParams(std::move(params));
    }

    // An open selector takes precedence over the form, and the form over the list. While a
    // character is picked for an open form, the form is merely hidden, so it reappears as soon as
    // the mode is none again.
    void applyPane()
    {
        const BookCharacterRelationDialogLogic &s = *m_logic;
        std::weak_ptr<BookCharacterRelationDialogLogic> weak = m_logic;
        using Mode = BookCharacterRelationDialogLogic::SelectorMode;
        const Mode mode = s.selectorMode();
        m_selectorBox->setVisible(mode != Mode::none);
        if (!m_form && s.isFormOpen()) {
            m_form = new BookCharacterRelationForm(m_pane);
            m_form->setObjectName(QStringLiteral("relationForm"));
            m_form->hide();
            // Inserted at the list's place in the column, so it lands between selector box and
            // list. Once made, the form is kept for later openings and only shown or hidden.
            m_paneColumn->insertWidget(m_paneColumn->indexOf(m_list), m_form, 1);
        }
        if (m_form) m_form->setVisible(mode == Mode::none && s.isFormOpen());
        m_list->setVisible(mode == Mode::none && !s.isFormOpen());

        if (mode == Mode::none) {
            // deleteLater, because this pass may have been started from the selector's own
            // onSelect, and deleting it at once would destroy the widget whose callback is still
            // running. The pointer is cleared by hand since it would otherwise stay set until the
            // deletion happens.
            if (m_selector) m_selector->deleteLater();
            m_selector = nullptr;
        } else if (!m_selector || m_selectorGeneration != s.selectorGeneration()) {
            // A fresh selector for each opening: its search starts empty.
            if (m_selector) m_selector->deleteLater();
            // A pass with the same generation leaves the selector alone, typed search included, so
            // the lists and ids below are those of the moment it opened. A change from picking A
            // to picking B replaces it if the logic raised the generation.
            m_selectorGeneration = s.selectorGeneration();
            m_selectorTitle->setText(mode == Mode::unrelated ? QStringLiteral("未建立关系的角色")
                                     : mode == Mode::browse  ? QStringLiteral("查找角色")
                                                             : QStringLiteral("选择角色"));
            BookCharacterSelectorPanel::Params params;
            params.characters = mode == Mode::unrelated ? s.projection().unrelatedCharacters : s.characters();
            // When picking side A, the current A is the selected character and B the other one;
            // for side B they swap. Browsing marks the focus character and has no other side.
            params.selectedId = mode == Mode::pickA   ? s.characterAId()
                                : mode == Mode::pickB ? s.characterBId()
                                                      : s.focusCharacterId();
            params.otherSelectedId = mode == Mode::pickA   ? s.characterBId()
                                     : mode == Mode::pickB ? s.characterAId()
                                                           : QString();
            params.onSelect = [weak, controller = std::weak_ptr(m_controller)](const BookCharacterEntity &chosen) {
                const auto logic = weak.lock();
                if (!logic) return;
                const QString id = chosen.id;
                // Read before selectCharacter, which may close the selector and change the mode.
                // Only browsing moves the graph to the character; a pick for the form leaves the
                // view where it is.
                const bool browsing = logic->selectorMode() == Mode::browse || logic->selectorMode() == Mode::unrelated;
                logic->selectCharacter(id);
                if (browsing) {
                    if (const auto graphController = controller.lock()) graphController->focusCharacter(id);
                }
            };
            m_selector = new BookCharacterSelectorPanel(std::move(params), m_selectorBox);
            m_selector->setObjectName(QStringLiteral("characterSelector"));
            m_selectorColumn->addWidget(m_selector, 1);
        }

        // Updated even while a selector covers it, so the form is current when it comes back.
        if (m_form) applyForm();

        BookCharacterRelationListPanel::Params list;
        list.characters = s.characters();
        list.relations = s.projection().scopeRelations;
        list.focusCharacterId = s.focusCharacterId();
        list.onCreate = [weak] {
            if (auto logic = weak.lock()) logic->startCreate();
        };
        list.onShowAll = [weak] {
            if (auto logic = weak.lock()) logic->showAll();
        };
        list.onEdit = [weak](const BookCharacterRelationEntity &relation) {
            const BookCharacterRelationEntity copy = relation;
            if (auto logic = weak.lock()) logic->beginEdit(copy);
        };
        list.onDelete = [weak](const BookCharacterRelationEntity &relation) {
            if (auto logic = weak.lock()) confirmDelete(logic, relation);
        };
        m_list->setParams(std::move(list));
    }

    // Requires m_form to exist; applyPane checks that before calling. Text edits go to the logic,
    // and the values passed here come back from it.
    void applyForm()
    {
        const BookCharacterRelationDialogLogic &s = *m_logic;
        std::weak_ptr<BookCharacterRelationDialogLogic> weak = m_logic;
        BookCharacterRelationForm::Params form;
        form.characters = s.characters();
        form.characterAId = s.characterAId();
        form.characterBId = s.characterBId();
        form.aToBLabel = s.aToBLabel();
        form.bToALabel = s.bToALabel();
        form.description = s.description();
        form.textGeneration = s.formTextGeneration();
        form.isEditing = s.editingRelation().has_value();
        form.saving = s.isSaving();
        form.onCancel = [weak] {
            if (auto logic = weak.lock()) logic->closeForm();
        };
        form.onSave = [weak] {
            if (auto logic = weak.lock()) core::spawnDetached(logic->saveRelation(), QStringLiteral("BookCharacterRelationDialog.save"));
        };
        // A new relation has nothing stored to erase, so the delete callback stays empty for it.
        if (form.isEditing) {
            form.onDelete = [weak] {
                const auto logic = weak.lock();
                // The relation is read again at the tap, not captured when the form was filled,
                // because editing may have ended since.
                if (logic && logic->editingRelation()) confirmDelete(logic, *logic->editingRelation());
            };
        }
        form.onPickCharacter = [weak](bool sideA) {
            if (auto logic = weak.lock()) logic->openPickSelector(sideA);
        };
        form.onAToBChanged = [weak](const QString &text) {
            if (auto logic = weak.lock()) logic->setAToBLabel(text);
        };
        form.onBToAChanged = [weak](const QString &text) {
            if (auto logic = weak.lock()) logic->setBToALabel(text);
        };
        form.onDescriptionChanged = [weak](const QString &text) {
            if (auto logic = weak.lock()) logic->setDescription(text);
        };
        m_form->setParams(std::move(form));
    }

    std::shared_ptr<BookCharacterRelationDialogLogic> m_logic;
    std::shared_ptr<BookCharacterRelationGraphController> m_controller;
    QWidget *m_tabs = nullptr;
    RelationTab *m_graphTab = nullptr;
    RelationTab *m_listTab = nullptr;
    BookCharacterRelationGraphPanel *m_panel = nullptr;
    QWidget *m_gap = nullptr;
    QWidget *m_pane = nullptr;
    QWidget *m_selectorBox = nullptr;
    QVBoxLayout *m_selectorColumn = nullptr;
    QLabel *m_selectorTitle = nullptr;
    // A QPointer because old selectors are deleted later by the event loop or along with their
    // parent.
    QPointer<BookCharacterSelectorPanel> m_selector;
    int m_selectorGeneration = -1;
    QVBoxLayout *m_paneColumn = nullptr;
    // Null until a relation is first created or edited, so each use has to check it.
    BookCharacterRelationForm *m_form = nullptr;
    BookCharacterRelationListPanel *m_list = nullptr;
    bool m_narrow = false;
    // The size last requested from the frame, not the logic's state: it is false in a narrow
    // dialog even if the graph counts as expanded.
    bool m_frameExpanded = false;
    bool m_failureShown = false;
};

} // namespace

DialogHandle BookCharacterRelationDialog::show(const QString &bookId, const QString &focusCharacterId,
                                               const QList<BookCharacterEntity> &characters)
{
    // Captures copies, so the builder does not depend on the caller's arguments staying alive. The
    // initial fit is the unexpanded one, which is what a new body assumes with m_frameExpanded
    // false.
    auto builder = [bookId, focusCharacterId, characters](const DialogHandle &) -> QWidget * {
        auto *body = new RelationDialogBody(bookId, focusCharacterId, characters);
        return CharacterDialogFrame::create({.tag = tag(),
                                             .title = QStringLiteral("角色关系图"),
                                             .body = body,
                                             .fit = {.width = kWidth, .height = kHeight, .maxHeight = kHeight}});
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    return DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag()});
}

// Null when no dialog is open. Unlike the list, form, selector and tabs, the panel is returned
// even while the arrangement hides it.
BookCharacterRelationGraphPanel *BookCharacterRelationDialog::openPanel()
{
    return openBody() ? openBody()->panel() : nullptr;
}

// The caller receives shared ownership: holding on to the result keeps the logic alive after the
// dialog closes, though already closed by the body's destructor.
std::shared_ptr<BookCharacterRelationDialogLogic> BookCharacterRelationDialog::openLogic()
{
    return openBody() ? openBody()->logic() : nullptr;
}

BookCharacterRelationListPanel *BookCharacterRelationDialog::openList() { return openBody() ? openBody()->list() : nullptr; }

// Null without a dialog and also while no selector is showing. Do not keep the pointer, as each
// opening makes a new selector.
BookCharacterSelectorPanel *BookCharacterRelationDialog::openSelector()
{
    return openBody() ? openBody()->selector() : nullptr;
}

BookCharacterRelationForm *BookCharacterRelationDialog::openForm() { return openBody() ? openBody()->form() : nullptr; }

// Null in the wide arrangement too, where the tabs exist but are hidden.
QWidget *BookCharacterRelationDialog::openTabs() { return openBody() ? openBody()->tabs() : nullptr; }
