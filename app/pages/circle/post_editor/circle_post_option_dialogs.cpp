/*
 * Builds the poll and red packet settings dialogs from shared helpers for the frame, scrolling
 * body, duration chips and footer, with CircleEditorButton as the text button in both. Each show()
 * gives DialogLayer a builder that makes a content widget from copies of the starting JSON and the
 * save callback. The content's constructor reads that JSON leniently, so a missing or odd value
 * falls back to a default, then wires the controls and brings chips and dependent texts in line.
 * The save button and Enter both lead to _save(), which either shows a toast and leaves the dialog
 * open, or sets m_saved, calls the callback and asks for dismissal by tag. In both constructors
 * optionFooter() must run before applyChips(), because it fills the chip list.
 */
#include "pages/circle/post_editor/circle_post_option_dialogs.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/custom_switch.h"
#include "widget/desktop_editable_text_context_menu.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Starts the toast as a detached task, so the caller goes on at once; _save() can return false
// while the message is still showing.
void optionToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("CirclePostOptionDialogs.toast"));
}

// Dismissal is also detached, so the dialog may still receive events after this returns. The click
// handlers keep `tag` as a bare pointer until they run, so it must point at text that outlives the
// dialog, as the static kTag constants do.
void closeByTag(const char *tag)
{
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(tag)), QStringLiteral("CirclePostOptionDialogs.close"));
}

// A one-line field in the community look, in a rounded box.
QLineEdit *optionField(const QString &hint, QWidget **box)
{
    // The frame has no parent yet. The caller must put `*box`, not the returned field, into a
    // layout, which then gives it an owner.
    auto *frame = new QFrame;
    // The style sheet below selects by this name, so the border stays on this frame and does not
    // spread to other QFrame descendants.
    frame->setObjectName(QStringLiteral("circleOptionFieldBox"));
    frame->setFixedHeight(40);
    frame->setStyleSheet(QStringLiteral("QFrame#circleOptionFieldBox { border: 1px solid %1; border-radius: 8px; }")
                             .arg(CircleStyle::borderColor().name(QColor::HexArgb)));
    auto *layout = new QHBoxLayout(frame);
    // One pixel on each side keeps the field off the border: 40 high less 2 leaves the 38 used for
    // the field.
    layout->setContentsMargins(1, 1, 1, 1);
    auto *field = new QLineEdit(frame);
    field->setFixedHeight(38);
    field->setAccessibleName(hint);
    CircleStyle::applyInputDecoration(field, CircleStyle::singleLineInputDecoration(hint, 14, 38), 38);
    DesktopEditableTextContextMenu::install(field);
    layout->addWidget(field);
    *box = frame;
    return field;
}

QLabel *sectionLabel(const QString &text)
{
    return PlainTextLabel::create(text, ThemeUtil::uiFont(13, QFont::DemiBold), ThemeUtil::titleColor());
}

// Top bar: icon, title, close.
QHBoxLayout *optionTopBar(const QString &asset, const QColor &iconColor, const QString &title, const char *tag,
                          QAbstractButton **close)
{
    // The bar has no parent until the caller adds it to a column. The close button goes back
    // through `close`, so the content widget can expose it.
    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    auto *icon = CircleSvgIcon::squared(asset, 20, iconColor);
    bar->addWidget(icon);
    // The stretch of 1 gives the title the spare width, which pushes the close button to the right
    // edge.
    bar->addWidget(PlainTextLabel::create(title, ThemeUtil::uiFont(17, QFont::DemiBold), ThemeUtil::titleColor()), 1);
    auto *button = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"));
    QObject::connect(button, &QAbstractButton::clicked, button, [tag] { closeByTag(tag); });
    bar->addWidget(button);
    *close = button;
    return bar;
}

