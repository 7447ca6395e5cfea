/*
 * Draws and wires the controls of the settings column: chip rows, text fields, the length box, the
 * generate button, and the person tab that combines them. State lives in PersonNameLogic, not in
 * the controls. A click on a chip only calls into the logic, and the selection moves when
 * refresh() copies the logic's values back into the widgets. Text takes its own route: the field's
 * textChanged signal and the input-method events seen by eventFilter() both end in report(), which
 * passes text and composing flag to the logic together. refresh() has to be called after the logic
 * changes, since nothing here subscribes to it.
 */
#include "pages/book/random_name/random_name_setting_widgets.h"

#include "core/async.h"
#include "pages/book/random_name/person_name_logic.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The given alpha, from 0 to 1, replaces the alpha of the theme colour; it is not multiplied with
// it.
QColor faintPlaceholder(double alpha)
{
    QColor c = ThemeUtil::placeholderColor();
    c.setAlphaF(alpha);
    return c;
}

// The left margin equals the title column, so the hint starts level with the chips and boxes above
// it. The text is left empty for the caller to set.
QLabel *randomNameHint(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(ThemeUtil::uiFont(11));
    label->setContentsMargins(SettingSingleSelectionWidget::kTitleWidth, 0, 0, 0);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    label->setPalette(palette);
    return label;
}

// The "字数" box: the chosen length or "随机" and a drop-down arrow.
class RandomNameLengthSelector : public QWidget {
public:
    RandomNameLengthSelector(std::function<void(QWidget *)> onOpen, QWidget *parent)
        : QWidget(parent), m_onOpen(std::move(onOpen))
    {
        setFixedHeight(32);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("姓名字数，含姓氏"));
    }
    void setText(const QString &text)
    {
        // The box paints its own text, so the accessible description has to be set along with it
        // for assistive tools to learn the current choice.
        m_text = text;
        setAccessibleDescription(text);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(faintPlaceholder(0.3), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        const QColor color = isEnabled() ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor();
        p.setPen(color);
        p.setFont(ThemeUtil::uiFont(13));
        // The 24 px kept free on the right hold the arrow, which runs from width − 20 to width −
        // 10, and a 4 px gap before it. At the fixed height of 32 the arrow's top is at (32 − 10)
        // / 2 = 11.
        p.drawText(rect().adjusted(10, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
        SvgAssetWidget::paint(p, QRectF(width() - 20, (height() - 10) / 2.0, 10, 10),
                              QStringLiteral("assets/svgs/arrow_bottom.svg"), 10, color);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && isEnabled() && m_onOpen) m_onOpen(this);
    }

private:
    std::function<void(QWidget *)> m_onOpen;
    QString m_text;
};

} // namespace

// ---- chips ---------------------------------------------------------------------------------------

