/*
 * Shows past room results in a card whose height is fixed when it opens. show() works out that
 * height, builds the view around a new record logic and starts one refresh; the result comes back
 * through onChanged into apply(), which swaps the rows. The list layout keeps a fixed frame, the
 * hint label first and a stretch last, and apply() depends on that order. With no rows, the hint
 * tells an empty history from a failed load, and a failure also brings up a reload button that
 * runs the same refresh again.
 */
#include "pages/spelling/rank/spelling_record_dialog.h"

#include "core/async.h"
#include "pages/spelling/kit/room_scroll.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// One past room: "<mode> - <result>" over the date, the service's progress over its
// participation text at the right, a separator under it.
class SpellingRecordRow : public QWidget {
public:
    explicit SpellingRecordRow(const RoomPkRecordEntity &record, bool separator, QWidget *parent = nullptr)
        : QWidget(parent), m_separator(separator)
    {
        setObjectName(QStringLiteral("spellingRecordRow"));
        const QString title = SpellingRecordLogic::titleOf(record);
        // Cuts the title at the first " - ": "字数模式 - 完成" gives "字数模式" and "完成". They become two
        // labels so that the result alone can take the accent colour; the separator is put back in
        // front of it.
        const QString mode = title.section(QStringLiteral(" - "), 0, 0);
        const QString result = title.section(QStringLiteral(" - "), 1);
        setFixedHeight(64);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 10, 0, 10);
        auto *left = new QVBoxLayout;
        left->setSpacing(4);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(0);
        titleRow->addWidget(PlainTextLabel::create(mode, ThemeUtil::uiFont(14, QFont::Medium), ThemeUtil::titleColor()));
        titleRow->addWidget(PlainTextLabel::create(
            QStringLiteral(" - ") + result, ThemeUtil::uiFont(14, QFont::Medium),
            SpellingRecordLogic::isAccented(record) ? QColor(0x00, 0x99, 0xFF) : ThemeUtil::titleColor()));
        titleRow->addStretch(1);
        left->addLayout(titleRow);
        left->addWidget(PlainTextLabel::create(record.createdAt.value_or(QString()), ThemeUtil::uiFont(12),
                                               ThemeUtil::mutedTextColor()));
        // The stretch factor gives the spare width to the left column and so pushes the progress
        // texts to the right edge.
        row->addLayout(left, 1);
        auto *right = new QVBoxLayout;
        right->setSpacing(4);
        auto *progress = PlainTextLabel::create(record.progress.value_or(QString()), ThemeUtil::uiFont(13),
                                                ThemeUtil::titleColor());
        progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *participate = PlainTextLabel::create(record.participate.value_or(QString()), ThemeUtil::uiFont(12),
                                                   ThemeUtil::mutedTextColor());
        participate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->addWidget(progress);
        right->addWidget(participate);
        row->addLayout(right);
        // Keeps the undivided title for rowTitles(), which would otherwise have to join two
        // labels.
        m_title = title;
    }
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_separator) return;
        QPainter p(this);
        p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
        // Half a pixel above the bottom edge, a 1 px line fills exactly the last pixel row; drawn
        // on the edge itself, half of it would be cut off.
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }

private:
    // False for the last row, which has nothing below it to be divided from.
    bool m_separator;
    QString m_title;
};

} // namespace

int SpellingRecordDialog::heightFor(int windowHeight)
{
    // A height of 0 or less means unknown and leaves the cap alone. Otherwise the smaller value
    // wins, cut to whole pixels: a window of 800 gives 600, one of 1000 would give 750 and gets
    // 620.
    double limit = PcScreenUtil::kDialogMaxHeightCap;
    if (windowHeight > 0) limit = std::min(limit, PcScreenUtil::kDialogHeightFactor * windowHeight);
    return int(limit);
}

