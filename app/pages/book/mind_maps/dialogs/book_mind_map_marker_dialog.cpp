/*
 * Draws the marker list of a node and the card that creates a new marker, and passes the user's
 * choice to the callbacks of the request. A list row ends in apply, its delete button in
 * requestDelete, and either one closes the list; the add button stacks the create card on top
 * instead. A name from that card runs through two nested coroutines: the inner one awaits onCreate
 * and hands the new configuration to the list, the outer one then reports success or an error text
 * to the card. Both hold their widget through a QPointer, because a dialog can go away while the
 * create is still running.
 */
#include "pages/book/mind_maps/dialogs/book_mind_map_marker_dialog.h"

#include "pages/book/mind_maps/dialogs/mind_map_dialog_parts.h"
#include "utils/argument_error.h"
#include "utils/business_text_input_formatter.h"
#include "utils/mind_map/mind_map_node_marker.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace mind_map_dialogs;

namespace {

// Widths of the visible cards. The shadow margin is added on both sides where the sizes are set,
// so a card with a margin of m is 420 + 2m wide in all.
constexpr int kMarkerCardWidth = 420;
constexpr int kMarkerSidePad = 16;
constexpr int kCreateCardWidth = 350;

// The check mark of the selected row.
class MarkerCheck : public QWidget {
public:
    MarkerCheck()
    {
        setFixedSize(16, 16);
        // Lets a click on the check mark reach the row below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        SvgAssetWidget::paint(p, rect(), QStringLiteral("assets/svgs/check_mark.svg"), 13, ThemeUtil::titleColor());
    }
};

// "删除" of a custom marker's row: the error colour while hovered, muted otherwise.
class MarkerDeleteButton : public MouseHover {
public:
    explicit MarkerDeleteButton(std::function<void()> onTap)
        : MouseHover({.cursor = Qt::PointingHandCursor, .onTap = [onTap](MouseHover *, QPoint) {
                          if (onTap) onTap();
                      }})
    {
        setFixedSize(44, 32);
        // The text is only painted, so a screen reader would find no label here without these
        // calls.
        AccessibleInfo::setRole(this, QAccessible::Button);
        AccessibleInfo::setLabel(this, QStringLiteral("删除"));
        setAccessibleName(QStringLiteral("删除"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(dialogFont(10.5));
        p.setPen(hovering() ? ThemeUtil::errorColor() : ThemeUtil::mutedTextColor());
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("删除"));
    }
    // The text colour is picked in paintEvent from hovering(), so a change of hover needs a
    // repaint to show.
    void hoverChanged() override { update(); }
};

// The add button: "新建自定义标记", or "已达到 10 个上限" without reaction at the limit.
class MarkerAddButton : public DialogRow {
public:
    // The enabled state is fixed for the button's life; when the number of markers changes,
    // rebuildBody makes a new button. At the limit the tap handler is left empty as well as the
    // widget being disabled.
    MarkerAddButton(bool enabled, std::function<void()> onTap)
        : DialogRow({.height = 38,
                     .radius = 6,
                     .onTap = enabled ? std::move(onTap) : std::function<void()>{},
                     .accessibleLabel = enabled ? QStringLiteral("新建自定义标记") : QStringLiteral("自定义标记已达上限")}),
          m_enabled(enabled)
    {
        setEnabled(enabled);
    }
    QString label() const
    {
        return m_enabled ? QStringLiteral("新建自定义标记")
                         : QStringLiteral("已达到 %1 个上限").arg(MindMapNodeMarkerConfig::kMaxCustomMarkers);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // A 1 pixel pen is centred on its path, so the half pixel inset puts the border on whole
        // pixels and keeps it inside the widget.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        if (m_enabled && hovering()) p.fillPath(box, withOpacity(ThemeUtil::titleColor(), 0.06));
        p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
        p.drawPath(box);
        p.setFont(dialogFont(11));
        p.setPen(m_enabled ? ThemeUtil::titleColor() : ThemeUtil::placeholderColor());
        p.drawText(rect(), Qt::AlignCenter, label());
    }

private:
    bool m_enabled;
};

// The name field's box: the page colour, a border in the error colour while an error is
// shown and in the separator colour otherwise.
class MarkerFieldBox : public QWidget {
public:
    // hasError is asked at every paint rather than stored, so the owner must call update() when
    // its answer changes. It is called without a check and must not be empty.
    explicit MarkerFieldBox(std::function<bool()> hasError) : m_hasError(std::move(hasError)) { setFixedHeight(38); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        p.fillPath(box, ThemeUtil::pageBgColor());
        p.setPen(QPen(m_hasError() ? ThemeUtil::errorColor() : ThemeUtil::containerSeparatorColor(), 1));
        p.drawPath(box);
    }

private:
    std::function<bool()> m_hasError;
};

// Runs a create to its end, even when a dialog was closed meanwhile; a closed dialog is
// simply not updated.
QCoro::Task<> runMarkerCreate(BookMindMapCreateMarkerCard::Submit submit, QString name,
                              QPointer<BookMindMapCreateMarkerCard> card)
{
    // Stays empty on success; submitFinished takes an empty value as "created".
    std::optional<QString> error;
    try {
        // Thrown inside the try on purpose of control flow: a missing command ends in the general
        // catch below and shows the same retry text as a failed create.
        if (!submit) throw std::runtime_error("no create command");
        QCoro::Task<> creating = submit(name);
        co_await std::move(creating);
    } catch (const ArgumentError &e) {
        // Only this type carries a text meant for the user. Any other exception is replaced by the
        // fixed text, so its own message does not reach the card.
        error = e.message();
    } catch (...) {
        error = QStringLiteral("创建失败，请重试");
    }
    // The QPointer is null once the card has been destroyed. The create itself has already
    // finished by then, and only the report is dropped.
    if (card) card->submitFinished(error);
}

// Takes its arguments by value, so that they live in the coroutine's frame while it is suspended.
// The exception of a failed create is not caught here; it travels on to runMarkerCreate, which
// turns it into an error text.
QCoro::Task<> createAndList(std::function<QCoro::Task<MindMapNodeMarkerConfig>(QString)> create, QString name,
                            QPointer<BookMindMapMarkerDialogContent> owner)
{
    if (!create) throw std::runtime_error("no create command");
    QCoro::Task<MindMapNodeMarkerConfig> creating = create(name);
    const MindMapNodeMarkerConfig config = co_await std::move(creating);
    // Runs before runMarkerCreate resumes, so the list already shows the new marker when the
    // create card closes. If the list is gone, the returned configuration is dropped.
    if (owner) owner->setConfig(config);
}

} // namespace

// --- The request ---------------------------------------------------------------------

int BookMindMapMarkerDialog::cardHeight(int windowHeight)
{
    // A window 500 high gives 428; one 800 high gives 728, cut to 620; one 400 high gives 328,
    // raised to 360.
    return std::clamp(windowHeight - 72, 360, 620);
}

DialogHandle BookMindMapMarkerDialog::show() const
{
    // The builder captures this copy instead of the object itself, so show() can be called on a
    // temporary.
    const BookMindMapMarkerDialog request = *this;
    const int height = cardHeight(PcScreenUtil::instance().windowSize().height());
    return DialogLayer::show({
        .builder = [request, height](const DialogHandle &handle) -> QWidget * {
            return new BookMindMapMarkerDialogContent(request, handle, height);
        },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = true,
        .backDismiss = true,
    });
}

// --- The marker dialog ---------------------------------------------------------------

BookMindMapMarkerDialogContent::BookMindMapMarkerDialogContent(BookMindMapMarkerDialog request, DialogHandle handle,
                                                               int cardHeight, QWidget *parent)
    : DialogCard(kMarkerCardWidth, parent), m_request(std::move(request)), m_handle(std::move(handle)),
      m_cardHeight(cardHeight), m_config(m_request.config)
{
    setObjectName(QStringLiteral("bookMindMapMarkerDialog"));
    const int m = shadowMargin();
    // The size is fixed, so a longer list of markers scrolls in the body and does not make the
    // card grow.
    setFixedSize(kMarkerCardWidth + 2 * m, cardHeight + 2 * m);
    auto *column = new QVBoxLayout(this);
    // The card's own margins keep the children off its shadow.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Setting m_done before closing makes a row click that still arrives during the close do
    // nothing.
    auto *header = new DialogHeader(QStringLiteral("节点标记"), QStringLiteral("关闭节点标记"), [this] {
        m_done = true;
        m_handle.close();
    });
    header->closeButton()->setObjectName(QStringLiteral("markerDialogClose"));
    column->addWidget(header);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("markerDialogBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body follows the width of the viewport and grows in height with its rows. With the
    // horizontal bar off, names have to fit that width.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    m_body = new QWidget;
    m_body->setAutoFillBackground(false);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(kMarkerSidePad, 12, kMarkerSidePad, 16);
    m_bodyLayout->setSpacing(2);
    scroll->setWidget(m_body);
    // setWidget turns the background on: the card shows through instead.
    m_body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // Needs m_body and m_bodyLayout, so it comes after both are set up.
    rebuildBody();
}

QSize BookMindMapMarkerDialogContent::sizeHint() const
{
    const int m = shadowMargin();
    return {kMarkerCardWidth + 2 * m, m_cardHeight + 2 * m};
}

QString BookMindMapMarkerDialogContent::customCountText() const
{
    return QString::number(m_config.items.size()) + QStringLiteral("/10");
}

// Replaces the listed markers only. The marked row still follows currentMarkerId of the request,
// so a newly created marker appears unselected.
void BookMindMapMarkerDialogContent::setConfig(const MindMapNodeMarkerConfig &config)
{
    m_config = config;
    rebuildBody();
}

QList<DialogRow *> BookMindMapMarkerDialogContent::rows() const
{
    QList<DialogRow *> found;
    // Rows are recognised by object name among the direct children of the body. The add button is
    // a DialogRow too, but has another name and is therefore left out.
    for (QWidget *w : m_body->findChildren<QWidget *>(QStringLiteral("markerRow"), Qt::FindDirectChildrenOnly))
        if (auto *row = dynamic_cast<DialogRow *>(w)) found.append(row);
    return found;
}

void BookMindMapMarkerDialogContent::apply(const std::optional<MindMapNodeMarkerDefinition> &definition)
{
    // m_done lets only the first of apply, requestDelete and the header's close button take
    // effect; a double click on a row thus applies once.
    if (m_done) return;
    m_done = true;
    // The callback and the handle are copied to locals because the callback runs the page's code.
    // Nothing of this object is touched after the call, even if that code leads to its deletion.
    const auto callback = m_request.onApply;
    DialogHandle handle = m_handle;
    // The page may ignore a marker equal to the current one; the row still applies.
    if (callback) callback(definition);
    handle.close();
}

void BookMindMapMarkerDialogContent::requestDelete(const MindMapNodeMarkerDefinition &definition)
{
    if (m_done) return;
    m_done = true;
    const auto callback = m_request.onDelete;
    const DialogHandle handle = m_handle;
    // Closed first: the page's confirmation must not open over this dialog.
    auto run = [](DialogHandle h, std::function<void(MindMapNodeMarkerDefinition)> cb,
                  MindMapNodeMarkerDefinition d) -> QCoro::Task<> {
        // Awaiting the dismissal is what puts the callback after the close. The lambda captures
        // nothing and gets everything as by-value parameters, which are kept in the coroutine's
        // frame; captures would be lost with the lambda when requestDelete returns.
        QCoro::Task<> closing = h.dismiss();
        co_await std::move(closing);
        if (cb) cb(d);
    };
    core::spawnDetached(run(handle, callback, definition), QStringLiteral("BookMindMapMarkerDialog.delete"));
}

void BookMindMapMarkerDialogContent::showCreateDialog()
{
    // The limit is checked here as well as in the add button, since this method is public and can
    // be called without a click.
    if (m_done || m_config.items.size() >= MindMapNodeMarkerConfig::kMaxCustomMarkers) return;
    // The create card works on this snapshot: it checks names and picks the shown colour against
    // the markers listed at the moment it opens.
    const MindMapNodeMarkerConfig config = m_config;
    QPointer<BookMindMapMarkerDialogContent> owner = this;
    const auto create = m_request.onCreate;
    // A plain lambda, not a coroutine: it only starts createAndList and returns its task. The
    // captured values are copied into that call's parameters, so the task does not depend on the
    // lambda staying alive.
    BookMindMapCreateMarkerCard::Submit submit = [create, owner](QString name) -> QCoro::Task<> {
        return createAndList(create, std::move(name), owner);
    };
    // Unlike the marker dialog, a click beside the card does not dismiss it, so a typed name is
    // not lost to a stray click. Going back still closes it, also while a create is running.
    DialogLayer::show({
        .builder = [config, submit](const DialogHandle &handle) -> QWidget * {
            return new BookMindMapCreateMarkerCard(config, submit, handle);
        },
        .maskColor = ThemeUtil::nestedDialogMaskColor(),
        .tag = QString::fromLatin1(BookMindMapMarkerDialog::kCreateTag),
        .clickMaskDismiss = false,
        .backDismiss = true,
    });
}

void BookMindMapMarkerDialogContent::rebuildBody()
{
    // Empties the layout from the front. Each widget is detached at once, because rows() would
    // otherwise still find the old rows until deleteLater takes effect. Spacers and stretches have
    // no widget, and deleting the item does not delete the widget it held.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // Both pointed into the content just removed; they are set again further down.
    m_add = nullptr;
    m_count = nullptr;

    auto *note = new ElidedText(QStringLiteral("每个节点可设置一个标记，颜色和文字会同时显示。"), dialogFont(11),
                                &ThemeUtil::mutedTextColor);
    note->setObjectName(QStringLiteral("markerNote"));
    note->setFixedHeight(28);
    m_bodyLayout->addWidget(note);

    auto addRow = [this](const std::optional<MindMapNodeMarkerDefinition> &definition, const QString &name,
                         ColorGetter color, bool custom) {
        // Without a current id only "无标记" is selected. With one, the row of the same id is; an id
        // that matches no listed marker leaves every row unselected.
        const bool selected = definition ? (m_request.currentMarkerId && *m_request.currentMarkerId == definition->id)
                                         : !m_request.currentMarkerId.has_value();
        // The tap handler copies the definition. A reference into m_config would dangle after
        // setConfig replaces the items.
        auto *row = new DialogRow({.height = 42,
                                   .radius = 6,
                                   .onTap = [this, definition] { apply(definition); },
                                   .accessibleLabel = custom ? name + QStringLiteral("，自定义标记") : name,
                                   .selected = selected,
                                   .selectedFill = [] { return withOpacity(ThemeUtil::titleColor(), 0.08); }});
        row->setObjectName(QStringLiteral("markerRow"));
        // The "无标记" row carries an empty id here.
        row->setProperty("markerId", definition ? definition->id : QString());
        row->setProperty("markerName", name);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 0, 10, 0);
        layout->setSpacing(10);
        layout->addWidget(new ColorDot(10, std::move(color)));
        auto *label = new ElidedText(name, dialogFont(12, selected ? QFont::Medium : QFont::Normal), &ThemeUtil::titleColor);
        label->setObjectName(QStringLiteral("markerName"));
        layout->addWidget(label, 1);
        if (custom && definition) {
            // The button gets its own copy of the definition for the same reason as the row.
            auto *remove = new MarkerDeleteButton([this, d = *definition] { requestDelete(d); });
            remove->setObjectName(QStringLiteral("markerDelete"));
            layout->addWidget(remove);
        }
        if (selected) {
            auto *check = new MarkerCheck;
            check->setObjectName(QStringLiteral("markerCheck"));
            layout->addWidget(check);
        }
        m_bodyLayout->addWidget(row);
    };

    addRow(std::nullopt, QStringLiteral("无标记"), [] { return withOpacity(ThemeUtil::placeholderColor(), 0.45); },
           false);
    for (const auto &builtin : MindMapNodeMarkerDefinition::builtins()) {
        // Copied out of the loop variable, as the dot asks for its colour later, when the loop is
        // over.
        const QColor color = builtin.color;
        addRow(builtin, builtin.name, [color] { return color; }, false);
    }

    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("markerCustomHead"));
    section->setFixedHeight(36);
    auto *sectionRow = new QHBoxLayout(section);
    sectionRow->setContentsMargins(2, 8, 2, 0);
    auto *sectionTitle = new ElidedText(QStringLiteral("本书自定义"), dialogFont(12, QFont::Medium), &ThemeUtil::titleColor);
    sectionRow->addWidget(sectionTitle, 1);
    m_count = new ElidedText(customCountText(), dialogFont(11), &ThemeUtil::mutedTextColor);
    m_count->setObjectName(QStringLiteral("markerCustomCount"));
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    sectionRow->addWidget(m_count);
    m_bodyLayout->addWidget(section);

