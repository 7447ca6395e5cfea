/*
 * Runs the topic picker dialog, from opening it to handing the chosen topic to a callback. The
 * content widget holds a topic list and the last submitted keyword, and rebuild() turns these into
 * a single body widget: rows, a spinner or a placeholder. Ranking and search requests run as
 * detached coroutines and come back through applyReply, which takes just the newest one by its
 * generation number. Text typed in the field has no effect on the list until it is submitted, so
 * the field and the keyword can differ. Choosing a topic calls the callback first and then
 * dismisses the dialog by its tag.
 */
#include "pages/circle/feed/circle_topic_dialog.h"

#include "core/async.h"
#include "entity/http/response_entity.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_send.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_action_button.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"
#include "widget/separator_line.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {


// The task runs detached, so it can outlive both its caller and the dialog. For that reason the
// parameters are taken by value, and the content is held through a QPointer.
QCoro::Task<> runTopicRequest(QPointer<CircleTopicDialogContent> content, qint64 generation, QString keyword, bool ranking)
{
    QCoro::Task<std::optional<ResponseEntity>> sending =
        ranking ? circleSend(API::getCircleTopicRank())
                : circleSend(API::searchCircleTopic(), core::Json{{"keyword", keyword.toStdString()}});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    // The dialog may have been destroyed during the wait; the QPointer is then null and the reply
    // is dropped.
    if (!content) co_return;
    // The pointer leads into this coroutine's own frame, so applyReply may use it during the call
    // but must not keep it. An empty optional is passed on as nullptr.
    content->applyReply(generation, keyword, ranking, reply ? &*reply : nullptr);
}


} // namespace

// The match is exact after trimming: " 热 " gives red, while an empty tag or a longer text that
// merely contains "热" falls through to orange.
QColor CircleTopicDialog::_rankTagColor(const QString &tag)
{
    const QString text = tag.trimmed();
    if (text == QStringLiteral("新")) return CircleDialogKit::accentBlue();
    if (text == QStringLiteral("热")) return CircleDialogKit::red();
    return CircleDialogKit::orange();
}

DialogHandle CircleTopicDialog::show() const
{
    // The members are copied because the builder lambda must not depend on this object, which may
    // be a temporary that is gone when the builder runs.
    const auto topics = initialTopics;
    const auto callback = onTopicSelected;
    // The tag set here is the handle for closing: the close button and choose() both dismiss the
    // dialog by the same kTag.
    return DialogLayer::show({
        .builder = [topics, callback](const DialogHandle &) -> QWidget * {
            return new CircleTopicDialogContent(topics, callback);
        },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 66), // black at 26 %
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = true,
    });
}

// ---- row ---------------------------------------------------------------------------

CircleTopicRankRow::CircleTopicRankRow(int index, const CircleTopicEntity &topic, bool searching, std::function<void()> onTap,
                                       QWidget *parent)
    : CircleHoverWidget(parent)
    , m_index(index)
    , m_searching(searching)
    , m_position(searching ? QStringLiteral("#") : QString::number(index + 1))
    , m_name(QStringLiteral("#") + topic.name.value_or(QString()))
    , m_description(topic.description.value_or(QString()).trimmed())
    , m_tag(topic.rankTag.value_or(QString()).trimmed())
    , m_heat(QStringLiteral("热度 %1 · %2篇")
                 .arg(CircleStyle::formatCount(topic.rankHeatValue.value_or(topic.heatValue.value_or(0))),
                      CircleStyle::formatCount(topic.postCount.value_or(0))))
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    // The height depends on whether a description is left after trimming: one text line gets 52,
    // two lines get 64. paintEvent centres its content in this height, so both belong together.
    setFixedHeight(m_description.isEmpty() ? 52 : 64);
    // The texts are painted and not held in child labels, so the accessible name has to repeat
    // them. The heat in it comes from rankHeatValue, then heatValue, then 0.
    setAccessibleName(m_name + QLatin1Char(' ') + m_heat);
}

// The width is just a hint for layouts; the height is the one fixed in the constructor.
QSize CircleTopicRankRow::sizeHint() const
{
    return QSize(300, height());
}

// Indexes 0 to 2 of the ranking, shown as 1 to 3, are highlighted. Search results show "#" in
// place of a rank and stay muted at any index.
QColor CircleTopicRankRow::positionColor() const
{
    return !m_searching && m_index <= 2 ? CircleDialogKit::orange() : CircleStyle::mutedTextColor();
}

