// The post editor's option panel: the two switches, the official type, the topic, the
// poll and the red packet, rows separated by thin lines. Which rows show follows the
// mode; every control is disabled while the editor is busy.

#include "pages/circle/post_editor/circle_post_editor_logic.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/post_editor/circle_post_editor_dialog.h"
#include "pages/circle/post_editor/circle_post_option_dialogs.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "utils/theme_util.h"
#include "widget/custom_switch.h"
#include "widget/plain_text_label.h"
#include "widget/separator_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// One row of the panel as plain data. buildOptionPanel fills these first, so the panel can be
// compared by rowSignature before a widget is made, and optionRow then turns each into widgets. An
// empty icon or caption simply leaves that part out, and the switch fields count only when
// switchRow is true.
struct OptionRowSpec {
    QString key;
    QString title;
    QString caption;
    QString icon;
    QColor iconColor;
    QList<std::pair<QString, std::function<void()>>> buttons;
    // Chips: label, selected.
    QList<std::tuple<QString, bool, std::function<void()>>> chips;
    bool switchRow = false;
    bool switchValue = false;
    std::function<void(bool)> onSwitch;
};

// Builds the widgets for one row. The key becomes the object name and the title and caption become
// properties, which is how optionRowTitles, optionRowCaption and optionButton find the row again
// later. switchOut is written only when the row has a switch, so the caller must set it to null
// beforehand.
QWidget *optionRow(const OptionRowSpec &spec, bool busy, CustomSwitch **switchOut)
{
    auto *row = new QWidget;
    row->setObjectName(spec.key);
    row->setProperty("rowTitle", spec.title);
    row->setProperty("rowCaption", spec.caption);
    QHBoxLayout *layout = circleRow(row, QMargins(0, 10, 0, 10), 10);
    if (!spec.icon.isEmpty()) {
        auto *icon = CircleSvgIcon::squared(spec.icon, 20, spec.iconColor);
        layout->addWidget(icon);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = PlainTextLabel::create(spec.title, ThemeUtil::uiFont(14, QFont::DemiBold), ThemeUtil::titleColor());
    title->setObjectName(QStringLiteral("title"));
    texts->addWidget(title);
    if (!spec.caption.isEmpty()) {
        auto *caption = PlainTextLabel::create(spec.caption, ThemeUtil::uiFont(12), CircleStyle::mutedTextColor());
        caption->setObjectName(QStringLiteral("caption"));
        texts->addWidget(caption);
    }
    // The stretch of 1 gives the spare width to the texts, which pushes the chips, links and
    // switch to the far end of the row.
    layout->addLayout(texts, 1);
    for (const auto &[label, selected, onTap] : spec.chips) {
        auto *chip = new CircleEditorButton(label, CircleEditorButton::Kind::chip);
        chip->setSelected(selected);
        chip->setEnabled(!busy);
        // The callback is copied into the lambda because the spec is gone once the panel is built,
        // while the chip lives on. With the chip as context object, the connection ends together
        // with it.
        QObject::connect(chip, &QAbstractButton::clicked, chip, [onTap] { onTap(); });
        layout->addWidget(chip);
    }
    for (const auto &[label, onTap] : spec.buttons) {
        auto *button = new CircleEditorButton(label, CircleEditorButton::Kind::link);
        button->setEnabled(!busy);
        QObject::connect(button, &QAbstractButton::clicked, button, [onTap] { onTap(); });
        layout->addWidget(button);
    }
    if (spec.switchRow) {
        auto *toggle = new CustomSwitch({.value = spec.switchValue, .onChanged = spec.onSwitch});
        toggle->setAccessibleName(spec.title);
        toggle->setEnabled(!busy);
        layout->addWidget(toggle);
        if (switchOut) *switchOut = toggle;
    }
    return row;
}

// Puts what a row shows into one string, so that equal strings mean the row need not be rebuilt. A
// selected chip is marked with a star, as in "normal" chosen giving 普通*|公告|活动 at the end. Icons,
// colours and callbacks are left out; in the rows built here the colours follow the chips or the
// title. A new visible field of OptionRowSpec has to be added here too, or a change in it alone
// would not reach the screen.
QString rowSignature(const OptionRowSpec &spec)
{
    QStringList parts{spec.key, spec.title, spec.caption, spec.switchValue ? QStringLiteral("1") : QStringLiteral("0")};
    for (const auto &[label, selected, onTap] : spec.chips) parts << label + (selected ? QStringLiteral("*") : QString());
    for (const auto &button : spec.buttons) parts << button.first;
    return parts.join(QLatin1Char('|'));
}

} // namespace