    if (m_config.items.isEmpty()) {
        auto *placeholder = new ElidedText(QStringLiteral("还没有自定义标记"), dialogFont(12), &ThemeUtil::placeholderColor);
        placeholder->setObjectName(QStringLiteral("markerCustomEmpty"));
        placeholder->setFixedHeight(42);
        placeholder->setContentsMargins(12, 0, 0, 0);
        m_bodyLayout->addWidget(placeholder);
    } else {
        for (const auto &custom : m_config.items) {
            const QColor color = custom.color;
            addRow(custom, custom.name, [color] { return color; }, true);
        }
    }

    m_bodyLayout->addSpacing(8);
    // With a maximum of 10, nine markers still allow a new one and ten do not.
    const bool canAdd = m_config.items.size() < MindMapNodeMarkerConfig::kMaxCustomMarkers;
    m_add = new MarkerAddButton(canAdd, [this] { showCreateDialog(); });
    m_add->setObjectName(QStringLiteral("markerAdd"));
    m_bodyLayout->addWidget(m_add);
    // Takes up the spare height, so that a short list stays at the top of the body.
    m_bodyLayout->addStretch(1);
}

// --- The create dialog ---------------------------------------------------------------

BookMindMapCreateMarkerCard::BookMindMapCreateMarkerCard(MindMapNodeMarkerConfig config, Submit submit,
                                                         DialogHandle handle, QWidget *parent)
    : DialogCard(kCreateCardWidth, parent), m_config(std::move(config)), m_submit(std::move(submit)),
      m_handle(std::move(handle))
{
    setObjectName(QStringLiteral("bookMindMapCreateMarkerDialog"));
    auto *column = new QVBoxLayout(this);
    const int m = shadowMargin();
    column->setContentsMargins(m + 20, m + 20, m + 20, m + 18);
    column->setSpacing(0);

    auto *title = new ElidedText(QStringLiteral("新建自定义标记"), dialogFont(15, QFont::Medium), &ThemeUtil::titleColor);
    title->setObjectName(QStringLiteral("createMarkerTitle"));
    column->addWidget(title);
    column->addSpacing(6);
    auto *note = new ElidedText(QStringLiteral("名称最多 10 个字，颜色会自动分配。"), dialogFont(11),
                                &ThemeUtil::mutedTextColor);
    column->addWidget(note);
    column->addSpacing(14);

    // Reads m_error at paint time; refresh() repaints the box whenever the error may have changed.
    auto *box = new MarkerFieldBox([this] { return m_error.has_value(); });
    box->setObjectName(QStringLiteral("createMarkerFieldBox"));
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(1, 1, 1, 1);
    // Any edit clears the error of the last attempt. Enter takes the same path as the create
    // button.
    m_field = new CenteredSingleLineTextField({.hintText = QStringLiteral("输入标记名称"),
                                               .height = 36,
                                               .fontSize = 13,
                                               .autofocus = true,
                                               .onChanged = [this](const QString &) { setError(std::nullopt); },
                                               .onSubmitted = [this](const QString &) { this->submit(); }});
    m_field->setObjectName(QStringLiteral("createMarkerName"));
    // The formatter is given kMaxTyped, 20, and not the 10 of the note above. Whether a name is
    // accepted is decided on submit by validateNewName.
    BusinessTextInputFormatter::forController(m_field->lineEdit(), kMaxTyped);
    boxRow->addWidget(m_field);
    column->addWidget(box);

    m_errorText = new ElidedText(QString(), dialogFont(10.5), &ThemeUtil::errorColor);
    m_errorText->setObjectName(QStringLiteral("createMarkerError"));
    // Always takes its line, so that an error does not change the card's height.
    m_errorText->setFixedHeight(16);
    column->addSpacing(6);
    column->addWidget(m_errorText);
    column->addSpacing(12);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    // Worked out once, for display. Submit passes on only the name, so this colour is not part of
    // the request.
    const QColor next = MindMapNodeMarker::nextCustomColor(m_config);
    auto *dot = new ColorDot(11, [next] { return next; });
    dot->setObjectName(QStringLiteral("createMarkerColor"));
    bottom->addWidget(dot);
    auto *dotLabel = new ElidedText(QStringLiteral("本次分配颜色"), dialogFont(10.5), &ThemeUtil::mutedTextColor);
    bottom->addWidget(dotLabel, 1);
    m_cancel = new DialogButton({.label = QStringLiteral("取消"),
                                 .action = [this] { m_handle.close(); },
                                 .width = 64,
                                 .look = DialogButton::Look::Action});
    m_cancel->setObjectName(QStringLiteral("createMarkerCancel"));
    bottom->addWidget(m_cancel);
    m_create = new DialogButton({.label = QStringLiteral("创建"),
                                 .action = [this] { this->submit(); },
                                 .primary = true,
                                 .width = 64,
                                 .look = DialogButton::Look::Action});
    m_create->setObjectName(QStringLiteral("createMarkerCreate"));
    bottom->addWidget(m_create);
    column->addLayout(bottom);
    // Comes last because refresh() writes to the error line and the create button, which must
    // exist by then.
    refresh();
}