// Reads a duration that is sure to match one of the three chips. Missing data, a non-object, a
// missing key or a non-integer gives 3, and so does an integer with no chip: 14 becomes 3, while
// 30 stays 30.
int durationFrom(const std::optional<core::Json> &data, const char *key)
{
    if (!data || !data->is_object() || !data->contains(key) || !data->at(key).is_number_integer()) return 3;
    // The value is compared as 64 bits and narrowed only after it matched. Narrowing first could
    // turn 4294967299 into 3 and accept it.
    const qint64 days = data->at(key).get<qint64>();
    return days == 3 || days == 7 || days == 30 ? int(days) : 3;
}

// Turns a JSON value into field text. A string is taken directly because dump() would put quotes
// round it; a number such as 250 goes through dump() and becomes "250".
QString textOf(const core::Json &value)
{
    if (value.is_null()) return {};
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// The "有效期" box with its three chips.
QWidget *durationBox(QList<CircleEditorButton *> &chips, QWidget *owner, std::function<void(int)> onPick)
{
    auto *box = new QWidget;
    QVBoxLayout *column = circleColumn(box, QMargins(0, 0, 0, 0), 8);
    column->addWidget(sectionLabel(QStringLiteral("有效期")));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const std::pair<const char *, int> durations[] = {{"3天", 3}, {"7天", 7}, {"1个月", 30}};
    // One month is stored as 30 days, so the saved value is a plain day count for all three chips.
    for (const auto &[label, days] : durations) {
        auto *chip = new CircleEditorButton(QString::fromUtf8(label), CircleEditorButton::Kind::chip);
        // applyChips() reads this property to find the chip to highlight, so its name and the
        // numbers must match what onPick stores.
        chip->setProperty("days", days);
        // `d` is a copy of the number, since the array is gone by the time of a click. With
        // `owner` as context, the handler stops with the dialog that onPick refers to.
        QObject::connect(chip, &QAbstractButton::clicked, owner, [onPick, d = days] { onPick(d); });
        chips << chip;
        row->addWidget(chip);
    }
    row->addStretch(1);
    column->addLayout(row);
    return box;
}

// The dialog's frame on `owner`: the panel with the top bar; the column below the bar.
QVBoxLayout *optionFrame(QWidget *owner, QSize size, const QString &asset, const QColor &iconColor, const QString &title,
                         const char *tag, QAbstractButton **close)
{
    // The size is fixed here, and the sizeHint() of both contents simply reports it back.
    owner->setFixedSize(size);
    QVBoxLayout *column = circlePanelColumn(owner, 10, QMargins(18, 12, 18, 16), 12);
    column->addLayout(optionTopBar(asset, iconColor, title, tag, close));
    return column;
}

// The scrolling body below the top bar, on the panel's background; its layout to fill.
QVBoxLayout *optionBody(QVBoxLayout *column)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    QVBoxLayout *bodyLayout = circleColumn(body, QMargins(0, 0, 4, 0), 10);
    // QScrollArea::setWidget() expects the widget's layout to exist already, so circleColumn()
    // comes first. It also switches the widget's auto-fill on, which is why the line below has to
    // follow it.
    scroll->setWidget(body);
    body->setAutoFillBackground(false); // the panel shows through
    // The scroll area takes all spare height, so the footer added to the same column later stays
    // at the bottom and does not scroll away.
    column->addWidget(scroll, 1);
    return bodyLayout;
}

// The end of the body (the duration chips, then the stretch) and the buttons below it:
// "取消" closes the dialog, `saveLabel` runs `onSave`.
void optionFooter(QVBoxLayout *column, QVBoxLayout *bodyLayout, QWidget *owner, QList<CircleEditorButton *> &chips,
                  std::function<void(int)> onPick, const char *tag, const QString &saveLabel, std::function<void()> onSave,
                  CircleEditorButton **cancel, CircleEditorButton **save)
{
    // This appends to `chips`, so the caller can only highlight a duration once the footer is
    // built.
    bodyLayout->addWidget(durationBox(chips, owner, std::move(onPick)));
    bodyLayout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    *cancel = new CircleEditorButton(QStringLiteral("取消"), CircleEditorButton::Kind::secondary);
    QObject::connect(*cancel, &QAbstractButton::clicked, owner, [tag] { closeByTag(tag); });
    *save = new CircleEditorButton(saveLabel, CircleEditorButton::Kind::primary);
    // The handler owns the moved callback, and `owner` as context ends the connection when the
    // dialog is destroyed, so a callback holding `this` cannot run after that.
    QObject::connect(*save, &QAbstractButton::clicked, owner, [onSave = std::move(onSave)] { onSave(); });
    buttons->addWidget(*cancel);
    buttons->addWidget(*save);
    column->addLayout(buttons);
}

