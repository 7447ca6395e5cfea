/*
 * Shows a modal picker that hands one topic name back to its opener. A change in the search field
 * drops the current results, waits a short delay and then sends a search; the reply returns
 * through applySearchReply, which checks it against m_requestGeneration so that an older search
 * cannot overwrite a newer one. The list area is not updated in place: rebuildBody throws it away
 * and builds it again from m_loading, m_topics, m_initialTopic and the field's text, so those must
 * be set before it is called. Rows, the Enter key and the remove button all end in _selectTopic,
 * which reports the name and then dismisses the dialog by its tag.
 */
#include "pages/circle/post_editor/circle_topic_select_dialog.h"

#include "core/async.h"
#include "entity/http/response_entity.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_send.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_action_button.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kTopicSelectSearchDelayMs = 300;
constexpr int kTopicSelectPageSize = 20;

// A free coroutine with parameters by value: the keyword and the guarded pointer live in its own
// frame, so the dialog may be destroyed while the request is under way. After the wait `content`
// has to be tested before it is used.
QCoro::Task<> runTopicSearch(QPointer<CircleTopicSelectDialogContent> content, qint64 generation, QString keyword)
{
    QCoro::Task<std::optional<ResponseEntity>> sending =
        circleSend(API::searchCircleTopic(), core::Json{{"keyword", keyword.toStdString()}, {"pageSize", kTopicSelectPageSize}});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!content) co_return;
    // The entity stays in this frame, so the pointer passed on is good for the length of the call
    // and must not be stored. Null stands for "no reply".
    content->applySearchReply(generation, reply ? &*reply : nullptr);
}

QString topicSelectHeatText(const CircleTopicEntity &topic)
{
    // The rank value wins over the plain heat, and a missing number counts as 0. With a rank value
    // of 120, a heat of 90 and no post count the line reads "热度 120 · 0篇帖子".
    const qint64 heat = topic.rankHeatValue.value_or(topic.heatValue.value_or(0));
    return QStringLiteral("热度 %1 · %2篇帖子").arg(heat).arg(topic.postCount.value_or(0));
}

} // namespace

QString CircleTopicSelectDialog::_normalizeTopic(const QString &name)
{
    // Marks are peeled off one at a time with a trim after each, so " ## Qt # " becomes "Qt" and
    // "###" becomes empty. A "#" inside the name stays. The cut to the maximum length comes last,
    // so marks and outer spaces do not use up the limit.
    QString text = name.trimmed();
    while (text.startsWith(QLatin1Char('#'))) text = text.mid(1).trimmed();
    while (text.endsWith(QLatin1Char('#'))) text = text.chopped(1).trimmed();
    if (text.size() > kMaxTopicLength) text = text.left(kMaxTopicLength);
    return text;
}

bool CircleTopicSelectDialog::_isSameTopic(const QString &a, const QString &b)
{
    // The key serves comparison alone and is not shown or sent. "#Qt 话题#" and "qt话题" both give
    // "qt话题" and so count as one topic; two names that normalise to nothing are equal as well.
    const auto key = [](const QString &name) {
        QString out;
        for (const QChar c : _normalizeTopic(name))
            if (!c.isSpace()) out.append(c);
        return out.toLower();
    };
    return key(a) == key(b);
}

DialogHandle CircleTopicSelectDialog::show() const
{
    // The builder gets copies and no pointer to this object, so a CircleTopicSelectDialog made on
    // the stack may go away once show() has returned.
    const QString initial = initialTopic;
    const auto selected = onSelected;
    return DialogLayer::show({
        .builder = [initial, selected](const DialogHandle &) -> QWidget * {
            return new CircleTopicSelectDialogContent(initial, selected);
        },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 56), // black at 22 %
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = true,
    });
}

