/*
 * Builds the naming card and returns its answer through the dialog layer. ask() chooses the tag
 * and the care rules and opens the sheet through PetSceneDialogs::name(). The sheet later closes
 * that same tag, with the trimmed name from submit() or with no value from the close button, so
 * both ends must use one tag.
 */
#include "pages/pet/courtyard/pet_name_sheet.h"

#include "core/async.h"
#include "pages/pet/kit/pet_scene_dialogs.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/courtyard/pet_name_rules.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/centered_single_line_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

PetNameSheet::PetNameSheet(const QString &initialName, QString tag, std::optional<PetRulesEntity> rules, QWidget *parent)
    : QWidget(parent), m_tag(std::move(tag))
{
    const PetScenePalette palette = PetScenePalette::current();
    // The presence of rules is the mode switch: title, labels, the rules text and the autofocus
    // all follow from it.
    const bool hatching = rules.has_value();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = petpanel::paperScroll();
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(scroll);
    QVBoxLayout *column = nullptr;
    QWidget *content = petpanel::column(&column, QMargins(22, 18, 22, 22), 12);
    content->setAutoFillBackground(false);

    auto *header = new QHBoxLayout;
    header->addWidget(petpanel::label(hatching ? QStringLiteral("初次见面") : QStringLiteral("属于它的名字"), 20,
                                      palette.ink(), QFont::DemiBold),
                      1);
    // The callback holds its own copy of the tag instead of the sheet, so closing does not depend
    // on the sheet's lifetime.
    const QString tagCopy = m_tag;
    m_close = new PetRoundAction(QStringLiteral("assets/svgs/close.svg"),
                                 hatching ? QStringLiteral("暂不孵化") : QStringLiteral("关闭改名"), [tagCopy] {
                                     core::spawnDetached(PetSceneDialogs::close(tagCopy), QStringLiteral("PetNameSheet.close"));
                                 });
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);

    if (hatching) {
        QLabel *rulesText = petpanel::label(
            QStringLiteral("每天写满 ") + QString::number(rules->feedWords) + QStringLiteral(" 字，自动照料。\n")
                + QStringLiteral("长期不照料会生病、死亡。\n") + QStringLiteral("可累计 ")
                + QString::number(rules->reviveDays) + QStringLiteral(" 天每天写满 ")
                + QString::number(rules->reviveWords) + QStringLiteral(" 字，或用积分复活。"),
            13, palette.mutedInk());
        column->addWidget(rulesText);
        column->addWidget(petpanel::label(QStringLiteral("给它取个名字"), 14, palette.ink()));
    }

    CenteredSingleLineTextField::Params field;
    field.text = initialName;
    field.hintText = QStringLiteral("奎洛");
    field.height = 40;
    field.fontSize = petpanel::px(14);
    field.borderRadius = 8;
    field.backgroundColor = palette.well();
    field.textColor = palette.ink();
    field.hintColor = palette.mutedInk();
    field.cursorColor = ThemeUtil::titleColor();
    field.border = BoxBorder{palette.line(), 1};
    field.autofocus = !hatching;
    // Becomes null when the sheet is destroyed, so a late callback from the field or the button
    // does nothing.
    const QPointer<PetNameSheet> self(this);
    field.onSubmitted = [self](const QString &) {
        if (self) self->submit();
    };
    m_field = new CenteredSingleLineTextField(field);
    m_field->lineEdit()->setAccessibleName(QStringLiteral("宠物名字"));
    // Shares its limit with petNameError(), which submit() still runs, since an empty name has to
    // be refused there.
    BusinessTextInputFormatter::forController(m_field->lineEdit(), kPetNameLimit);
    column->addWidget(m_field);

    m_error = petpanel::label(QString(), 13, palette.alert());
    m_error->hide();
    column->addWidget(m_error);

    m_button = new PetGameButton(hatching ? QStringLiteral("开始孵化") : QStringLiteral("就叫这个名字"), [self] {
        if (self) self->submit();
    }, true);
    column->addWidget(m_button);
    column->addStretch(1);
    // The scroll area takes ownership of the content. setWidget() also turns the content's
    // autoFillBackground on, so it is switched off again afterwards; otherwise the content would
    // paint over the transparent background.
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
}

// Reached from both the field's Enter key and the button. A refused name leaves m_submitting
// false, so the author can correct it and submit again.
void PetNameSheet::submit()
{
    if (m_submitting) return;
    const QString name = m_field->text().trimmed();
    if (const std::optional<QString> error = petNameError(name)) {
        m_error->setText(*error);
        m_error->show();
        return;
    }
    // Set before the close starts and not reset, so a second Enter while the dialog is closing
    // cannot send another answer for the tag.
    m_submitting = true;
    core::spawnDetached(PetSceneDialogs::close(m_tag, QVariant(name)), QStringLiteral("PetNameSheet.submit"));
}

QCoro::Task<std::optional<QString>> PetNameSheet::ask(bool hatching, QString current)
{
    const QString tag = QString::fromLatin1(hatching ? PetSceneDialogs::kHatchTag : PetSceneDialogs::kNameTag);
    std::optional<PetRulesEntity> rules;
    if (hatching) {
        const PetCoordinatorApi &c = PetCoordinatorApi::real();
        // Without a loaded home, default rules are used: the optional must hold a value, or the
        // sheet would open in its renaming form.
        rules = c.ready() && c.home() ? c.home()->rules : PetRulesEntity();
    }
    // When hatching, `current` is ignored and the field starts with a ready name, so the author
    // may submit at once.
    const QString initial = hatching ? QStringLiteral("奎洛") : current;
    // Captures copies, so the factory does not depend on when the dialog layer calls it. As a
    // local it also lives in the coroutine frame until the answer arrives.
    std::function<QWidget *()> sheet = [initial, tag, rules] { return new PetNameSheet(initial, tag, rules); };
    QCoro::Task<std::optional<QString>> asking = PetSceneDialogs::name(tag, sheet);
    co_return co_await std::move(asking);
}