// Reads a field as a number, with 0 for empty, non-numeric or overflowing text. Zero falls below
// the minimum of 1 in _hintFor() and _save(), so callers need no separate error path.
qint64 digitsValue(const QLineEdit *field)
{
    bool ok = false;
    const qint64 value = field->text().trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

// ---- the button ---------------------------------------------------------------------------------

CircleEditorButton::CircleEditorButton(const QString &label, Kind kind, QWidget *parent)
    : CircleHoverButton(parent), m_kind(kind)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // A click does not take the focus, so the cursor stays in the line edit and the user can go on
    // typing after picking a chip.
    setFocusPolicy(Qt::NoFocus);
}

void CircleEditorButton::setSelected(bool selected)
{
    if (m_selected == selected) return;
    m_selected = selected;
    update();
}

void CircleEditorButton::setSpinning(bool spinning)
{
    if (m_spinning == spinning) return;
    m_spinning = spinning;
    // The spinner adds 20 to the width in sizeHint(), so the layout has to measure the button
    // again, not just repaint it.
    updateGeometry();
    update();
}

// Inert changes only the look and the cursor; the clicked signal still fires. A handler on such a
// button must check its own condition, as the one for adding a poll option does.
void CircleEditorButton::setInert(bool inert)
{
    m_inert = inert;
    setCursor(inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

// Width is the text plus padding on both sides, plus room for the spinner. A primary label 56 wide
// gives 56 + 2 * 16 = 88, or 108 while spinning. The font sizes, 13 for chip and link and 14
// otherwise, must stay the same as in paintEvent().
QSize CircleEditorButton::sizeHint() const
{
    const QFontMetrics metrics(ThemeUtil::uiFont(m_kind == Kind::chip || m_kind == Kind::link ? 13 : 14));
    const int padding = m_kind == Kind::link ? 8 : 16;
    const int spinner = m_spinning ? 20 : 0;
    return QSize(metrics.horizontalAdvance(text()) + 2 * padding + spinner, m_kind == Kind::chip || m_kind == Kind::link ? 30 : 36);
}

void CircleEditorButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Enabling an inert button must not bring the hand cursor back, so both states are tested.
        setCursor(isEnabled() && !m_inert ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QAbstractButton::changeEvent(event);
}

void CircleEditorButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-wide border on whole pixels, so it is drawn sharp and not
    // cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Inert counts as disabled for the hover fill and the grey text.
    const bool enabled = isEnabled() && !m_inert;
    const bool hover = hovered() && enabled;
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    QColor textColor = ThemeUtil::titleColor();
    switch (m_kind) {
    case Kind::primary:
        // A button disabled while it spins keeps its full colour, so it reads as busy and not as
        // unavailable.
        fill = isEnabled() || m_spinning ? ThemeUtil::titleColor() : CircleStyle::primaryActionDisabledColor();
        textColor = ThemeUtil::containerColor();
        break;
    case Kind::secondary:
        fill = hover ? LearningStyle::hoverColor() : QColor(Qt::transparent);
        border = CircleStyle::borderColor();
        break;
    case Kind::chip:
        if (m_selected) {
            fill = ThemeUtil::titleColor();
            textColor = ThemeUtil::containerColor();
        } else {
            fill = hover ? LearningStyle::hoverColor() : QColor(Qt::transparent);
            border = CircleStyle::borderColor();
        }
        break;
    case Kind::link:
        fill = hover ? LearningStyle::hoverColor() : QColor(Qt::transparent);
        textColor = CircleDialogKit::accentBlue();
        break;
    }
    // This comes after the switch so that grey overrides the colour picked there, for links and
    // selected chips too. A primary button shows its state through the fill instead.
    if (!enabled && m_kind != Kind::primary) textColor = ThemeUtil::placeholderColor();
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, fill);
    // Kinds that left the border transparent, such as primary, link and a selected chip, get no
    // outline.
    if (border.alpha() > 0) {
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }
    QRectF textBox = box;
    if (m_spinning) {
        const QRectF ring(box.left() + 12, box.center().y() - 7, 14, 14);
        p.setPen(QPen(textColor, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise: from
        // twelve o'clock over 270 degrees to nine o'clock.
        p.drawArc(ring, 90 * 16, -270 * 16);
        // The text is centred in what is left of the box after the ring, so the two do not
        // overlap.
        textBox.setLeft(ring.right() + 2);
    }
    p.setPen(textColor);
    p.setFont(ThemeUtil::uiFont(m_kind == Kind::chip || m_kind == Kind::link ? 13 : 14,
                                m_kind == Kind::primary ? QFont::DemiBold : QFont::Medium));
    p.drawText(textBox, Qt::AlignCenter, text());
}

// ---- the poll dialog ----------------------------------------------------------------------------

void CirclePollDialog::show() const
{
    // The builder captures copies and not `this`, so a temporary CirclePollDialog may be gone by
    // the time the content is built.
    const std::optional<core::Json> initial = initialData;
    const std::function<void(core::Json)> save = onSave;
    DialogLayer::show({
        .builder = [initial, save](const DialogHandle &) -> QWidget * { return new CirclePollDialogContent(initial, save); },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 56), // black at 22 %
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = true,
        .backDismiss = true,
    });
}

CirclePollDialogContent::CirclePollDialogContent(std::optional<core::Json> initialData,
                                                 std::function<void(core::Json)> onSave, QWidget *parent)
    : QWidget(parent), m_onSave(std::move(onSave))
{
    // Anything but an object becomes an empty object, so the contains() and at() calls below work
    // without further checks and the fields start blank.
    const core::Json data = initialData && initialData->is_object() ? *initialData : core::Json::object();
    QVBoxLayout *column = optionFrame(this, CircleDialogKit::panelSize(520, 640, 0.82, 0.82),
                                      QStringLiteral("assets/svgs/circle_detail_poll.svg"), CircleDialogKit::accentBlue(),
                                      QStringLiteral("设置投票"), CirclePollDialog::kTag, &m_close);
    QVBoxLayout *bodyLayout = optionBody(column);

    bodyLayout->addWidget(sectionLabel(QStringLiteral("投票标题")));
    QWidget *titleBox = nullptr;
    m_title = optionField(QStringLiteral("请输入投票标题"), &titleBox);
    BusinessTextInputFormatter::forController(m_title, 120, QStringLiteral("tb_circle_poll.title"));
    if (data.contains("title")) m_title->setText(textOf(data.at("title")));
    bodyLayout->addWidget(titleBox);

    bodyLayout->addWidget(sectionLabel(QStringLiteral("投票选项")));
    // _addOption() inserts its rows into this layout, so it must exist before the first option is
    // added.
    m_optionLayout = new QVBoxLayout;
    m_optionLayout->setSpacing(8);
    bodyLayout->addLayout(m_optionLayout);
    // Saved options come first, then blank rows fill up to two: a list holding just "A" gives "A"
    // and one empty field. m_add is still null during these calls, which rebuildOptions() allows
    // for.
    if (data.contains("optionList") && data.at("optionList").is_array())
        for (const core::Json &option : data.at("optionList")) _addOption(textOf(option));
    while (m_options.size() < 2) _addOption();

    m_add = new CircleEditorButton(QStringLiteral("+ 添加选项"), CircleEditorButton::Kind::link);
    m_add->setAccessibleName(QStringLiteral("添加选项"));
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        // The limit is checked here because an inert button still delivers clicks.
        if (m_options.size() < CirclePollDialog::kMaxOptions) _addOption();
    });
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(m_add);
    addRow->addStretch(1);
    bodyLayout->addLayout(addRow);

    // Only a JSON true switches this on; 1 or the string "true" count as off.
    m_multipleChoice = data.contains("multipleChoice") && data.at("multipleChoice").is_boolean()
                       && data.at("multipleChoice").get<bool>();
    auto *multipleRow = new QHBoxLayout;
    multipleRow->addWidget(sectionLabel(QStringLiteral("允许多选")), 1);
    // The handler stores the new state and writes it back to the switch, so the control and the
    // value that _save() sends stay equal.
    m_multiple = new CustomSwitch({.value = m_multipleChoice, .onChanged = [this](bool on) {
                                       m_multipleChoice = on;
                                       m_multiple->setValue(on);
                                   }});
    m_multiple->setAccessibleName(QStringLiteral("允许多选"));
    multipleRow->addWidget(m_multiple);
    bodyLayout->addLayout(multipleRow);

    m_durationDays = durationFrom(initialData, "durationDays");
    // Stores the choice before repainting, since applyChips() compares each chip with the member.
    const auto pickDays = [this](int days) {
        m_durationDays = days;
        applyChips();
    };
    optionFooter(column, bodyLayout, this, m_chips, pickDays, CirclePollDialog::kTag, QStringLiteral("保存投票"),
                 [this] { _save(); }, &m_cancel, &m_saveButton);
    applyChips();
    // The earlier calls ran before m_add existed. This one sets its state, so a dialog opened with
    // ten options shows the add button greyed from the start.
    rebuildOptions();
}

