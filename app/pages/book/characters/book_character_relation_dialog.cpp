/*
 * Shows a book's relation graph in a dialog and connects the graph panel to the logic that loads
 * and projects the data. A tap or batch change goes to the logic, which answers through onChanged,
 * and apply() then hands the panel a complete new set of parameters. The panel's callbacks refer
 * to the logic weakly, so the body remains its owner and closes it when destroyed.
 */
#include "pages/book/characters/book_character_relation_dialog.h"

#include "core/async.h"
#include "pages/book/characters/book_character_relation_dialog_logic.h"
#include "pages/book/characters/book_character_relation_graph.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/hud_util.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// A QPointer becomes null when its widget is destroyed, so openPanel() returns null after the
// dialog is gone without any reset. A newly built body overwrites the entry.
QPointer<BookCharacterRelationGraphPanel> &relationDialogPanel()
{
    static QPointer<BookCharacterRelationGraphPanel> panel;
    return panel;
}

// The dialog's body: owns the logic and the controller for as long as it is shown.
class RelationDialogBody : public QWidget {
public:
    RelationDialogBody(const QString &bookId, const QString &focus)
        : m_logic(std::make_shared<BookCharacterRelationDialogLogic>(bookId, focus)),
          m_controller(std::make_shared<BookCharacterRelationGraphController>())
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_panel = new BookCharacterRelationGraphPanel(m_controller, this);
        m_panel->setObjectName(QStringLiteral("relationGraphPanel"));
        column->addWidget(m_panel);
        relationDialogPanel() = m_panel;
        setMinimumHeight(420);

        // A running load holds its own shared_ptr to the logic, so the logic can outlive this
        // widget; the guard turns a late notification into a no-op.
        QPointer<RelationDialogBody> guard(this);
        m_logic->onChanged = [guard] {
            if (guard) guard->apply();
        };
        // start() relies on weak_from_this(), which works because make_shared already owns the
        // logic. The apply() that follows fills the panel before any records are there, and the
        // end of the load triggers the next one.
        m_logic->start();
        apply();
        core::spawnDetached(m_logic->load(), QStringLiteral("BookCharacterRelationDialog.load"));
    }

    // Closing clears onChanged and marks the logic closed, so a load still in flight ends without
    // publishing to this body.
    ~RelationDialogBody() override { m_logic->close(); }

private:
    void apply()
    {
        // The flag is never reset, so repeated failures, such as reloads after character changes,
        // show one message per opened dialog.
        if (m_logic->loadFailed() && !m_failureShown) {
            m_failureShown = true;
            core::spawnDetached(HUDUtil::showToast(QStringLiteral("角色关系加载失败，请稍后重试")),
                                QStringLiteral("BookCharacterRelationDialog.loadFailed"));
        }
        std::weak_ptr<BookCharacterRelationDialogLogic> weak = m_logic;
        BookCharacterRelationGraphPanel::Params params;
        params.projection = m_logic->projection();
        params.loadGeneration = m_logic->loadGeneration();
        params.focusName = m_logic->focusName();
        params.enabled = m_logic->isLoaded();
        params.onShowAll = [weak] {
            if (auto logic = weak.lock()) logic->showAll();
        };
        params.onBatchChanged = [weak](int index) {
            if (auto logic = weak.lock()) logic->setBatch(index);
        };
        params.onCharacterTap = [weak, controller = std::weak_ptr(m_controller)](const QString &id) {
            // Locked first: focusing rebuilds the panel, which replaces this callback.
            const auto logic = weak.lock();
            const auto graphController = controller.lock();
            if (!logic) return;
            // Copied for the same reason: the reference may point into data that the rebuild
            // replaces. The logic goes first, so the panel already has the new projection when the
            // controller is asked to focus on the character.
            const QString characterId = id;
            logic->focusCharacter(characterId);
            if (graphController) graphController->focusCharacter(characterId);
        };
        params.onRelationTap = [](const BookCharacterRelationEntity &) {
            core::spawnDetached(HUDUtil::showToast(QStringLiteral("编辑关系暂不可用")),
                                QStringLiteral("BookCharacterRelationDialog.relationTap"));
        };
        m_panel->setParams(std::move(params));
    }

    std::shared_ptr<BookCharacterRelationDialogLogic> m_logic;
    std::shared_ptr<BookCharacterRelationGraphController> m_controller;
    BookCharacterRelationGraphPanel *m_panel = nullptr;
    bool m_failureShown = false;
};

} // namespace

DialogHandle BookCharacterRelationDialog::show(const QString &bookId, const QString &focusCharacterId)
{
    // The ids are captured by value, so the builder does not depend on the caller's strings when
    // it runs.
    auto builder = [bookId, focusCharacterId](const DialogHandle &) -> QWidget * {
        auto *body = new RelationDialogBody(bookId, focusCharacterId);
        return CharacterDialogFrame::create({.tag = tag(),
                                             .title = QStringLiteral("角色关系"),
                                             .body = body,
                                             .fit = {.width = kWidth, .height = kHeight, .maxHeight = kHeight}});
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    return DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag()});
}

BookCharacterRelationGraphPanel *BookCharacterRelationDialog::openPanel() { return relationDialogPanel().data(); }
