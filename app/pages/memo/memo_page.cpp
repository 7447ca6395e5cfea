#include "pages/memo/memo_page.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_group.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/writer_session.h"
#include "data/memo/memo_asset_reference_logic.h"
#include "data/memo/memo_image_reference_util.h"
#include "data/trash_util.h"
#include "utils/id_util.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "pages/memo/memo_editor_components.h"
#include "pages/memo/toolbar/memo_toolbar.h"
#include "pages/memo/memo_note_edit_store.h"
#include "pages/memo/memo_note_list_view.h"
#include "pages/memo/dialogs/memo_global_search_dialog.h"
#include "widget/sync/dirty_tip_widget.h"
#include "widget/sync/sync_handle_widget.h"
#include "pages/bookshelf/widgets/bookshelf_clickable.h"
#include "pages/bookshelf/widgets/workspace_titles.h"
#include "widget/svg_asset_widget.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_view.h"
#include "utils/business_text_input_formatter.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <cmath>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// The stored list width, written as a real number (an older whole number reads too).
qint64 storedMemoListWidth()
{
    if (!HiveUtil::isOpen()) return 0;
    const std::optional<HiveValue> value = HiveUtil().value(QString::fromLatin1(MemoPageState::kListWidthKey));
    if (!value) return 0;
    if (const auto *real = std::get_if<double>(&value->storage())) return std::isfinite(*real) ? qint64(std::lround(*real)) : 0;
    if (const auto *whole = std::get_if<qint64>(&value->storage())) return *whole;
    return 0;
}

// What one read of the page data brings.
struct MemoLoadedData {
    QList<MemoGroupEntity> groups;
    qint64 allNoteCount = 0;
    qint64 ungroupedNoteCount = 0;
    QList<MemoNoteEntity> notes;
    std::optional<QString> selectedGroupId;
};

// Groups, counts and the list of the page in one transaction; a group filter naming a
// group that is gone becomes "all notes".
QCoro::Task<void> readMemoPageData(WriterTransaction txn, std::shared_ptr<MemoLoadedData> loaded, bool trash,
                                   MemoNoteSortField sortField, bool descending,
                                   std::optional<QString> groupFilter, ContentVisibilityScope scope)
{
    const TBMemoGroup groups(txn);
    const TBMemoNote notes(txn);
    QCoro::Task<QList<MemoGroupEntity>> readingGroups = groups.findMemoGroupList(std::nullopt, false);
    loaded->groups = co_await readingGroups;
    MemoNoteFilter live;
    live.visibility = scope;
    live.isDeleted = false;
    live.isExpunged = false;
    // Every group's count in one query.
    QCoro::Task<MemoNoteCounts> counting = notes.countByGroup(live);
    const MemoNoteCounts counts = co_await counting;
    loaded->allNoteCount = counts.all;
    loaded->ungroupedNoteCount = counts.byGroup.value(QString());
    for (MemoGroupEntity &group : loaded->groups) group.noteCount = counts.byGroup.value(group.id);
    loaded->selectedGroupId = groupFilter;
    if (groupFilter && !groupFilter->isEmpty() &&
        std::none_of(loaded->groups.begin(), loaded->groups.end(),
                     [&groupFilter](const MemoGroupEntity &g) { return g.id == *groupFilter; })) {
        loaded->selectedGroupId.reset();
    }
    MemoNoteFilter listed;
    listed.isExpunged = false;
    if (trash) {
        listed.isDeleted = true; // hidden notes too, every group
    } else {
        listed.visibility = scope;
        listed.groupId = loaded->selectedGroupId;
        listed.isDeleted = false;
    }
    QCoro::Task<QList<MemoNoteEntity>> listing = notes.findMemoNoteList(listed, sortField, descending);
    loaded->notes = co_await listing;
}

// The page's registrations outlive no page: each call looks at the page first.
QCoro::Task<> memoPageSavePending(QPointer<MemoPage> page)
{
    if (!page) co_return;
    QCoro::Task<> saving = page->saveMemo();
    co_await saving;
}

QCoro::Task<> memoPageRepairIdentities(QPointer<MemoPage> page, SyncIdentityRepairResult result)
{
    if (!page) co_return;
    QCoro::Task<> repairing = page->handleIdentityRepair(std::move(result));
    co_await repairing;
}

// The editor's columns of a note, written by a save that outlives the page: over the
// version it was opened with only, else kept as a note of its own (the author is told).
QCoro::Task<> saveDetachedMemo(MemoNoteEdit edit, WriterSession session, std::shared_ptr<MemoNoteEditInFlight> earlier)
{
    try {
        // After the page's own write still under way, over what it wrote (or into the note
        // that kept it), never beside it as a second copy.
        if (earlier) {
            core::Completer<void> ended = earlier->done;
            co_await ended;
            edit = MemoNoteEditStore::following(std::move(edit), *earlier);
        }
        QCoro::Task<MemoNoteEditOutcome> storing = MemoNoteEditStore::store(std::move(edit), session);
        const MemoNoteEditOutcome outcome = co_await storing;
        eventBus.fire(MemoDataChangedEvent{});
        const QString message = MemoNoteEditStore::message(outcome);
        if (!message.isEmpty()) core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("MemoPage.disposeSave"));
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("备忘录保存失败：") + QString::fromUtf8(e.what()));
    }
}

// A body the reader would refuse is never written: the author keeps it in the editor
// and is told why.
struct MemoNoteTooLarge : std::runtime_error {
    MemoNoteTooLarge() : std::runtime_error(text().toStdString()) {}
    static QString text() { return QStringLiteral("备忘录内容过大（超过16MB），无法保存，请删减部分内容"); }
};

QString memoExceptionText(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("未知错误");
}

} // namespace

MemoPageEnvironment MemoPageEnvironment::application()
{
    MemoPageEnvironment environment;
    environment.canOpenLocalContent = [] { return Account::instance().canOpenLocalContent(); };
    environment.sessionGeneration = [] { return Account::instance().sessionGeneration(); };
    environment.isSyncing = [] { return SyncUtil::instance().isSyncing(); };
    environment.isSessionReady = [] { return Account::instance().sessionReady(); };
    environment.showGlobalSearch = [] { return MemoGlobalSearchDialog::show(); };
    return environment;
}

