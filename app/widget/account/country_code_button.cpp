/*
 * Paints the calling-code button and runs the picker it opens. A tap goes through selectCountry to
 * CountryCodeDialog::show; the dialog fills a list model from the phone number table, each change
 * of the search text replaces the model's rows with a new filter result, and a delegate draws
 * them. A click on a row copies the option, closes the dialog and hands the copy back to the
 * button, which stores it before it calls onChanged. The model keeps the selected option apart
 * from its rows, so filtering does not lose the check mark.
 */
#include "widget/account/country_code_button.h"

#include "core/async.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"
#include "widget/ui_style.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

const QString kCountryArrowAsset = QStringLiteral("assets/svgs/arrow_down.svg");
const QString kCountryCheckAsset = QStringLiteral("assets/svgs/check.svg");
const QString kCustomCountryName = QStringLiteral("自定义区号");

} // namespace

// ---- the list ------------------------------------------------------------------------

class CountryCodeListModel final : public QAbstractListModel {
public:
    // Starts with the whole table, so the list is full before anything is typed.
    explicit CountryCodeListModel(CountryCodeOption selected, QObject *parent)
        : QAbstractListModel(parent), m_selected(std::move(selected)), m_options(PhoneNumberUtil::options())
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_options.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_options.size()) return {};
        const CountryCodeOption &option = m_options.at(index.row());
        // The delegate paints from the option itself and not from this text; it serves the view's
        // generic readers, such as assistive tools, as in "美国 +1".
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return option.name + QStringLiteral(" +") + option.code;
        return {};
    }

    void setOptions(QList<CountryCodeOption> options)
    {
        // A full reset, because a new filter result has no row-by-row relation to the old one.
        // Indexes and option references taken earlier are invalid afterwards.
        beginResetModel();
        m_options = std::move(options);
        endResetModel();
    }
    const QList<CountryCodeOption> &options() const { return m_options; }
    const CountryCodeOption &option(int row) const { return m_options.at(row); }
    bool isChecked(int row) const { return CountryCodeDialog::isSameOption(m_options.at(row), m_selected); }

private:
    // The option the picker was opened with. It stays fixed for the model's life, since a pick
    // closes the dialog and does not move the mark.
    CountryCodeOption m_selected;
    QList<CountryCodeOption> m_options;
};

namespace {

// One 42-high row: the name (cut with "…"), "+code" smaller and grey, the check mark
// of the selected option at the right end.
class CountryCodeRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), CountryCodeDialog::kRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Relies on the view using CountryCodeListModel directly: with a proxy model in between,
        // index.model() would be another type and this cast undefined behaviour.
        const auto *model = static_cast<const CountryCodeListModel *>(index.model());
        const CountryCodeOption &row = model->option(index.row());
        const bool checked = model->isChecked(index.row());
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (checked) {
            QColor tint = UiStyle::accentColor();
            tint.setAlphaF(0.08f);
            p->fillRect(r, tint);
        } else if (option.state & QStyle::State_MouseOver) {
            p->fillRect(r, ThemeUtil::pageBgColor());
        }
        constexpr int kPad = 20;
        constexpr int kCheck = 16;
        const QFont nameFont = ThemeUtil::uiFont(14);
        const QFont codeFont = ThemeUtil::uiFont(12);
        const QString code = QStringLiteral("+") + row.code;
        const int codeWidth = int(std::ceil(TextBlock::advance(codeFont, code)));
        // The name gets what is left after both pads, the check mark with its 12 gap, and the code
        // with its 8 gap. In a 360 wide row with a 30 wide code that is 360 - 40 - 16 - 12 - 30 -
        // 8 = 254. The check mark's room is kept in unchecked rows too, so a name is cut at the
        // same place either way; the floor of 0 covers a row too narrow for the rest.
        const int nameRoom = std::max(0, r.width() - kPad * 2 - kCheck - 12 - codeWidth - 8);
        const TextBlock name(row.name, nameRoom, {.font = nameFont, .maxLines = 1, .wrap = false});
        const int nameWidth = int(std::ceil(name.width()));
        name.paint(*p, QRectF(r.left() + kPad, r.top() + (r.height() - name.height()) / 2.0, nameRoom, name.height()),
                   ThemeUtil::titleColor());
        p->setFont(codeFont);
        p->setPen(ThemeUtil::subtitleColor());
        // Follows the name's painted width and not its room, so the code sits right behind a short
        // name. The 2 extra pixels keep rounding from clipping the last digit.
        p->drawText(QRect(r.left() + kPad + nameWidth + 8, r.top(), codeWidth + 2, r.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, code);
        if (checked)
            SvgAssetWidget::paint(*p, QRectF(r.right() - kPad - kCheck, r.top() + (r.height() - kCheck) / 2.0, kCheck, kCheck),
                                  kCountryCheckAsset, kCheck, UiStyle::accentColor());
        p->restore();
    }
};