SpellingRecordView::SpellingRecordView(std::shared_ptr<SpellingRecordLogic> logic, std::function<void()> onClose,
                                       int height, QWidget *parent)
    : RoomCardView(12, std::move(onClose), parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("spellingRecordDialog"));
    // The card does not grow with its rows; the scroll area takes the height left over and scrolls
    // the rest.
    setFixedSize(SpellingRecordDialog::kWidth, height);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 4, 12);
    column->setSpacing(4);
    column->addLayout(titleRow(QStringLiteral("拼字记录"), QStringLiteral("spellingRecordClose")));

    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 16, 0);
    m_rows->setSpacing(0);
    m_empty = PlainTextLabel::create(QStringLiteral("暂无拼字记录"), ThemeUtil::uiFont(13), ThemeUtil::mutedTextColor());
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(120);
    // The hint must be item 0 and the stretch the last item, as apply() inserts the rows between
    // them.
    m_rows->addWidget(m_empty);
    m_rows->addStretch(1);
    QScrollArea *scroll = roomTransparentScroll(list);
    scroll->setObjectName(QStringLiteral("spellingRecordList"));
    column->addWidget(scroll, 1);
    // The button's callback holds the logic weakly, so it adds no owner; if the logic is gone, a
    // press does nothing.
    std::weak_ptr<SpellingRecordLogic> weak = m_logic;
    auto *reload = new DesktopDialogActionButton({.label = QStringLiteral("重新加载"), .onPressed = [weak] {
        if (const auto logic = weak.lock()) core::spawnDetached(logic->refresh(), QStringLiteral("SpellingRecord.reload"));
    }});
    reload->setObjectName(QStringLiteral("spellingRecordReload"));
    m_reload = reload;
    column->addWidget(reload, 0, Qt::AlignHCenter);

    // Captures a bare `this`, so the destructor has to close the logic, which clears the callback.
    m_logic->onChanged = [this] { apply(); };
    // Gives the hint and the reload button their first state: the button is hidden because no
    // error is set yet.
    apply();
}

SpellingRecordView::~SpellingRecordView()
{
    // A refresh still waiting for its reply keeps the logic alive, but once closed it returns
    // without calling into this view.
    m_logic->close();
}

QStringList SpellingRecordView::rowTitles() const
{
    QStringList out;
    // The cast passes over the hint label and the stretch, leaving just the record rows in their
    // shown order.
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto *row = dynamic_cast<SpellingRecordRow *>(m_rows->itemAt(i)->widget())) out << row->title();
    return out;
}

void SpellingRecordView::apply()
{
    // Rows sit between the empty hint (first) and the stretch (last).
    roomRemoveRows(m_rows, 1, 1);
    const QList<RoomPkRecordEntity> &records = m_logic->records();
    for (int i = 0; i < records.size(); ++i)
        m_rows->insertWidget(1 + i, new SpellingRecordRow(records[i], i + 1 < records.size()));
    const std::optional<QString> &error = m_logic->loadError();
    // An error takes the hint's place only when there are no rows. If a later refresh fails, the
    // records already shown stay and the toast alone reports it.
    m_empty->setText(records.isEmpty() && error ? *error : QStringLiteral("暂无拼字记录"));
    m_empty->setVisible(records.isEmpty());
    // Follows the same rule, so the button appears only with an error in the hint, never with an
    // empty history.
    m_reload->setVisible(records.isEmpty() && error.has_value());
}

DialogHandle SpellingRecordDialog::show(std::function<void(const QString &)> showToast)
{
    auto logic = SpellingRecordLogic::create(std::move(showToast));
    DialogLayerHost *host = DialogLayer::host();
    int windowHeight = PcScreenUtil::instance().windowSize().height();
    // The host's height counts when the window's is unknown or larger: a window of 800 with a host
    // of 760 gives a card of 570. With neither known, 0 goes on and heightFor() returns the cap.
    if (host && (windowHeight <= 0 || host->height() < windowHeight)) windowHeight = host->height();
    const int height = heightFor(windowHeight);
    DialogOptions options;
    options.tag = QString::fromLatin1(kTag);
    options.maskColor = QColor(0, 0, 0, 64);
    options.clickMaskDismiss = false;
    options.backDismiss = true;
    // Closing on dismissal makes a refresh still under way drop its reply, so no toast appears for
    // a dialog that is gone.
    options.onDismiss = [logic] { logic->close(); };
    options.builder = [logic, height](const DialogHandle &handle) -> QWidget * {
        // Copied because the close callback outlives the builder call that lent the reference.
        DialogHandle self = handle;
        auto *view = new SpellingRecordView(logic, [self] { self.close(); }, height);
        view->setFocusPolicy(Qt::StrongFocus);
        return view;
    };
    DialogHandle handle = DialogLayer::show(std::move(options));
    // The view applies the logic's current state when built, so the reply is shown whether it
    // arrives before or after that. The coroutine holds its own reference to the logic.
    core::spawnDetached(logic->refresh(), QStringLiteral("SpellingRecord.refresh"));
    return handle;
}