QSize CirclePollDialogContent::sizeHint() const
{
    return size();
}

QList<QLineEdit *> CirclePollDialogContent::optionFields() const
{
    return m_options;
}

// Lists the remove buttons in row order, and is empty while there are only two rows. isHidden()
// tests the button's own flag, so the answer is also right before the dialog is on screen, when
// isVisible() would be false.
QList<QAbstractButton *> CirclePollDialogContent::removeButtons() const
{
    QList<QAbstractButton *> buttons;
    for (QWidget *row : m_optionRows)
        for (auto *button : row->findChildren<CircleDialogIconButton *>())
            if (!button->isHidden()) buttons << button;
    return buttons;
}

// Appends one row and renumbers. It does not check kMaxOptions itself; the add button's handler
// does that before calling.
void CirclePollDialogContent::_addOption(const QString &text)
{
    auto *row = new QWidget;
    QHBoxLayout *layout = circleRow(row, QMargins(0, 0, 0, 0), 6);
    QWidget *box = nullptr;
    // No hint is given here because it depends on the position; rebuildOptions() sets it.
    QLineEdit *field = optionField(QString(), &box);
    BusinessTextInputFormatter::forController(field, 80, QStringLiteral("tb_circle_poll_option.option_text"));
    field->setText(text);
    layout->addWidget(box, 1);
    auto *remove = new CircleDialogIconButton(QStringLiteral("assets/svgs/remove_circle.svg"), QStringLiteral("删除选项"), 30);
    // The index is looked up at click time, since removing an earlier row shifts the later ones. A
    // row already taken out gives -1, which _removeOption() ignores.
    connect(remove, &QAbstractButton::clicked, this, [this, row] { _removeOption(int(m_optionRows.indexOf(row))); });
    layout->addWidget(remove);
    // m_options and m_optionRows run in parallel: entry i of one is the field inside entry i of
    // the other. They must be changed together.
    m_options << field;
    m_optionRows << row;
    m_optionLayout->addWidget(row);
    rebuildOptions();
}