MemoPage::MemoPage(std::function<void()> onShowBookshelf, QWidget *parent, MemoPageEnvironment environment)
    : QWidget(parent),
      m_environment(std::move(environment)),
      m_saver([this] { return persistCurrentMemoSnapshot(); },
              [this](std::exception_ptr error) { reportSaveFailure(std::move(error)); },
              [this] { m_failureShown.clear(); })
{
    setObjectName(QStringLiteral("MemoPage"));
    m_onShowBookshelf = std::move(onShowBookshelf);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The top bar: the desk's tabs, the sync controls while active, the more button.
    m_topBar = new QWidget;
    m_topBar->setObjectName(QStringLiteral("memoTopBar"));
    m_topRow = new QHBoxLayout(m_topBar);
    m_topRow->setContentsMargins(40, 12, 25, 0);
    m_topRow->setSpacing(12);
    QPointer<MemoPage> guard(this);
    m_topRow->addWidget(new WorkspaceTopTabs(
                            WorkspaceTopTab::memo,
                            [guard] {
                                if (guard) core::spawnDetached(guard->openBookshelfPage(), QStringLiteral("MemoPage.books"));
                            },
                            nullptr),
                        0, Qt::AlignLeft);
    m_topRow->addStretch(1);
    auto *more = new BookshelfClickable(
        [](QPainter &p, const QRect &rect, bool hovered) {
            p.setRenderHint(QPainter::Antialiasing);
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(ThemeUtil::pageBgColor());
                p.drawRoundedRect(QRectF(rect), 5, 5);
            }
            SvgAssetWidget::paint(p, QRectF(rect), QStringLiteral("assets/svgs/more.svg"), 18, ThemeUtil::titleColor());
        },
        [guard] {
            if (guard) guard->showMoreMenu();
        });
    more->setObjectName(QStringLiteral("memoMoreButton"));
    more->setFixedSize(34, 34);
    more->setAccessibleName(QStringLiteral("更多"));
    m_moreButton = more;
    m_topRow->addWidget(more);
    column->addWidget(m_topBar);

    // The trash's top bar in its place while the trash is shown.
    m_trashTopBar = new QWidget;
    m_trashTopBar->setObjectName(QStringLiteral("memoTrashTopBar"));
    m_trashTopBar->setFixedHeight(100);
    auto *trashRow = new QHBoxLayout(m_trashTopBar);
    trashRow->setContentsMargins(25, 26, 25, 0);
    trashRow->addWidget(new WorkspaceBackTitle(QStringLiteral("条目回收"), [guard] {
        if (guard) core::spawnDetached(guard->leaveTrashMode(), QStringLiteral("MemoPage.exitTrash"));
    }));
    trashRow->addStretch(1);
    // 22 high: the clear icon and "清空回收站", the page colour under the pointer.
    auto *clean = new BookshelfClickable(
        [](QPainter &p, const QRect &rect, bool hovered) {
            p.setRenderHint(QPainter::Antialiasing);
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(ThemeUtil::pageBgColor());
                p.drawRoundedRect(QRectF(rect), 2, 2);
            }
            SvgAssetWidget::paint(p, QRectF(rect.left() + 5, rect.top() + 5, 12, 12), QStringLiteral("assets/svgs/clear.svg"),
                                  12, ThemeUtil::titleColor());
            p.setFont(ThemeUtil::uiFont(12, QFont::Medium));
            p.setPen(ThemeUtil::titleColor());
            p.drawText(QRectF(rect.left() + 22, rect.top(), rect.width() - 27, rect.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("清空回收站"));
        },
        [guard] {
            if (guard) guard->showCleanTrashDialog();
        });
    clean->setObjectName(QStringLiteral("memoCleanTrashButton"));
    clean->setAccessibleName(QStringLiteral("清空回收站"));
    clean->setFixedSize(22 + QFontMetrics(ThemeUtil::uiFont(12, QFont::Medium)).horizontalAdvance(QStringLiteral("清空回收站")) + 5, 22);
    trashRow->addWidget(clean);
    m_trashTopBar->hide();
    column->addWidget(m_trashTopBar);

    m_groupBar = new MemoGroupBar;
    m_groupBar->onChipTapped = [guard](const std::optional<QString> &filter) {
        if (guard) core::spawnDetached(guard->selectGroupFilter(filter), QStringLiteral("MemoPage.chip"));
    };
    column->addWidget(m_groupBar);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    column->addLayout(body, 1);

    m_listPanel = new QWidget;
    m_listPanel->setObjectName(QStringLiteral("memoListPanel"));
    m_listWidth = MemoPageState::listWidthFrom(storedMemoListWidth());
    m_listPanel->setFixedWidth(m_listWidth);
    auto *leftColumn = new QVBoxLayout(m_listPanel);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    m_list = new MemoNoteListView;
    m_list->setObjectName(QStringLiteral("memoNoteList"));
    m_list->onTap = [guard](const QString &id) {
        if (guard) guard->tapNote(id);
    };
    m_list->onLongPress = [guard](const QString &id) {
        if (guard && !guard->m_state.isTrashMode) guard->enterBatchMode(id);
    };
    m_list->onContextMenu = [guard](const QString &id, QPoint windowPos) {
        if (guard) guard->showNoteContextMenu(id, windowPos);
    };
    leftColumn->addWidget(m_list, 1);
    body->addWidget(m_listPanel);
    m_resizeHandle = new MemoResizeHandle;
    m_resizeHandle->currentWidth = [guard] { return guard ? guard->m_listWidth : 0; };
    m_resizeHandle->onResize = [guard](int width) {
        if (guard) guard->setListWidth(width);
    };
    m_resizeHandle->onResizeEnd = [](int width) {
        if (HiveUtil::isOpen()) {
            core::spawnDetached(HiveUtil().setDouble(QString::fromLatin1(MemoPageState::kListWidthKey), double(width)),
                                QStringLiteral("MemoPage.listWidth"));
        }
    };
    body->addWidget(m_resizeHandle);

    auto *rightHost = new QWidget;
    m_right = new QStackedLayout(rightHost);
    m_empty = new QLabel(QStringLiteral("选择或新建一条备忘录"));
    m_empty->setObjectName(QStringLiteral("memoEmptyNotice"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(ThemeUtil::uiFont(15));
    QPalette emptyPalette = m_empty->palette();
    emptyPalette.setColor(QPalette::WindowText, ThemeUtil::subtitleColor());
    m_empty->setPalette(emptyPalette);
    m_right->addWidget(m_empty);

    m_editorPane = new QWidget;
    auto *pane = new QVBoxLayout(m_editorPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("memoTitle"));
    m_title->setPlaceholderText(QStringLiteral("标题"));
    m_title->setFont(ThemeUtil::uiFont(kTitleFontSize));
    m_title->setFrame(false);
    m_title->setTextMargins(int(MemoRichEditor::kBaseInset), 16, int(MemoRichEditor::kBaseInset), 0);
    // Longer titles are refused as they are typed (the stored column has a limit too).
    BusinessTextInputFormatter::forController(m_title, kTitleMaxLength, QStringLiteral("tb_memo_note.title"));
    pane->addWidget(m_title);
    m_controller = new RichTextController(this);
    m_editor = new MemoRichEditor(m_controller);
    m_editor->setObjectName(QStringLiteral("memoEditor"));
    m_editor->setPlaceholder(QStringLiteral("开始记录..."));
    m_editor->setFrameShape(QFrame::NoFrame);
    // The title takes the body's font and the same side margin rule.
    new MemoTitleAppearance(m_title, MemoTitleAppearance::kBaseMargin,
                            [this](const std::optional<QString> &family, double margin) {
                                QFont font = ThemeUtil::uiFont(kTitleFontSize);
                                if (family) font.setFamily(*family);
                                m_title->setFont(font);
                                const int side = int(std::lround(margin));
                                m_title->setTextMargins(side, 16, side, 0);
                            });
    pane->addWidget(m_editor, 1);
    auto *toolbar = new QFrame;
    toolbar->setObjectName(QStringLiteral("memoToolbar"));
    toolbar->setFixedHeight(kToolbarHeight);
    toolbar->setFrameShape(QFrame::NoFrame);
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(int(MemoRichEditor::kBaseInset) - 8, 0, int(MemoRichEditor::kBaseInset) - 8, 0);
    m_toolbar = new MemoToolbar(m_controller, [this] {
        core::spawnDetached(pickImage(), QStringLiteral("MemoPage.pickImage"));
    });
    tools->addWidget(m_toolbar, 1);
    // The toolbar's top border.
    auto *rule = new QWidget;
    rule->setObjectName(QStringLiteral("memoToolbarBorder"));
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, ThemeUtil::containerSeparatorColor());
    rule->setPalette(rulePalette);
    pane->addWidget(rule);
    pane->addWidget(toolbar);
    m_right->addWidget(m_editorPane);

    // A trashed note: read-only above "恢复" and "彻底删除".
    m_trashPane = new QWidget;
    m_trashPane->setObjectName(QStringLiteral("memoTrashPreview"));
    auto *trashColumn = new QVBoxLayout(m_trashPane);
    trashColumn->setContentsMargins(0, 0, 0, 0);
    trashColumn->setSpacing(0);
    m_trashViewer = new MemoReadonlyViewer;
    m_trashViewer->setSpacing(QMarginsF(28, 28, 28, 28));
    trashColumn->addWidget(m_trashViewer, 1);
    auto *trashRule = new QWidget;
    trashRule->setFixedHeight(1);
    trashRule->setAutoFillBackground(true);
    trashRule->setPalette(rulePalette);
    trashColumn->addWidget(trashRule);
    auto *trashBar = new QWidget;
    trashBar->setFixedHeight(55);
    auto *trashButtons = new QHBoxLayout(trashBar);
    trashButtons->setContentsMargins(20, 0, 20, 0);
    trashButtons->setSpacing(20);
    trashButtons->addStretch(1);
    auto *restore = new QPushButton(QStringLiteral("恢复"));
    restore->setObjectName(QStringLiteral("memoRestoreButton"));
    restore->setFlat(true);
    restore->setCursor(Qt::PointingHandCursor);
    restore->setStyleSheet(QStringLiteral("QPushButton { color: #0099FF; border: none; font-size: 14px; }"));
    auto *erase = new QPushButton(QStringLiteral("彻底删除"));
    erase->setObjectName(QStringLiteral("memoHardDeleteButton"));
    erase->setFlat(true);
    erase->setCursor(Qt::PointingHandCursor);
    erase->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 14px; }")
                             .arg(ThemeUtil::errorColor().name()));
    trashButtons->addWidget(restore);
    trashButtons->addWidget(erase);
    trashColumn->addWidget(trashBar);
    connect(restore, &QPushButton::clicked, this, [this] {
        if (m_state.current) core::spawnDetached(restoreNote(m_state.current->id), QStringLiteral("MemoPage.restore"));
    });
    connect(erase, &QPushButton::clicked, this, [this] {
        if (m_state.current) showHardDeleteDialog(m_state.current->id);
    });
    m_right->addWidget(m_trashPane);
    m_right->setCurrentWidget(m_empty);
    body->addWidget(rightHost, 1);

    // Lies over everything, the top tabs included, while a sync runs: its pointer
    // events stop here and reach no control below.
    m_syncShield = new QWidget(this);
    m_syncShield->setObjectName(QStringLiteral("memoSyncShield"));
    m_syncShield->setAttribute(Qt::WA_NoSystemBackground);
    m_syncShield->setMouseTracking(true);
    m_syncShield->hide();

    m_editor->setPasteFilter([this](const Delta &fragment) { return adoptPastedImages(fragment); });
    // Keys as well as the pointer are held back while a sync writes the notes.
    m_title->installEventFilter(this);
    m_editor->installEventFilter(this);
    connect(m_title, &QLineEdit::textEdited, this, [this] { handleMemoChanged(); });
    connect(m_title, &QLineEdit::cursorPositionChanged, this, [this] { handleMemoChanged(); });
    connect(m_controller, &RichTextController::contentChanged, this, [this] { handleMemoChanged(); });

    // Start-up, in this order.
    QPointer<MemoPage> self(this);
    m_visibilityChanged = eventBus.on<ContentVisibilityChangedEvent>([self](const ContentVisibilityChangedEvent &e) {
        if (self && e.displayChanged) self->refreshContentVisibility();
    });
    // (The list width was read above, the save coordinator built with the page.)
    const auto accountChanged = [self] {
        if (self) core::spawnDetached(self->handleAccountChanged(), QStringLiteral("MemoPage.account"));
    };
    m_loginSucceeded = eventBus.on<LoginSuccessEvent>([accountChanged](const auto &) { accountChanged(); });
    m_logoutSucceeded = eventBus.on<LogoutSuccessEvent>([accountChanged](const auto &) { accountChanged(); });
    m_syncState = eventBus.on<SyncStateUpdateEvent>([self](const SyncStateUpdateEvent &e) {
        if (self) self->handleSyncStateUpdate(e);
    });
    m_state.isSyncing = m_environment.isSyncing && m_environment.isSyncing();
    m_syncShield->setVisible(m_state.isSyncing);
    SyncUtil::instance().registerIdentityRepairListener(
        this, SyncIdentityRepairListener([self](SyncIdentityRepairResult result) {
            return memoPageRepairIdentities(self, std::move(result));
        }));
    m_trashCleaned = eventBus.on<AutoCleanMemoTrashEvent>([self](const AutoCleanMemoTrashEvent &) {
        if (!self || !self->m_state.isTrashMode) return;
        self->clearCurrentNoteEditor();
        core::spawnDetached(self->loadData(), QStringLiteral("MemoPage.trashCleaned"));
    });
    PendingSaveUtil::registerSave(this, [self] { return memoPageSavePending(self); });
    core::spawnDetached(loadData(), QStringLiteral("MemoPage.load"));
}