CircleTopicSelectDialogContent::CircleTopicSelectDialogContent(QString initialTopic,
                                                               std::function<void(const QString &)> onSelected,
                                                               QWidget *parent)
    : QWidget(parent)
    , m_initialTopic(CircleTopicSelectDialog::_normalizeTopic(initialTopic))
    , m_onSelected(std::move(onSelected))
{
    setFixedSize(CircleDialogKit::panelSize(600, 620, 0.82, 0.78));
    QVBoxLayout *column = circlePanelColumn(this, 8, QMargins(16, 10, 16, 14), 10);

    // Top bar: tag icon, title, "移除" while a topic is set, close.
    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    auto *icon = CircleSvgIcon::squared(QStringLiteral("assets/svgs/circle_tag.svg"), 20, CircleDialogKit::accentBlue());
    bar->addWidget(icon);
    bar->addWidget(PlainTextLabel::create(QStringLiteral("选择话题"), ThemeUtil::uiFont(17, QFont::DemiBold),
                                          ThemeUtil::titleColor()),
                   1);
    // Removing is a selection of the empty name, which the receiver reads as "no topic". Without a
    // current topic there is nothing to remove, and m_remove, hence removeButton(), stays null.
    if (!m_initialTopic.isEmpty()) {
        auto *remove = new CircleActionButton(CircleActionButton::Kind::text, QStringLiteral("移除"));
        connect(remove, &QAbstractButton::clicked, this, [this] { _selectTopic(QString()); });
        bar->addWidget(remove);
        m_remove = remove;
    }
    auto *close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"));
    // Closing goes straight to the dialog layer and past _selectTopic, so the callback does not
    // run.
    connect(close, &QAbstractButton::clicked, this,
            [] { core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(CircleTopicSelectDialog::kTag)),
                                     QStringLiteral("CircleTopicSelectDialog")); });
    bar->addWidget(close);
    m_close = close;
    column->addLayout(bar);

    // Search bar.
    m_field = new QLineEdit;
    m_field->setAccessibleName(QStringLiteral("搜索或创建话题"));
    m_field->setFixedHeight(40);
    auto *clear = new CircleDialogIconButton(QStringLiteral("assets/svgs/clear.svg"), QStringLiteral("清除"), 28, m_field);
    // Clearing changes the text, so it also takes the path through _onKeywordChanged, and the
    // search that follows has an empty keyword.
    connect(clear, &QAbstractButton::clicked, m_field, [this] { m_field->clear(); });
    m_clear = clear;
    BusinessTextInputFormatter::forController(m_field, CircleTopicSelectDialog::kMaxTopicLength,
                                              QStringLiteral("tb_circle_topic.name"));
    column->addWidget(m_field);

    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bodyLayout, 1);

    // Start: the current topic in the field, caret after it; then listen; then search.
    if (!m_initialTopic.isEmpty()) {
        // The text goes in before the signals are connected. The other way round, filling the
        // field would already count as a keyword change and start a delayed search beside the one
        // started below.
        m_field->setText(m_initialTopic);
        m_field->setCursorPosition(int(m_initialTopic.size()));
    }
    // Called by hand because no signal is connected yet. It uses m_field and m_clear, so both must
    // exist by now.
    applyFieldDecoration();
    // Caret moves and selection changes run the same handler as edits. They too empty the list and
    // start the delay again, even though the keyword is unchanged, and one typed character can run
    // the handler more than once.
    const auto changed = [this] { _onKeywordChanged(); };
    connect(m_field, &QLineEdit::textChanged, this, changed);
    connect(m_field, &QLineEdit::cursorPositionChanged, this, changed);
    connect(m_field, &QLineEdit::selectionChanged, this, changed);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { _selectInputTopic(); });
    rebuildBody();
    // The first search skips the delay. It uses the current topic as its keyword if there is one,
    // so the picker then opens on similar topics instead of hot ones.
    _loadTopics();
}

CircleTopicSelectDialogContent::~CircleTopicSelectDialogContent()
{
    // The timer's callback holds a plain `this`, so it must not fire from here on. The field needs
    // its disconnect because, as a child, it is deleted later in the QWidget destructor, when the
    // members its handlers use are already gone.
    m_debounce.cancel();
    // Replies that arrive later find no dialog (the QPointer is null).
    if (m_field) m_field->disconnect(this);
}

void CircleTopicSelectDialogContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
}

QString CircleTopicSelectDialogContent::keyword() const
{
    return CircleTopicSelectDialog::_normalizeTopic(m_field->text());
}

bool CircleTopicSelectDialogContent::hasExactMatch() const
{
    // Compares with the topics loaded at the moment, not with all that the service knows. A topic
    // without a name counts as empty and would match an empty keyword, so rebuildBody tests the
    // keyword first.
    const QString kw = keyword();
    return std::any_of(m_topics.begin(), m_topics.end(), [&](const CircleTopicEntity &t) {
        return CircleTopicSelectDialog::_isSameTopic(t.name.value_or(QString()), kw);
    });
}

