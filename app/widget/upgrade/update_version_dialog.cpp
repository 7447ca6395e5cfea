/*
 * Builds and runs the dialog that offers an upgrade. show() hands the dialog layer a builder, and
 * the content's constructor turns the entity into a title, notes and buttons, with defaults for
 * missing or blank text. The close and cancel buttons and confirm() all go through
 * closeUnlessForced(), the one place that asks the layer to dismiss the dialog by its tag.
 */
#include "widget/upgrade/update_version_dialog.h"

#include "core/async.h"
#include "utils/theme_util.h"
#include "widget/app_jump_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/text_block.h"
#include "widget/upgrade/upgrade_util.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used both to measure the notes for the viewport and to draw them; differing options would make
// the viewport height disagree with the text.
TextBlock::Options upgradeNotesOptions()
{
    return {.font = ThemeUtil::uiFont(15, QFont::Medium), .lineHeight = 1.5, .alignment = Qt::AlignHCenter};
}

// The release notes, centred, drawn at the notes width.
class UpgradeNotesText : public QWidget {
public:
    explicit UpgradeNotesText(QString text) : m_block(text, UpdateVersionDialogContent::kNotesWidth, upgradeNotesOptions())
    {
        // Rounded up, so a fractional last line is not cut off.
        setFixedSize(UpdateVersionDialogContent::kNotesWidth, int(std::ceil(m_block.height())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_block.paint(p, QRectF(rect()), ThemeUtil::mutedTextColor());
    }

private:
    TextBlock m_block;
};

void upgradeToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("UpdateVersionDialog.toast"));
}

} // namespace

void UpdateVersionDialog::show()
{
    // The builder captures this copy and not `this`, because the UpdateVersionDialog may be a
    // temporary that is gone once show() returns.
    VersionUpgradeEntity entity = m_entity;
    DialogLayer::show({.builder = [entity](const DialogHandle &) { return new UpdateVersionDialogContent(entity); },
                       .maskColor = QColor(0, 0, 0, 64),
                       .tag = QString::fromLatin1(kTag),
                       .clickMaskDismiss = false,
                       .backDismiss = false});
}

int UpdateVersionDialogContent::notesViewportHeight(const QString &notes)
{
    const TextBlock block(notes, kNotesWidth, upgradeNotesOptions());
    // Notes 40 px high still get a viewport of 60; notes of 500 get 220 and scroll.
    return std::clamp(int(std::ceil(block.height())), kNotesMinHeight, kNotesMaxHeight);
}

UpdateVersionDialogContent::UpdateVersionDialogContent(VersionUpgradeEntity entity, QWidget *parent)
    : DialogCard(kMaxWidth, parent), m_entity(std::move(entity))
{
    // Must be known before the buttons are built. A missing update type counts as 1, so it doesn't
    // force the update.
    m_forced = UpgradeUtil::urgencyOf(m_entity) == 3;
    const QString target = m_entity.targetVersion.value_or(QString()).trimmed();
    m_title = target.isEmpty() ? QStringLiteral("发现新版本") : QStringLiteral("发现新版本 v") + target;
    const QString notes = m_entity.updateMessage.value_or(QString()).trimmed();
    m_notes = notes.isEmpty() ? QStringLiteral("有新的版本") : notes;

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    m_close = new DialogCloseButton(34, [this] { closeUnlessForced(); }, kRadius);
    top->addWidget(m_close);
    layout->addLayout(top);

    // The upgrade's title comes from the service: shown as plain text.
    auto *title = PlainTextLabel::create(QString(), ThemeUtil::uiFont(16, QFont::Medium), ThemeUtil::titleColor());
    title->setObjectName(QStringLiteral("updateVersionTitle"));
    // Just the label is cut; m_title keeps the full text for titleText(). The width comes from the
    // label's own font, so the font has to be set first.
    title->setText(title->fontMetrics().elidedText(m_title, Qt::ElideRight, kNotesWidth));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(14);

    m_notesScroll = new QScrollArea;
    m_notesScroll->setFrameShape(QFrame::NoFrame);
    m_notesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notesScroll->setAutoFillBackground(false);
    m_notesScroll->viewport()->setAutoFillBackground(false);
    auto *notesText = new UpgradeNotesText(m_notes);
    m_notesScroll->setWidget(notesText);
    notesText->setAutoFillBackground(false); // setWidget turns it on
    m_notesScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_notesScroll->setFixedSize(kNotesWidth + 12, notesViewportHeight(m_notes));
    layout->addWidget(m_notesScroll, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(30, 0, 30, 20);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // When forced, m_cancel stays null. The close button is still created, but its click ends in
    // closeUnlessForced(), which then does nothing.
    if (!m_forced) {
        auto *cancel = StandardDialogButton::cancel([this] { closeUnlessForced(); });
        m_cancel = cancel;
        buttons->addWidget(cancel);
    }
    auto *confirmButton = StandardDialogButton::confirm([this] { confirm(); }, QStringLiteral("立即更新"));
    m_confirm = confirmButton;
    buttons->addWidget(confirmButton);
    layout->addLayout(buttons);

    const int m = shadowMargin();
    // The limits apply to the card without its shadow, so the margins come off the size hint and
    // are added back afterwards. With a margin of 20, a hint of 500 gives 460, clamped to 400, and
    // a widget 440 high. The layout must be complete by now, or the hint is too small.
    const int height = std::clamp(layout->sizeHint().height() - 2 * m, kMinHeight, kMaxHeight);
    setFixedSize(kMaxWidth + 2 * m, height + 2 * m);
}

void UpdateVersionDialogContent::closeUnlessForced()
{
    if (m_forced) return;
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(UpdateVersionDialog::kTag)),
                        QStringLiteral("UpdateVersionDialog.close"));
}

void UpdateVersionDialogContent::confirm()
{
    const QString address = m_entity.downloadUrl.value_or(QString()).trimmed();
    // Strict mode makes a malformed address invalid where the default mode would try to repair it.
    const QUrl url(address, QUrl::StrictMode);
    // Only a web address goes to the browser; anything else is a wrong address.
    const bool usable = !address.isEmpty() && AppJumpUtil::isWebAddress(url);
    // Dismissal may begin here, so the address and its check were put into locals first and
    // nothing below reads a member. A forced dialog stays open, and the user can press the button
    // again.
    closeUnlessForced();
    if (!usable) {
        upgradeToast(QStringLiteral("下载地址错误"));
        return;
    }
    // If the browser does not open, the trimmed address goes to the clipboard so that the user can
    // paste it.
    if (!AppJumpUtil::openWebAddress(url)) {
        if (auto *clipboard = QGuiApplication::clipboard()) clipboard->setText(address);
        upgradeToast(QStringLiteral("无法打开浏览器，已经拷贝下载地址"));
    }
}