// Does nothing for an index out of range or when only two rows are left, the fewest a poll can
// have.
void CirclePollDialogContent::_removeOption(int index)
{
    if (index < 0 || index >= m_optionRows.size() || m_optionRows.size() <= 2) return;
    QWidget *row = m_optionRows.takeAt(index);
    m_options.removeAt(index);
    // The row is hidden at once but deleted later, because the click being handled comes from a
    // button inside it. Deleting it here would destroy the sender while its signal is still
    // running.
    row->hide();
    row->deleteLater();
    rebuildOptions();
}

// Brings everything that depends on the number or order of rows up to date. After the second of
// four rows is removed, the old third one is labelled as option 2. Call it after each change to
// the two lists.
void CirclePollDialogContent::rebuildOptions()
{
    const bool removable = m_optionRows.size() > 2;
    for (int i = 0; i < m_optionRows.size(); ++i) {
        QLineEdit *field = m_options[i];
        const QString hint = QStringLiteral("选项 %1").arg(i + 1);
        field->setAccessibleName(hint);
        CircleStyle::applyInputDecoration(field, CircleStyle::singleLineInputDecoration(hint, 14, 38), 38);
        for (auto *button : m_optionRows[i]->findChildren<CircleDialogIconButton *>()) button->setVisible(removable);
    }
    if (m_add) m_add->setInert(m_options.size() >= CirclePollDialog::kMaxOptions);
}

