/*
 * Opens learning dialogs through the dialog layer and builds what goes inside them: a card sized
 * from the window, ruled bars, a spinner and a list area that switches between spinner,
 * placeholder and rows. startPagedList ties the list, its pager and the account binding together,
 * applies the dialog once and then asks for page 1. showList chooses the view from the loading and
 * empty flags, and builds rows again only for a revision that is not on screen. Callbacks handed
 * to the pager and the binding hold a QPointer, so they do nothing once their widget is gone.
 */
#include "pages/learning/kit/learning_dialog_kit.h"

#include "core/async.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/kit/learning_dialog_top_bar.h"
#include "pages/learning/kit/learning_pager.h"
#include "utils/theme_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/empty_data_placeholder.h"
#include "widget/hud_util.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

DialogHandle showLearningDialog(const QString &tag, std::function<QWidget *()> build)
{
    // The handle the layer passes to the builder is dropped; the top bar closes the dialog by its
    // tag instead.
    return DialogLayer::show({.builder = [build](const DialogHandle &) -> QWidget * { return build(); },
                              .maskColor = QColor(0, 0, 0, 64),
                              .tag = tag,
                              .clickMaskDismiss = true});
}

AccountRefreshBinding *bindLearningAccount(QWidget *owner, std::function<void()> forget, std::function<void()> refresh,
                                           std::function<void()> rebuild)
{
    const QPointer<QWidget> alive(owner);
    const auto whileAlive = [alive](std::function<void()> call) -> std::function<void()> {
        // An empty callback stays empty rather than being wrapped, because calling an empty
        // std::function throws.
        if (!call) return {};
        return [alive, call = std::move(call)] {
            if (alive) call();
        };
    };
    return new AccountRefreshBinding(owner, {.onAccountInvalidated = whileAlive(std::move(forget)),
                                             .onAccountRefresh = whileAlive(std::move(refresh)),
                                             .onRebuild = whileAlive(std::move(rebuild))});
}

void showLearningToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("learning.toast"));
}

LearningDialogPanel::LearningDialogPanel(int width, double widthShare, std::optional<double> heightShare,
                                         QWidget *parent)
    : QWidget(parent), m_width(width), m_widthShare(widthShare), m_heightShare(heightShare)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

QSize LearningDialogPanel::panelSize(QSize window, int width, double widthShare, std::optional<double> heightShare,
                                     int contentHeight)
{
    // The share caps the width and the fraction is cut off: width 560 with share 0.9 gives 560 in
    // a 1200 wide window, but 450 in a 500 wide one.
    const int w = std::min(width, int(window.width() * widthShare));
    const int h = heightShare ? int(window.height() * *heightShare) : contentHeight;
    return {w, h};
}

QSize LearningDialogPanel::sizeHint() const
{
    QSize window(1200, 820);
    // Without a parent, window() would be the panel itself and the size would depend on itself, so
    // the dialog host's window is measured; 1200 × 820 stands in when there is no host either.
    if (parentWidget())
        window = this->window()->size();
    else if (const DialogLayerHost *host = DialogLayer::host())
        window = host->window()->size();
    // The column is measured only when no height share is set, since panelSize ignores the content
    // height otherwise.
    const int content = m_heightShare ? 0 : m_column->sizeHint().height();
    return panelSize(window, m_width, m_widthShare, m_heightShare, content);
}

LearningDialogTopBar *LearningDialogPanel::addTopBar(const QString &title, const char *tag, const QString &icon)
{
    auto *bar = new LearningDialogTopBar({.title = title, .tag = QString::fromLatin1(tag), .icon = icon}, this);
    // The bar is appended, so it lands at the head only if it is added before anything else enters
    // the column.
    m_column->addWidget(bar);
    return bar;
}

void LearningDialogPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    LearningStyle::paintDecoration(p, QRectF(rect()), LearningStyle::dialogDecoration());
}

void LearningListDialogPanel::startPagedList(std::function<void(int page)> load, std::function<void()> forget,
                                             std::function<void()> apply)
{
    addListAndPager(load);
    // The binding must exist before the first load, because requestPage takes its account check
    // from m_binding. A new session starts at page 1, as the old page number belonged to the
    // previous account's list.
    m_binding = bindLearningAccount(this, std::move(forget), [load] { load(1); }, apply);
    // Applied before loading, so the dialog has its first state even if the request is not sent
    // because the account check fails.
    apply();
    load(1);
}

