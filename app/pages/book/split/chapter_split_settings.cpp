/*
 * Builds the settings panel of a chapter split and keeps it in step with the shared logic object,
 * which holds the draft mode, numbers and heading switch. User input goes into that draft through
 * changeDraft(), and refresh() copies the draft back into the widgets, also whenever the logic
 * reports a change. The preview is regenerated only from generate(), which validates, asks for
 * confirmation if there are manual edits, and hands over to apply(). While the question is open or
 * the regeneration runs, two flags keep the controls disabled. Callbacks that may outlive the
 * panel check a shared alive flag first.
 */
#include "pages/book/split/chapter_split_settings.h"

#include "core/async.h"
#include "pages/book/split/chapter_split_buttons.h"
#include "pages/book/split/chapter_split_logic.h"
#include "pages/book/split/chapter_split_view_util.h"
#include "utils/theme_util.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/custom_switch.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/input_filter_validator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace chapter_split_view;

namespace {

QLabel *label(const QString &text, int size, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(ThemeUtil::uiFont(size));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

// A row that wraps its items onto further lines when they do not fit.
class WrapRow : public QWidget {
public:
    WrapRow(int spacing, int lineSpacing, QWidget *parent) : QWidget(parent), m_spacing(spacing), m_lineSpacing(lineSpacing) {}
    void add(QWidget *item)
    {
        item->setParent(this);
        m_items.append(item);
    }
    // The row has no QLayout of its own, so this and heightForWidth() are how the surrounding
    // column learns that a narrower row needs more height.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // 400 is only a preferred width for the hint; the height actually needed comes from
    // heightForWidth().
    QSize sizeHint() const override { return {400, place(400, false)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }
    bool event(QEvent *e) override
    {
        // Handles items that change size or visibility while the row keeps its width, when no
        // resize event would come. The parent is told that the height may differ, then the items
        // are placed again.
        if (e->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place(width(), true);
        }
        return QWidget::event(e);
    }

private:
    // Lays the items out in lines, each item centred on its line; gives the height.
    int place(int width, bool apply) const
    {
        QList<QList<QWidget *>> lines(1);
        QList<int> heights(1, 0);
        int x = 0;
        for (QWidget *item : m_items) {
            // Hidden items take neither width nor spacing. isHidden() is used because isVisible()
            // is also false for every item while the window itself is not shown yet, which would
            // measure the row as empty.
            if (item->isHidden()) continue;
            const QSize size = item->sizeHint();
            // x already includes the spacing after the previous item. At width 400 and spacing 20,
            // a 200 wide item leaves x at 220, so a 180 wide item still fits and a 181 wide one
            // wraps. The x > 0 test keeps an item wider than the row from opening a blank line
            // before itself.
            if (x > 0 && x + size.width() > width) {
                lines.append(QList<QWidget *>());
                heights.append(0);
                x = 0;
            }
            lines.last().append(item);
            heights.last() = std::max(heights.last(), size.height());
            x += size.width() + m_spacing;
        }
        int y = 0;
        for (qsizetype l = 0; l < lines.size(); ++l) {
            int left = 0;
            for (QWidget *item : lines[l]) {
                const QSize size = item->sizeHint();
                // A 32 high field on a 34 high line is set 1 pixel down.
                if (apply) item->setGeometry(left, y + (heights[l] - size.height()) / 2, size.width(), size.height());
                left += size.width() + m_spacing;
            }
            y += heights[l] + (l + 1 < lines.size() ? m_lineSpacing : 0);
        }
        return y;
    }
    int m_spacing;
    int m_lineSpacing;
    QList<QWidget *> m_items;
};

// Builds title, number field and optional suffix as one box, so that a WrapRow never breaks a line
// between them. The field itself is handed back through `field`; the caller keeps both pointers,
// as the box is what gets hidden and the field is what gets read.
QWidget *numberField(const QString &title, const QString &suffix, CenteredSingleLineTextField **field,
                     std::function<void(const QString &)> onChanged, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(label(title, 13, ThemeUtil::titleColor(), box));
    row->addSpacing(8);
    CenteredSingleLineTextField::Params params;
    params.height = 32;
    params.fontSize = 13;
    params.textInputType = TextInputType::Number;
    params.border = BoxBorder{ThemeUtil::containerSeparatorColor(), 1};
    // The second filter returns the old text when an edit would exceed six characters, so the
    // whole edit is refused and not cut: a seventh digit after 123456 leaves 123456.
    params.inputFormatters = {InputFilterValidator::digitsOnly(),
                              [](const QString &before, const QString &after) { return after.size() > 6 ? before : after; }};
    params.onChanged = std::move(onChanged);
    *field = new CenteredSingleLineTextField(params, box);
    (*field)->setFixedSize(82, 32);
    row->addWidget(*field);
    if (!suffix.isEmpty()) {
        row->addSpacing(5);
        row->addWidget(label(suffix, 13, ThemeUtil::titleColor(), box));
    }
    box->setFixedSize(box->sizeHint());
    return box;
}

} // namespace

ChapterSplitSettings::ChapterSplitSettings(std::shared_ptr<ChapterSplitLogic> logic, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 12);
    column->setSpacing(0);

    auto *modes = new WrapRow(4, 4, this);
    QLabel *modeTitle = label(QStringLiteral("拆分方式"), 13, ThemeUtil::mutedTextColor(), modes);
    // As tall as the buttons beside it, so the words share one line.
    modeTitle->setFixedHeight(34);
    modeTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    modes->add(modeTitle);
    // The position here is the index that modeButton() takes, so 1 is the word count mode.
    // refresh() repeats the same order and must be changed along with it.
    const ChapterSplitMode all[3] = {ChapterSplitMode::headings, ChapterSplitMode::wordCount, ChapterSplitMode::manual};
    for (int i = 0; i < 3; ++i) {
        m_modes[i] = new ChapterSplitAction(chapterSplitModeLabel(all[i]), modes);
        modes->add(m_modes[i]);
    }
    column->addWidget(modes);
    column->addSpacing(10);

    auto *parameters = new WrapRow(20, 8, this);
    m_targetBox = numberField(QStringLiteral("每章约"), QStringLiteral("字"), &m_target, [this](const QString &text) {
        // Text equal to the draft is ignored. Otherwise a setText() from refresh() that reports
        // back here would clear the error message and start another refresh.
        if (m_logic->targetText() != text) changeDraft([this, text] { m_logic->setTargetText(text); });
    }, parameters);
    parameters->add(m_targetBox);
    parameters->add(numberField(QStringLiteral("起始章号"), QString(), &m_start, [this](const QString &text) {
        if (m_logic->startText() != text) changeDraft([this, text] { m_logic->setStartText(text); });
    }, parameters));
    m_switchBox = new QWidget(parameters);
    auto *switchRow = new QHBoxLayout(m_switchBox);
    switchRow->setContentsMargins(0, 4, 0, 4);
    switchRow->setSpacing(10);
    switchRow->addWidget(label(QStringLiteral("将识别标题移至章节名"), 13, ThemeUtil::titleColor(), m_switchBox));
    m_switch = new CustomSwitch({.value = true, .onChanged = [this](bool value) {
        changeDraft([this, value] { m_logic->setExtractHeadings(value); });
    }}, m_switchBox);
    switchRow->addWidget(m_switch);
    m_switchBox->setFixedSize(m_switchBox->sizeHint());
    parameters->add(m_switchBox);
    m_apply = new ChapterSplitAction(QStringLiteral("重新生成"), parameters);
    parameters->add(m_apply);
    m_discard = new ChapterSplitAction(QStringLiteral("取消修改"), parameters);
    parameters->add(m_discard);
    column->addWidget(parameters);
    column->addSpacing(8);
    m_hint = label(QString(), 12, ThemeUtil::mutedTextColor(), this);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    m_errorLabel = label(QString(), 12, ThemeUtil::errorColor(), this);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(0, 8, 0, 0);
    m_errorLabel->setAccessibleDescription(QStringLiteral("live"));
    column->addWidget(m_errorLabel);

    // Listening starts only after all widgets exist, because refresh() uses them without null
    // checks.
    m_subscription = m_logic->changes().listen([this] { refresh(); });
    refresh();
}

// The flag is cleared before the open question is dismissed, so its callbacks return without
// touching the destroyed panel. The dismissal runs detached since a destructor cannot await it.
ChapterSplitSettings::~ChapterSplitSettings()
{
    *m_alive = false;
    if (m_confirming) core::spawnDetached(DialogLayer::dismiss(confirmTag()), QStringLiteral("ChapterSplitSettings.close"));
}

// The address keeps the tags of panels that exist at the same time apart, so closing one does not
// dismiss the question of another.
QString ChapterSplitSettings::confirmTag() const
{
    return QStringLiteral("chapter-split-regenerate-") + QString::number(quintptr(this));
}

ChapterSplitAction *ChapterSplitSettings::modeButton(int mode) const
{
    return mode >= 0 && mode < 3 ? m_modes[mode] : nullptr;
}

bool ChapterSplitSettings::enabled() const
{
    return m_logic->canEdit() && !m_confirming && !m_applying;
}

// Every edit of the draft passes through here. The old error is dropped before the change runs, so
// a refresh triggered by the change itself no longer shows it.
void ChapterSplitSettings::changeDraft(const std::function<void()> &change)
{
    if (!enabled()) return;
    m_error.reset();
    change();
    refresh();
}

void ChapterSplitSettings::generate()
{
    if (!enabled()) return;
    // Validates the text in the fields. An error stops here, before any question is asked, and
    // stays visible until the next draft change or the next attempt.
    m_error = ChapterSplitLogic::validateSettings(m_logic->draftMode(), m_target->text(), m_start->text());
    if (m_error) {
        refresh();
        return;
    }
    clearFocus();
    // Without manual edits there is nothing to lose, so the question is skipped.
    if (!m_logic->edited()) {
        apply();
        return;
    }
    // Set before the dialog appears, so enabled() is false and refresh() takes the handlers off
    // the buttons while the question is open.
    m_confirming = true;
    refresh();
    auto alive = m_alive;
    auto applied = std::make_shared<bool>(false);
    CustomAlertDialog dialog;
    dialog.title = QStringLiteral("重新生成拆分预览");
    dialog.content = QStringLiteral("重新生成会重置本次手动分章、合并和改名。是否继续？");
    dialog.confirmText = QStringLiteral("重新生成");
    dialog.tag = confirmTag();
    dialog.onConfirm = [this, alive, applied] {
        // `applied` lets one dialog start at most one regeneration, even if a second confirmation
        // arrives after the first run has finished.
        if (!*alive || *applied) return;
        *applied = true;
        m_confirming = false;
        apply();
    };
    dialog.onDismiss = [this, alive] {
        if (!*alive) return;
        m_confirming = false;
        refresh();
    };
    dialog.show();
}

void ChapterSplitSettings::apply()
{
    // canEdit() is asked again because the state may have changed while the question was open.
    if (!m_logic->canEdit() || m_applying) return;
    m_applying = true;
    refresh();
    auto alive = m_alive;
    // The lambda captures nothing and takes parameters instead: they are copied into the coroutine
    // and survive suspension, while captures would vanish with the lambda when apply() returns.
    // The shared pointer also keeps the logic alive if the panel closes meanwhile.
    auto run = [](std::shared_ptr<ChapterSplitLogic> logic, std::shared_ptr<bool> alive,
                  ChapterSplitSettings *self) -> QCoro::Task<> {
        QCoro::Task<bool> regenerating = logic->regenerate();
        co_await std::move(regenerating);
        // The panel may have been destroyed during the wait, so `self` must not be used before
        // this check.
        if (!*alive) co_return;
        self->m_applying = false;
        self->refresh();
    };
    core::spawnDetached(run(m_logic, alive, this), QStringLiteral("ChapterSplitSettings.apply"));
}

void ChapterSplitSettings::refresh()
{
    const bool on = enabled();
    const ChapterSplitMode draft = m_logic->draftMode();
    const ChapterSplitMode all[3] = {ChapterSplitMode::headings, ChapterSplitMode::wordCount, ChapterSplitMode::manual};
    for (int i = 0; i < 3; ++i) {
        m_modes[i]->setSelected(all[i] == draft);
        const ChapterSplitMode mode = all[i];
        m_modes[i]->setOnPressed(on ? std::function<void()>([this, mode] {
            changeDraft([this, mode] { m_logic->changeMode(mode); });
        })
                                    : std::function<void()>());
    }
    m_targetBox->setVisible(draft == ChapterSplitMode::wordCount);
    // Text is written only when it differs, since setText() moves the cursor to the end and would
    // disturb someone typing in the middle of a number.
    if (m_target->text() != m_logic->targetText()) m_target->lineEdit()->setText(m_logic->targetText());
    if (m_start->text() != m_logic->startText()) m_start->lineEdit()->setText(m_logic->startText());
    m_target->setEnabled(on);
    m_start->setEnabled(on);
    m_switchBox->setVisible(draft == ChapterSplitMode::headings);
    m_switch->setValue(m_logic->draftExtractHeadings());
    m_switch->setEnabled(on);
    // A running generation takes precedence; after that the label tells whether the draft differs
    // from the settings in use.
    m_apply->setLabel(m_applying ? QStringLiteral("正在生成…")
                                 : m_logic->settingsChanged() ? QStringLiteral("生成预览") : QStringLiteral("重新生成"));
    m_apply->setOnPressed(on ? std::function<void()>([this] { generate(); }) : std::function<void()>());
    m_discard->setVisible(m_logic->settingsChanged());
    m_discard->setOnPressed(on ? std::function<void()>([this] {
        clearFocus();
        changeDraft([this] { m_logic->discardSettingsDraft(); });
    })
                               : std::function<void()>());
    m_hint->setText(QStringLiteral("重新生成会重置手动分章点和章节名。")
                    + (draft == ChapterSplitMode::headings ? QStringLiteral("超长标题行保留在正文。")
                                                          : QStringLiteral("可在正文段落间继续添加分章点。")));
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    // Showing, hiding or relabelling items changes how they wrap, so the row is asked to lay out
    // again. Posting the event defers that until this refresh has finished.
    if (auto *row = m_apply->parentWidget()) QApplication::postEvent(row, new QEvent(QEvent::LayoutRequest));
}