MemoPage::~MemoPage()
{
    m_disposed = true;
    // A persist still in flight must not call back into a page that is going: from here on
    // the coordinator calls nothing of it.
    m_saver.detach();
    ++m_state.loadGeneration;
    ++m_state.noteLoadGeneration;
    // An edit not saved yet is written by a save of its own that outlives the page
    // (before the page leaves the pending saves, so a flush never misses it).
    if (m_state.current && !m_state.unreadable && !m_state.isTrashMode) {
        const QString title = m_title->text().trimmed();
        const QString body = m_controller->toJson();
        if (m_state.differs(title, body)) {
            if (!Delta::withinSizeLimit(body)) {
                LogUtil::e(QStringLiteral("备忘录保存失败：") + MemoNoteTooLarge::text());
            } else {
                MemoNoteEdit edit;
                edit.noteId = m_state.current->id;
                edit.openedTitle = m_state.current->title;
                edit.openedBody = m_state.current->contentDelta;
                edit.title = title;
                edit.body = body;
                edit.plainText = MemoPageState::plainTextOf(*m_controller);
                edit.groupId = m_state.current->groupId;
                edit.updatedAt = core::Clock::instance().nowMs();
                core::spawnDetached(saveDetachedMemo(std::move(edit), m_noteSession.value_or(WriterSession::capture()),
                                                     m_inFlight),
                                    QStringLiteral("MemoPage.disposeSave"));
            }
        }
    }
    PendingSaveUtil::unregister(this);
    SyncUtil::instance().unregisterIdentityRepairListener(this);
}

void MemoPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showSyncControls(true);
}

void MemoPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    showSyncControls(false);
}

void MemoPage::showSyncControls(bool shown)
{
    // The desk's unsynced tip and sync button, only while this tab is the current one.
    if (!shown) {
        delete m_syncControls;
        m_syncControls = nullptr;
        return;
    }
    if (m_syncControls) return;
    auto *controls = new QWidget;
    controls->setObjectName(QStringLiteral("memoSyncControls"));
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new DirtyTipWidget);
    SyncHandleWidget::Params params;
    params.style = SyncHandleWidget::kDesktopStyle;
    params.openFailureOnTap = true;
    row->addWidget(new SyncHandleWidget(params));
    m_topRow->insertWidget(m_topRow->indexOf(m_moreButton), controls);
    m_syncControls = controls;
}

bool MemoPage::eventFilter(QObject *watched, QEvent *event)
{
    if (m_state.isSyncing && (watched == m_title || watched == m_editor)) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
            event->accept();
            return true;
        default:
            break;
        }
    }
    // Enter or Down in the title goes on to the body: what is typed next starts the body,
    // it is never added to the title.
    if (watched == m_title && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool onward = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Down;
        if (onward && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_state.current) {
            m_controller->setSelection(0, 0);
            m_editor->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MemoPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), ThemeUtil::containerColor());
}

void MemoPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_syncShield->setGeometry(rect());
    m_syncShield->raise();
}

std::optional<ContentVisibilityScope> MemoPage::visibilityScope() const
{
    // The trash lists hidden notes too.
    if (m_state.isTrashMode) return std::nullopt;
    return ContentVisibilityPreferences::memos();
}