SettingSingleSelectionWidget::SettingSingleSelectionWidget(const QString &title, const QStringList &options,
                                                           int selectedIndex, std::function<void(int)> onSelect,
                                                           bool enabled, QWidget *parent)
    : QWidget(parent), m_title(title), m_options(options), m_selected(selectedIndex), m_onSelect(std::move(onSelect)),
      m_enabled(enabled)
{
    setCursor(Qt::PointingHandCursor);
    // Layouts ask for heightForWidth() only when the size policy says so; without the flag, chips
    // that wrap to a second line would get no room.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Does not call m_onSelect, so refresh() can push the logic's state into the row without starting
// another run.
void SettingSingleSelectionWidget::setSelectedIndex(int index)
{
    if (m_selected == index) return;
    m_selected = index;
    update();
}

// Sets the row's own flag and not QWidget's enabled state; painting and tapChip() both read it.
void SettingSingleSelectionWidget::setRowEnabled(bool enabled)
{
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    update();
}

QRect SettingSingleSelectionWidget::chipRectFor(int index, int width) const
{
    // Treats the row as at least one chip wide, so a very narrow widget still gets one chip per
    // line and the divisions below never see zero.
    const int usable = std::max(width - kTitleWidth, kChipWidth);
    const int perLine = std::max(1, (usable + 10) / (kChipWidth + 10));
    const int line = index / perLine;
    const int column = index % perLine;
    return QRect(kTitleWidth + column * (kChipWidth + 10), line * (kChipHeight + 10), kChipWidth, kChipHeight);
}

QRect SettingSingleSelectionWidget::chipRect(int index) const
{
    return chipRectFor(index, width());
}

int SettingSingleSelectionWidget::heightForWidth(int width) const
{
    // The last chip is on the lowest line, so its bottom edge sets the height. QRect::bottom() is
    // the last row inside the rectangle, hence the + 1. Three options at two per line give 2 ×
    // kChipHeight + 10. An empty list keeps the height of one chip, enough for the title.
    return m_options.isEmpty() ? kChipHeight : chipRectFor(int(m_options.size()) - 1, width).bottom() + 1;
}

QSize SettingSingleSelectionWidget::sizeHint() const
{
    // Asks for room for three chips beside the title; 280 stands in while the widget has no width.
    return QSize(kTitleWidth + 3 * (kChipWidth + 10), heightForWidth(width() > 0 ? width() : 280));
}

// Reports the index without changing m_selected, and also reports the chip already selected, so
// tapping it again repeats the callback. A disabled row or an index out of range does nothing.
void SettingSingleSelectionWidget::tapChip(int index)
{
    if (m_enabled && index >= 0 && index < m_options.size() && m_onSelect) m_onSelect(index);
}

void SettingSingleSelectionWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(ThemeUtil::uiFont(13, QFont::Medium));
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRect(0, 0, kTitleWidth, kChipHeight), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    for (int i = 0; i < m_options.size(); ++i) {
        // A disabled row shows no chip as selected, though m_selected is kept and shows again once
        // the row is enabled.
        const bool selected = m_enabled && i == m_selected;
        const QColor accent(0xFF0099FF);
        const QColor border = selected ? accent : faintPlaceholder(0.3);
        const QColor text = selected ? accent : (m_enabled ? ThemeUtil::mutedTextColor() : ThemeUtil::disabledTextColor());
        // A 1 px pen is centred on its path, so moving the path in by half a pixel keeps the
        // border crisp and inside the chip.
        const QRectF r = QRectF(chipRect(i)).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 5, 5);
        p.setPen(text);
        p.drawText(r, Qt::AlignCenter, m_options[i]);
    }
}

void SettingSingleSelectionWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    // Chips do not overlap, so one release taps at most one; the gaps and the title do nothing.
    for (int i = 0; i < m_options.size(); ++i)
        if (chipRect(i).contains(event->position().toPoint())) tapChip(i);
}

// ---- text field -----------------------------------------------------------------------------------

SettingTextFieldWidget::SettingTextFieldWidget(const QString &title, const QString &hint,
                                               std::function<void()> onSubmitted, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *label = new QLabel(title, this);
    label->setFixedWidth(SettingSingleSelectionWidget::kTitleWidth);
    label->setFont(ThemeUtil::uiFont(13, QFont::Medium));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    label->setPalette(palette);
    row->addWidget(label);
    m_edit = new QLineEdit(this);
    m_edit->setFixedHeight(40);
    m_edit->setFont(ThemeUtil::uiFont(13));
    m_edit->setPlaceholderText(hint);
    // HexArgb keeps the alpha in the colour string; the default form of name() drops it, and the
    // background would turn opaque.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 8px; padding: 0 10px; background: %1; color: %2; }")
                              .arg(faintPlaceholder(0.2).name(QColor::HexArgb), ThemeUtil::titleColor().name(QColor::HexArgb)));
    BusinessTextInputFormatter::forController(m_edit, kMaxLength);
    // Enter is connected only when a callback was given, and this as context ends the connection
    // with the widget.
    if (onSubmitted) QObject::connect(m_edit, &QLineEdit::returnPressed, this, [onSubmitted] { onSubmitted(); });
    row->addWidget(m_edit, 1);
}

// ---- "生成" -------------------------------------------------------------------------------------

