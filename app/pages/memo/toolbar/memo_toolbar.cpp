/*
 * Builds a control for each visible catalogue id and puts them into the strip in configured order.
 * Ids that switch a text attribute come from one table, which serves both attributeOf and build;
 * the other ids have a branch of their own in build. The toolbar builds once in its constructor
 * and again whenever the configuration notifies its listener. Each pass reuses the controls it
 * already holds, creates the missing ones and drops those no longer shown.
 */
#include "pages/memo/toolbar/memo_toolbar.h"

#include "pages/memo/memo_editor_components.h"
#include "pages/memo/toolbar/memo_toolbar_config.h"
#include "richtext/rich_text_toolbar.h"
#include "utils/argument_error.h"

#include <QHBoxLayout>

namespace {

using Glyph = RichTextToolbarButton::Glyph;

// One attribute button: pressing it concerns the pair key and value, so two buttons may share a
// key and differ only in value.
struct MemoToolbarToggle {
    QString key;
    core::Json value;
    Glyph glyph;
    QString tooltip;
};

// Keyed by catalogue id, which need not equal the attribute key: "quote" maps to "blockquote",
// while "subscript" and "superscript" both map to "script" with the values "sub" and "super". The
// table is built on the first call and then shared, so the iterators taken from it stay valid.
const QHash<QString, MemoToolbarToggle> &memoToolbarToggles()
{
    static const QHash<QString, MemoToolbarToggle> toggles{
        {QStringLiteral("bold"), {QStringLiteral("bold"), core::Json(true), Glyph::bold, QStringLiteral("加粗")}},
        {QStringLiteral("italic"), {QStringLiteral("italic"), core::Json(true), Glyph::italic, QStringLiteral("斜体")}},
        {QStringLiteral("underline"),
         {QStringLiteral("underline"), core::Json(true), Glyph::underline, QStringLiteral("下划线")}},
        {QStringLiteral("strike"), {QStringLiteral("strike"), core::Json(true), Glyph::strike, QStringLiteral("删除线")}},
        {QStringLiteral("subscript"),
         {QStringLiteral("script"), core::Json("sub"), Glyph::subscript, QStringLiteral("下标")}},
        {QStringLiteral("superscript"),
         {QStringLiteral("script"), core::Json("super"), Glyph::superscript, QStringLiteral("上标")}},
        {QStringLiteral("listNumbers"),
         {QStringLiteral("list"), core::Json("ordered"), Glyph::listNumbers, QStringLiteral("有序列表")}},
        {QStringLiteral("listBullets"),
         {QStringLiteral("list"), core::Json("bullet"), Glyph::listBullets, QStringLiteral("无序列表")}},
        {QStringLiteral("quote"), {QStringLiteral("blockquote"), core::Json(true), Glyph::quote, QStringLiteral("引用")}},
    };
    return toggles;
}

// Buttons side by side with no gap, as one control.
QWidget *memoToolbarGroup(const QList<QWidget *> &buttons, const QString &name, QWidget *parent)
{
    auto *group = new QWidget(parent);
    group->setObjectName(name);
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The buttons arrive without a parent; from here the group owns them and they are deleted with
    // it.
    for (QWidget *button : buttons) {
        button->setParent(group);
        row->addWidget(button);
    }
    return group;
}

} // namespace

MemoToolbarButtons::MemoToolbarButtons(RichTextController *controller, std::function<void()> imageAction)
    : m_controller(controller), m_imageAction(std::move(imageAction))
{
}

// Looks the id up in the toggle table: "listNumbers" gives "list" with "ordered", while "undo" has
// no entry and gives nullopt.
std::optional<std::pair<QString, core::Json>> MemoToolbarButtons::attributeOf(const QString &id)
{
    const auto it = memoToolbarToggles().constFind(id);
    if (it == memoToolbarToggles().constEnd()) return std::nullopt;
    return std::make_pair(it->key, it->value);
}

