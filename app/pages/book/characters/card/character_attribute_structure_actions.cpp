/*
 * Builds the pair of small text buttons from two callbacks. The constructor hands each callback to
 * a file-local helper, which makes one button and lets the presence of the callback decide its
 * colours, its cursor and whether it can be clicked. The row keeps no state of its own: the
 * callbacks move into the buttons.
 */
#include "pages/book/characters/card/character_attribute_structure_actions.h"

#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "utils/theme_util.h"

#include <QHBoxLayout>

namespace {

QWidget *structureAction(const QString &label, const QString &accessibleLabel, std::function<void()> onTap)
{
    // Read before `onTap` is moved into the button below, because a moved-from std::function can
    // no longer be relied on to tell whether an action was given.
    const bool enabled = bool(onTap);
    auto *button = new CharacterLinkButton({.text = label,
                                            .pixelSize = 11,
                                            .weight = QFont::Medium,
                                            .color = enabled ? &ThemeUtil::mutedTextColor : &ThemeUtil::placeholderColor,
                                            .hoverColor = enabled ? &ThemeUtil::titleColor : &ThemeUtil::placeholderColor,
                                            .onTap = std::move(onTap)});
    button->setObjectName(label);
    button->setAccessibleName(accessibleLabel);
    button->setFixedHeight(28);
    button->setEnabled(enabled);
    button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return button;
}

} // namespace

CharacterAttributeStructureActions::CharacterAttributeStructureActions(std::function<void()> onCopy,
                                                                       std::function<void()> onApply, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("characterAttributeStructureActions"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(structureAction(QStringLiteral("复制结构"), QStringLiteral("复制自定义属性结构"), std::move(onCopy)));
    row->addWidget(structureAction(QStringLiteral("应用结构"), QStringLiteral("应用剪贴板中的自定义属性结构"), std::move(onApply)));
}