QCoro::Task<> MemoPage::loadData()
{
    QPointer<MemoPage> self(this);
    const qint64 generation = ++m_state.loadGeneration;
    const qint64 session = m_environment.sessionGeneration ? m_environment.sessionGeneration() : 0;
    ++m_state.noteLoadGeneration;
    const bool trash = m_state.isTrashMode;
    const MemoNoteSortField sortField = MemoPageState::sortField();
    const bool descending = MemoPageState::sortDescending();
    const std::optional<QString> groupFilter = m_state.selectedGroupId;
    const ContentVisibilityScope scope = ContentVisibilityPreferences::memos();
    const WriterSession writer = WriterSession::capture();
    const auto stale = [&] {
        return !self || m_disposed || generation != m_state.loadGeneration ||
               (m_environment.sessionGeneration && session != m_environment.sessionGeneration());
    };

    auto loaded = std::make_shared<MemoLoadedData>();
    // Groups, counts and the list in one use of the database.
    const TBTransactionOptions options{.session = writer};
    const auto body = [loaded, trash, sortField, descending, groupFilter, scope](WriterTransaction txn) {
        return readMemoPageData(std::move(txn), loaded, trash, sortField, descending, groupFilter, scope);
    };
    QCoro::Task<bool> reading = TBBase::runTransaction(body, options);
    const bool read = co_await reading;
    if (stale()) co_return;
    if (!read) {
        // A changed session ends the load silently; anything else was logged.
        if (!writer.isCurrent()) co_return;
        throw std::runtime_error("备忘录列表读取失败");
    }
    const auto listedHasOpenNote = [&] {
        return m_state.current && std::any_of(loaded->notes.begin(), loaded->notes.end(), [&](const MemoNoteEntity &n) {
                   return n.id == m_state.current->id;
               });
    };
    if (m_state.current && !listedHasOpenNote()) {
        QCoro::Task<> reconciling = reconcileMemoAssets(m_state.current->id);
        co_await reconciling;
        if (stale()) co_return;
    }
    m_state.groups = std::move(loaded->groups);
    m_state.allNoteCount = loaded->allNoteCount;
    m_state.ungroupedNoteCount = loaded->ungroupedNoteCount;
    m_state.selectedGroupId = loaded->selectedGroupId;
    m_state.notes = std::move(loaded->notes);
    MemoPageState::sortNoteList(m_state.notes, sortField, descending);
    if (m_state.current && !m_state.listed(m_state.current->id)) clearCurrentNoteEditor();
    const bool hadSelection = !m_state.selectedNoteIds.isEmpty();
    QSet<QString> kept;
    for (const MemoNoteEntity &note : std::as_const(m_state.notes)) {
        if (m_state.selectedNoteIds.contains(note.id)) kept.insert(note.id);
    }
    m_state.selectedNoteIds = std::move(kept);
    if (m_state.isBatchMode && hadSelection && m_state.selectedNoteIds.isEmpty()) m_state.isBatchMode = false;
    rebuildList();
}

void MemoPage::rebuildList()
{
    MemoListDisplay display;
    display.trash = m_state.isTrashMode;
    display.batch = m_state.isBatchMode;
    display.gallery = MemoPageState::viewMode() == 1;
    display.selected = m_state.selectedNoteIds;
    display.currentId = m_state.current ? m_state.current->id : QString();
    display.sortField = MemoPageState::sortField();
    m_list->setContent(m_state.notes, display, MemoPageState::dateGroupEnabled(), core::Clock::instance().nowMs(),
                       m_state.loadGeneration);
    refreshChrome();
}

void MemoPage::refreshChrome()
{
    MemoListDisplay display = m_list->display();
    display.batch = m_state.isBatchMode;
    display.selected = m_state.selectedNoteIds;
    display.currentId = m_state.current ? m_state.current->id : QString();
    m_list->setDisplay(display);
    m_topBar->setVisible(!m_state.isTrashMode);
    m_trashTopBar->setVisible(m_state.isTrashMode);
    m_groupBar->setVisible(!m_state.isTrashMode);
    m_groupBar->setGroups(m_state.groups, m_state.allNoteCount, m_state.ungroupedNoteCount, m_state.selectedGroupId);
}

QStringList MemoPage::listedIds() const
{
    QStringList ids;
    const MemoNoteListModel *model = m_list->listModel();
    for (int i = 0; i < model->noteCount(); ++i) ids << model->note(i).id;
    return ids;
}

void MemoPage::updateListRow(const QString &id)
{
    // One row changed: its copy is replaced; when the sort moved it, the lines are laid
    // out again (sectioning is cheap; a list of thousands is not read again).
    const MemoNoteEntity *note = m_state.listed(id);
    if (!note) {
        rebuildList();
        return;
    }
    const QStringList shown = listedIds();
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_state.notes.size(); ++i) {
        if (m_state.notes[i].id == id) {
            index = i;
            break;
        }
    }
    if (shown.size() != m_state.notes.size() || index < 0 || shown.value(index) != id) {
        rebuildList();
        return;
    }
    m_list->updateNote(*note);
    refreshChrome();
}

void MemoPage::refreshContentVisibility()
{
    ++m_state.selectionGeneration;
    ++m_state.noteLoadGeneration;
    core::spawnDetached(loadData(), QStringLiteral("MemoPage.visibility"));
}

QCoro::Task<> MemoPage::selectNote(QString id)
{
    QPointer<MemoPage> self(this);
    if (m_state.current && m_state.current->id == id) co_return;
    const qint64 ticket = ++m_state.selectionGeneration;
    QCoro::Task<bool> leaving = leaveCurrentNote(ticket);
    const bool left = co_await leaving;
    if (!self || !left) co_return;
    MemoNoteEntity note;
    note.id = id;
    QCoro::Task<> loading = loadNoteIntoEditor(note, ticket);
    co_await loading;
}

QCoro::Task<> MemoPage::saveMemo()
{
    if (!m_state.current || m_state.isTrashMode) co_return;
    QCoro::Task<> flushing = m_saver.flush();
    co_await flushing;
}

// Saves the open note and tidies its pictures before the editor shows something else; false
// when the save failed, the page went, or a newer selection started meanwhile.
QCoro::Task<bool> MemoPage::leaveCurrentNote(qint64 ticket)
{
    QPointer<MemoPage> self(this);
    const std::optional<QString> previous =
        m_state.current ? std::optional<QString>(m_state.current->id) : std::nullopt;
    QCoro::Task<bool> flushing = flushMemoBeforeTransition();
    const bool flushed = co_await flushing;
    if (!self || !flushed || ticket != m_state.selectionGeneration) co_return false;
    // Against what the flush stored, not a copy from before it: a picture that undo
    // brought back, or that an earlier failed save left referenced, stays.
    QCoro::Task<> reconcilingPrevious = reconcileMemoAssets(previous);
    co_await reconcilingPrevious;
    co_return self && ticket == m_state.selectionGeneration;
}

QCoro::Task<bool> MemoPage::flushMemoBeforeTransition()
{
    try {
        QCoro::Task<> saving = saveMemo();
        co_await saving;
    } catch (const std::exception &) {
        co_return false; // reported (once) by the coordinator's failure callback
    }
    co_return true;
}

