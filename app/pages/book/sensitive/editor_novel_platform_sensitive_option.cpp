#include "pages/book/sensitive/editor_novel_platform_sensitive_option.h"

#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/svg_asset_widget.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kSensitiveRowHeight = 36;
constexpr int kSensitiveBoxSize = 16;

// The question mark beside the platform row, a button of its own for assistive technology.
class NovelPlatformHelpButton final : public QWidget {
public:
    explicit NovelPlatformHelpButton(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("novelPlatformSensitiveHelp"));
        setAccessibleName(QStringLiteral("网络小说平台违禁词说明"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        SvgAssetWidget::paint(p, QRectF(rect()).adjusted(2, 2, -2, -2), QStringLiteral("assets/svgs/question_mark.svg"), 16,
                              ThemeUtil::mutedTextColor());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            EditorNovelPlatformSensitiveOption::showHelp();
    }
};

} // namespace

SensitiveCheckRow::SensitiveCheckRow(const QString &label, std::function<void(bool)> toggle, QWidget *parent)
    : QWidget(parent), m_label(label), m_toggle(std::move(toggle))
{
    setFixedHeight(kSensitiveRowHeight);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
}

void SensitiveCheckRow::setChecked(bool checked)
{
    if (m_checked == checked) return;
    m_checked = checked;
    update();
}

void SensitiveCheckRow::click()
{
    if (m_toggle) m_toggle(!m_checked);
}

void SensitiveCheckRow::paintRow(QPainter &p, const QRect &rect, const QString &label, bool checked)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect.left(), rect.top() + (rect.height() - kSensitiveBoxSize) / 2.0, kSensitiveBoxSize, kSensitiveBoxSize);
    SvgAssetWidget::paint(p, box,
                          checked ? QStringLiteral("assets/svgs/checkbox_fill.svg")
                                  : QStringLiteral("assets/svgs/checkbox_stroke.svg"),
                          kSensitiveBoxSize, checked ? QColor(0xFF0099FF) : ThemeUtil::mutedTextColor());
    p.setFont(ThemeUtil::uiFont(14));
    p.setPen(ThemeUtil::titleColor());
    p.drawText(rect.adjusted(kSensitiveBoxSize + 8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
}

void SensitiveCheckRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRow(p, rect(), m_label, m_checked);
}

void SensitiveCheckRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

EditorNovelPlatformSensitiveOption::EditorNovelPlatformSensitiveOption(std::function<void(bool)> toggle, QWidget *parent)
    : QWidget(parent), m_toggle(std::move(toggle))
{
    setFixedHeight(kSensitiveRowHeight);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("网络小说平台违禁词"));
    auto *help = new NovelPlatformHelpButton(this);
    help->move(helpRect().topLeft());
}

void EditorNovelPlatformSensitiveOption::setChecked(bool checked)
{
    if (m_checked == checked) return;
    m_checked = checked;
    update();
}

void EditorNovelPlatformSensitiveOption::click()
{
    if (m_toggle) m_toggle(!m_checked);
}

QRect EditorNovelPlatformSensitiveOption::helpRect() const
{
    const QFontMetrics metrics(ThemeUtil::uiFont(14));
    const int x = kSensitiveBoxSize + 8 + metrics.horizontalAdvance(QStringLiteral("网络小说平台违禁词")) + 6;
    return QRect(x, (height() - 20) / 2, 20, 20);
}

void EditorNovelPlatformSensitiveOption::showHelp()
{
    CustomAlertDialog{.title = QStringLiteral("网络小说平台违禁词"),
                      .content = QStringLiteral("起点、番茄、飞卢、七猫、晋江、长佩、纵横、咪咕、知乎、LOFTER平台违禁词专属检测。\n\n"
                                                "词库较大，实时检测可能导致低端设备卡顿。建议仅在需要检查时开启，检查完成后关闭，避免在码字过程中长期开启。"),
                      .confirmText = QStringLiteral("知道了"),
                      .clickMaskDismiss = true,
                      .tag = QString::fromLatin1(kHelpTag)}
        .show();
}

void EditorNovelPlatformSensitiveOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    SensitiveCheckRow::paintRow(p, rect(), QStringLiteral("网络小说平台违禁词"), m_checked);
}

void EditorNovelPlatformSensitiveOption::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    click();
}
