/*
 * Builds the random name dialog: tabs on top, settings and the generate button on the left, a
 * status line and a grid of names on the right. Tab 0 leaves its work to PersonNameLogic, which
 * reports changes through a listener; the other tabs are described by a table and read their names
 * in generateOther(). Both paths end in refresh(), which copies the current state into the
 * widgets. Switching tabs or choosing a chip rebuilds the settings and starts a new generation.
 * Asynchronous results are checked against the current tab, and partly against a request serial,
 * before they are shown.
 */
#include "pages/book/random_name/editor_random_name_dialog.h"

#include "core/async.h"
#include "data/random_name/person_name_repository.h"
#include "data/random_name/random_name_util.h"
#include "pages/book/random_name/person_name_logic.h"
#include "pages/book/random_name/random_name_setting_widgets.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/custom_underline_tab_indicator.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/hud_util.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The positions are the tab numbers used throughout: 0 is the person tab, the rest index the table
// in otherTab().
const QStringList kRandomNameTabs{QStringLiteral("人名"), QStringLiteral("地名"), QStringLiteral("势力"),
                                  QStringLiteral("功法"), QStringLiteral("装备"), QStringLiteral("杂项")};

// What sets one non-person tab apart. `options` and `types` run in parallel, so a chip's index
// also picks its type. `composed` tabs offer a suffix field and ask for composed names; the others
// read whole names.
struct OtherTab {
    QString title;        // the chip row's title ("" when the tab has no chips)
    QStringList options;  // chip labels
    QStringList types;    // `type` per option (one when no chips)
    bool composed = false;
};

const OtherTab &otherTab(int tab)
{
    // The empty first entry stands for the person tab and keeps the indexes equal to the tab
    // numbers. The list is static, so the returned reference stays valid after the call.
    static const QList<OtherTab> tabs{
        {},
        {QStringLiteral("位置"), {QStringLiteral("东方"), QStringLiteral("西方")}, {QStringLiteral("11"), QStringLiteral("12")}},
        {QString(), {}, {QStringLiteral("10")}, true},
        {QStringLiteral("类型"), {QStringLiteral("武侠"), QStringLiteral("修仙"), QStringLiteral("玄幻")},
         {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}},
        {QStringLiteral("类型"), {QStringLiteral("穿戴"), QStringLiteral("武器")}, {QStringLiteral("5"), QStringLiteral("6")}, true},
        {QStringLiteral("类型"), {QStringLiteral("丹药"), QStringLiteral("动物"), QStringLiteral("植物")},
         {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}},
    };
    return tabs[std::clamp(tab, 0, 5)];
}

} // namespace

// ---- the tab bar -------------------------------------------------------------------------------

class RandomNameTabBar : public QWidget {
public:
    RandomNameTabBar(std::function<void(int)> onSelect, QWidget *parent) : QWidget(parent), m_onSelect(std::move(onSelect))
    {
        setFixedHeight(52);
        setCursor(Qt::PointingHandCursor);
        m_indicator.borderSide = BorderSide{2, QColor(0xFF0099FF)};
        m_indicator.insets = DirectionalInsets{0, 0, 0, 10};
    }
    // Moves the marking without calling onSelect, so switchTab() can call it without being called
    // back.
    void setCurrent(int index)
    {
        m_current = index;
        update();
    }
    QRectF tabRect(int index) const
    {
        // Divided as a fraction, so the tabs fill the bar without a remainder: at 650 px each gets
        // 108.3 px.
        const double w = double(width()) / kRandomNameTabs.size();
        return QRectF(index * w, 0, w, height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < kRandomNameTabs.size(); ++i) {
            p.setFont(ThemeUtil::uiFont(14, QFont::DemiBold));
            p.setPen(i == m_current ? ThemeUtil::titleColor() : ThemeUtil::mutedTextColor());
            p.drawText(tabRect(i), Qt::AlignCenter, kRandomNameTabs[i]);
        }
        m_indicator.createBoxPainter().paint(p, tabRect(m_current), layoutDirection());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) return;
        // A click on the current tab is reported as well; switchTab() ignores it.
        for (int i = 0; i < kRandomNameTabs.size(); ++i)
            if (tabRect(i).contains(event->position()) && m_onSelect) m_onSelect(i);
    }

