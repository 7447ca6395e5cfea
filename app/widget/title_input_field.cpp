/*
 * Installs the title rules on a line edit and shows their hint as a detached toast.
 */
#include "widget/title_input_field.h"

#include "core/async.h"
#include "widget/hud_util.h"

void TitleInputField::install(QLineEdit *field, const TitleLimit &limit)
{
    TitleInputRules::install(field, limit, [](const QString &hint) {
        core::spawnDetached(HUDUtil::showToast(hint), QStringLiteral("TitleInputField.hint"));
    });
}