QCoro::Task<> MemoPage::reconcileMemoAssets(std::optional<QString> noteId)
{
    // Against the body as stored now; a body that cannot be read keeps every image.
    if (!noteId) co_return;
    const MemoAssetReferenceLogic logic(WriterSession::capture());
    QCoro::Task<bool> reconciling = logic.reconcileStoredNote(*noteId);
    co_await reconciling;
}

QCoro::Task<> MemoPage::loadNoteIntoEditor(MemoNoteEntity note, qint64 ticket)
{
    QPointer<MemoPage> self(this);
    const qint64 session = m_environment.sessionGeneration ? m_environment.sessionGeneration() : 0;
    if (m_environment.canOpenLocalContent && !m_environment.canOpenLocalContent()) co_return;
    const qint64 noteLoad = ++m_state.noteLoadGeneration;
    const auto valid = [&] {
        return self && !m_disposed && noteLoad == m_state.noteLoadGeneration &&
               ticket == m_state.selectionGeneration &&
               (!m_environment.sessionGeneration || session == m_environment.sessionGeneration()) &&
               (!m_environment.canOpenLocalContent || m_environment.canOpenLocalContent());
    };
    const std::optional<ContentVisibilityScope> scope = visibilityScope();
    const bool trash = m_state.isTrashMode;
    const TBMemoNote table(WriterSession::capture());
    QCoro::Task<std::optional<MemoNoteEntity>> reading = table.findMemoNote(note.id, scope);
    std::optional<MemoNoteEntity> found = co_await reading;
    if (!valid()) co_return;
    // A note that vanished, was erased or left this mode's list meanwhile is not opened.
    if (!found || found->expunged == 1 || found->isDeleted() != trash) {
        core::spawnDetached(loadData(), QStringLiteral("MemoPage.reload"));
        co_return;
    }
    if (!m_state.current || m_state.current->id != found->id) {
        QCoro::Task<> reconciling = reconcileMemoAssets(found->id);
        co_await reconciling;
        if (!valid()) co_return;
    }
    const TBMemoAsset assetTable(WriterSession::capture());
    QCoro::Task<QList<MemoAssetEntity>> readingAssets = assetTable.findMemoAssetList(found->id, std::nullopt, false);
    QList<MemoAssetEntity> assets = co_await readingAssets;
    if (!valid()) co_return;
    if (m_state.current && m_state.current->id == found->id &&
        m_state.differs(m_title->text(), m_controller->toJson())) {
        // Keys typed while this was read are not replaced: the stored fields are taken
        // over and the editor's text is saved over them.
        MemoNoteEntity kept = *found;
        kept.title = m_state.current->title;
        kept.contentDelta = m_state.current->contentDelta;
        kept.plainText = m_state.current->plainText;
        m_state.current = kept;
        m_state.currentAssets = std::move(assets);
        m_saver.markChanged();
        co_return;
    }
    showNoteInEditor(*found, std::move(assets));
}

void MemoPage::showNoteInEditor(const MemoNoteEntity &note, QList<MemoAssetEntity> assets)
{
    // No change notice reaches the coordinator while the editor is swapped.
    m_loadingEditor = true;
    m_editor->dropPendingRestore();
    const std::optional<Delta> document = memoDocumentFromDelta(note.contentDelta);
    // A body that is not empty yet cannot be read opens as its text, read-only, and is
    // never written back (an empty document in its place would lose it).
    const bool readable = note.contentDelta.trimmed().isEmpty() || document.has_value();
    m_controller->setEmbedBuilders({std::make_shared<MemoImageEmbedBuilder>(assets)});
    if (readable) {
        m_controller->setDelta(document.value_or(Delta()));
    } else {
        // Its plain text, not the raw stored form.
        m_controller->load(note.contentDelta, memoUnreadableText(note));
    }
    const bool writable = readable && !m_state.isTrashMode;
    m_controller->setReadOnly(!writable);
    m_title->setText(note.title);
    m_title->setReadOnly(!writable);
    m_state.currentAssets = std::move(assets);
    m_noteSession = WriterSession::capture();
    // The baseline is the body as this editor writes it, so a body stored in another key
    // order or spacing does not count as an edit.
    m_state.open(note, m_controller->toJson(), !readable);
    m_saver.reset();
    m_failureShown.clear();
    m_loadingEditor = false;
    if (MemoNoteEntity *copy = m_state.listed(note.id)) *copy = note;
    updateListRow(note.id);
    if (m_state.isTrashMode) {
        m_trashViewer->setNote(note, m_state.currentAssets);
        m_right->setCurrentWidget(m_trashPane);
    } else {
        m_right->setCurrentWidget(m_editorPane);
    }
    if (!readable) toast(QStringLiteral("这条备忘录的内容无法识别，已以只读方式打开"));
}

void MemoPage::clearCurrentNoteEditor()
{
    ++m_state.noteLoadGeneration;
    ++m_state.selectionGeneration;
    m_loadingEditor = true;
    m_editor->dropPendingRestore();
    m_state.close();
    m_state.currentAssets.clear();
    m_noteSession.reset();
    m_controller->setDelta(Delta());
    m_title->clear();
    m_saver.reset();
    m_failureShown.clear();
    m_loadingEditor = false;
    showEditorMode();
}

void MemoPage::showEditorMode()
{
    m_empty->setText(m_state.isTrashMode ? QStringLiteral("选择条目后可恢复或彻底删除")
                                         : QStringLiteral("选择或新建一条备忘录"));
    refreshChrome();
    if (!m_state.current) m_right->setCurrentWidget(m_empty);
}

void MemoPage::handleMemoChanged()
{
    if (m_loadingEditor || !m_state.current || m_state.unreadable || m_state.isTrashMode) return;
    // While a group is dissolved the edit waits; it is saved once that has finished.
    if (m_state.isDeletingGroup) {
        m_state.changeDeferred = true;
        return;
    }
    m_saver.markChanged();
}