// Lays the row out from the right edge: each part is drawn against "right" and then moves it left,
// and the name gets what remains. At width 400 with a heat text 100 wide and no tag, the chevron
// spans 372 to 388, the heat ends at 364, "right" becomes 254 and the name has 204 from x = 50.
void CircleTopicRankRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(CircleStyle::borderColor(), 1));
    p.setBrush(hovered() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    // The half-pixel inset keeps the one-pixel border wholly inside the widget; without it the
    // outer half of the stroke would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    // Position cell.
    p.setFont(ThemeUtil::uiFont(15, QFont::DemiBold));
    p.setPen(positionColor());
    p.drawText(QRect(10, 0, 32, height()), Qt::AlignCenter, m_position);

    // Right side: chevron, heat, tag.
    double right = width() - 12;
    SvgAssetWidget::paint(p, QRectF(right - 16, (height() - 16) / 2.0, 16, 16), QStringLiteral("assets/svgs/chevron_right.svg"),
                          16, CircleStyle::mutedTextColor());
    right -= 16 + 8;
    const QFont heatFont = ThemeUtil::uiFont(12);
    const double heatWidth = TextBlock::advance(heatFont, m_heat);
    p.setFont(heatFont);
    p.setPen(CircleStyle::mutedTextColor());
    p.drawText(QRectF(right - heatWidth, 0, heatWidth + 1, height()), Qt::AlignVCenter | Qt::AlignRight, m_heat);
    right -= heatWidth + 10;
    if (!m_tag.isEmpty()) {
        const QFont tagFont = ThemeUtil::uiFont(11, QFont::Medium);
        // The text share is capped at 80, so a long tag cannot push the name out: a text measured
        // at 120 gives a pill of 94, the same as one of exactly 80.
        const double tagWidth = std::min(80.0, TextBlock::advance(tagFont, m_tag)) + 14;
        const QRectF pill(right - tagWidth, (height() - 20) / 2.0, tagWidth, 20);
        const QColor colour = CircleTopicDialog::_rankTagColor(m_tag);
        QColor wash = colour;
        wash.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawRoundedRect(pill, 6, 6);
        p.setFont(tagFont);
        p.setPen(colour);
        // The text is laid out as one line within the pill less 8. value(0) yields an empty string
        // if the block has no line, where direct indexing would be invalid.
        const TextBlock tag(m_tag, pill.width() - 8, {tagFont, 0, 1, false});
        p.drawText(pill, Qt::AlignCenter, tag.lines().value(0));
        right -= tagWidth + 10;
    }

    // Name and description.
    const double left = 50;
    // In a very narrow row "right" can fall below 50; the clamp keeps the width from going
    // negative.
    const double room = std::max(0.0, right - left);
    const QFont nameFont = ThemeUtil::uiFont(15, QFont::DemiBold);
    const TextBlock name(m_name, room, {nameFont, 0, 1, false});
    if (m_description.isEmpty()) {
        name.paint(p, QRectF(left, (height() - name.height()) / 2, room, name.height()), ThemeUtil::titleColor());
        return;
    }
    const QFont descriptionFont = ThemeUtil::uiFont(12);
    const TextBlock description(m_description, room, {descriptionFont, 0, 1, false});
    // Centres both lines and the gap of 3 as one block: with heights 20 and 16 in a row of 64, the
    // top is (64 - 20 - 3 - 16) / 2 = 12.5.
    const double top = (height() - name.height() - 3 - description.height()) / 2;
    name.paint(p, QRectF(left, top, room, name.height()), ThemeUtil::titleColor());
    description.paint(p, QRectF(left, top + name.height() + 3, room, description.height()), CircleStyle::secondaryTextColor());
}

// The tap counts on release inside the row, so dragging out before letting go calls it off.
void CircleTopicRankRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}

// ---- content -----------------------------------------------------------------------

