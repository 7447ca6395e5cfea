/*
 * Draws the speech panel from a SpeechSession and sends the user's taps back to it. The header is
 * built once; everything below it is thrown away and built anew by rebuild() whenever the session
 * reports a change, the voice list is expanded or collapsed, or the height crosses the limit for
 * the wide layout. Rows and groups are therefore snapshots that take their state in the
 * constructor, and what must outlast a rebuild lives in the panel or the session. Asynchronous
 * session work goes through SpeechPanel::run(), which turns exceptions into a toast. Callbacks
 * hold the panel by QPointer and the session by weak_ptr, since either may be gone when they fire.
 */
#include "pages/book/speech/speech_panel.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/analytics/behavior_record.h"
#include "data/speech/speech_download.h"
#include "data/speech/speech_download_status.h"
#include "data/speech/speech_download_store.h"
#include "pages/book/speech/speech_action.h"
#include "pages/book/speech/speech_help_dialog.h"
#include "pages/book/speech/speech_playback_controls.h"
#include "pages/book/speech/speech_session.h"
#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/analytics/behavior_scope.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Plain text is set explicitly because a QLabel otherwise guesses, and a voice name or error
// message that looks like HTML would be rendered as markup. The colour goes into the label's
// palette once and does not follow a later theme change by itself.
QLabel *textLabel(const QString &text, int size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(ThemeUtil::uiFont(size, weight));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

// A square icon button with a hover background (the header's help and close buttons).
class HeaderIconButton final : public QAbstractButton {
public:
    // The box is the click area and the icon is centred in it: a 12 px icon in 35 × 35 starts at
    // 11.5, 11.5. The label serves both as tooltip and as accessible name, as the button shows no
    // text. An empty callback makes a click do nothing.
    HeaderIconButton(QString icon, double iconSize, QSize box, QString label, std::function<void()> onTap, QWidget *parent)
        : QAbstractButton(parent), m_icon(std::move(icon)), m_iconSize(iconSize)
    {
        setFixedSize(box);
        setAccessibleName(label);
        setToolTip(label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        connect(this, &QAbstractButton::clicked, this, [onTap] {
            if (onTap) onTap();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 4, 4);
            p.fillPath(path, SpeechPanelColors::current().hover);
        }
        const QRectF box((width() - m_iconSize) / 2, (height() - m_iconSize) / 2, m_iconSize, m_iconSize);
        SvgAssetWidget::paint(p, box, m_icon, m_iconSize, ThemeUtil::titleColor());
    }

private:
    QString m_icon;
    double m_iconSize;
};

// The running download's 3-pixel bar: a value, or a moving stretch without one.
class ThinProgress final : public QWidget {
public:
    // The value is fixed for the widget's life; progress moves because each rebuild creates a new
    // bar.
    ThinProgress(std::optional<double> value, QWidget *parent) : QWidget(parent), m_value(value)
    {
        setObjectName(QStringLiteral("SpeechDownloadProgress"));
        setFixedHeight(3);
    }
    std::optional<double> value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const SpeechPanelColors c = SpeechPanelColors::current();
        p.fillRect(rect(), c.divider);
        // The value is clamped so that the bar never paints past its ends: 0.25 on 200 px fills 50
        // px, 1.2 fills all 200. Without a value the accent covers the stretch from 20 % to 50 %
        // of the width, here 40 to 100 px.
        if (m_value) p.fillRect(QRectF(0, 0, width() * std::clamp(*m_value, 0.0, 1.0), height()), c.accent);
        else p.fillRect(QRectF(width() * 0.2, 0, width() * 0.3, height()), c.accent);
    }

private:
    std::optional<double> m_value;
};

} // namespace

// ---- SpeechVoiceRow -------------------------------------------------------------------------