QCoro::Task<> MemoPage::persistCurrentMemoSnapshot()
{
    if (!m_state.current || m_state.unreadable || m_state.isTrashMode) co_return;
    const QString title = m_title->text().trimmed();
    const QString body = m_controller->toJson();
    // Compared with what the note was opened with (as this editor writes it), not with
    // the stored text: an unedited note is never rewritten.
    if (!m_state.differs(title, body)) co_return;
    // What could not be read back is not written; the text stays in the editor.
    if (!Delta::withinSizeLimit(body)) throw MemoNoteTooLarge();
    const QString id = m_state.current->id;
    const QString plainText = MemoPageState::plainTextOf(*m_controller);
    const qint64 updatedAt = core::Clock::instance().nowMs();
    QPointer<MemoPage> self(this);
    // Written in the account session the note was opened in: after a switch the write
    // fails (the text stays in the editor) instead of landing in another account's data.
    // Only the editor's columns: a pin, move or trash another device made meanwhile stays.
    // Only over the title and body the editor opened: another device's text a sync
    // brought in meanwhile stays, and the editor's becomes a note of its own.
    MemoNoteEdit edit;
    edit.noteId = id;
    edit.openedTitle = m_state.current->title;
    edit.openedBody = m_state.current->contentDelta;
    edit.title = title;
    edit.body = body;
    edit.plainText = plainText;
    edit.groupId = m_state.current->groupId;
    edit.updatedAt = updatedAt;
    auto flight = std::make_shared<MemoNoteEditInFlight>();
    flight->edit = edit;
    m_inFlight = flight;
    MemoNoteEditOutcome outcome;
    try {
        QCoro::Task<MemoNoteEditOutcome> writing =
            MemoNoteEditStore::store(std::move(edit), m_noteSession.value_or(WriterSession::capture()));
        outcome = co_await writing;
    } catch (...) {
        if (self && m_inFlight == flight) m_inFlight.reset();
        flight->done.complete();
        throw;
    }
    flight->outcome = outcome;
    if (self && m_inFlight == flight) m_inFlight.reset();
    flight->done.complete();
    eventBus.fire(MemoDataChangedEvent{});
    if (!self) co_return;
    if (outcome.kind != MemoNoteEditOutcome::Kind::written) {
        continueInKeptCopy(id, title, outcome);
        toast(MemoNoteEditStore::message(outcome));
        core::spawnDetached(loadData(), QStringLiteral("MemoPage.keptCopy"));
        co_return;
    }
    m_state.applyPersistedContent(id, title, body, plainText, updatedAt);
    updateListRow(id);
}

void MemoPage::continueInKeptCopy(const QString &noteId, const QString &savedTitle, const MemoNoteEditOutcome &outcome)
{
    if (!outcome.copy || !m_state.current || m_state.current->id != noteId) return;
    // Nothing here is an edit of the author's: no change notice while the editor follows
    // the copy.
    m_loadingEditor = true;
    // The pictures are renamed where they stand, one by one: the caret, the scroll and the
    // undo history stay, and keys typed while the copy was stored stay too.
    if (!outcome.imageIds.isEmpty()) {
        const RichTextSelection selection = m_controller->selection();
        const Delta document = m_controller->delta();
        qsizetype index = 0;
        for (const DeltaOp &op : document.ops()) {
            if (op.embed && op.embed->type == QLatin1String("image")) {
                const std::optional<QString> assetId =
                    MemoImageReferenceUtil::assetIdFromValue(op.embed->valueText().trimmed());
                if (assetId && outcome.imageIds.contains(*assetId)) {
                    DeltaEmbed renamed = *op.embed;
                    renamed.value =
                        core::Json(MemoImageReferenceUtil::imageValue(outcome.imageIds.value(*assetId)).toStdString());
                    m_controller->replace(int(index), 1, renamed, op.attributes);
                }
            }
            index += op.length();
        }
        m_controller->setSelection(selection.base, selection.extent);
    }
    m_state.currentAssets = outcome.copyAssets;
    m_controller->setEmbedBuilders({std::make_shared<MemoImageEmbedBuilder>(m_state.currentAssets)});
    // The title field shows the copy's title, unless keys went into it meanwhile.
    if (m_title->text().trimmed() == savedTitle) {
        const int caret = m_title->cursorPosition();
        m_title->setText(outcome.copy->title);
        m_title->setCursorPosition(std::min(caret, int(m_title->text().size())));
    }
    m_loadingEditor = false;
    // From here on the editor writes the copy, over what was stored for it.
    m_state.open(*outcome.copy, outcome.copy->contentDelta, false);
    updateListRow(outcome.copy->id);
    if (m_state.differs(m_title->text(), m_controller->toJson())) m_saver.markChanged();
}

QCoro::Task<> MemoPage::createNote()
{
    QPointer<MemoPage> self(this);
    const auto canOpen = [this] { return !m_environment.canOpenLocalContent || m_environment.canOpenLocalContent(); };
    if (m_state.isTrashMode || !canOpen()) co_return;
    const qint64 ticket = ++m_state.selectionGeneration;
    try {
        QCoro::Task<bool> leaving = leaveCurrentNote(ticket);
        const bool left = co_await leaving;
        if (!self || !left || !canOpen()) co_return;
        MemoNoteEntity note;
        note.id = IDUtil::getId();
        if (m_state.selectedGroupId) note.groupId = *m_state.selectedGroupId;
        RichTextController blank;
        blank.setDelta(Delta());
        note.contentDelta = blank.toJson();
        const TBMemoNote table(WriterSession::capture());
        QCoro::Task<qint64> creating = table.createMemoNote(note);
        co_await creating;
        if (!self) co_return;
        eventBus.fire(MemoDataChangedEvent{});
        QCoro::Task<> reloading = loadData();
        co_await reloading;
        if (!self || ticket != m_state.selectionGeneration) co_return;
        // The listed copy, or the new note itself when the filter or visibility hides it.
        const MemoNoteEntity *listed = m_state.listed(note.id);
        QCoro::Task<> loading = loadNoteIntoEditor(listed ? *listed : note, ticket);
        co_await loading;
        if (self && m_state.current && m_state.current->id == note.id) m_title->setFocus();
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("新建备忘录失败：") + QString::fromUtf8(e.what()));
        if (self) toast(QStringLiteral("新建备忘录失败，请重试"));
    }
}