QSize BookMindMapCreateMarkerCard::sizeHint() const
{
    return {kCreateCardWidth + 2 * shadowMargin(), layout()->sizeHint().height()};
}

void BookMindMapCreateMarkerCard::setError(std::optional<QString> error)
{
    // While no error is shown, typing ends here, without a refresh for each key.
    if (error == m_error) return;
    m_error = std::move(error);
    refresh();
}

void BookMindMapCreateMarkerCard::refresh()
{
    m_errorText->setText(m_error.value_or(QString()));
    m_create->setLabel(m_saving ? QStringLiteral("保存中") : QStringLiteral("创建"));
    // An empty action takes the click away from the button while saving. The explicit
    // std::function types give both branches of the conditional the same type.
    m_create->setAction(m_saving ? std::function<void()>{} : std::function<void()>([this] { submit(); }));
    // The field's parent is the box it was laid out in, whose border colour depends on m_error.
    if (QWidget *box = m_field ? m_field->parentWidget() : nullptr) box->update();
}

void BookMindMapCreateMarkerCard::submit()
{
    // Enter in the field still calls this while a create runs, even though the button's action is
    // empty; this check keeps a second create from starting.
    if (m_saving) return;
    const QString name = m_field->text();
    // A refused name only sets the error: no task starts, m_saving stays false and the user can
    // correct the text at once.
    if (const std::optional<QString> message = m_config.validateNewName(name)) {
        setError(*message);
        return;
    }
    // Set before the task starts, because a create that fails without suspending can call
    // submitFinished before spawnDetached returns. Set afterwards, m_saving would then stay true
    // and block the card.
    m_saving = true;
    refresh();
    // The task gets copies of the submit function and the name and only a weak pointer to the
    // card, so it can outlive the card.
    core::spawnDetached(runMarkerCreate(m_submit, name, QPointer<BookMindMapCreateMarkerCard>(this)),
                        QStringLiteral("BookMindMapCreateMarkerCard.submit"));
}

void BookMindMapCreateMarkerCard::submitFinished(std::optional<QString> error)
{
    if (!error) {
        m_handle.close();
    } else if (m_handle.isOpen()) {
        // Assigned directly instead of through setError, since the refresh below shows the error
        // and the button's normal label together.
        m_error = std::move(error);
    }
    // Only an open card becomes usable again. Once the handle is no longer open, m_saving stays
    // true, so a closing card cannot submit the same name again.
    if (m_handle.isOpen()) {
        m_saving = false;
        refresh();
    }
}