void CircleTopicSelectDialogContent::applyFieldDecoration()
{
    // Looks at the raw text, not at keyword(): a lone "#" is an empty keyword, yet there is
    // something in the field to clear.
    const bool hasText = !m_field->text().isEmpty();
    const auto decoration = CircleStyle::singleLineInputDecoration(
        QStringLiteral("搜索或创建话题"), 13, 40, 12, QStringLiteral("assets/svgs/full_search.svg"), hasText);
    CircleStyle::applyInputDecoration(m_field, decoration, 40, hasText ? m_clear : nullptr);
    m_clear->setVisible(hasText);
}

void CircleTopicSelectDialogContent::_loadTopics()
{
    // Takes a new number for this search, which makes replies to earlier ones stale. The keyword
    // is read here, when the search starts, and travels as a copy.
    const qint64 generation = ++m_requestGeneration;
    m_loading = true;
    rebuildBody();
    core::spawnDetached(runTopicSearch(QPointer(this), generation, keyword()), QStringLiteral("CircleTopicSelect.search"));
}

void CircleTopicSelectDialogContent::applySearchReply(qint64 generation, const ResponseEntity *reply)
{
    // An overtaken search leaves `loading` to the newer one.
    if (generation != m_requestGeneration) return;
    // No reply ends the spinner without a toast and leaves m_topics as it is.
    if (!reply) {
        m_loading = false;
        rebuildBody();
        return;
    }
    if (reply->status == 200) {
        QList<CircleTopicEntity> topics;
        // A 200 whose data is not an array gives an empty list, and entries that are not objects
        // are skipped. A refusal, in contrast, leaves m_topics untouched.
        if (reply->data.is_array())
            for (const core::Json &item : reply->data)
                if (item.is_object()) topics.append(CircleTopicEntity::fromJson(item));
        m_topics = std::move(topics);
    } else {
        // A refusal without a message still says what failed.
        const QString text = reply->message.trimmed().isEmpty() ? QStringLiteral("话题加载失败，请稍后重试") : reply->message;
        core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("CircleTopicSelect.toast"));
    }
    m_loading = false;
    rebuildBody();
}

void CircleTopicSelectDialogContent::_onKeywordChanged()
{
    // Raised at once, not just when the delayed search starts. If search 4 is still out, this
    // makes the number 5 and its reply is dropped; otherwise it could put results for the old text
    // under the new one during the delay. _loadTopics then moves on to 6.
    ++m_requestGeneration;
    // An empty list together with m_loading makes rebuildBody show the spinner through the whole
    // delay, so no row offers to create a topic that has not been searched for yet.
    m_topics.clear();
    m_loading = true;
    applyFieldDecoration();
    rebuildBody();
    m_debounce = core::Scheduler::instance().after(kTopicSelectSearchDelayMs, [this] { _loadTopics(); }, this);
}

void CircleTopicSelectDialogContent::_selectTopic(const QString &name)
{
    // Dismissing runs detached, so the dialog may still take a click or Enter after the first
    // choice. The flag is set before the callback, which also covers a callback that leads back
    // here.
    if (m_selected) return;
    m_selected = true;
    // Names from the service arrive here as they were received, so they get the same normalising
    // as typed ones.
    const QString topic = CircleTopicSelectDialog::_normalizeTopic(name);
    if (m_onSelected) m_onSelected(topic);
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(CircleTopicSelectDialog::kTag)),
                        QStringLiteral("CircleTopicSelectDialog"));
}

void CircleTopicSelectDialogContent::_selectInputTopic()
{
    // Enter does not wait for a running search: the typed name is taken as it stands. An empty one
    // gets a toast, so Enter cannot remove the current topic by accident.
    const QString kw = keyword();
    if (kw.isEmpty()) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("请输入话题名称")), QStringLiteral("CircleTopicSelect.toast"));
        return;
    }
    _selectTopic(kw);
}

QList<CircleDialogRow *> CircleTopicSelectDialogContent::rows() const
{
    // The row classes carry no meta-object of their own, so they are told apart by type.
    QList<CircleDialogRow *> found;
    if (!m_body) return found;
    for (QWidget *w : m_body->findChildren<QWidget *>())
        if (auto *row = dynamic_cast<CircleDialogRow *>(w)) found.append(row);
    return found;
}