void CirclePollDialogContent::applyChips()
{
    for (CircleEditorButton *chip : m_chips) chip->setSelected(chip->property("days").toInt() == m_durationDays);
}

// Checks the trimmed input and reports only the first problem. Blank options are dropped, not
// refused: "A", "", "B" saves as two options, while "A", "" is refused. Returns true only when the
// poll was handed over.
bool CirclePollDialogContent::_save()
{
    // Dismissal runs detached, so a second Enter or click can arrive before the dialog is gone;
    // this keeps it from saving twice.
    if (m_saved) return false;
    const QString title = m_title->text().trimmed();
    QStringList options;
    for (QLineEdit *field : m_options) {
        const QString text = field->text().trimmed();
        if (!text.isEmpty()) options << text;
    }
    QString refusal;
    if (title.isEmpty()) refusal = QStringLiteral("请输入投票标题");
    else if (options.size() < 2) refusal = QStringLiteral("至少需要2个投票选项");
    else {
        // Options are compared in lower case after trimming, so "Yes" and " yes" count as
        // duplicates. The saved list keeps the case the user typed.
        QSet<QString> seen;
        for (const QString &option : options) {
            if (seen.contains(option.toLower())) {
                refusal = QStringLiteral("投票选项不能重复");
                break;
            }
            seen.insert(option.toLower());
        }
    }
    if (!refusal.isEmpty()) {
        optionToast(refusal);
        return false;
    }
    core::Json list = core::Json::array();
    for (const QString &option : options) list.push_back(option.toStdString());
    // Set before the callback, so a save triggered from within it is refused as well.
    m_saved = true;
    if (m_onSave)
        m_onSave(core::Json{{"title", title.toStdString()},
                            {"multipleChoice", m_multipleChoice},
                            {"durationDays", m_durationDays},
                            {"optionList", list}});
    closeByTag(CirclePollDialog::kTag);
    return true;
}

// A QLineEdit leaves Enter unaccepted, so the key travels up from the focused field to here. It is
// not passed on after saving, even when the save was refused.
void CirclePollDialogContent::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        _save();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the red packet dialog --------------------------------------------------------------------

void CircleRedPacketDialog::show() const
{
    // Copies for the builder, for the same reason as in the poll dialog: the content may be built
    // after this object is gone.
    const std::optional<core::Json> initial = initialData;
    const std::function<void(core::Json)> save = onSave;
    DialogLayer::show({
        .builder = [initial, save](const DialogHandle &) -> QWidget * {
            return new CircleRedPacketDialogContent(initial, save);
        },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 56), // black at 22 %
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = true,
        .backDismiss = true,
    });
}