void CirclePostEditorContent::buildOptionPanel()
{
    std::shared_ptr<CirclePostEditorLogic> logic = m_logic;
    // The row callbacks hold the logic only weakly. A row waiting for deletion therefore neither
    // keeps the logic alive nor calls into one that is gone; the tap then does nothing.
    std::weak_ptr<CirclePostEditorLogic> weak = logic;
    const bool busy = logic->busy();
    const bool publishedEdit = logic->isPublishedEdit();
    QList<OptionRowSpec> rows;

    OptionRowSpec ai;
    ai.key = QStringLiteral("ai");
    ai.title = QStringLiteral("含AI合成内容声明");
    ai.switchRow = true;
    ai.switchValue = logic->aiGenerated();
    ai.onSwitch = [weak](bool on) {
        if (auto l = weak.lock()) l->setAiGenerated(on);
    };
    rows << ai;

    // A published edit gets no support row, so m_supportSwitch stays null in that mode and its
    // users must allow for that.
    if (!publishedEdit) {
        OptionRowSpec support;
        support.key = QStringLiteral("support");
        support.title = QStringLiteral("开启支持作者");
        support.switchRow = true;
        support.switchValue = logic->supportEnabled();
        support.onSwitch = [weak](bool on) {
            if (auto l = weak.lock()) l->setSupportEnabled(on);
        };
        rows << support;
    }

    if (!publishedEdit && CirclePostEditorLogic::isCommunityManager()) {
        OptionRowSpec official;
        official.key = QStringLiteral("official");
        official.title = QStringLiteral("社区发布类型");
        official.caption = QStringLiteral("审核通过后生效");
        official.icon = QStringLiteral("assets/svgs/circle_campaign.svg");
        official.iconColor = logic->officialType() == QLatin1String("normal") ? CircleStyle::mutedTextColor()
                                                                              : CircleDialogKit::accentBlue();
        const std::pair<const char *, const char *> types[] = {{"普通", "normal"}, {"公告", "announcement"}, {"活动", "activity"}};
        // The first text of each pair is shown and the second is the value handed to
        // setOfficialType. A chip is selected when its value equals the current type, so a type
        // outside these three selects none.
        for (const auto &[label, value] : types) {
            const QString type = QString::fromLatin1(value);
            official.chips << std::make_tuple(QString::fromUtf8(label), logic->officialType() == type, [weak, type] {
                if (auto l = weak.lock()) l->setOfficialType(type);
            });
        }
        rows << official;
    }

    OptionRowSpec topic;
    topic.key = QStringLiteral("topic");
    // The stored topic is cleaned before use, and this one result decides the title, the caption,
    // the button label and whether the remove button appears. A topic of only "#" characters
    // counts as no topic.
    const QString topicName = CirclePostEditorLogic::_normalizeTopicInput(logic->topic());
    topic.title = topicName.isEmpty() ? QStringLiteral("添加话题") : QLatin1Char('#') + topicName;
    topic.caption = topicName.isEmpty() ? QStringLiteral("每篇帖子最多关联 1 个话题") : QStringLiteral("帖子将展示在该话题下");
    topic.icon = QStringLiteral("assets/svgs/circle_tag.svg");
    topic.iconColor = CircleDialogKit::accentBlue();
    topic.buttons << std::make_pair(topicName.isEmpty() ? QStringLiteral("选择") : QStringLiteral("更换"), std::function<void()>([weak] {
                                        if (auto l = weak.lock()) l->_showTopicSelectDialog();
                                    }));
    if (!topicName.isEmpty())
        topic.buttons << std::make_pair(QStringLiteral("移除"), std::function<void()>([weak] {
                                            if (auto l = weak.lock()) l->_setTopic(QString());
                                        }));
    rows << topic;

    if (!publishedEdit) {
        OptionRowSpec poll;
        poll.key = QStringLiteral("poll");
        poll.icon = QStringLiteral("assets/svgs/circle_detail_poll.svg");
        poll.iconColor = CircleDialogKit::accentBlue();
        // The poll is loose JSON, so each field is checked for presence and, where it is read
        // directly, for type. A wrong or absent field falls back to the default title, single
        // choice, 0 options or 3 days instead of throwing while the panel is drawn.
        if (const auto &data = logic->pollData()) {
            const QString title = data->is_object() && data->contains("title") && data->at("title").is_string()
                                      ? QString::fromStdString(data->at("title").get<std::string>()).trimmed()
                                      : QString();
            poll.title = title.isEmpty() ? QStringLiteral("投票") : title;
            const bool multiple = data->is_object() && data->contains("multipleChoice") && data->at("multipleChoice").is_boolean()
                                  && data->at("multipleChoice").get<bool>();
            const qsizetype options = data->is_object() && data->contains("optionList") && data->at("optionList").is_array()
                                          ? qsizetype(data->at("optionList").size())
                                          : 0;
            const core::Json days = data->is_object() && data->contains("durationDays") ? data->at("durationDays") : core::Json(3);
            poll.caption = QStringLiteral("%1 · %2个选项 · %3")
                               .arg(multiple ? QStringLiteral("多选") : QStringLiteral("单选"))
                               .arg(options)
                               .arg(CirclePostEditorLogic::_durationText(days));
        } else {
            poll.title = QStringLiteral("添加投票");
            poll.caption = QStringLiteral("可添加单选或多选投票");
        }
        poll.buttons << std::make_pair(logic->pollData() ? QStringLiteral("编辑") : QStringLiteral("设置"), std::function<void()>([weak] {
                                           if (auto l = weak.lock()) l->_showPollDialog();
                                       }));
        if (logic->pollData())
            poll.buttons << std::make_pair(QStringLiteral("移除"), std::function<void()>([weak] {
                                               if (auto l = weak.lock()) l->setPollData(std::nullopt);
                                           }));
        rows << poll;

        OptionRowSpec packet;
        packet.key = QStringLiteral("redPacket");
        packet.icon = QString::fromLatin1(CircleSvgIcon::kRedPacket);
        if (const auto &data = logic->redPacketData()) {
            packet.iconColor = CircleDialogKit::red();
            // With totalGold 100 and totalCount 3 the title says 100 and the caption says 3 shares
            // of 33 points each, since the share is a whole-number division. Values that cannot be
            // read as integers show as 0.
            packet.title = QStringLiteral("%1积分红包").arg(CirclePostEditorLogic::intValue(*data, "totalGold").value_or(0));
            const core::Json days = data->is_object() && data->contains("expireDays") ? data->at("expireDays") : core::Json(3);
            packet.caption = QStringLiteral("%1份 · 每人%2积分 · %3")
                                 .arg(CirclePostEditorLogic::intValue(*data, "totalCount").value_or(0))
                                 .arg(CirclePostEditorLogic::_redPacketPerUserGold(*data))
                                 .arg(CirclePostEditorLogic::_durationText(days));
        } else {
            packet.iconColor = CircleStyle::mutedTextColor();
            packet.title = QStringLiteral("添加积分红包");
            packet.caption = QStringLiteral("可给前若干位回复者发放积分奖励");
        }
        packet.buttons << std::make_pair(logic->redPacketData() ? QStringLiteral("编辑") : QStringLiteral("设置"),
                                         std::function<void()>([weak] {
                                             if (auto l = weak.lock()) l->_showRedPacketDialog();
                                         }));
        if (logic->redPacketData())
            packet.buttons << std::make_pair(QStringLiteral("移除"), std::function<void()>([weak] {
                                                 if (auto l = weak.lock()) l->setRedPacketData(std::nullopt);
                                             }));
        rows << packet;
    }

    // The busy state is part of the signature because controls are enabled or disabled only when
    // they are created. Without it, going busy with unchanged rows would leave the old controls
    // active.
    QStringList signature{busy ? QStringLiteral("busy") : QStringLiteral("idle")};
    for (const OptionRowSpec &row : rows) signature << rowSignature(row);
    const QString joined = signature.join(QLatin1Char('\n'));
    // An unchanged panel keeps its widgets, and m_aiSwitch and m_supportSwitch go on pointing at
    // them. This makes it cheap to call the method after changes that do not concern the options.
    if (joined == m_optionSignature) return;
    m_optionSignature = joined;

    // The old rows go after the event that asked for the change (a clicked button may
    // be among them).
    while (QLayoutItem *item = m_optionLayout->takeAt(0)) {
        // takeAt hands over only the layout item, which must be deleted here; the widget remains a
        // child of its parent. It is hidden at once because deleteLater waits for the event loop,
        // and until then the old row would still be drawn among the new ones.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Both pointers refer to rows that were just given up for deletion, so they are cleared before
    // the new rows are made. The loop sets them again only for rows that exist in this mode.
    m_aiSwitch = nullptr;
    m_supportSwitch = nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        // Separators share the layout with the rows but carry no rowTitle property, which is what
        // lets optionRowTitles pass over them. Layout positions are therefore not row numbers: row
        // 2 of the list sits at position 4.
        if (i > 0) m_optionLayout->addWidget(separatorLine(nullptr));
        CustomSwitch *toggle = nullptr;
        m_optionLayout->addWidget(optionRow(rows[i], busy, &toggle));
        if (rows[i].key == QLatin1String("ai")) m_aiSwitch = toggle;
        if (rows[i].key == QLatin1String("support")) m_supportSwitch = toggle;
    }
}