SpeechVoiceRow::SpeechVoiceRow(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    // The callbacks in Params decide how the row behaves: without onSelect the name is drawn in
    // the secondary colour and the row has neither hand cursor nor hover; without onPreview a hint
    // takes the button's place. The selection mark is no child widget but is drawn by paintEvent.
    setObjectName(QStringLiteral("SpeechVoiceRow"));
    setMinimumHeight(44);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(m_params.subtitle.isEmpty() ? m_params.name : m_params.name + QStringLiteral("，") + m_params.subtitle);
    setEnabled(true);
    if (m_params.onSelect) setCursor(Qt::PointingHandCursor);
    const SpeechPanelColors c = SpeechPanelColors::current();
    auto *row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_row = row;
    // The left margin keeps the texts clear of the mark, which paintEvent draws from x = 10 to x =
    // 26; the two have to be changed together.
    row->setContentsMargins(34, 6, 8, 6);
    row->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = textLabel(m_params.name, 13, m_params.selected ? QFont::Medium : QFont::Normal,
                           m_params.onSelect ? c.title : c.secondaryText, this);
    name->setObjectName(QStringLiteral("SpeechVoiceRowName"));
    name->setWordWrap(true);
    // Limits a wrapped name to two lines plus 2 px of slack: a line spacing of 17 px gives 36 px.
    // Further lines are cut off.
    name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2 + 2);
    texts->addWidget(name);
    if (!m_params.subtitle.isEmpty()) {
        auto *subtitle = textLabel(m_params.subtitle, 12, QFont::Normal, c.secondaryText, this);
        subtitle->setObjectName(QStringLiteral("SpeechVoiceRowSubtitle"));
        texts->addWidget(subtitle);
    }
    row->addLayout(texts, 1);
    if (!m_params.onPreview) {
        auto *hint = textLabel(QStringLiteral("下载后试听"), 12, QFont::Normal, c.secondaryText, this);
        hint->setObjectName(QStringLiteral("SpeechPreviewHint"));
        row->addWidget(hint, 0, Qt::AlignVCenter | Qt::AlignRight);
    } else {
        SpeechAction::Params preview;
        preview.style = SpeechActionStyle::chip;
        preview.onTap = m_params.onPreview;
        // A running preview uses the same callback as a stopped one; label and icon alone change
        // here. Whether the tap starts or stops is decided by the callback when it runs.
        preview.active = m_params.previewing;
        if (m_params.previewing) {
            preview.label = QStringLiteral("停止");
            preview.icon = QStringLiteral("assets/svgs/speech_stop.svg");
            preview.semanticLabel = QStringLiteral("停止试听") + m_params.name;
        } else {
            preview.label = QStringLiteral("试听");
            preview.icon = QStringLiteral("assets/svgs/speech_play.svg");
            preview.semanticLabel = QStringLiteral("试听") + m_params.name;
        }
        row->addWidget(new SpeechAction(preview, this), 0, Qt::AlignVCenter | Qt::AlignRight);
    }
}

bool SpeechVoiceRow::textTooLarge()
{
    // Measures the result of scaling a probe size and not the factor itself. The comparison is
    // strict, so a probe that lands exactly on the limit still counts as normal.
    return TextScale::scaled(kScaleProbePixels) > kScaleLimitPixels;
}

bool SpeechVoiceRow::stacks(int width)
{
    // Shared by the voice rows and the package groups, each passing its own width, so a group can
    // be side by side while its narrower rows are already stacked. A width of exactly kNarrowWidth
    // is not stacked.
    return width < kNarrowWidth || textTooLarge();
}

bool SpeechVoiceRow::isStacked() const
{
    return m_row && m_row->direction() == QBoxLayout::TopToBottom;
}

void SpeechVoiceRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Depends on the width and the text scale, not on the height. A stacked row grows taller, and
    // that must not flip the direction back, or the layout could swing between the two states.
    const auto direction = SpeechVoiceRow::stacks(width()) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Setting a direction invalidates the layout, so it is set only when it really changes.
    if (m_row && m_row->direction() != direction) m_row->setDirection(direction);
}

void SpeechVoiceRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SpeechPanelColors c = SpeechPanelColors::current();
    QColor bg = Qt::transparent;
    // Selection wins over hover: a selected row keeps its colour under the pointer.
    if (m_params.selected) bg = c.selected;
    else if (m_hover && m_params.onSelect) bg = c.hover;
    if (bg.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, bg);
    }
    // Centred vertically: in a 44 px row the 16 px mark runs from y = 14 to y = 30.
    const QRectF mark(10, height() / 2.0 - 8, 16, 16);
    if (m_params.selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(mark);
        SvgAssetWidget::paint(p, mark, QStringLiteral("assets/svgs/check_mark.svg"), 10, Qt::white);
    } else {
        p.setPen(QPen(c.mutedText, 1.2));
        p.setBrush(Qt::NoBrush);
        // The inset is half the 1.2 px pen, which straddles the path; with it the outline stays
        // within the same 16 px circle as the filled mark.
        p.drawEllipse(mark.adjusted(0.6, 0.6, -0.6, -0.6));
    }
}

void SpeechVoiceRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Selects on release, and only if the pointer is still over the row, so a press can be called
    // off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_params.onSelect) {
        // A selection can change the session and so lead to a rebuild that discards this row. The
        // local copy keeps the callback alive while it runs, and nothing touches the row
        // afterwards.
        auto select = m_params.onSelect;
        select();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SpeechVoiceRow::enterEvent(QEnterEvent *event)
{
    // paintEvent reads this flag, so each change of it needs an update() to become visible.
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void SpeechVoiceRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

// ---- SpeechDownloadSummary ------------------------------------------------------------------

SpeechDownloadSummary::SpeechDownloadSummary(std::shared_ptr<SpeechDownload> download, QString title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SpeechDownloadSummary"));
    std::optional<SpeechDownloadStatus> status = download ? download->activeStatus() : std::nullopt;
    // Something is shown only while a download is busy and has an active status. Otherwise the
    // widget stays in the layout with no height, and m_detail and m_empty keep their initial
    // values.
    if (!download || !download->busy || !status) {
        setFixedHeight(0);
        return;
    }
    m_empty = false;
    // Filled in the transferring phase alone; in the others the bar has no fraction to show and
    // draws its fixed stretch.
    std::optional<double> value;
    switch (status->phase) {
    case SpeechDownloadPhase::confirming: m_detail = QStringLiteral("准备下载…"); break;
    case SpeechDownloadPhase::transferring:
        // The percentage is rounded down, so 100% does not appear early: a progress of 0.999 reads
        // 99%.
        m_detail = SpeechDownloadStatus::size(status->receivedBytes) + QStringLiteral(" / ") +
                   SpeechDownloadStatus::size(status->totalBytes) + QStringLiteral(" · ") +
                   QString::number(int(std::floor(status->progress() * 100))) + QLatin1Char('%');
        value = status->progress();
        break;
    case SpeechDownloadPhase::installing: m_detail = QStringLiteral("校验并安装…"); break;
    case SpeechDownloadPhase::finishing: m_detail = QStringLiteral("完成安装…"); break;
    case SpeechDownloadPhase::pausing: m_detail = QStringLiteral("暂停中…"); break;
    default: m_detail = status->detail(); break;
    }
    const SpeechPanelColors c = SpeechPanelColors::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = textLabel(title, 12, QFont::Normal, c.title, this);
    titleLabel->setObjectName(QStringLiteral("SpeechDownloadTitle"));
    // With its width hint ignored, a long package name is cut off and does not force the panel
    // wider.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(titleLabel);
    auto *detail = textLabel(m_detail, 12, QFont::Normal, c.secondaryText, this);
    detail->setObjectName(QStringLiteral("SpeechDownloadDetail"));
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    if (download->canPause()) {
        // The button must not keep the download alive; a tap after it has gone does nothing.
        std::weak_ptr<SpeechDownload> weak = download;
        row->addWidget(new SpeechAction({QStringLiteral("暂停"),
                                         [weak] {
                                             if (auto d = weak.lock()) d->pause();
                                         },
                                         SpeechActionStyle::text, QStringLiteral("暂停音色包下载")},
                                        this),
                       0, Qt::AlignVCenter);
    }
    column->addLayout(row);
    column->addWidget(new ThinProgress(value, this));
}

// ---- SpeechPackageGroup ---------------------------------------------------------------------

SpeechPackageGroup::SpeechPackageGroup(std::shared_ptr<SpeechSession> session, SpeechPackageEntity package,
                                       std::function<void(std::function<QCoro::Task<>()>)> run,
                                       std::function<void()> onDownload, std::function<void()> onRemove,
                                       std::function<void()> onEndTask, QWidget *parent)
    : QWidget(parent), m_key(QString::number(package.id) + QLatin1Char(':') + package.sha256)
{
    // m_key joins id and sha256, so a package with an unchanged id but a new sha256 gets a
    // different key. All flags below are read once, here; a new state arrives with a new group.
    // The raw download pointer is used inside this constructor only and is not captured by a
    // callback.
    setObjectName(QStringLiteral("SpeechPackageGroup"));
    const SpeechPanelColors c = SpeechPanelColors::current();
    const SpeechDownload *download = session->download.get();
    // Installed packages are looked up by sha256, tasks and statuses by id. A package whose sha256
    // has changed under the same id thus counts as not downloaded, while its task is still found.
    // Without a download object all four flags are false.
    const bool installed = download && download->installed.contains(package.sha256);
    const bool hasTask = download && download->tasks.count(package.id) > 0;
    const bool busy = download && download->busy;
    const bool active = busy && download->activePackageId == package.id;
    std::optional<SpeechDownloadStatus> status;
    if (download)
        if (auto it = download->statuses.find(package.id); it != download->statuses.end()) status = it->second;
    // Disabled voices get no row and are left out of the number in the package note: five voices
    // with one disabled read as 4.
    QList<SpeechVoiceEntity> voices;
    for (const SpeechVoiceEntity &voice : package.voices)
        if (voice.enabled) voices << voice;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    // Captures by reference, which works because it is called only before this constructor
    // returns.
    auto note = [&](const QString &text, const QString &name) {
        auto *l = textLabel(text, 12, QFont::Normal, c.secondaryText, this);
        l->setObjectName(name);
        l->setWordWrap(true);
        return l;
    };

    auto *head = new QBoxLayout(QBoxLayout::LeftToRight);
    m_head = head;
    head->setContentsMargins(16, 0, 12, 0);
    auto *headTexts = new QVBoxLayout;
    headTexts->setSpacing(2);
    auto *name = textLabel(package.name, 13, QFont::Medium, c.title, this);
    name->setObjectName(QStringLiteral("SpeechPackageName"));
    headTexts->addWidget(name);
    headTexts->addWidget(note(QString::number(voices.size()) + QStringLiteral(" 个音色 · ") +
                                  (installed ? QStringLiteral("已下载") : SpeechDownloadStatus::size(package.sizeBytes)),
                              QStringLiteral("SpeechPackageNote")));
    head->addLayout(headTexts, 1);
    // The package being downloaded has no button here; pausing it is offered in the
    // SpeechDownloadSummary above the list.
    if (!active) {
        SpeechAction::Params action;
        if (installed) {
            // An empty callback shows the action disabled. While any package is downloading, the
            // others can be neither removed nor downloaded, so with A in progress, B shows its
            // button greyed out. An incompatible package cannot be downloaded either, but one
            // already installed can still be removed.
            action = {QStringLiteral("移除"), busy ? std::function<void()>() : onRemove, SpeechActionStyle::text,
                      QStringLiteral("移除") + package.name};
        } else {
            action = {hasTask ? QStringLiteral("继续下载") : QStringLiteral("下载"),
                      !busy && package.compatible ? onDownload : std::function<void()>(), SpeechActionStyle::chip};
        }
        auto *button = new SpeechAction(action, this);
        button->setObjectName(QStringLiteral("SpeechPackageAction"));
        head->addWidget(button, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
    column->addLayout(head);

    auto *notes = new QVBoxLayout;
    notes->setContentsMargins(16, 0, 12, 0);
    notes->setSpacing(2);
    // An installed package gets none of these notes, even if it is marked incompatible or still
    // has a task or a failed status.
    if (!package.compatible && !installed) notes->addWidget(note(QStringLiteral("需更新客户端"), QStringLiteral("SpeechPackageIncompatible")));
    if (!active && !installed && status && status->phase == SpeechDownloadPhase::failed)
        notes->addWidget(note(status->message, QStringLiteral("SpeechPackageFailure")));
    if (!active && !installed && hasTask) {
        auto *taskRow = new QHBoxLayout;
        // No status, or one with 0 bytes received, reads as unfinished; from the first byte on,
        // the received size is shown.
        const QString taskText = !status || status->receivedBytes < 1
                                     ? QStringLiteral("未完成")
                                     : QStringLiteral("已下载 ") + SpeechDownloadStatus::size(status->receivedBytes);
        taskRow->addWidget(note(taskText, QStringLiteral("SpeechPackageTask")), 1);
        auto *end = new SpeechAction({QStringLiteral("结束任务"), busy ? std::function<void()>() : onEndTask,
                                      SpeechActionStyle::text},
                                     this);
        end->setObjectName(QStringLiteral("SpeechEndTask"));
        taskRow->addWidget(end);
        notes->addLayout(taskRow);
    }
    column->addLayout(notes);

    // The row callbacks hold the session weakly, so a row waiting for deletion does not prolong
    // its life. Package and voice are captured by value because the loop variables and the
    // constructor's arguments are gone by the time of a tap.
    std::weak_ptr<SpeechSession> weak = session;
    for (const SpeechVoiceEntity &voice : voices) {
        const QString id = SpeechSession::localVoiceId(package, voice);
        SpeechVoiceRow::Params row;
        row.name = voice.name;
        row.selected = session->voiceId == id;
        row.previewing = session->previewVoiceId == id;
        // A voice can be chosen only once its package is installed. Preview is a separate question
        // that canPreviewLocal() answers.
        if (installed) {
            row.onSelect = [run, weak, package, voice] {
                run([weak, package, voice]() -> QCoro::Task<> {
                    if (auto s = weak.lock()) co_await s->selectLocal(package, voice);
                });
            };
        }
        if (session->canPreviewLocal(package, voice)) {
            row.onPreview = [run, weak, package, voice, id] {
                auto s = weak.lock();
                if (!s) return;
                // Read at the time of the tap and not when the row was built, since another
                // preview may have started or this one ended since then. The decision is then
                // passed on, so a later change of previewVoiceId does not turn a stop into a
                // start.
                const bool stopping = s->previewVoiceId == id;
                run([weak, package, voice, stopping]() -> QCoro::Task<> {
                    // Locked again because the session may have gone since the tap. From here the
                    // strong reference in the coroutine keeps it alive until the awaited call
                    // ends.
                    auto x = weak.lock();
                    if (!x) co_return;
                    if (stopping) co_await x->stopPreview();
                    else co_await x->previewLocal(package, voice);
                });
            };
        }
        auto *voiceRow = new SpeechVoiceRow(row, this);
        auto *wrap = new QHBoxLayout;
        wrap->setContentsMargins(8, 0, 8, 0);
        wrap->addWidget(voiceRow);
        column->addLayout(wrap);
    }
}

bool SpeechPackageGroup::isStacked() const
{
    return m_head && m_head->direction() == QBoxLayout::TopToBottom;
}

void SpeechPackageGroup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A narrow group (or one with large text) puts its action under the name.
    const auto direction = SpeechVoiceRow::stacks(width()) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_head && m_head->direction() != direction) m_head->setDirection(direction);
}

// ---- SpeechPanel ----------------------------------------------------------------------------

SpeechPanel::SpeechPanel(std::shared_ptr<SpeechSession> session, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_session(std::move(session)), m_onClose(std::move(onClose))
{
    // The header and m_column stay for the panel's whole life, while m_body is replaced by each
    // rebuild. The listener is registered before the first body is built.
    setObjectName(QStringLiteral("SpeechPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("SpeechPanelContent"));
    outer->addWidget(new BehaviorPanel(BehaviorFeature::reading, m_content, this));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // Header.
    m_header = new QWidget(m_content);
    m_header->setObjectName(QStringLiteral("SpeechPanelHeader"));
    m_header->setMinimumHeight(55);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(16, 0, 8, 0);
    header->setSpacing(0);
    m_title = textLabel(QStringLiteral("语音朗读"), 15, QFont::Medium, ThemeUtil::titleColor(), m_header);
    m_title->setObjectName(QStringLiteral("SpeechPanelTitle"));
    header->addWidget(m_title);
    header->addWidget(new HeaderIconButton(QStringLiteral("assets/svgs/question_mark.svg"), 16, QSize(32, 35),
                                           QStringLiteral("朗读使用说明"), [] { SpeechHelpDialog::show(); }, m_header));
    header->addStretch(1);
    QPointer<SpeechPanel> self(this);
    header->addWidget(new HeaderIconButton(QStringLiteral("assets/svgs/close.svg"), 12, QSize(35, 35),
                                           QStringLiteral("收起朗读面板"),
                                           [self] {
                                               // Closing may destroy the panel, so nothing here
                                               // touches it after the callback.
                                               if (self && self->m_onClose) self->m_onClose();
                                           },
                                           m_header));
    m_column->addWidget(m_header);

    // The QPointer makes a late notification harmless to a destroyed panel; the destructor also
    // cancels the subscription.
    m_subscription = m_session->changes().listen([self] {
        if (self) self->rebuild();
    });
    // The panel may not have its final height yet, so the layout chosen here is provisional;
    // resizeEvent rebuilds if the real height calls for the other one.
    rebuild();
}

SpeechPanel::~SpeechPanel()
{
    // Cancelled first, so that no change of the session rebuilds the panel while it is being taken
    // down. The dialogs dismissed next are not children of the panel and would otherwise stay open
    // after it; they are found by their tags.
    m_subscription.cancel();
    SpeechHelpDialog::close();
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpeechPlaybackControls::kSpeedTag)),
                        QStringLiteral("SpeechPanel.dispose"));
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(kConfirmTag)), QStringLiteral("SpeechPanel.dispose"));
}