RandomNameGenerateButton::RandomNameGenerateButton(std::function<void()> onClick, QWidget *parent)
    : QWidget(parent), m_onClick(std::move(onClick))
{
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("生成"));
}

void RandomNameGenerateButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, isEnabled() ? ThemeUtil::titleColor() : faintPlaceholder(0.3));
    p.setPen(isEnabled() ? ThemeUtil::containerColor() : ThemeUtil::disabledTextColor());
    p.setFont(ThemeUtil::uiFont(13, QFont::DemiBold));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("生成"));
}

void RandomNameGenerateButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that got the press, so the position check lets the user
    // cancel by dragging off the button.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()) && m_onClick)
        m_onClick();
}

// ---- the person tab ----------------------------------------------------------------------------------

PersonNameSettingWidget::PersonNameSettingWidget(std::shared_ptr<PersonNameLogic> logic,
                                                 std::function<void(QWidget *)> openSelector, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(20, 15, 20, 15);
    rows->setSpacing(15);
    // The callbacks below hold the logic weakly, so the controls add no owners besides m_logic,
    // and a callback that outlives the logic does nothing.
    std::weak_ptr<PersonNameLogic> weak = m_logic;
    m_gender = new SettingSingleSelectionWidget(QStringLiteral("性别"), {QStringLiteral("男"), QStringLiteral("女")},
                                                m_logic->genderIndex(), [weak](int i) {
                                                    if (auto l = weak.lock()) l->selectGender(i);
                                                }, true, this);
    m_country = new SettingSingleSelectionWidget(
        QStringLiteral("国家"), {QStringLiteral("中国"), QStringLiteral("日本"), QStringLiteral("欧美")}, m_logic->countryIndex(),
        [weak](int i) {
            if (auto l = weak.lock()) l->selectCountry(i);
        },
        true, this);
    // Chip indexes start at 0 and surname lengths at 1: chip 1 reports length 2, and length 2
    // selects chip 1. refresh() applies the same shift.
    m_surnameLength = new SettingSingleSelectionWidget(
        QStringLiteral("姓数"), {QStringLiteral("单姓"), QStringLiteral("复姓")}, m_logic->surnameLength() - 1,
        [weak](int i) {
            if (auto l = weak.lock()) l->selectSurnameLength(i + 1);
        },
        true, this);
    m_surnameHint = randomNameHint(this);
    m_surnameHint->setText(QStringLiteral("使用指定姓氏，按实际长度计算"));
    auto *lengthRow = new QHBoxLayout;
    auto *lengthTitle = new QLabel(QStringLiteral("字数"), this);
    lengthTitle->setFixedWidth(SettingSingleSelectionWidget::kTitleWidth);
    lengthTitle->setFont(ThemeUtil::uiFont(13, QFont::Medium));
    QPalette titlePalette = lengthTitle->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    lengthTitle->setPalette(titlePalette);
    lengthRow->addWidget(lengthTitle);
    m_selector = new RandomNameLengthSelector(std::move(openSelector), this);
    m_selector->setObjectName(QStringLiteral("randomNameLengthSelector"));
    lengthRow->addWidget(m_selector, 1);
    m_lengthHint = randomNameHint(this);
    m_notice = randomNameHint(this);
    auto *surname = new SettingTextFieldWidget(QStringLiteral("姓氏"), QStringLiteral("请输入指定姓氏（可选）"), [weak] {
        if (auto l = weak.lock()) core::spawnDetached(l->generate(), QStringLiteral("PersonNameSettingWidget.submit"));
    }, this);
    auto *given = new SettingTextFieldWidget(QStringLiteral("名字"), QStringLiteral("请输入指定名字（可选）"), [weak] {
        if (auto l = weak.lock()) core::spawnDetached(l->generate(), QStringLiteral("PersonNameSettingWidget.submit"));
    }, this);
    m_surname = surname->lineEdit();
    m_given = given->lineEdit();
    m_surname->setObjectName(QStringLiteral("randomNameSurname"));
    m_given->setObjectName(QStringLiteral("randomNameGiven"));
    // The stored texts go in before textChanged is connected, so rebuilding the tab does not count
    // as typing and starts no run.
    m_surname->setText(m_logic->surnameText());
    m_given->setText(m_logic->givenNameText());
    for (QLineEdit *field : {m_surname, m_given}) {
        field->installEventFilter(this);
        QObject::connect(field, &QLineEdit::textChanged, this, [this, field] { report(field); });
    }

    rows->addWidget(m_gender);
    rows->addWidget(m_country);
    auto *surnameBlock = new QVBoxLayout;
    surnameBlock->setSpacing(5);
    surnameBlock->addWidget(m_surnameLength);
    surnameBlock->addWidget(m_surnameHint);
    rows->addLayout(surnameBlock);
    auto *lengthBlock = new QVBoxLayout;
    lengthBlock->setSpacing(5);
    lengthBlock->addLayout(lengthRow);
    lengthBlock->addWidget(m_lengthHint);
    lengthBlock->addWidget(m_notice);
    rows->addLayout(lengthBlock);
    rows->addWidget(surname);
    rows->addWidget(given);
    rows->addStretch(1);
    // Needs every control above to exist, as it writes to all of them except the two text fields.
    refresh(false);
}