// Reads the titles back from the row properties, in display order. The test is whether the
// property exists, not whether it is empty, so a row with an empty title would still be listed.
QStringList CirclePostEditorContent::optionRowTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_optionLayout->count(); ++i) {
        QWidget *widget = m_optionLayout->itemAt(i)->widget();
        if (widget && widget->property("rowTitle").isValid()) titles << widget->property("rowTitle").toString();
    }
    return titles;
}

// The row is named by its key, such as "poll" or "redPacket". The result is empty both for a row
// that is not shown and for one without a caption, such as "ai", so it cannot be used to tell
// whether a row exists.
QString CirclePostEditorContent::optionRowCaption(const QString &row) const
{
    for (int i = 0; i < m_optionLayout->count(); ++i) {
        QWidget *widget = m_optionLayout->itemAt(i)->widget();
        if (widget && widget->objectName() == row) return widget->property("rowCaption").toString();
    }
    return {};
}

// Both the row key and the label are needed, because the poll and red packet rows use the same
// labels. Chips and links are the same class, so either can be found. The result is null when the
// row or label is not shown, and it should not be kept, since the next rebuild replaces the
// button.
QAbstractButton *CirclePostEditorContent::optionButton(const QString &row, const QString &label) const
{
    for (int i = 0; i < m_optionLayout->count(); ++i) {
        QWidget *widget = m_optionLayout->itemAt(i)->widget();
        if (!widget || widget->objectName() != row) continue;
        for (auto *button : widget->findChildren<CircleEditorButton *>())
            if (button->text() == label) return button;
    }
    return nullptr;
}