QString CircleTopicSelectDialogContent::messageText() const
{
    if (!m_body) return {};
    const auto *label = m_body->findChild<QLabel *>(QStringLiteral("message"));
    return label ? label->text() : QString();
}

bool CircleTopicSelectDialogContent::spinnerShown() const
{
    return m_body && m_body->findChild<CircleSpinner *>();
}

void CircleTopicSelectDialogContent::rebuildBody()
{
    // deleteLater keeps the old widgets alive until control is back in the event loop, so a
    // rebuild does not destroy a widget whose signal is still being handled. Hiding them first
    // keeps the old body from showing beside the new one meanwhile.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    const QString kw = keyword();
    // While waiting, the spinner takes the whole area, and the current topic's row is left out
    // too.
    if (m_loading && m_topics.isEmpty()) {
        m_body = new QWidget;
        auto *centre = new QVBoxLayout(m_body);
        centre->addStretch(1);
        centre->addWidget(new CircleSpinner(22, CircleDialogKit::accentBlue()), 0, Qt::AlignHCenter);
        centre->addStretch(1);
        m_bodyLayout->addWidget(m_body);
        return;
    }
    const CircleClearScrollList clear = circleClearScrollList(QMargins(0, 2, 4, 2), 8);
    QScrollArea *scroll = clear.scroll;
    QWidget *list = clear.list;
    QVBoxLayout *rows = clear.rows;
    const auto addRow = [&](CircleDialogRow::Params params, std::function<void()> onTap) {
        auto *row = new CircleDialogRow(std::move(params));
        connect(row, &QAbstractButton::clicked, this, std::move(onTap));
        rows->addWidget(row);
    };
    if (!m_initialTopic.isEmpty()) {
        addRow({QStringLiteral("assets/svgs/check.svg"), {}, CircleDialogKit::accentBlue(), QStringLiteral("当前话题"),
                QStringLiteral("#") + m_initialTopic + QStringLiteral("#")},
               [this] { _selectTopic(m_initialTopic); });
    }
    // Offered once the search has ended and no loaded topic is the same. With "q t" in the list,
    // typing "Qt" brings no such row.
    if (!kw.isEmpty() && !m_loading && !hasExactMatch()) {
        addRow({QStringLiteral("assets/svgs/add_circle_stroke.svg"), {}, CircleDialogKit::accentBlue(),
                QStringLiteral("创建 #") + kw + QStringLiteral("#"), QStringLiteral("该话题还不存在，发布后会随帖子一起提交")},
               [this] { _selectInputTopic(); });
    }
    if (!m_topics.isEmpty()) {
        auto *section = CircleDialogKit::mutedLabel(kw.isEmpty() ? QStringLiteral("热门话题") : QStringLiteral("相似话题"), 12);
        section->setObjectName(QStringLiteral("section"));
        section->setContentsMargins(2, 6, 0, 0);
        rows->addWidget(section);
        for (qsizetype i = 0; i < m_topics.size(); ++i) {
            const CircleTopicEntity &topic = m_topics.at(i);
            const QString name = topic.name.value_or(QString());
            // The first three entries (i = 0 to 2) stand out in the hot list. With a keyword the
            // order is no ranking to point out, so the rows share one colour.
            const QColor colour = kw.isEmpty() && i < 3 ? CircleDialogKit::orange() : CircleStyle::actionColor();
            // The tap handler captures a copy of the name, since `topic` refers into m_topics,
            // which may be cleared or replaced while the row still exists.
            addRow({QStringLiteral("assets/svgs/circle_tag.svg"), {}, colour, QStringLiteral("#") + name, topicSelectHeatText(topic)},
                   [this, name] { _selectTopic(name); });
        }
    }
    // Needed just for an empty keyword; with a keyword, an empty result already leads to the
    // create row above.
    if (!m_loading && m_topics.isEmpty() && kw.isEmpty()) {
        auto *message = CircleDialogKit::mutedLabel(QStringLiteral("暂无话题"), 13);
        message->setObjectName(QStringLiteral("message"));
        message->setAlignment(Qt::AlignHCenter);
        message->setContentsMargins(0, 80, 0, 0);
        rows->addWidget(message);
    }
    // Takes up the spare height so that a short list stays at the top.
    rows->addStretch(1);
    scroll->setWidget(list);
    m_body = scroll;
    m_bodyLayout->addWidget(m_body);
}