CircleRedPacketDialogContent::CircleRedPacketDialogContent(std::optional<core::Json> initialData,
                                                           std::function<void(core::Json)> onSave, QWidget *parent)
    : QWidget(parent), m_onSave(std::move(onSave))
{
    const core::Json data = initialData && initialData->is_object() ? *initialData : core::Json::object();
    QVBoxLayout *column = optionFrame(this, CircleDialogKit::panelSize(500, 560, 0.82, 0.78),
                                      QString::fromLatin1(CircleSvgIcon::kRedPacket), CircleDialogKit::red(),
                                      QStringLiteral("设置积分红包"), CircleRedPacketDialog::kTag, &m_close);
    QVBoxLayout *bodyLayout = optionBody(column);

    // The balance box (painted behind by paintEvent's neighbour: a framed row).
    auto *balanceBox = new QFrame;
    balanceBox->setObjectName(QStringLiteral("circleBalanceBox"));
    balanceBox->setStyleSheet(QStringLiteral("QFrame#circleBalanceBox { border: 1px solid %1; border-radius: 10px; }")
                                  .arg(CircleStyle::borderColor().name(QColor::HexArgb)));
    auto *balanceRow = new QHBoxLayout(balanceBox);
    balanceRow->setContentsMargins(12, 10, 12, 10);
    auto *wallet = CircleSvgIcon::squared(QStringLiteral("assets/svgs/circle_detail_info.svg"), 18, CircleDialogKit::orange());
    balanceRow->addWidget(wallet);
    balanceRow->addWidget(PlainTextLabel::create(QStringLiteral("当前可用积分"), ThemeUtil::uiFont(14), ThemeUtil::titleColor()), 1);
    m_balance = PlainTextLabel::create(QString(), ThemeUtil::uiFont(16, QFont::DemiBold), CircleDialogKit::red());
    balanceRow->addWidget(m_balance);
    bodyLayout->addWidget(balanceBox);

    // Both fields share this validator, which the dialog owns. Its limit of nine digits must match
    // kMaxDigits; the largest entry, 999999999, fits easily in the qint64 that digitsValue()
    // returns.
    auto *validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this);
    bodyLayout->addWidget(sectionLabel(QStringLiteral("红包总积分")));
    QWidget *totalBox = nullptr;
    m_total = optionField(QStringLiteral("请输入总积分"), &totalBox);
    m_total->setValidator(validator);
    m_total->setMaxLength(CircleRedPacketDialog::kMaxDigits);
    m_total->setInputMethodHints(Qt::ImhDigitsOnly);
    // setText() does not consult the validator, so stored text that is no number can appear here.
    // It then reads as 0, and _save() refuses it until it is corrected.
    if (data.contains("totalGold")) m_total->setText(textOf(data.at("totalGold")));
    bodyLayout->addWidget(totalBox);

    bodyLayout->addWidget(sectionLabel(QStringLiteral("红包份数")));
    QWidget *countBox = nullptr;
    m_count = optionField(QStringLiteral("请输入份数"), &countBox);
    m_count->setValidator(validator);
    m_count->setMaxLength(CircleRedPacketDialog::kMaxDigits);
    m_count->setInputMethodHints(Qt::ImhDigitsOnly);
    if (data.contains("totalCount")) m_count->setText(textOf(data.at("totalCount")));
    bodyLayout->addWidget(countBox);

    m_hint = PlainTextLabel::create(QString(), ThemeUtil::uiFont(13), CircleDialogKit::orange());
    m_hint->setWordWrap(true);
    bodyLayout->addWidget(m_hint);

    m_expireDays = durationFrom(initialData, "expireDays");
    const auto pickDays = [this](int days) {
        m_expireDays = days;
        applyChips();
    };
    optionFooter(column, bodyLayout, this, m_chips, pickDays, CircleRedPacketDialog::kTag, QStringLiteral("保存红包"),
                 [this] { _save(); }, &m_cancel, &m_saveButton);

    // Connected after the fields are prefilled, so redraw() does not run against a half-built
    // dialog; the call at the end shows the first balance and hint.
    connect(m_total, &QLineEdit::textChanged, this, [this] { redraw(); });
    connect(m_count, &QLineEdit::textChanged, this, [this] { redraw(); });
    applyChips();
    redraw();
}

