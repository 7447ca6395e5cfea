/*
 * Shows the spelling settings card and carries a flip of its switch to the store. A flip goes from
 * onDanmakuHiddenChanged to the detached saveDanmakuSetting, which comes back through finishSave
 * to apply, where both rows are redrawn. The write and the view share one saving flag, and the
 * write reaches the view through a QPointer, so the card may be closed while a write is under way.
 * The switch speaks of hiding and the store of enabling, so the value is inverted on the way out
 * and on the way back.
 */
#include "pages/spelling/settings/spelling_setting_dialog.h"

#include "core/async.h"
#include "core/singletons.h"
#include "pages/spelling/spelling_logic.h"
#include "pages/spelling/bullets/spelling_danmaku_style.h"
#include "pages/spelling/bullets/spelling_display_setting_util.h"
#include "utils/theme_util.h"
#include "widget/custom_switch.h"
#include "widget/decoration/decoration_dialog.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// A function-local static is built on first use, so the slot is ready even when another static
// initialiser asks for it. While it is empty, writes go to SpellingDisplaySettingUtil.
std::function<QCoro::Task<bool>(bool)> &settingStoreSlot()
{
    static std::function<QCoro::Task<bool>(bool)> store;
    return store;
}

std::function<void(const QString &)> &settingDecorationsSlot()
{
    static std::function<void(const QString &)> open;
    return open;
}

// Registered during static initialisation. A reset empties both slots, so an override put in by
// one test does not reach the next.
const bool kSettingDialogReset = core::registerSingletonReset([] {
    settingStoreSlot() = nullptr;
    settingDecorationsSlot() = nullptr;
});

// A row of the card that reacts to clicks.
class SettingClickRow : public QWidget {
public:
    explicit SettingClickRow(std::function<void()> onClicked) : m_onClicked(std::move(onClicked))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the row and released outside does nothing. The callback is
        // the last step because it can start closing the dialog that holds this row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClicked) m_onClicked();
    }

private:
    std::function<void()> m_onClicked;
};

// Runs detached, so the arguments are taken by value and live in the coroutine's frame across the
// wait. A false result and an exception take the same failure path. The flag is cleared even when
// the view is gone, and before finishSave, so the redraw happens with no write pending. With true
// stored, a failed write of false ends in finishSave(true), and the switch goes back to off.
QCoro::Task<> saveDanmakuSetting(bool enabled, std::shared_ptr<bool> saving, QPointer<SpellingSettingView> view)
{
    // What is stored before this write: a failed write may leave the new value in the
    // store's memory, but the switch shows what is kept.
    const bool stored = SpellingDisplaySettingUtil::danmakuEnabled();
    bool failed = false;
    try {
        const auto &store = settingStoreSlot();
        QCoro::Task<bool> writing = store ? store(enabled) : SpellingDisplaySettingUtil::setDanmakuEnabled(enabled);
        const bool written = co_await std::move(writing);
        failed = !written;
    } catch (...) {
        failed = true;
    }
    *saving = false;
    if (failed) SpellingLogic::toast(QString::fromUtf8(SpellingSettingDialog::kSaveFailed));
    // The switch shows the stored value again.
    if (view) view->finishSave(failed ? std::optional<bool>(stored) : std::nullopt);
}

// Uses nothing of the view, which may be destroyed while the dismissal is awaited. The decorations
// open once that wait is over.
QCoro::Task<> openStylesAfterClose()
{
    QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(SpellingSettingDialog::kTag));
    co_await std::move(closing);
    const QString type = QString::fromLatin1(SpellingDanmakuStyle::kSlot);
    if (const auto &open = settingDecorationsSlot()) open(type);
    else DecorationDialog(type).show();
}

} // namespace

std::function<QCoro::Task<bool>(bool)> &SpellingSettingDialog::storeForTesting()
{
    return settingStoreSlot();
}

std::function<void(const QString &)> &SpellingSettingDialog::decorationsForTesting()
{
    return settingDecorationsSlot();
}

DialogHandle SpellingSettingDialog::show()
{
    DialogOptions options;
    options.tag = QString::fromLatin1(kTag);
    options.maskColor = QColor(0, 0, 0, 64);
    options.animation = DialogAnimation::Fade;
    options.builder = [](const DialogHandle &handle) -> QWidget * {
        // Both close callbacks outlive this builder call, so they capture a copy of the handle and
        // not the reference.
        const DialogHandle self = handle;
        auto *view = new SpellingSettingView([self] { self.close(); });
        auto *frame = new StandardDialogFrame({.title = QStringLiteral("拼字设置"),
                                               .content = view,
                                               .onClose = [self] { self.close(); }});
        frame->setObjectName(QStringLiteral("spellingSettingDialog"));
        return frame;
    };
    return DialogLayer::show(std::move(options));
}