bool SpeechPanel::wantsWide() const
{
    // Uses size hints and not actual heights, because a body just created has not been laid out
    // yet. With a header hint of 40 px and a summary hint of 60 px, a panel of 600 px leaves 500
    // px to compare with kWideAreaHeight.
    const int headerHeight = m_header ? m_header->sizeHint().height() : 55;
    int summaryHeight = 0;
    if (m_body)
        if (auto *summary = m_body->findChild<SpeechDownloadSummary *>()) summaryHeight = summary->sizeHint().height();
    // Text scaled so far that 14 px exceeds 20 px leaves too little room for the list.
    return height() - headerHeight - summaryHeight >= kWideAreaHeight && !SpeechVoiceRow::textTooLarge();
}

void SpeechPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the height crosses the limit. Dragging the window within one layout keeps
    // the existing widgets.
    if (wantsWide() != m_wide) rebuild();
}

QLabel *SpeechPanel::note(const QString &text, QWidget *parent)
{
    auto *l = textLabel(text, 12, QFont::Normal, SpeechPanelColors::current().secondaryText, parent);
    l->setObjectName(QStringLiteral("SpeechNote"));
    l->setWordWrap(true);
    l->setContentsMargins(16, 2, 16, 2);
    return l;
}

QWidget *SpeechPanel::sectionTitle(const QString &title, const QString &noteText, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 12, 16, 6);
    auto *t = textLabel(title, 13, QFont::Medium, ThemeUtil::titleColor(), box);
    t->setObjectName(QStringLiteral("SpeechSectionTitle"));
    row->addWidget(t);
    row->addStretch(1);
    // An empty note adds no label, so the title stands alone.
    if (!noteText.isEmpty())
        row->addWidget(textLabel(noteText, 12, QFont::Normal, SpeechPanelColors::current().secondaryText, box));
    return box;
}

