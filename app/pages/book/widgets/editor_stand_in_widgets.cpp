/*
 * Lays out the editor's top bar as a row of back button, centred book title, lock tile and search
 * toggle, and paints its background and bottom line itself. The bar shares ownership of the editor
 * logic, while EditorTopBarLogic is looked up through Get when needed and may be absent. Change
 * notices from both logics end in refresh(), which rereads the title, the lock text and the
 * colours in full. Taps go the other way: back starts the editor's exit unless kiosk mode holds,
 * and the lock tile opens the dialog whose result starts a lock.
 */
#include "pages/book/widgets/editor_stand_in_widgets.h"

#include "pages/book/widgets/editor_search_box_widget.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/dialogs/lock_app_dialog.h"
#include "pages/book/logics/book_editor_logic.h"
#include "pages/book/logics/editor_top_bar_logic.h"
#include "pages/book/logics/editor_body_tab_manager_logic.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/desktop_text_context_menu.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace editor_stand_in {


// ---- the top bar ----------------------------------------------------------------------------

namespace {

// The writing lock's tile in the top bar: the lock's label, red while a lock runs.
class EditorLockTile final : public QLabel {
public:
    explicit EditorLockTile(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAlignment(Qt::AlignCenter);
        setFixedSize(64, 32);
        setFont(ThemeUtil::uiFont(13));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap counts on release and only while the pointer is still inside the tile, so pressing
        // and dragging off cancels it. The m_onTap test matters because calling an empty
        // std::function throws.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

EditorTopBarWidget::EditorTopBarWidget(std::shared_ptr<BookEditorLogic> editor, QWidget *parent)
    : QWidget(parent), m_editor(std::move(editor))
{
    setObjectName(QStringLiteral("EditorTopBarWidget"));
    setFixedHeight(kHeight);
    auto *layout = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the row that paintEvent fills with the
    // separator: with kHeight 44 the line lies at y = 43 and the children get y = 0 to 42.
    layout->setContentsMargins(10, 0, 10, 1);
    layout->setSpacing(8);
    std::weak_ptr<BookEditorLogic> weak = m_editor;
    auto *back = new MouseHover(
        {.cursor = Qt::PointingHandCursor,
         .builder =
             [](MouseHover *, bool hovering) {
                 auto *label = new QLabel(QStringLiteral("返回"));
                 label->setFont(ThemeUtil::uiFont(13, hovering ? QFont::DemiBold : QFont::Normal));
                 QPalette palette = label->palette();
                 palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
                 label->setPalette(palette);
                 label->setAlignment(Qt::AlignCenter);
                 // The size is the same for both font weights, so turning DemiBold on hover does
                 // not shift the title.
                 label->setFixedSize(52, 32);
                 return label;
             },
         .onTap =
             [weak](MouseHover *, QPoint) {
                 // The writing lock keeps the author in the editor until its target.
                 if (Get::isRegistered<EditorTopBarLogic>() && Get::find<EditorTopBarLogic>()->isInKioskMode()) {
                     CustomAlertDialog{.title = QStringLiteral("温馨提示"),
                                       .content = QStringLiteral("小黑屋开启期间无法退出，完成设定的目标后将自动解除锁定。"),
                                       .confirmText = QStringLiteral("我知道了")}
                         .show();
                     // Without this return exitEditor() would start while the notice is up.
                     return;
                 }
                 if (auto editor = weak.lock())
                     core::spawnDetached(editor->exitEditor(), QStringLiteral("EditorTopBarWidget.back"));
             }},
        this);
    back->setFixedSize(52, 32);
    back->setAccessibleName(QStringLiteral("返回"));
    m_back = back;
    layout->addWidget(back);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(ThemeUtil::uiFont(15, QFont::DemiBold));
    layout->addWidget(m_title, 1);
    // The writing lock's tile: its state, and the lock dialog while no lock runs.
    m_lockTile = new EditorLockTile([] {
        // The logic is looked up at tap time, so the tile keeps no pointer to it and does nothing
        // while none is registered.
        if (!Get::isRegistered<EditorTopBarLogic>()) return;
        auto top = Get::find<EditorTopBarLogic>();
        // Any state other than inactive swallows the tap, so a second lock cannot be set up here
        // over a current one.
        if (top->lockState() != WritingLockState::inactive) return;
        std::weak_ptr<EditorTopBarLogic> weakTop = top;
        LockAppDialog{.onConfirm = [weakTop](LockAppModel model) {
            // If the logic is gone by the time the dialog is confirmed, no lock is started.
            if (auto logic = weakTop.lock()) logic->startLock(model);
        }}.show();
    });
    m_lockTile->setObjectName(QStringLiteral("editorLockTile"));
    layout->addWidget(m_lockTile);
    layout->addWidget(new EditorSearchToggleItem(this));
    // The callbacks capture a bare this; both subscriptions are members, so they are destroyed
    // together with the widget.
    if (m_editor) m_subscription = m_editor->changes().listen([this] { refresh(); });
    // Lock changes reach the tile through this only if the logic is registered before the bar is
    // built.
    if (Get::isRegistered<EditorTopBarLogic>())
        m_lockSubscription = Get::find<EditorTopBarLogic>()->changes().listen([this] { refresh(); });
    // The first fill has to come after m_title exists, since refresh() uses it without a null
    // test.
    refresh();
}

void EditorTopBarWidget::refresh()
{
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_title->setPalette(palette);
    // A missing editor and a book without a name both give an empty title.
    m_title->setText(m_editor ? m_editor->book().name.optional().value_or(QString()) : QString());
    if (m_lockTile) {
        // The colour follows isInKioskMode(), whereas the tile's tap is gated by lockState().
        const bool locked = Get::isRegistered<EditorTopBarLogic>() && Get::find<EditorTopBarLogic>()->isInKioskMode();
        m_lockTile->setText(Get::isRegistered<EditorTopBarLogic>() ? Get::find<EditorTopBarLogic>()->lockAppTitle()
                                                                   : QStringLiteral("小黑屋"));
        m_lockTile->setAccessibleName(m_lockTile->text());
        QPalette tilePalette = m_lockTile->palette();
        tilePalette.setColor(QPalette::WindowText, locked ? ThemeUtil::errorColor() : ThemeUtil::titleColor());
        m_lockTile->setPalette(tilePalette);
    }
}

void EditorTopBarWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}

} // namespace editor_stand_in