QCoro::Task<> MemoPage::enterTrashMode()
{
    QPointer<MemoPage> self(this);
    if (m_state.isTrashMode) co_return;
    const qint64 ticket = ++m_state.selectionGeneration;
    QCoro::Task<bool> leaving = leaveCurrentNote(ticket);
    const bool left = co_await leaving;
    if (!self || !left) co_return;
    m_state.isTrashMode = true;
    m_state.isBatchMode = false;
    m_state.selectedNoteIds.clear();
    clearCurrentNoteEditor();
    rebuildList();
    // Expired entries go before the trash is listed.
    QCoro::Task<> checking = TrashUtil::instance().checkTrashData();
    co_await checking;
    if (!self || !m_state.isTrashMode) co_return;
    QCoro::Task<> reloading = loadData();
    co_await reloading;
}

QCoro::Task<> MemoPage::leaveTrashMode()
{
    if (!m_state.isTrashMode) co_return;
    m_state.isTrashMode = false;
    m_state.isBatchMode = false;
    m_state.selectedNoteIds.clear();
    clearCurrentNoteEditor();
    QCoro::Task<> reloading = loadData();
    co_await reloading;
}

void MemoPage::handleSyncStateUpdate(const SyncStateUpdateEvent &event)
{
    const bool syncing = event.status == SyncStatus::started || event.status == SyncStatus::syncing;
    if (syncing != m_state.isSyncing) {
        m_state.isSyncing = syncing;
        m_syncShield->setGeometry(rect());
        m_syncShield->raise();
        m_syncShield->setVisible(syncing);
    }
    if (event.status == SyncStatus::syncing && event.syncDataCategory &&
        (*event.syncDataCategory == SyncDataCategory::memoGroup ||
         *event.syncDataCategory == SyncDataCategory::memoNote ||
         *event.syncDataCategory == SyncDataCategory::memoAsset)) {
        m_state.memoSyncPending = true;
        return;
    }
    // However the run ended: a run that stops with an error (one row left behind is
    // enough) may have replaced the open note's row already, and the editor must not go
    // on from the text it had before.
    if ((event.status == SyncStatus::finished || event.status == SyncStatus::error) && m_state.memoSyncPending) {
        m_state.memoSyncPending = false;
        core::spawnDetached(refreshAfterMemoSync(), QStringLiteral("MemoPage.sync"));
    }
}

QCoro::Task<> MemoPage::refreshAfterMemoSync()
{
    QPointer<MemoPage> self(this);
    const qint64 ticket = ++m_state.selectionGeneration;
    const std::optional<QString> openId = m_state.current ? std::optional<QString>(m_state.current->id) : std::nullopt;
    if (openId) {
        const TBMemoNote table(WriterSession::capture());
        QCoro::Task<std::optional<MemoNoteEntity>> reading = table.findMemoNote(*openId);
        std::optional<MemoNoteEntity> row = co_await reading;
        if (!self || ticket != m_state.selectionGeneration) co_return;
        // The open note shows the group the sync may have changed (a save writes only the
        // editor's columns, so it never puts the old one back).
        if (row && m_state.current && m_state.current->id == *openId) m_state.current->groupId = row->groupId;
    }
    QCoro::Task<bool> flushing = flushMemoBeforeTransition();
    const bool flushed = co_await flushing;
    if (!self || !flushed || ticket != m_state.selectionGeneration) co_return;
    QCoro::Task<> reloading = loadData();
    co_await reloading;
    if (!self || ticket != m_state.selectionGeneration || !openId || !m_state.current) co_return;
    const QString id = m_state.current->id;
    const TBMemoNote table(WriterSession::capture());
    QCoro::Task<std::optional<MemoNoteEntity>> reading = table.findMemoNote(id);
    std::optional<MemoNoteEntity> row = co_await reading;
    if (!self || ticket != m_state.selectionGeneration) co_return;
    if (row && row->expunged != 1 && row->isDeleted() == m_state.isTrashMode) {
        QCoro::Task<> loading = loadNoteIntoEditor(*row, ticket);
        co_await loading;
    } else {
        clearCurrentNoteEditor();
        rebuildList();
    }
}

QCoro::Task<> MemoPage::handleIdentityRepair(SyncIdentityRepairResult result)
{
    QPointer<MemoPage> self(this);
    const auto groups = result.replacementsFor(QStringLiteral("memoGroup"));
    const auto notes = result.replacementsFor(QStringLiteral("memoNote"));
    const auto assets = result.replacementsFor(QStringLiteral("memoAsset"));
    if (groups.isEmpty() && notes.isEmpty() && assets.isEmpty()) co_return;
    const bool reopen = m_state.applyIdentityRepair(groups, notes, assets);
    rebuildList();
    if (!reopen) co_return;
    const qint64 ticket = ++m_state.selectionGeneration;
    const QString id = m_state.current->id;
    // What was typed since the sync's own flush is saved under the new id first; the
    // note is shown again only then, so that its images resolve under their new ids.
    QCoro::Task<bool> flushing = flushMemoBeforeTransition();
    const bool flushed = co_await flushing;
    if (!self || !flushed || ticket != m_state.selectionGeneration) co_return;
    const TBMemoNote table(WriterSession::capture());
    QCoro::Task<std::optional<MemoNoteEntity>> reading = table.findMemoNote(id);
    std::optional<MemoNoteEntity> row = co_await reading;
    if (!self || ticket != m_state.selectionGeneration || !row) co_return;
    QCoro::Task<> loading = loadNoteIntoEditor(*row, ticket);
    co_await loading;
}

QCoro::Task<> MemoPage::handleAccountChanged()
{

    m_state.memoSyncPending = false;
    clearCurrentNoteEditor();
    m_state.notes.clear();
    rebuildList();
    QCoro::Task<> reloading = loadData();
    co_await reloading;
}

void MemoPage::reportSaveFailure(std::exception_ptr error)
{
    LogUtil::e(QStringLiteral("备忘录保存失败：") + memoExceptionText(error));
    QString message = QStringLiteral("备忘录保存失败，请重试");
    try {
        if (error) std::rethrow_exception(error);
    } catch (const MemoNoteTooLarge &) {
        message = MemoNoteTooLarge::text();
    } catch (...) {
    }
    // Once per kind of failure until a save succeeds.
    if (m_disposed || m_failureShown == message) return;
    m_failureShown = message;
    toast(message);
}

void MemoPage::toast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("MemoPage.toast"));
}