// The toggle table is tried first, then the ids with their own branch. Each branch assigns control
// or throws, so an id added to the catalogue needs a table entry or a branch here, or rebuilding
// the toolbar throws as soon as that item is visible.
QWidget *MemoToolbarButtons::build(const QString &id, QWidget *parent) const
{
    RichTextController *c = m_controller;
    using B = RichTextToolbarButtons;
    QWidget *control = nullptr;
    if (const auto it = memoToolbarToggles().constFind(id); it != memoToolbarToggles().constEnd()) {
        control = B::toggle(c, it->key, it->value, it->glyph, it->tooltip, parent);
    } else if (id == u"undo") {
        control = B::undo(c, parent);
    } else if (id == u"redo") {
        control = B::redo(c, parent);
    } else if (id == u"fontFamily") {
        control = B::fontFamily(c, parent);
    } else if (id == u"fontSize") {
        control = B::fontSize(c, parent);
    } else if (id == u"color") {
        control = B::color(c, parent);
    } else if (id == u"backgroundColor") {
        control = B::backgroundColor(c, parent);
    } else if (id == u"clearFormat") {
        control = B::clearFormat(c, parent);
    } else if (id == u"header") {
        control = B::header(c, parent);
    } else if (id == u"listCheck") {
        control = B::checkList(c, parent);
    } else if (id == u"alignment") {
        const QString key = QStringLiteral("align");
        control = memoToolbarGroup(
            {B::toggle(c, key, core::Json("left"), Glyph::alignLeft, QStringLiteral("左对齐")),
             B::toggle(c, key, core::Json("center"), Glyph::alignCenter, QStringLiteral("居中对齐")),
             B::toggle(c, key, core::Json("right"), Glyph::alignRight, QStringLiteral("右对齐")),
             B::toggle(c, key, core::Json("justify"), Glyph::alignJustify, QStringLiteral("两端对齐"))},
            QStringLiteral("memoToolbarAlignment"), parent);
    } else if (id == u"indent") {
        control = memoToolbarGroup({B::indent(c, true), B::indent(c, false)}, QStringLiteral("memoToolbarIndent"),
                                   parent);
    } else if (id == u"search") {
        control = B::search(c, parent);
    } else if (id == u"image") {
        auto *button = B::custom(QStringLiteral("assets/svgs/image.svg"), QString::fromUtf8(MemoToolbar::kImageLabel),
                                 m_imageAction, parent);
        button->setAccessibleName(QString::fromUtf8(MemoToolbar::kImageLabel));
        // Nothing to insert into a note that cannot be edited.
        button->refresh = [button, c] { button->setEnabled(!c->isReadOnly()); };
        // With the button as context object, the connection ends when the button is deleted, so
        // the lambda can't run on a dead button.
        QObject::connect(c, &RichTextController::readOnlyChanged, button, [button] { button->refresh(); });
        // The signal reports only later changes, so the present read-only state is applied once by
        // hand.
        button->refresh();
        control = button;
    } else {
        throw ArgumentError(QStringLiteral("id"), QStringLiteral("未知备忘录工具"), id);
    }
    // A name that is already set wins: the alignment group stays "memoToolbarAlignment", while a
    // control without a name becomes, for example, "memoTool_bold". The property below carries the
    // id in either case.
    control->setObjectName(control->objectName().isEmpty() ? QStringLiteral("memoTool_") + id : control->objectName());
    control->setProperty("memoToolbarId", id);
    return control;
}

MemoToolbar::MemoToolbar(RichTextController *controller, std::function<void()> imageAction, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_imageAction(std::move(imageAction))
{
    setObjectName(QStringLiteral("memoFormattingToolbar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_strip = new MemoToolbarStrip(this);
    m_strip->setObjectName(QStringLiteral("memoToolbarStrip"));
    row->addWidget(m_strip);
    // The listener holds a guarded pointer, so a notification that outlives the toolbar does
    // nothing.
    QPointer<MemoToolbar> self(this);
    m_subscription = MemoToolbarConfig::listen([self] {
        if (self) self->rebuild();
    });
    // The listener runs only on changes, so the first set of controls is built here.
    rebuild();
}

// Builds the next set in kept beside the current m_controls, and replaces the old map only at the
// end, because the clean-up loop still needs it.
void MemoToolbar::rebuild()
{
    ++m_rebuilds;
    const MemoToolbarButtons buttons(m_controller, m_imageAction);
    QHash<QString, QPointer<QWidget>> kept;
    QList<QWidget *> shown;
    m_shownIds.clear();
    for (const MemoToolbarItem &item : MemoToolbarConfig::visibleItems()) {
        // Null when the id was not shown before or its widget has since been destroyed; both cases
        // lead to a new control.
        QPointer<QWidget> control = m_controls.value(item.id);
        if (!control) control = buttons.build(item.id);
        kept.insert(item.id, control);
        shown << control;
        m_shownIds << item.id;
    }
    // The strip gets its new list before the dropped controls are scheduled for deletion.
    // deleteLater waits for the event loop, so a control is not destroyed in the middle of its own
    // event handler.
    m_strip->setItems(shown);
    // Controls of ids no longer shown go.
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it)
        if (it.value() && !kept.contains(it.key())) it.value()->deleteLater();
    m_controls = kept;
}