// The centred title with the close control (an × in 42 × 42, page colour under the
// pointer) at the right.
QWidget *countryPickerTitleRow(std::function<void()> onClose)
{
    // Has no parent yet: the caller must add it to a layout, which then gives it an owner.
    auto *row = new QWidget;
    row->setFixedHeight(CountryCodeDialog::kRowHeight);
    auto *title = new QLabel(QStringLiteral("选择国家和地区"), row);
    title->setObjectName(QStringLiteral("countryPickerTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(ThemeUtil::uiFont(16, QFont::Medium));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    title->setPalette(pal);
    auto *close = new DialogCloseButton(42, std::move(onClose), DialogCard::kRadius, row);
    close->setObjectName(QStringLiteral("countryPickerClose"));
    auto *layout = new QHBoxLayout(row);
    // The left margin equals the close button's width, which keeps the title centred in the whole
    // row: in a 360 wide row it spans 42 to 318, with its middle at 180. Change both 42s together.
    layout->setContentsMargins(42, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title, 1);
    layout->addWidget(close, 0, Qt::AlignTop);
    return row;
}

} // namespace

// ---- the picker ----------------------------------------------------------------------

bool CountryCodeDialog::isSameOption(const CountryCodeOption &a, const CountryCodeOption &b)
{
    return a.name == b.name && a.code == b.code;
}

// Searches the full table every time and not the rows on show, so deleting a character brings rows
// back. The code test is a substring match: "1" finds 美国 and also each code that merely contains a
// 1.
QList<CountryCodeOption> CountryCodeDialog::filter(const QString &query)
{
    const QString q = query.trimmed().toLower();
    const QList<CountryCodeOption> &all = PhoneNumberUtil::options();
    if (q.isEmpty()) return all;
    QList<CountryCodeOption> shown;
    for (const CountryCodeOption &option : all) {
        // Only the name is lowered here; keywords are compared as stored, so one with capital
        // letters would not match the lowered query.
        if (option.name.toLower().contains(q) || option.code.contains(q) || option.keywords.contains(q))
            shown.append(option);
    }
    // ASCII digits only: a full-width digit is no calling code.
    static const QRegularExpression kCodeQuery(QStringLiteral("^\\+?[0-9]{1,4}$"));
    if (kCodeQuery.match(q).hasMatch()) {
        const QString digits = q.startsWith(QLatin1Char('+')) ? q.mid(1) : q;
        const bool listed =
            std::any_of(shown.cbegin(), shown.cend(), [&](const CountryCodeOption &o) { return o.code == digits; });
        // Added after the loop, so it lands above the matches. For "1" nothing is added, because
        // 美国 is in the result with exactly that code; for "999" a custom row appears if no match
        // has the code 999. The fixed name lets a custom option picked earlier compare equal, and
        // show as checked, when its digits are typed again.
        if (!listed) shown.prepend(CountryCodeOption{kCustomCountryName, digits, digits});
    }
    return shown;
}

CountryCodeDialog::CountryCodeDialog(const CountryCodeOption &selected,
                                     std::function<void(const CountryCodeOption &)> onPicked, QWidget *parent)
    : DialogCard(kWidth, parent)
{
    setObjectName(QStringLiteral("countryCodeDialog"));
    const int margin = shadowMargin();
    // The card's shadow is drawn inside the widget, so the margin is added on both sides to leave
    // the panel itself at 360 × 500. sizeHint repeats this sum and has to stay in step with it.
    setFixedSize(kWidth + margin * 2, kHeight + margin * 2);

    // One closer shared by the × and the rows, so that both ways of closing go through the same
    // state, which the row handler also checks.
    const DialogCloser finish = closeOnceThen(QString::fromLatin1(kTag), QStringLiteral("CountryCodeDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin + 8);
    layout->setSpacing(0);
    layout->addWidget(countryPickerTitleRow([finish] { finish(nullptr); }));

    auto *searchBox = new CenteredSingleLineTextField({.hintText = QStringLiteral("搜索国家/地区或区号"),
                                                       .height = 36,
                                                       .fontSize = 14,
                                                       .horizontalPadding = 12,
                                                       .borderRadius = 6,
                                                       .backgroundColor = ThemeUtil::pageBgColor()});
    searchBox->setObjectName(QStringLiteral("countryPickerSearch"));
    m_search = searchBox->lineEdit();
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(20, 4, 20, 10);
    searchRow->addWidget(searchBox);
    layout->addLayout(searchRow);

    m_model = new CountryCodeListModel(selected, this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("countryPickerList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CountryCodeRowDelegate(m_list));
    // Lets the view measure one row and reuse the result, which holds only while the delegate
    // gives every row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // The delegate's hover colour depends on State_MouseOver, which the view keeps current from
    // the hover events of its viewport.
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    // The check mark comes from the model, so the view's own selection is off; without focus the
    // list also leaves the keyboard with the search field.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The kit's thin scroll bar, as in the drop-down lists.
    const QString thumb = ThemeUtil::subtitleColor().name(QColor::HexArgb);
    m_list->setStyleSheet(QStringLiteral(
        "QListView { background: transparent; border: none; }"
        "QScrollBar:vertical { width: 4px; background: transparent; margin: 0; border: none; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 20px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }").arg(thumb));
    layout->addWidget(m_list, 1);

    // The model is the context object here and for the click below, so neither handler can run
    // once the model is gone.
    QObject::connect(m_search, &QLineEdit::textChanged, m_model,
                     [model = m_model](const QString &text) { model->setOptions(filter(text)); });
    QObject::connect(m_list, &QListView::clicked, m_model, [model = m_model, finish, onPicked](const QModelIndex &index) {
        // A second click can arrive while the dialog is closing; it is dropped so that one opening
        // gives at most one pick.
        if (!index.isValid() || isClosing(finish)) return;
        // A copy, because option() returns a reference into the model's rows, and the callback
        // must not depend on the model still being there.
        const CountryCodeOption picked = model->option(index.row());
        finish([onPicked, picked] {
            if (onPicked) onPicked(picked);
        });
    });
    // Opens at the selected option.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->isChecked(row)) {
            m_list->scrollTo(m_model->index(row), QAbstractItemView::PositionAtCenter);
            break;
        }
    }
}

QList<CountryCodeOption> CountryCodeDialog::shownOptions() const
{
    return m_model->options();
}

int CountryCodeDialog::checkedRow() const
{
    // Rows are those of the current filter result, so -1 also means that the search has hidden the
    // selected option, or that it is a custom one which the query does not produce.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->isChecked(row)) return row;
    return -1;
}

QSize CountryCodeDialog::sizeHint() const
{
    const int margin = shadowMargin();
    return {kWidth + margin * 2, kHeight + margin * 2};
}

DialogHandle CountryCodeDialog::show(const CountryCodeOption &selected,
                                     std::function<void(const CountryCodeOption &)> onPicked)
{
    // The builder captures copies, so it does not depend on the caller's references.
    return DialogLayer::show({
        .builder = [selected, onPicked](const DialogHandle &) -> QWidget * {
            return new CountryCodeDialog(selected, onPicked);
        },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = true,
    });
}

// ---- the button ----------------------------------------------------------------------

CountryCodeButton::CountryCodeButton(Params params, QWidget *parent)
    : MouseHover({.cursor = Qt::PointingHandCursor}, parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("countryCodeButton"));
    setFixedWidth(kWidth);
    setMinimumHeight(30);
    AccessibleInfo::setRole(this, QAccessible::Button);
    setOnTap([this](MouseHover *, QPoint) { selectCountry(); });
    setButtonEnabled(m_params.enabled);
    // Looks redundant, but it is what gives the accessible label its first value.
    setSelected(m_params.selected);
}

// Does not call onChanged: only a pick in the dialog does, so an owner can set the option from its
// own handler without a loop.
void CountryCodeButton::setSelected(const CountryCodeOption &option)
{
    m_params.selected = option;
    AccessibleInfo::setLabel(this, QStringLiteral("区号 ") + label());
    update();
}

void CountryCodeButton::setButtonEnabled(bool enabled)
{
    m_params.enabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QString CountryCodeButton::label() const
{
    return QStringLiteral("+") + m_params.selected.code;
}

DialogHandle CountryCodeButton::selectCountry()
{
    if (!m_params.enabled) return {};
    // The dialog is not owned by the button and can outlast it; the callback then finds a null
    // pointer and the pick is ignored.
    QPointer<CountryCodeButton> self(this);
    return CountryCodeDialog::show(m_params.selected, [self](const CountryCodeOption &picked) {
        if (!self) return;
        // Stored before onChanged runs, so a handler that reads selected() or label() gets the new
        // option.
        self->setSelected(picked);
        if (self->m_params.onChanged) self->m_params.onChanged(picked);
    });
}

QSize CountryCodeButton::sizeHint() const
{
    return {kWidth, 30};
}

void CountryCodeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = ThemeUtil::uiFont(14);
    const QColor textColour = m_params.enabled ? ThemeUtil::titleColor() : ThemeUtil::placeholderColor();
    const QColor arrowColour = m_params.enabled ? ThemeUtil::subtitleColor() : ThemeUtil::disabledTextColor();
    constexpr int kArrow = 12;
    const QString text = label();
    const int textWidth = int(std::ceil(TextBlock::advance(font, text)));
    p.setFont(font);
    p.setPen(textColour);
    p.drawText(QRect(0, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    // The arrow follows the text and ends at textWidth + 16. The hairline stands at 74 - 12 = 62,
    // so the two stay apart while the text is at most 46 wide.
    SvgAssetWidget::paint(p, QRectF(textWidth + 4, (height() - kArrow) / 2.0, kArrow, kArrow), kCountryArrowAsset,
                          kArrow, arrowColour);
    // A hairline between the code and the number.
    p.fillRect(QRectF(kWidth - 12, (height() - 14) / 2.0, 1, 14), ThemeUtil::containerSeparatorColor());
}