QSize CircleRedPacketDialogContent::sizeHint() const
{
    return size();
}

QString CircleRedPacketDialogContent::balanceText() const
{
    return m_balance->text();
}

// Tests the label's own hidden flag, so the text can be read even before the dialog is shown.
QString CircleRedPacketDialogContent::hintText() const
{
    return m_hint->isHidden() ? QString() : m_hint->text();
}

// Works out the whole points per share and what is left over. 100 points in 3 shares gives 33 each
// with 1 returned; in 10 shares it gives 10 each and the shorter sentence. Returns an empty text
// when a share would be below 1 point, which also rules out division by zero.
QString CircleRedPacketDialogContent::_hintFor(qint64 total, qint64 count)
{
    if (total < 1 || count < 1 || total < count) return {};
    const qint64 share = total / count;
    const qint64 rest = total - share * count;
    if (rest == 0) return QStringLiteral("每人回复可领%1积分。").arg(share);
    return QStringLiteral("每人回复可领%1积分，剩余%2积分结束时退回。").arg(share).arg(rest);
}

// Refreshes balance and hint after an edit. With no user, or no known points, the balance shows as
// 0.
void CircleRedPacketDialogContent::redraw()
{
    const auto &user = Account::instance().user();
    m_balance->setText(QString::number(user ? user->gold.value_or(0) : 0));
    const QString hint = _hintFor(digitsValue(m_total), digitsValue(m_count));
    m_hint->setText(hint);
    // An empty hint is hidden so that it takes no room in the layout.
    m_hint->setVisible(!hint.isEmpty());
}

void CircleRedPacketDialogContent::paintEvent(QPaintEvent *event)
{
    // The balance follows the account's cache at every redraw.
    const auto &user = Account::instance().user();
    const QString balance = QString::number(user ? user->gold.value_or(0) : 0);
    // The text is set only when it differs. Setting a label schedules another paint, so doing it
    // on each pass could keep the dialog repainting.
    if (m_balance->text() != balance) m_balance->setText(balance);
    QWidget::paintEvent(event);
}

void CircleRedPacketDialogContent::applyChips()
{
    for (CircleEditorButton *chip : m_chips) chip->setSelected(chip->property("days").toInt() == m_expireDays);
}

// Applies the checks in order: both numbers at least 1, at least one point per share, then enough
// points. With a balance of 100, a total of 100 passes and 101 is refused.
bool CircleRedPacketDialogContent::_save()
{
    if (m_saved) return false;
    const qint64 total = digitsValue(m_total);
    const qint64 count = digitsValue(m_count);
    // The balance is read again from the account and not from the label, so the check uses the
    // value held at the moment of saving.
    const auto &user = Account::instance().user();
    const qint64 balance = user ? user->gold.value_or(0) : 0;
    QString refusal;
    if (total < 1 || count < 1) refusal = QStringLiteral("请输入红包积分和份数");
    else if (total < count) refusal = QStringLiteral("红包总积分不能小于份数");
    else if (balance < total) refusal = QStringLiteral("红包总积分不能超过当前积分");
    if (!refusal.isEmpty()) {
        optionToast(refusal);
        return false;
    }
    // Set before the callback and the detached dismissal, so a repeated Enter or click cannot hand
    // over a second red packet.
    m_saved = true;
    if (m_onSave) m_onSave(core::Json{{"totalGold", total}, {"totalCount", count}, {"expireDays", m_expireDays}});
    closeByTag(CircleRedPacketDialog::kTag);
    return true;
}

// Enter saves from either number field, by the same route as in the poll dialog; other keys keep
// their default handling.
void CircleRedPacketDialogContent::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        _save();
        return;
    }
    QWidget::keyPressEvent(event);
}