void PersonNameSettingWidget::report(QLineEdit *field)
{
    if (field == m_surname) m_logic->setSurnameInput(field->text(), m_surnameComposing);
    else m_logic->setGivenNameInput(field->text(), m_givenComposing);
}

bool PersonNameSettingWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::InputMethod && (watched == m_surname || watched == m_given)) {
        auto *field = static_cast<QLineEdit *>(watched);
        // An input method is composing while it has preedit text, which QLineEdit::text() leaves
        // out. Starting a composition therefore leaves the text as it was and changes only the
        // flag. The commit brings an empty preedit, so the flag falls.
        const bool composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
        // The base filter does not consume the event, so the field handles it after this function
        // returns. The flag is set by then, and a textChanged signal raised by the commit already
        // reports composing as false. The queued report covers events that leave the text
        // unchanged, such as the start of a composition or its cancelling.
        const bool handled = QWidget::eventFilter(watched, event);
        (field == m_surname ? m_surnameComposing : m_givenComposing) = composing;
        // After the field took the event, so the committed text is in it.
        QMetaObject::invokeMethod(this, [this, field] { report(field); }, Qt::QueuedConnection);
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

void PersonNameSettingWidget::refresh(bool selectorBusy)
{
    const PersonNameLogic &logic = *m_logic;
    m_gender->setSelectedIndex(logic.genderIndex());
    m_country->setSelectedIndex(logic.countryIndex());
    const bool china = logic.countryIndex() == 0;
    // The surname length filters names for country 0 only, so the row is hidden for the others.
    m_surnameLength->setVisible(china);
    m_surnameLength->setSelectedIndex(logic.surnameLength() - 1);
    // A typed surname brings its own length, so the choice is greyed out and the hint below
    // explains why.
    m_surnameLength->setRowEnabled(!logic.hasCustomSurname());
    m_surnameHint->setVisible(china && logic.hasCustomSurname());
    auto *selector = static_cast<RandomNameLengthSelector *>(m_selector);
    selector->setText(logic.fullLength() ? QStringLiteral("%1 字").arg(*logic.fullLength()) : QStringLiteral("随机"));
    // Stays closed during a run or a typing wait, when the options may belong to earlier settings,
    // and when there are none to offer.
    selector->setEnabled(!selectorBusy && !logic.loading() && !logic.lengthOptions().isEmpty());
    m_lengthHint->setText(logic.countryIndex() == 2 ? QStringLiteral("含姓氏，间隔点“·”不计入字数")
                                                    : QStringLiteral("含姓氏，按完整姓名计算"));
    // Hidden when there is no notice, so that an empty label takes no space in the column.
    m_notice->setVisible(logic.lengthNotice().has_value());
    m_notice->setText(logic.lengthNotice().value_or(QString()));
}