private:
    std::function<void(int)> m_onSelect;
    CustomUnderlineTabIndicator m_indicator;
    int m_current = 0;
};

// ---- the grid ------------------------------------------------------------------------------------

RandomNameGridWidget::RandomNameGridWidget(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    // The cells keep a fixed proportion, so the grid's height follows from its width; this flag
    // makes the layout ask heightForWidth().
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RandomNameGridWidget::setNames(const QStringList &names)
{
    // refresh() runs on many occasions that leave the names as they were; those cost no new
    // layout.
    if (names == m_names) return;
    m_names = names;
    setAccessibleDescription(names.join(QLatin1Char(' ')));
    // Another number of names can mean another number of rows, and so another height.
    updateGeometry();
    update();
}

// With 15 px gaps both limits leave cells 80 px wide: (270 - 30) / 3 and (175 - 15) / 2. One pixel
// less and a column is dropped.
int RandomNameGridWidget::columnsFor(int width)
{
    if (width >= 270) return 3;
    if (width >= 175) return 2;
    return 1;
}

// Used for painting and for clicks, so both agree. At a width of 300 there are three columns of 90
// px, about 32 px high; index 4 is row 1, column 1, and starts at x = 105, y about 47.
QRect RandomNameGridWidget::cellRect(int index) const
{
    const int columns = columnsFor(width());
    const double cellWidth = (width() - 15.0 * (columns - 1)) / columns;
    const double cellHeight = cellWidth / 2.8;
    const int row = index / columns;
    const int column = index % columns;
    return QRectF(column * (cellWidth + 15), row * (cellHeight + 15), cellWidth, cellHeight).toRect();
}

int RandomNameGridWidget::heightForWidth(int width) const
{
    // Without this an empty grid would come to -15, from the gap term below.
    if (m_names.isEmpty()) return 0;
    const int columns = columnsFor(width);
    const double cellHeight = (width - 15.0 * (columns - 1)) / columns / 2.8;
    // Rounds up: 10 names in three columns make (10 + 2) / 3 = 4 rows. At a width of 300 that
    // gives 4 * 32.14 + 45, cut to 173.
    const int rows = int((m_names.size() + columns - 1) / columns);
    return int(rows * cellHeight + (rows - 1) * 15);
}

QSize RandomNameGridWidget::sizeHint() const
{
    // Falls back to a width of 300 while the widget has none.
    return QSize(300, heightForWidth(width() > 0 ? width() : 300));
}

// Copies the name and confirms it with a toast; an index outside the list is ignored.
void RandomNameGridWidget::tapCell(int index)
{
    if (index < 0 || index >= m_names.size()) return;
    QGuiApplication::clipboard()->setText(m_names[index]);
    core::spawnDetached(HUDUtil::showToast(QStringLiteral("拷贝成功")), QStringLiteral("RandomNameGrid.copy"));
}

void RandomNameGridWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = ThemeUtil::placeholderColor();
    fill.setAlphaF(0.2);
    for (int i = 0; i < m_names.size(); ++i) {
        const QRect r = cellRect(i);
        QPainterPath path;
        path.addRoundedRect(QRectF(r), 5, 5);
        p.fillPath(path, fill);
        QFont font = ThemeUtil::uiFont(13, QFont::Medium);
        // Scaled down to fit the cell.
        const QRect inner = r.adjusted(4, 0, -4, 0);
        // Goes down a point at a time while the name is too wide. The last round starts at 8 and
        // sets 7, which stays the smallest size even if the name still does not fit.
        for (int size = 13; size > 7 && QFontMetrics(font).horizontalAdvance(m_names[i]) > inner.width(); --size)
            font = ThemeUtil::uiFont(size - 1, QFont::Medium);
        p.setFont(font);
        p.setPen(ThemeUtil::titleColor());
        p.drawText(inner, Qt::AlignCenter, m_names[i]);
    }
}

void RandomNameGridWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    // A click in the 15 px gap between cells hits none of them and copies nothing.
    for (int i = 0; i < m_names.size(); ++i)
        if (cellRect(i).contains(event->position().toPoint())) tapCell(i);
}

