/*
 * Draws the pager bar and assembles the body of a paged list around it. In the pager, setParams()
 * stores the inputs, apply() derives texts and enabled actions from them, and sync() writes the
 * current page into the field. A click or a jump goes through ask() to the owner, whose answer
 * comes back through setParams(). YouthPagedList is a set of pointers to widgets owned by the
 * dialog, switching between rows and state view above the pager.
 */
#include "pages/youth/kit/youth_pager.h"

#include "core/async.h"
#include "event/app_events.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/learning/learning_style.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_layout.h"
#include "utils/theme_util.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/hud_util.h"
#include "widget/input_filter_validator.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

QLabel *youthPagerLabel(const QString &text, QWidget *parent)
{
    return PlainTextLabel::create(text, youth_paint::font(12.5), ThemeUtil::mutedTextColor(), parent);
}

} // namespace

YouthPager::YouthPager(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    auto *row = youthRow(this, {16, 8, 16, 8}, 8);
    m_total = youthPagerLabel({}, this);
    row->addWidget(m_total);
    row->addStretch(1);
    m_previous = new YouthTextAction(YouthTextAction::Params{QStringLiteral("上一页")}, this);
    row->addWidget(m_previous);
    m_of = youthPagerLabel(QStringLiteral("第"), this);
    row->addWidget(m_of);
    row->addSpacing(-2);

    CenteredSingleLineTextField::Params field;
    field.height = 30;
    field.fontSize = 13;
    field.horizontalPadding = 6;
    field.borderRadius = 6;
    field.textInputType = TextInputType::Number;
    field.inputFormatters = {InputFilterValidator::digitsOnly()};
    field.textAlign = Qt::AlignCenter;
    field.border = BoxBorder{LearningStyle::borderColor(), 1};
    field.onSubmitted = [this](const QString &) { jump(); };
    m_field = new CenteredSingleLineTextField(std::move(field), this);
    m_field->setFixedSize(kFieldWidth, 30);
    m_field->lineEdit()->setAccessibleName(QStringLiteral("页码"));
    row->addWidget(m_field);
    row->addSpacing(-2);
    m_pageCount = youthPagerLabel({}, this);
    row->addWidget(m_pageCount);
    m_jump = new YouthTextAction(YouthTextAction::Params{QStringLiteral("跳转")}, this);
    row->addWidget(m_jump);
    m_next = new YouthTextAction(YouthTextAction::Params{QStringLiteral("下一页")}, this);
    row->addWidget(m_next);
    // Only apply() runs on a theme change, without sync(), so a page number being typed is kept.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { apply(); });
    apply();
    sync();
}

// The pages are compared before the old inputs are overwritten. The field is rewritten only for a
// different page; a new total or loading flag leaves a half-typed number alone.
void YouthPager::setParams(Params params)
{
    const bool pageChanged = params.page != m_params.page;
    m_params = std::move(params);
    apply();
    if (pageChanged) sync();
}

// Safe to repeat: everything is derived from m_params. Without items the bar is hidden at height 0
// and the rest is skipped, so the old texts stay until there are items again.
void YouthPager::apply()
{
    const bool shown = m_params.total >= 1;
    setVisible(shown);
    setFixedHeight(shown ? kHeight : 0);
    if (!shown) return;
    const bool loading = m_params.loading;
    m_total->setText(QStringLiteral("共 %1 条").arg(m_params.total));
    m_pageCount->setText(QStringLiteral("/ %1 页").arg(m_params.totalPages));
    for (QLabel *label : {m_total, m_of, m_pageCount}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
        label->setPalette(palette);
    }
    // An empty function leaves an action with nothing to call. On page 1 of 3 the previous action
    // gets none and the next one asks for page 2; while loading all three get none. The page is
    // captured by value, so apply() must run again after each page change to renew the two steps.
    const auto smallAction = [](const QString &label, std::function<void()> onTap) {
        YouthTextAction::Params params{label, std::move(onTap)};
        params.small = true;
        return params;
    };
    const int page = m_params.page;
    m_previous->setParams(smallAction(QStringLiteral("上一页"),
                                      !loading && page >= 2 ? std::function<void()>([this, page] { ask(page - 1); })
                                                            : std::function<void()>()));
    m_next->setParams(smallAction(QStringLiteral("下一页"), !loading && page < m_params.totalPages
                                                                 ? std::function<void()>([this, page] { ask(page + 1); })
                                                                 : std::function<void()>()));
    m_jump->setParams(smallAction(QStringLiteral("跳转"), !loading ? std::function<void()>([this] { jump(); })
                                                                   : std::function<void()>()));
    QLineEdit *edit = m_field->lineEdit();
    // A cleared field still shows which page is current.
    edit->setPlaceholderText(QString::number(page));
    CenteredSingleLineTextField::applyTextPalette(edit, ThemeUtil::titleColor(), ThemeUtil::placeholderColor(),
                                                  ThemeUtil::titleColor());
    update();
}