CircleTopicDialogContent::CircleTopicDialogContent(QList<CircleTopicEntity> initialTopics,
                                                   std::function<void(const CircleTopicEntity &)> onTopicSelected,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_onTopicSelected(std::move(onTopicSelected))
    , m_topics(std::move(initialTopics))
{
    setFixedSize(CircleDialogKit::panelSize(640, 680, 0.82, 0.82));
    QVBoxLayout *column = circlePanelColumn(this, 8, QMargins(0, 0, 0, 0), 0);

    // Title bar, 54 high.
    auto *titleBar = new QWidget;
    titleBar->setFixedHeight(54);
    QHBoxLayout *bar = circleRow(titleBar, QMargins(18, 0, 12, 0), 8);
    auto *fire = CircleSvgIcon::squared(QStringLiteral("assets/svgs/circle_flame.svg"), 20, CircleDialogKit::orange());
    bar->addWidget(fire);
    m_title = PlainTextLabel::create(QString(), ThemeUtil::uiFont(17, QFont::DemiBold), ThemeUtil::titleColor());
    bar->addWidget(m_title, 1);
    auto *refresh = new CircleDialogIconButton(QStringLiteral("assets/svgs/reference_refresh.svg"), QStringLiteral("刷新"));
    // Repeats the last submitted request. Text that was typed but not submitted is ignored here.
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        if (m_keyword.isEmpty()) _loadRank();
        else _searchTopics();
    });
    bar->addWidget(refresh);
    m_refresh = refresh;
    auto *close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"));
    // Closing this way never calls the selection callback.
    connect(close, &QAbstractButton::clicked, this,
            [] { core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(CircleTopicDialog::kTag)),
                                     QStringLiteral("CircleTopicDialog")); });
    bar->addWidget(close);
    column->addWidget(titleBar);
    column->addWidget(separatorLine(nullptr));

    // Search bar, 56 high.
    auto *searchBar = new QWidget;
    searchBar->setFixedHeight(56);
    QHBoxLayout *row = circleRow(searchBar, QMargins(18, 0, 18, 0), 10);
    m_field = new QLineEdit;
    m_field->setAccessibleName(QStringLiteral("搜索话题"));
    m_field->setFixedHeight(36);
    m_field->setFont(ThemeUtil::uiFont(13));
    auto *clear = new CircleDialogIconButton(QStringLiteral("assets/svgs/clear.svg"), QStringLiteral("清除"), 26, m_field);
    connect(clear, &QAbstractButton::clicked, this, [this] { _clearSearch(); });
    m_clear = clear;
    // Typing updates the decoration only; a search goes out on Enter or through the button.
    connect(m_field, &QLineEdit::textChanged, this, [this] { applyFieldDecoration(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { _submitSearch(); });
    row->addWidget(m_field, 1);
    auto *search = new CircleActionButton(CircleActionButton::Kind::primary, QStringLiteral("搜索"));
    search->setFixedHeight(34);
    connect(search, &QAbstractButton::clicked, this, [this] { _submitSearch(); });
    row->addWidget(search);
    m_search = search;
    column->addWidget(searchBar);
    column->addWidget(separatorLine(nullptr));

    // This layout holds one widget at a time, m_body, which rebuild() replaces.
    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bodyLayout, 1);

    // Both calls use the title, the field, the clear button and the body layout, so they must come
    // after all of these exist.
    applyFieldDecoration();
    rebuild();
    // Topics passed in are shown as they are, without a request. With none, the placeholder just
    // built is replaced by the spinner before control returns to the event loop.
    if (m_topics.isEmpty()) _loadRank();
}

QString CircleTopicDialogContent::titleText() const
{
    return m_title->text();
}

void CircleTopicDialogContent::applyFieldDecoration()
{
    // The untrimmed text decides, so a field holding only spaces still offers the clear button,
    // although submitting it counts as empty.
    const bool hasText = !m_field->text().isEmpty();
    const auto decoration = CircleStyle::singleLineInputDecoration(QStringLiteral("搜索话题"), 13, 36, 12,
                                                                   QStringLiteral("assets/svgs/full_search.svg"), hasText);
    CircleStyle::applyInputDecoration(m_field, decoration, 36, hasText ? m_clear : nullptr);
    m_clear->setVisible(hasText);
}

// The current topics are kept, so a refresh leaves the old rows on screen until the reply, and a
// failed one does not empty the list. The spinner appears only if there were no rows.
void CircleTopicDialogContent::_loadRank()
{
    // Raising the number makes every request still running stale: if ranking 1 is answered after
    // search 2 was sent, applyReply discards it.
    const qint64 generation = ++m_requestGeneration;
    m_loading = true;
    rebuild();
    core::spawnDetached(runTopicRequest(QPointer(this), generation, QString(), true), QStringLiteral("CircleTopicDialog.rank"));
}

void CircleTopicDialogContent::_searchTopics()
{
    if (m_keyword.isEmpty()) {
        _loadRank();
        return;
    }
    const qint64 generation = ++m_requestGeneration;
    m_loading = true;
    // Clearing is required, not just cosmetic: applyReply appends search results, so a repeated
    // search would otherwise list its topics twice.
    m_topics.clear();
    rebuild();
    core::spawnDetached(runTopicRequest(QPointer(this), generation, m_keyword, false),
                        QStringLiteral("CircleTopicDialog.search"));
}

void CircleTopicDialogContent::_submitSearch()
{
    const QString text = m_field->text().trimmed();
    // Submitting the same keyword again sends nothing: " abc " after "abc" is ignored, as is an
    // empty field while the ranking is shown. The refresh button is the way to repeat a request.
    if (text == m_keyword) return;
    m_keyword = text;
    if (m_keyword.isEmpty()) _loadRank();
    else _searchTopics();
}

void CircleTopicDialogContent::_clearSearch()
{
    // This emits textChanged, which updates the field's decoration. The ranking is then requested
    // only if a keyword had been submitted; clearing unsent text needs no request.
    m_field->clear();
    if (!m_keyword.isEmpty()) {
        m_keyword.clear();
        _loadRank();
    } else {
        rebuild();
    }
}