// ---- the dialog ------------------------------------------------------------------------------------

QSize EditorRandomNameDialog::dialogSize(QSize window)
{
    // Leaves 32 px of the window's width and 60 px of its height free, up to 700 by 555. A 1280 by
    // 800 window gets the full size, a 600 by 500 one gets 568 by 440. The lower bound of 0 keeps
    // a tiny window from giving a negative size.
    return QSize(std::clamp(window.width() - 32, 0, 700), std::clamp(window.height() - 60, 0, 555));
}

DialogHandle EditorRandomNameDialog::show() const
{
    // Measured once when the dialog opens; the content gets a fixed size and does not follow later
    // window changes.
    const QSize window = DialogLayer::host() ? DialogLayer::host()->size() : PcScreenUtil::instance().windowSize();
    const QSize size = dialogSize(window);
    DialogOptions options;
    options.tag = QString::fromLatin1(kTag);
    options.maskColor = QColor(0, 0, 0, 64);
    options.builder = [size](const DialogHandle &) -> QWidget * { return new EditorRandomNameContent(size); };
    // The length dropdown is a layer of its own, so it would stay on screen after the dialog
    // unless it is dismissed here.
    options.onDismiss = [] {
        if (DialogLayer::isShowing(EditorRandomNameContent::lengthTag()))
            core::spawnDetached(DialogLayer::dismiss(EditorRandomNameContent::lengthTag()), QStringLiteral("EditorRandomNameDialog"));
    };
    return DialogLayer::show(std::move(options));
}

// One tag for opening, finding and dismissing the length dropdown; the places that use it must
// agree.
QString EditorRandomNameContent::lengthTag()
{
    return QStringLiteral("random-person-name-length");
}