SpellingSettingView::SpellingSettingView(std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_onClose(std::move(onClose)), m_logic(std::make_unique<SpellingDisplaySettingLogic>())
{
    setObjectName(QStringLiteral("spellingSettingView"));
    auto *column = new QVBoxLayout(this);
    // The frame's content margins line the rows up with the title.
    column->setContentsMargins(0, 4, 0, 16);
    column->setSpacing(4);

    auto *hideRow = new QWidget;
    hideRow->setFixedHeight(44);
    auto *hideLayout = new QHBoxLayout(hideRow);
    hideLayout->setContentsMargins(0, 0, 0, 0);
    hideLayout->addWidget(PlainTextLabel::create(QStringLiteral("隐藏房间弹幕"), ThemeUtil::uiFont(14), ThemeUtil::titleColor()), 1);
    m_switch = new CustomSwitch({.onChanged = [this](bool hidden) { onDanmakuHiddenChanged(hidden); }});
    m_switch->setObjectName(QStringLiteral("spellingHideDanmaku"));
    hideLayout->addWidget(m_switch);
    column->addWidget(hideRow);

    m_styleRow = new SettingClickRow([this] { openStyles(); });
    m_styleRow->setObjectName(QStringLiteral("spellingDanmakuStyleRow"));
    m_styleRow->setFixedHeight(44);
    auto *styleLayout = new QHBoxLayout(m_styleRow);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    styleLayout->setSpacing(6);
    styleLayout->addWidget(PlainTextLabel::create(QStringLiteral("弹幕样式"), ThemeUtil::uiFont(14), ThemeUtil::titleColor()));
    styleLayout->addStretch(1);
    m_styleName = PlainTextLabel::create(QString(), ThemeUtil::uiFont(13), ThemeUtil::subtitleColor());
    m_styleName->setObjectName(QStringLiteral("spellingDanmakuStyleName"));
    m_styleName->setMaximumWidth(160);
    styleLayout->addWidget(m_styleName);
    styleLayout->addWidget(new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/arrow_right.svg"),
                                               .width = 12,
                                               .color = ThemeUtil::subtitleColor()}));
    column->addWidget(m_styleRow);

    // The listener covers later changes; the direct call fills in the switch and the style name,
    // which have no real values yet.
    m_logic->addListener([this] { apply(); });
    apply();
}

SpellingSettingView::~SpellingSettingView()
{
    // The listener added in the constructor captures a bare this, so the logic must not go on
    // notifying after the view is gone.
    m_logic->dispose();
}

// Reads the settings afresh on each call, except while a value kept after a failure stands in for
// the stored one. If a write fails at change count 7, the kept value is shown as long as the count
// is 7 and is dropped at 8.
void SpellingSettingView::apply()
{
    // A value stored since the failure is shown instead.
    if (m_keptAfterFailure && SpellingDisplaySettingUtil::changes() != m_changesAtFailure) m_keptAfterFailure.reset();
    m_switch->setValue(!m_keptAfterFailure.value_or(SpellingDisplaySettingUtil::danmakuEnabled()));
    const QString name = SpellingDanmakuStyleRegistry::getStyle().name;
    // Elides against the maximum width and not the current one, because the first call comes from
    // the constructor, before any layout has run. The tooltip gets the whole name.
    m_styleName->setText(m_styleName->fontMetrics().elidedText(name, Qt::ElideRight, m_styleName->maximumWidth()));
    m_styleName->setToolTip(PlainTextLabel::toolTip(name));
}

void SpellingSettingView::onDanmakuHiddenChanged(bool hidden)
{
    if (*m_saving) {
        // One write at a time: the switch keeps showing the value being stored.
        m_switch->setValue(!hidden);
        return;
    }
    *m_saving = true;
    core::spawnDetached(saveDanmakuSetting(!hidden, m_saving, QPointer<SpellingSettingView>(this)),
                        QStringLiteral("SpellingSettingDialog.save"));
}

void SpellingSettingView::finishSave(std::optional<bool> keptAfterFailure)
{
    m_keptAfterFailure = keptAfterFailure;
    // Taken after the write has ended, so a count moved by the failed write itself is not mistaken
    // for a newer value.
    m_changesAtFailure = SpellingDisplaySettingUtil::changes();
    apply();
}

void SpellingSettingView::openStyles()
{
    core::spawnDetached(openStylesAfterClose(), QStringLiteral("SpellingSettingDialog.styles"));
}

void SpellingSettingView::paintEvent(QPaintEvent *) {}