void YouthPager::sync()
{
    const QString current = QString::number(m_params.page);
    QLineEdit *edit = m_field->lineEdit();
    edit->setText(current);
    edit->setCursorPosition(int(current.size()));
}

void YouthPager::ask(int page)
{
    if (m_params.onPageChanged) m_params.onPageChanged(page);
}

// With 5 pages, "4" is asked for, while "0", "6", an empty field or a number too large for an int
// fails the test. Asking does not touch the field: the typed number stays until the owner hands in
// the new page.
void YouthPager::jump()
{
    bool ok = false;
    const int target = m_field->text().trimmed().toInt(&ok);
    if (ok && target >= 1 && target <= m_params.totalPages) {
        if (target != m_params.page) ask(target);
        return;
    }
    // The toast runs detached, so the field is reset at once and not when the toast ends.
    core::spawnDetached(HUDUtil::showToast(QStringLiteral("请输入 1 到 %1 之间的页码").arg(m_params.totalPages)),
                        QStringLiteral("YouthPager.jump"));
    sync();
}

void YouthPager::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
    p.fillRect(QRect(0, 0, width(), 1), ThemeUtil::containerSeparatorColor());
}

// ---- The paged body -------------------------------------------------------------

YouthPagedList YouthPagedList::addTo(QVBoxLayout *column, QWidget *owner, QMargins margins)
{
    YouthPagedList body;
    // State view and scroll area both have stretch 1 and show() keeps one of them visible, so that
    // one takes all the room above the pager.
    body.state = new YouthStateView(YouthStateView::Params{}, owner);
    column->addWidget(body.state, 1);
    body.scroll = youthScrollArea(owner);
    auto *list = new QWidget;
    body.rows = new QVBoxLayout(list);
    body.rows->setContentsMargins(margins);
    body.rows->setSpacing(10);
    // The stretch has to stay the last item: replaceRows() inserts at count - 1, just above it. It
    // also keeps a few rows at the top.
    body.rows->addStretch(1);
    body.scroll->setWidget(list);
    // setWidget turns the fill on; the dialog's own colour shows through instead.
    list->setAutoFillBackground(false);
    column->addWidget(body.scroll, 1);
    body.pager = new YouthPager(YouthPager::Params{}, owner);
    column->addWidget(body.pager);
    return body;
}

// `rowsStale` is captured by reference and has to live as long as `owner`, whose destruction ends
// the theme connection. The logout handler instead lives as long as its entry in `subscriptions`.
// The flag is set before `rebuild` is called, so that `rebuild` can see that the rows need making
// again.
void YouthPagedList::begin(QWidget *owner, std::vector<EventSubscription> &subscriptions, bool &rowsStale,
                           std::function<void()> onLogout, std::function<void()> rebuild,
                           std::function<void()> loadFirst)
{
    subscriptions.push_back(eventBus.on<LogoutSuccessEvent>([onLogout](const LogoutSuccessEvent &) { onLogout(); }));
    QObject::connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, owner, [&rowsStale, rebuild] {
        rowsStale = true;
        rebuild();
    });
    rebuild();
    runYouthFirstLoad(owner, std::move(loadFirst));
}

// The state view keeps its previous inputs while the rows are shown; `params` is then dropped.
void YouthPagedList::show(bool rowsShown, YouthStateView::Params params) const
{
    scroll->setVisible(rowsShown);
    state->setVisible(!rowsShown);
    if (!rowsShown) state->setParams(std::move(params));
}

// No state from the gate means that the content may show. Moving out of the optional's value
// leaves the optional itself filled, so the order in which the two arguments are evaluated does
// not matter.
void YouthPagedList::showGated(const YouthGate &gate) const
{
    std::optional<YouthStateView::Params> params = gate.state();
    show(!params, params ? std::move(*params) : YouthStateView::Params{});
}

void YouthPagedList::scrollToTop() const
{
    scroll->verticalScrollBar()->setValue(0);
}