EditorRandomNameContent::EditorRandomNameContent(QSize size) : m_person(std::make_shared<PersonNameLogic>())
{
    setObjectName(QStringLiteral("EditorRandomNameContent"));
    const int margin = DialogCard::shadowMargin();
    // The card has the requested size; the widget is larger by the shadow margin on each side.
    setFixedSize(size.width() + 2 * margin, size.height() + 2 * margin);
    auto *card = new DialogCard(size.width(), this);
    card->setGeometry(rect());
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    // Callbacks may fire after the dialog is gone, so they hold this guard instead of a bare
    // `this`.
    QPointer<EditorRandomNameContent> guard(this);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    m_tabs = new RandomNameTabBar([guard](int index) {
        if (guard) guard->switchTab(index);
    }, card);
    header->addWidget(m_tabs, 1);
    // Closes by tag and needs nothing from this widget, hence no guard.
    auto *close = new DialogCloseButton(52, [] {
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(EditorRandomNameDialog::kTag)),
                            QStringLiteral("EditorRandomNameDialog.close"));
    }, DialogCard::kRadius, card);
    close->setAccessibleName(QStringLiteral("关闭随机取名"));
    header->addWidget(close);
    column->addLayout(header);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto *left = new QWidget(card);
    // Takes 48% of the width, at most 330: at 700 the share would be 336 and is capped, at 568 it
    // is 272.
    left->setFixedWidth(std::min(330, int(0.48 * size.width())));
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    auto *settingsScroll = new QScrollArea(left);
    settingsScroll->setFrameShape(QFrame::NoFrame);
    settingsScroll->setWidgetResizable(true);
    settingsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    settingsScroll->viewport()->setAutoFillBackground(false);
    // The holder stays for the dialog's life; rebuildSettings() replaces just the widget inside
    // it.
    m_settingsHolder = new QWidget;
    m_settingsLayout = new QVBoxLayout(m_settingsHolder);
    m_settingsLayout->setContentsMargins(0, 0, 0, 0);
    settingsScroll->setWidget(m_settingsHolder);
    // setWidget turns the background on: the card shows through instead.
    m_settingsHolder->setAutoFillBackground(false);
    leftColumn->addWidget(settingsScroll, 1);
    auto *button = new RandomNameGenerateButton([guard] {
        if (guard) guard->generate();
    }, left);
    m_generateButton = button;
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(25, 10, 25, 15);
    buttonRow->addWidget(button);
    leftColumn->addLayout(buttonRow);
    body->addWidget(left);

    auto *resultScroll = new QScrollArea(card);
    resultScroll->setFrameShape(QFrame::NoFrame);
    resultScroll->setWidgetResizable(true);
    resultScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resultScroll->viewport()->setAutoFillBackground(false);
    auto *results = new QWidget;
    auto *resultColumn = new QVBoxLayout(results);
    resultColumn->setContentsMargins(5, 15, 20, 10);
    resultColumn->setSpacing(0);
    m_status = new QLabel(results);
    m_status->setObjectName(QStringLiteral("randomNameStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setFont(ThemeUtil::uiFont(12));
    m_status->setContentsMargins(20, 15, 20, 15);
    QPalette statusPalette = m_status->palette();
    statusPalette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    m_status->setPalette(statusPalette);
    resultColumn->addWidget(m_status);
    m_grid = new RandomNameGridWidget(results);
    m_grid->setObjectName(QStringLiteral("randomNameGrid"));
    resultColumn->addWidget(m_grid);
    resultColumn->addStretch(1);
    resultScroll->setWidget(results);
    results->setAutoFillBackground(false);
    body->addWidget(resultScroll, 1);
    column->addLayout(body, 1);

    // Changes on the person tab are not drawn while another tab is shown. Nothing is missed,
    // because switchTab() refreshes on the way back.
    m_person->addListener([guard] {
        if (guard && guard->m_currentTab == 0) guard->refresh();
    });
    // Both calls need the widgets created above, and the settings come first because refresh()
    // also updates the person settings.
    rebuildSettings();
    refresh();
    // The first tab generates once the dialog is on screen.
    core::Scheduler::instance().nextFrame(
        [guard] {
            if (guard) guard->generate();
        },
        this);
}

EditorRandomNameContent::~EditorRandomNameContent()
{
    *m_alive = false;
    // Outdates a running request, in the same way as a tab switch.
    ++m_requestSerial;
    // The person logic is shared with its settings widget, so it is shut down explicitly instead
    // of waiting for the last owner to let go.
    m_person->dispose();
}

void EditorRandomNameContent::switchTab(int index)
{
    if (index == m_currentTab || index < 0 || index >= kRandomNameTabs.size()) return;
    // Raised before anything else changes, so a request of the tab being left is out of date even
    // if the user soon returns to that tab.
    ++m_requestSerial;
    m_currentTab = index;
    // Names, status, chip and suffix belong to one tab and start afresh. The person tab's names
    // live in its own logic and are still there on return.
    m_otherNames.clear();
    m_otherStatus.reset();
    m_option = 0;
    m_suffix.clear();
    m_tabs->setCurrent(index);
    // Must follow the new tab number and the reset option, as it reads both.
    rebuildSettings();
    refresh();
    QPointer<EditorRandomNameContent> guard(this);
    // Waits a frame, so the new tab is drawn before its generation starts. If the user switches
    // again within that frame, generate() works for whichever tab is then current.
    core::Scheduler::instance().nextFrame(
        [guard] {
            if (guard) guard->generate();
        },
        this);
}

// Only the person tab blocks a second run. The other tabs may have several under way, which
// generateOther() sorts out.
bool EditorRandomNameContent::isGenerateEnabled() const
{
    return m_currentTab != 0 || !m_person->loading();
}

void EditorRandomNameContent::generate()
{
    // Tested here as well as on the button, because the deferred calls after opening and switching
    // do not pass through the button.
    if (!isGenerateEnabled()) return;
    if (m_currentTab == 0) {
        core::spawnDetached(m_person->generate(), QStringLiteral("EditorRandomNameDialog.person"));
        return;
    }
    // The button and a fresh tab wait until the name data is initialized, and report a failure.
    generateOther(true);
}

// The option is set first because both calls read it: the settings for the marked chip and the
// hint, the generation for its type. Passing false skips the wait for initialization, and a
// failure then leaves the former names in place without a message.
void EditorRandomNameContent::selectOtherOption(int index)
{
    m_option = index;
    rebuildSettings();
    generateOther(false);
}

void EditorRandomNameContent::generateOther(bool waitForSeeding)
{
    // Newer requests get higher numbers, so a request can tell whether it is still the latest.
    const qint64 serial = ++m_requestSerial;
    const int tab = m_currentTab;
    const OtherTab &kind = otherTab(tab);
    // The chip's position picks the type: on tab 3, option 1 gives "3". A tab without chips has
    // one type, and the clamp keeps the index at 0.
    const QString type = kind.types.value(std::clamp(m_option, 0, int(kind.types.size()) - 1));
    const bool composed = kind.composed;
    const QString suffix = m_suffix.trimmed();
    QPointer<EditorRandomNameContent> guard(this);
    // The coroutine lambda captures nothing and takes its values as parameters. Parameters are
    // copied into the coroutine's frame, whereas captures would vanish with the temporary lambda
    // at the end of this statement, before the first wait is over.
    core::spawnDetached(
        [](QPointer<EditorRandomNameContent> view, qint64 serial, int tab, QString type, bool composed, QString suffix,
           bool wait) -> QCoro::Task<> {
            try {
                if (wait) {
                    QCoro::Task<> seeding = RandomNameUtil::ensureInitialized();
                    co_await std::move(seeding);
                    // Initialization can take a while; a request that was overtaken, or whose tab
                    // was left, stops here and reads no names.
                    if (!view || view->m_requestSerial != serial || view->m_currentTab != tab) co_return;
                }
                QStringList names;
                if (composed) {
                    QCoro::Task<QStringList> reading = RandomNameLists::composedNames(type, suffix);
                    names = co_await std::move(reading);
                } else {
                    QCoro::Task<QStringList> reading = RandomNameLists::wholeNames(type);
                    names = co_await std::move(reading);
                }
                // A list of the shown tab is applied, whichever of its generations made it.
                if (!view || view->m_currentTab != tab) co_return;
                view->m_otherNames = names;
                // An empty list is not an error, but it gets a hint in place of the grid;
                // otherwise an earlier message is removed.
                view->m_otherStatus = names.isEmpty() ? std::optional<QString>(QStringLiteral("暂无可用名字，请点击生成重试"))
                                                      : std::nullopt;
                view->refresh();
            } catch (...) {
                // Stricter than the success path: a failure is shown for the latest waiting
                // request alone, so an older one cannot wipe the names a newer one brought.
                if (!wait || !view || view->m_requestSerial != serial || view->m_currentTab != tab) co_return;
                view->m_otherNames.clear();
                view->m_otherStatus = QStringLiteral("名字加载失败，请点击生成重试");
                view->refresh();
            }
        }(guard, serial, tab, type, composed, suffix, waitForSeeding),
        QStringLiteral("EditorRandomNameDialog.other"));
}

// On the person tab, loading takes precedence over any message the logic has.
std::optional<QString> EditorRandomNameContent::statusText() const
{
    if (m_currentTab != 0) return m_otherStatus;
    if (m_person->loading()) return QStringLiteral("正在生成…");
    return m_person->statusText();
}

QStringList EditorRandomNameContent::shownNames() const
{
    return m_currentTab == 0 ? m_person->generatedNames() : m_otherNames;
}

// Brings the right side and the button in line with the state. It reads everything anew and can be
// called at any time once the constructor has made the widgets.
void EditorRandomNameContent::refresh()
{
    const std::optional<QString> status = statusText();
    m_status->setVisible(status.has_value());
    m_status->setText(status.value_or(QString()));
    m_grid->setNames(shownNames());
    m_generateButton->setEnabled(isGenerateEnabled());
    m_generateButton->update();
    // On the other tabs the settings are a plain widget, and the cast gives null.
    if (auto *person = dynamic_cast<PersonNameSettingWidget *>(m_settings)) person->refresh(m_selectorBusy);
}

// Replaces the settings with those of the current tab and option. The new controls are filled from
// m_option and m_suffix, which therefore have to be up to date before the call.
void EditorRandomNameContent::rebuildSettings()
{
    if (m_settings) {
        // A chip click gets here from inside the old settings, so deleting them at once would
        // destroy the widget whose handler is still running. Hiding takes them out of sight until
        // the event loop deletes them.
        m_settings->hide();
        m_settings->deleteLater();
        m_settings = nullptr;
    }
    QPointer<EditorRandomNameContent> guard(this);
    if (m_currentTab == 0) {
        m_settings = new PersonNameSettingWidget(m_person, [guard](QWidget *anchor) {
            if (guard) guard->showLengthSelector(anchor);
        });
    } else {
        const OtherTab &kind = otherTab(m_currentTab);
        auto *view = new QWidget;
        auto *rows = new QVBoxLayout(view);
        rows->setContentsMargins(20, 15, 20, 15);
        rows->setSpacing(15);
        // A tab without chips gets no selection row.
        if (!kind.options.isEmpty()) {
            rows->addWidget(new SettingSingleSelectionWidget(kind.title, kind.options, m_option, [guard](int index) {
                if (guard) guard->selectOtherOption(index);
            }, true));
        }
        if (kind.composed) {
            // Tab 2 has no chips and uses a fixed hint; on tab 4 the hint names the chosen chip,
            // so it changes with each choice.
            const QString hint = m_currentTab == 2 ? QStringLiteral("输入势力后缀（可选）")
                                                   : QStringLiteral("输入") + kind.options.value(m_option) + QStringLiteral("后缀（可选）");
            auto *field = new SettingTextFieldWidget(QStringLiteral("后缀"), hint, {});
            // Restores what was typed before a chip change rebuilt the field. Set before the
            // signal is connected, so this does not count as typing.
            field->lineEdit()->setText(m_suffix);
            QObject::connect(field->lineEdit(), &QLineEdit::textChanged, view, [guard](const QString &text) {
                // Typing is just remembered; the suffix takes effect with the next generation.
                if (guard) guard->m_suffix = text;
            });
            rows->addWidget(field);
        }
        rows->addStretch(1);
        m_settings = view;
    }
    m_settings->setObjectName(QStringLiteral("randomNameSettings"));
    m_settingsLayout->addWidget(m_settings);
}

void EditorRandomNameContent::showLengthSelector(QWidget *anchor)
{
    // At most one dropdown at a time, so repeated clicks on the anchor do not stack them.
    if (m_selectorBusy || DialogLayer::isShowing(lengthTag())) return;
    // The lengths can change while names load, and without any lengths there would be nothing but
    // the random entry.
    if (m_person->loading() || m_person->lengthOptions().isEmpty()) return;
    QStringList labels{QStringLiteral("随机")};
    // No chosen length means the first entry, random. Otherwise nothing is marked until the loop
    // finds the length, and a length no longer offered stays unmarked.
    std::optional<int> selected = m_person->fullLength() ? std::nullopt : std::optional<int>(0);
    QList<std::optional<int>> entries{std::nullopt};
    for (int length : m_person->lengthOptions()) {
        // The size before appending is the index the entry is about to get. With lengths 2 and 3
        // and 3 chosen, the entries are none, 2, 3 and the mark is on index 2; the labels grow in
        // step.
        if (m_person->fullLength() == length) selected = int(entries.size());
        entries.append(length);
        labels.append(QStringLiteral("%1 字").arg(length));
    }
    // The dropdown may outlast the dialog, so it holds the logic weakly and watches the anchor;
    // with either gone, a choice is ignored.
    std::weak_ptr<PersonNameLogic> weak = m_person;
    QPointer<QWidget> shownAnchor(anchor);
    DropdownDialog{.tag = lengthTag(),
                   .anchorContext = anchor,
                   .selectedIndex = selected,
                   .itemHeight = 40,
                   .width = 150,
                   .maxVisibleCount = 6,
                   .items = labels,
                   .onSelected =
                       [weak, entries, shownAnchor](int index) {
                           auto logic = weak.lock();
                           if (!logic || !shownAnchor || index < 0 || index >= entries.size()) return;
                           // The logic may refuse a length that was on offer when the list opened;
                           // the user is then told to choose again.
                           if (!logic->selectFullLength(entries[index]))
                               core::spawnDetached(HUDUtil::showToast(QStringLiteral("当前无法使用该字数，请重新选择")),
                                                   QStringLiteral("EditorRandomNameDialog.length"));
                       }}
        .show();
}