QWidget *SpeechPanel::voiceGroups()
{
    // Returned without a parent: the caller has to place it in the scroll area or in a layout,
    // which then owns it.
    auto *groups = new QWidget;
    groups->setObjectName(QStringLiteral("SpeechVoiceGroups"));
    auto *column = new QVBoxLayout(groups);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(2);
    SpeechSession &s = *m_session;
    std::weak_ptr<SpeechSession> weak = m_session;
    QPointer<SpeechPanel> self(this);
    auto runner = [self](std::function<QCoro::Task<>()> action) {
        if (self) self->run(std::move(action));
    };

    column->addWidget(sectionTitle(QStringLiteral("系统音色"), QStringLiteral("免费"), groups));
    // Collapsed, at most four voices are shown: with seven there are four rows and a toggle that
    // names 7, with three there are three rows and no toggle. The flag is a member of the panel,
    // as a local one would be lost at the next rebuild.
    const int shown = m_showAllSystemVoices ? int(s.systemVoices.size()) : std::min(4, int(s.systemVoices.size()));
    if (s.systemVoices.isEmpty()) column->addWidget(note(QStringLiteral("暂无可用中文音色"), groups));
    for (int i = 0; i < shown; ++i) {
        // A copy, because the callbacks capture it and may run after the session's list has
        // changed.
        const SystemSpeechVoice voice = s.systemVoices.at(i);
        const QString id = SpeechSession::systemVoiceId(voice);
        SpeechVoiceRow::Params row;
        row.name = voice.name();
        row.subtitle = voice.languageLabel();
        row.selected = s.voiceId == id;
        row.previewing = s.previewVoiceId == id;
        row.onSelect = [runner, weak, voice] {
            runner([weak, voice]() -> QCoro::Task<> {
                if (auto x = weak.lock()) co_await x->selectSystem(voice);
            });
        };
        row.onPreview = [runner, weak, voice, id] {
            auto x = weak.lock();
            if (!x) return;
            // As in the package rows, the tap itself decides between stop and start, not the state
            // at build time.
            const bool stopping = x->previewVoiceId == id;
            runner([weak, voice, stopping]() -> QCoro::Task<> {
                auto y = weak.lock();
                if (!y) co_return;
                if (stopping) co_await y->stopPreview();
                else co_await y->previewSystem(voice);
            });
        };
        auto *wrap = new QHBoxLayout;
        wrap->setContentsMargins(8, 0, 8, 0);
        wrap->addWidget(new SpeechVoiceRow(row, groups));
        column->addLayout(wrap);
    }
    if (s.systemVoices.size() > 4) {
        const QString label = m_showAllSystemVoices
                                  ? QStringLiteral("收起音色")
                                  : QStringLiteral("展开全部（") + QString::number(s.systemVoices.size()) + QStringLiteral("）");
        auto *toggle = new SpeechAction({label,
                                         [self] {
                                             if (!self) return;
                                             self->m_showAllSystemVoices = !self->m_showAllSystemVoices;
                                             // This deletes the toggle that is being clicked,
                                             // which works because rebuild() defers the deletion
                                             // of the old body.
                                             self->rebuild();
                                         },
                                         SpeechActionStyle::text},
                                        groups);
        toggle->setObjectName(QStringLiteral("SpeechExpandVoices"));
        auto *wrap = new QHBoxLayout;
        wrap->setContentsMargins(13, 0, 16, 0);
        wrap->addWidget(toggle);
        wrap->addStretch(1);
        column->addLayout(wrap);
    }

    auto *line = new QWidget(groups);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, SpeechPanelColors::current().divider);
    line->setPalette(linePalette);
    auto *lineWrap = new QHBoxLayout;
    lineWrap->setContentsMargins(16, 10, 16, 0);
    lineWrap->addWidget(line);
    column->addLayout(lineWrap);
    column->addWidget(sectionTitle(QStringLiteral("Sorvantine音色"), QString(), groups));

    const QList<SpeechPackageEntity> packages = s.packages();
    if (packages.isEmpty()) column->addWidget(note(QStringLiteral("暂无音色包"), groups));
    for (const SpeechPackageEntity &package : packages) {
        auto onDownload = [self, package] {
            if (self) self->download(package);
        };
        // Removing a package and ending a task both ask first: confirm() keeps the action and runs
        // it only after consent. A download starts without a question.
        auto onRemove = [self, weak, package] {
            if (!self) return;
            self->confirm(QStringLiteral("移除音色包"), QStringLiteral("确认移除“") + package.name + QStringLiteral("”？"),
                          [weak, package]() -> QCoro::Task<> {
                              if (auto x = weak.lock()) co_await x->removePackage(package);
                          },
                          QStringLiteral("移除"));
        };
        auto onEndTask = [self, weak, package] {
            if (!self) return;
            self->confirm(QStringLiteral("结束下载任务"), QStringLiteral("将删除本机续传记录和临时文件"),
                          [weak, id = package.id]() -> QCoro::Task<> {
                              // forgetTask() is an ordinary call, wrapped in a coroutine to fit
                              // the type confirm() expects. The co_return is what makes the lambda
                              // a coroutine, and through it an exception reaches the handler in
                              // run().
                              if (auto x = weak.lock(); x && x->download) x->download->forgetTask(id);
                              co_return;
                          },
                          QStringLiteral("结束任务"));
        };
        column->addWidget(new SpeechPackageGroup(m_session, package, runner, onDownload, onRemove, onEndTask, groups));
    }
    if (s.download && s.download->tasksUnreadable) column->addWidget(note(s.download->message, groups));
    column->addStretch(1);
    return groups;
}