void CircleTopicDialogContent::applyReply(qint64 generation, const QString &keyword, bool ranking, const ResponseEntity *reply)
{
    // A stale reply (older request, another keyword, a ranking after a search started)
    // leaves everything to the newer request.
    if (generation != m_requestGeneration) return;
    if (ranking ? !m_keyword.isEmpty() : keyword != m_keyword) return;
    if (!reply) {
        // The account changed while it ran: nothing to show from it, but the spinner stops.
    } else if (reply->status == 200) {
        // Data that is not an array ends as an empty list, and items that are not objects are
        // skipped, so the result may be the placeholder.
        QList<CircleTopicEntity> topics;
        if (reply->data.is_array())
            for (const core::Json &item : reply->data)
                if (item.is_object()) topics.append(CircleTopicEntity::fromJson(item));
        if (ranking) m_topics = std::move(topics);
        else m_topics.append(topics);
    } else {
        // A refusal without a message still says what failed.
        const QString text = reply->message.trimmed().isEmpty() ? QStringLiteral("话题加载失败，请稍后重试") : reply->message;
        core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("CircleTopicDialog.toast"));
    }
    // Reached for each current reply, whether it succeeded, failed or is missing, so the spinner
    // cannot stay on. After a failure m_topics is unchanged.
    m_loading = false;
    rebuild();
}

void CircleTopicDialogContent::choose(const CircleTopicEntity &topic)
{
    // Dismissal runs asynchronously, so a second click can arrive while the dialog is still there;
    // the flag lets the callback run once.
    if (m_chosen) return;
    m_chosen = true;
    if (m_onTopicSelected) m_onTopicSelected(topic);
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(CircleTopicDialog::kTag)), QStringLiteral("CircleTopicDialog"));
}

QList<CircleTopicRankRow *> CircleTopicDialogContent::rows() const
{
    // The row classes carry no meta-object of their own, so they are told apart by type.
    QList<CircleTopicRankRow *> found;
    // The spinner and placeholder bodies contain no rows, so the result is empty for them too.
    if (!m_body) return found;
    for (QWidget *w : m_body->findChildren<QWidget *>())
        if (auto *row = dynamic_cast<CircleTopicRankRow *>(w)) found.append(row);
    return found;
}

// The cast gives null for another kind of body or for none, and the text is then empty.
QString CircleTopicDialogContent::emptyText() const
{
    const auto *empty = dynamic_cast<const EmptyDataPlaceholder *>(m_body);
    return empty ? empty->text() : QString();
}

// Not the same as loading(): while a ranking is refreshed with rows on screen, loading() is true
// and this is false.
bool CircleTopicDialogContent::spinnerShown() const
{
    return m_body && m_body->findChild<CircleSpinner *>();
}

// Existing topics take precedence over the loading flag, so rows stay visible during a refresh.
// The title follows the submitted keyword, not the field.
void CircleTopicDialogContent::rebuild()
{
    m_title->setText(m_keyword.isEmpty() ? QStringLiteral("热门话题") : QStringLiteral("话题搜索"));
    if (m_body) {
        m_body->hide();
        // Deletion is deferred because the call may come from a handler of a widget inside the old
        // body. Hiding it first keeps it from showing beside the new one until then.
        m_body->deleteLater();
        m_body = nullptr;
    }
    if (m_topics.isEmpty()) {
        if (m_loading) {
            m_body = new QWidget;
            auto *centre = new QVBoxLayout(m_body);
            centre->addStretch(1);
            centre->addWidget(new CircleSpinner(24, CircleDialogKit::accentBlue()), 0, Qt::AlignHCenter);
            centre->addStretch(1);
        } else {
            m_body = new EmptyDataPlaceholder(m_keyword.isEmpty() ? QStringLiteral("暂无话题") : QStringLiteral("没有找到相关话题"));
        }
        m_bodyLayout->addWidget(m_body);
        return;
    }
    const CircleClearScrollList clear = circleClearScrollList(QMargins(18, 14, 18, 14), 8);
    QScrollArea *scroll = clear.scroll;
    QWidget *list = clear.list;
    QVBoxLayout *rows = clear.rows;
    const bool searching = !m_keyword.isEmpty();
    for (qsizetype i = 0; i < m_topics.size(); ++i) {
        // The tap handler keeps its own copy, since m_topics can be cleared or replaced while the
        // row still exists.
        const CircleTopicEntity topic = m_topics.at(i);
        rows->addWidget(new CircleTopicRankRow(int(i), topic, searching, [this, topic] { choose(topic); }));
    }
    // The stretch takes up spare height, so a short list stays at the top.
    rows->addStretch(1);
    scroll->setWidget(list);
    m_body = scroll;
    m_bodyLayout->addWidget(m_body);
}