void LearningListDialogPanel::addListAndPager(std::function<void(int page)> onPage)
{
    m_list = new LearningListArea(this);
    column()->addWidget(m_list, 1);
    const QPointer<LearningListDialogPanel> alive(this);
    m_pager = new LearningPager({.onPageChanged =
                                     [alive, onPage = std::move(onPage)](int page) {
                                         if (alive) onPage(page);
                                     }},
                                this);
    column()->addWidget(m_pager);
}

LearningRuledBar::LearningRuledBar(int height, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(height);
}

void LearningRuledBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // One pixel on the last row: a bar 40 high draws it at y = 39.
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}

LearningSpinner::LearningSpinner(int diameter, QWidget *parent) : QWidget(parent), m_diameter(diameter)
{
    // The ring has no text of its own, so screen readers get this name.
    setAccessibleName(QStringLiteral("加载中"));
}

void LearningSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    learning_paint::progressRing(p, QRectF(rect()), m_diameter, 2.4, LearningStyle::accentColor());
}

LearningListArea::LearningListArea(QWidget *parent) : QWidget(parent)
{
    m_stack = new QStackedLayout(this);
    m_spinner = new LearningSpinner(26, this);
    m_stack->addWidget(m_spinner);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_body = new QWidget;
    m_body->setAutoFillBackground(false);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(12, 6, 12, 6);
    m_bodyLayout->setSpacing(4);
    // The trailing stretch keeps a short list at the top; showRows relies on it being the last
    // item.
    m_bodyLayout->addStretch(1);
    // setWidget takes ownership of the body, which is why it was made without a parent, and also
    // switches its autoFillBackground on, so that has to be switched off again afterwards.
    m_scroll->setWidget(m_body);
    // The scroll view fills what it is given; the body lets the card show through.
    m_body->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    // Comes last because it uses both the stack and the body layout.
    showEmpty(QString());
}

void LearningListArea::showLoading()
{
    m_state = State::loading;
    m_stack->setCurrentWidget(m_spinner);
}

void LearningListArea::showEmpty(const QString &text)
{
    m_state = State::empty;
    clearRows();
    // The placeholder is reused while its text stays the same; the null check makes the first call
    // build one whatever the text is.
    if (!m_placeholder || m_emptyText != text) {
        if (m_placeholder) {
            m_stack->removeWidget(m_placeholder);
            m_placeholder->deleteLater();
        }
        m_placeholder = new EmptyDataPlaceholder(text, this);
        m_stack->addWidget(m_placeholder);
        m_emptyText = text;
    }
    m_stack->setCurrentWidget(m_placeholder);
}

void LearningListArea::clearRows()
{
    // A row may be the one whose click runs now.
    for (QWidget *row : m_rows) {
        // deleteLater only takes effect back in the event loop, so the row is hidden and taken out
        // of the layout now; otherwise it would still show beside its replacements.
        row->hide();
        m_bodyLayout->removeWidget(row);
        row->deleteLater();
    }
    m_rows.clear();
}

void LearningListArea::showList(bool loading, bool empty, const QString &emptyText, int revision,
                                const std::function<QList<QWidget *>()> &buildRows)
{
    if (loading && empty) {
        showLoading();
        // Forgetting the shown revision makes the next non-empty call build rows, even if the
        // revision number has not moved.
        m_shownRevision = -1;
    } else if (empty) {
        showEmpty(emptyText);
        // Reset here too, since showEmpty has just dropped the rows that revision stood for.
        m_shownRevision = -1;
    } else if (m_shownRevision != revision || m_state != State::rows) {
        showRows(buildRows());
        m_shownRevision = revision;
    }
}

void LearningListArea::showRows(const QList<QWidget *> &rows)
{
    m_state = State::rows;
    // The rows passed in must be new widgets: one still in m_rows would be scheduled for deletion
    // here and then inserted again.
    clearRows();
    for (QWidget *row : rows) {
        // Inserts just before the stretch: after clearing, count() is 1, so the first row goes to
        // 0, the second to 1, and the order of the list is kept.
        m_bodyLayout->insertWidget(m_bodyLayout->count() - 1, row);
        row->show();
    }
    m_rows = rows;
    m_stack->setCurrentWidget(m_scroll);
}