void SpeechPanel::rebuild()
{
    // After the session has closed, the last body stays as it is, and m_wide with it.
    if (m_session->closed) return;
    // The old body may be handling the tap that caused this change: it goes once that
    // event has returned.
    if (m_body) {
        m_body->hide();
        // Taking the parent away removes the old body from m_column at once, so it does not share
        // the space with the new one while it waits for deletion.
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = new QWidget(m_content);
    m_body->setObjectName(QStringLiteral("SpeechPanelBody"));
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The general title remains if no download is active or its id is not in the package list.
    QString title = QStringLiteral("音色包");
    if (m_session->download && m_session->download->activePackageId) {
        for (const SpeechPackageEntity &package : m_session->packages())
            if (package.id == *m_session->download->activePackageId) {
                title = package.name;
                break;
            }
    }
    column->addWidget(new SpeechDownloadSummary(m_session->download, title, m_body));
    // Has to come after the summary was added: wantsWide() looks for it in m_body and subtracts
    // its height. Asked earlier, it would ignore the space the summary takes.
    m_wide = wantsWide();

    QPointer<SpeechPanel> self(this);
    auto runner = [self](std::function<QCoro::Task<>()> action) {
        if (self) self->run(std::move(action));
    };
    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("SpeechPanelScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // With enough height the voices scroll and the playback controls stay fixed below them.
    // Otherwise the controls come first and scroll together with the voices, so that a low panel
    // can still reach everything.
    if (m_wide) {
        QWidget *groups = voiceGroups();
        groups->setAutoFillBackground(false);
        scroll->setWidget(groups);
        column->addWidget(scroll, 1);
        column->addWidget(new SpeechPlaybackControls(m_session, runner, m_body));
    } else {
        auto *list = new QWidget;
        auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(0);
        listColumn->addWidget(new SpeechPlaybackControls(m_session, runner, list));
        listColumn->addWidget(voiceGroups());
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
    m_column->addWidget(m_body, 1);
    // Creating a child under a parent that is already visible does not show it, and most rebuilds
    // happen while the panel is on screen.
    m_body->show();
}

void SpeechPanel::run(Action action)
{
    struct Runner {
        // The action is taken by value for a reason: a lambda coroutine reads its captures from
        // the lambda object, which must live until the coroutine ends. Here it lives in this frame
        // for the whole co_await. The panel may disappear meanwhile, so it is held by QPointer;
        // the session is held strongly, as its accountSession is read after the await.
        static QCoro::Task<> go(QPointer<SpeechPanel> panel, std::shared_ptr<SpeechSession> session, Action action)
        {
            try {
                co_await action();
            } catch (...) {
                const auto error = std::current_exception();
                // The error is shown only if the panel still exists and is visible and the account
                // session is the one the speech session was made for. Otherwise it is dropped, so
                // a failure from an earlier login does not appear in the next one.
                if (panel && panel->isVisible() && Account::instance().sessionGeneration() == session->accountSession)
                    core::spawnDetached(HUDUtil::showToast(SpeechDownloadStore::safeError(error)),
                                        QStringLiteral("SpeechPanel.run"));
            }
        }
    };
    core::spawnDetached(Runner::go(QPointer<SpeechPanel>(this), m_session, std::move(action)),
                        QStringLiteral("SpeechPanel.run"));
}

void SpeechPanel::confirm(const QString &title, const QString &message, Action action, const QString &confirmLabel)
{
    QPointer<SpeechPanel> self(this);
    std::weak_ptr<SpeechSession> weak = m_session;
    CustomAlertDialog dialog;
    dialog.title = title;
    dialog.content = message;
    dialog.cancelText = QStringLiteral("取消");
    dialog.confirmText = confirmLabel;
    // A click beside the question does not close it; the user has to answer.
    dialog.clickMaskDismiss = false;
    dialog.tag = QString::fromLatin1(kConfirmTag);
    dialog.onConfirm = [self, weak, action] {
        auto session = weak.lock();
        // Time passes between question and answer, so everything is checked again: panel present
        // and visible, session alive and still authorized. If one of these fails, the confirmation
        // has no effect.
        if (!self || !self->isVisible() || !session || !session->authorized()) return;
        self->run(action);
    };
    dialog.show();
}

void SpeechPanel::download(SpeechPackageEntity package)
{
    std::weak_ptr<SpeechSession> weak = m_session;
    run([weak, package]() -> QCoro::Task<> {
        // The strong references in the coroutine keep session and download alive until the
        // transfer ends, even if the panel is closed before that. The package is captured by value
        // for the same reason, as the group it came from is replaced at the next rebuild.
        auto s = weak.lock();
        if (!s || !s->download) co_return;
        auto download = s->download;
        co_await download->download(package);
    });
}
