#include "pages/memo/memo_page.h"

#include "core/async.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/writer_session.h"
#include "data/memo/memo_image_reference_util.h"
#include "data/memo/memo_image_util.h"
#include "event/app_events.h"
#include "pages/bookshelf/widgets/workspace_titles.h"
#include "platform/file_dialog_service.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_view.h"
#include "utils/hive_util.h"
#include "utils/pending_save_util.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QUuid>
#include <QVBoxLayout>

namespace {

constexpr int kMemoNoteIdRole = Qt::UserRole + 1;

QString memoListItemText(const MemoNoteEntity &note)
{
    const QString preview = note.plainText.left(40).simplified();
    return preview.isEmpty() ? note.displayTitle() : note.displayTitle() + QLatin1Char('\n') + preview;
}

QList<FileTypeGroup> memoImageFileGroups()
{
    return {FileTypeGroup{QStringLiteral("images"), {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                                     QStringLiteral("png"), QStringLiteral("gif"),
                                                     QStringLiteral("webp")}}};
}

} // namespace

MemoPage::MemoPage(std::function<void()> onShowBookshelf, QWidget *parent)
    : QWidget(parent),
      m_saver([this] { return persistCurrentMemoSnapshot(); }, [this](std::exception_ptr) { reportSaveFailure(); },
              [this] { m_failureShown = false; })
{
    setObjectName(QStringLiteral("MemoPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 12, 0, 0);
    column->setSpacing(8);
    column->addWidget(new WorkspaceTopTabs(WorkspaceTopTab::memo, std::move(onShowBookshelf), nullptr), 0,
                      Qt::AlignLeft);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    column->addLayout(body, 1);

    auto *left = new QWidget;
    left->setObjectName(QStringLiteral("memoListPanel"));
    qint64 storedWidth = 0;
    if (HiveUtil::isOpen()) storedWidth = HiveUtil().preferenceInt(QString::fromLatin1(MemoPageState::kListWidthKey));
    left->setFixedWidth(MemoPageState::listWidthFrom(storedWidth));
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 12, 12);
    auto *create = new QPushButton(QStringLiteral("新建备忘录"));
    create->setObjectName(QStringLiteral("memoCreateButton"));
    leftColumn->addWidget(create);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("memoNoteList"));
    m_list->setWordWrap(true);
    leftColumn->addWidget(m_list, 1);
    body->addWidget(left);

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
    auto *toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("memoToolbar"));
    toolbar->setFixedHeight(kToolbarHeight);
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(28, 0, 28, 0);
    m_imageButton = new QPushButton(QStringLiteral("图片"));
    m_imageButton->setObjectName(QStringLiteral("memoImageButton"));
    tools->addWidget(m_imageButton);
    tools->addStretch(1);
    pane->addWidget(toolbar);
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("memoTitle"));
    m_title->setPlaceholderText(QStringLiteral("标题"));
    m_title->setFont(ThemeUtil::uiFont(kTitleFontSize));
    m_title->setFrame(false);
    m_title->setTextMargins(28, 8, 28, 0);
    pane->addWidget(m_title);
    m_controller = new RichTextController(this);
    m_editor = new RichTextEditor(m_controller);
    m_editor->setObjectName(QStringLiteral("memoEditor"));
    m_editor->setPlaceholder(QStringLiteral("开始记录..."));
    m_editor->setPadding(QMarginsF(28, 28, 28, 8));
    m_editor->setFrameShape(QFrame::NoFrame);
    pane->addWidget(m_editor, 1);
    m_right->addWidget(m_editorPane);
    m_right->setCurrentWidget(m_empty);
    body->addWidget(rightHost, 1);

    QPointer<MemoPage> self(this);
    connect(m_title, &QLineEdit::textEdited, this, [this] { handleMemoChanged(); });
    connect(m_controller, &RichTextController::contentChanged, this, [this] { handleMemoChanged(); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        core::spawnDetached(selectNote(item->data(kMemoNoteIdRole).toString()), QStringLiteral("MemoPage.select"));
    });
    connect(create, &QPushButton::clicked, this,
            [this] { core::spawnDetached(createNote(), QStringLiteral("MemoPage.create")); });
    connect(m_imageButton, &QPushButton::clicked, this,
            [this] { core::spawnDetached(pickImage(), QStringLiteral("MemoPage.pickImage")); });

    m_memoChanged = eventBus.on<MemoDataChangedEvent>([self](const MemoDataChangedEvent &) {
        if (self) core::spawnDetached(self->refreshAfterMemoSync(), QStringLiteral("MemoPage.sync"));
    });
    m_accountChanged = eventBus.on<AccountSessionChangedEvent>([self](const AccountSessionChangedEvent &) {
        if (self) core::spawnDetached(self->handleAccountChanged(), QStringLiteral("MemoPage.account"));
    });
    PendingSaveUtil::registerSave(this, [self]() -> QCoro::Task<> {
        if (self) co_await self->m_saver.savePending();
    });
    core::spawnDetached(loadData(), QStringLiteral("MemoPage.load"));
}

MemoPage::~MemoPage()
{
    PendingSaveUtil::unregister(this);
}

void MemoPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), ThemeUtil::containerColor());
}

QCoro::Task<> MemoPage::loadData()
{
    QPointer<MemoPage> self(this);
    MemoNoteFilter filter;
    filter.isDeleted = false;
    QList<MemoNoteEntity> notes = co_await TBMemoNote(WriterSession::capture()).findMemoNoteList(filter);
    if (!self) co_return;
    MemoPageState::sortNoteList(notes);
    m_state.notes = std::move(notes);
    rebuildList();
}

void MemoPage::rebuildList()
{
    const QString currentId = m_state.current ? m_state.current->id : QString();
    m_list->clear();
    for (const MemoNoteEntity &note : m_state.notes) {
        auto *item = new QListWidgetItem(memoListItemText(note), m_list);
        item->setData(kMemoNoteIdRole, note.id);
        if (note.id == currentId) item->setSelected(true);
    }
}

QCoro::Task<> MemoPage::selectNote(QString id)
{
    QPointer<MemoPage> self(this);
    const qint64 ticket = ++m_selection;
    if (m_state.current) {
        if (m_state.current->id == id) co_return;
        try {
            co_await flushMemoBeforeTransition();
        } catch (const std::exception &) {
            co_return; // the open note stays; the failure was toasted
        }
    }
    if (!self || ticket != m_selection) co_return;
    std::optional<MemoNoteEntity> found = co_await TBMemoNote(WriterSession::capture()).findMemoNote(id);
    if (!self || ticket != m_selection) co_return;
    if (!found || found->isDeleted()) {
        co_await self->loadData();
        co_return;
    }
    loadNoteIntoEditor(*found);
}

QCoro::Task<> MemoPage::flushMemoBeforeTransition()
{
    if (!m_state.current) co_return;
    co_await m_saver.flush();
}

void MemoPage::loadNoteIntoEditor(const MemoNoteEntity &note)
{
    m_loadingEditor = true;
    m_saver.reset();
    const bool readable = note.contentDelta.trimmed().isEmpty() ? (m_controller->setDelta(Delta()), true)
                                                                : m_controller->load(note.contentDelta);
    m_controller->setReadOnly(!readable);
    m_title->setText(note.title);
    m_title->setReadOnly(!readable);
    m_imageButton->setEnabled(readable);
    // The baseline is the body as this editor writes it, so a body stored in another key
    // order or spacing does not count as an edit.
    m_state.open(note, m_controller->toJson(), !readable);
    m_loadingEditor = false;
    if (MemoNoteEntity *copy = m_state.listed(note.id)) *copy = note;
    rebuildList();
    m_right->setCurrentWidget(m_editorPane);
    if (!readable) toast(QStringLiteral("这条备忘录的内容无法识别，已以只读方式打开"));
}

void MemoPage::clearCurrentNoteEditor()
{
    m_saver.reset();
    m_loadingEditor = true;
    m_state.close();
    m_controller->setDelta(Delta());
    m_title->clear();
    m_loadingEditor = false;
    m_right->setCurrentWidget(m_empty);
}

void MemoPage::handleMemoChanged()
{
    if (m_loadingEditor || !m_state.current || m_state.unreadable) return;
    m_saver.markChanged();
}

QCoro::Task<> MemoPage::persistCurrentMemoSnapshot()
{
    if (!m_state.current || m_state.unreadable) co_return;
    const QString title = m_title->text();
    const QString body = m_controller->toJson();
    if (!m_state.differs(title, body)) co_return;
    MemoNoteEntity note = *m_state.current;
    note.title = title;
    note.contentDelta = body;
    note.plainText = MemoPageState::plainTextOf(*m_controller);
    QPointer<MemoPage> self(this);
    co_await TBMemoNote(WriterSession::capture()).updateMemoNote(note);
    if (!self) co_return;
    m_state.applyPersisted(note, body);
    rebuildList();
}

QCoro::Task<> MemoPage::createNote()
{
    QPointer<MemoPage> self(this);
    if (m_state.current) {
        try {
            co_await flushMemoBeforeTransition();
        } catch (const std::exception &) {
            co_return;
        }
    }
    if (!self) co_return;
    ++m_selection;
    MemoNoteEntity note;
    note.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Delta empty;
    RichTextController blank;
    blank.setDelta(empty);
    note.contentDelta = blank.toJson();
    co_await TBMemoNote(WriterSession::capture()).createMemoNote(note);
    if (!self) co_return;
    m_state.notes.prepend(note);
    MemoPageState::sortNoteList(m_state.notes);
    loadNoteIntoEditor(note);
    m_title->setFocus();
}

QCoro::Task<> MemoPage::pickImage()
{
    if (!m_state.current || m_state.unreadable) co_return;
    QPointer<MemoPage> self(this);
    const QString noteId = m_state.current->id;
    std::optional<QString> chosen;
    try {
        QCoro::Task<std::optional<QString>> choose = FileDialogService::instance().openFile(memoImageFileGroups());
        chosen = co_await std::move(choose);
    } catch (const std::exception &) {
        if (self) toast(QStringLiteral("图片选择失败，请重新选择"));
        co_return;
    }
    if (!self || !chosen) co_return;
    MemoAssetEntity asset;
    try {
        asset = co_await MemoImageUtil::savePickedImage(*chosen, noteId);
    } catch (const std::exception &) {
        if (self) toast(QStringLiteral("图片插入失败，请重新选择"));
        co_return;
    }
    if (!self || !m_state.current || m_state.current->id != noteId) co_return;
    DeltaEmbed embed;
    embed.type = QStringLiteral("image");
    embed.value = core::Json(MemoImageReferenceUtil::imageValue(asset.id).toStdString());
    m_controller->insertBlockEmbed(m_controller->selection().start(), embed);
}

QCoro::Task<> MemoPage::refreshAfterMemoSync()
{
    QPointer<MemoPage> self(this);
    co_await loadData();
    if (!self || !m_state.current) co_return;
    const QString id = m_state.current->id;
    const qint64 ticket = m_selection;
    std::optional<MemoNoteEntity> found = co_await TBMemoNote(WriterSession::capture()).findMemoNote(id);
    if (!self || ticket != m_selection || !m_state.current || m_state.current->id != id) co_return;
    if (!found || found->isDeleted()) {
        clearCurrentNoteEditor();
        rebuildList();
        co_return;
    }
    const bool edited = m_state.differs(m_title->text(), m_controller->toJson());
    const bool textChanged = found->title != m_state.current->title || found->contentDelta != m_state.current->contentDelta;
    if (!edited && textChanged) {
        loadNoteIntoEditor(*found);
        co_return;
    }
    // Keep the editor's text and its baseline; take everything else as stored.
    m_state.current = *found;
    m_state.current->title = m_state.baselineTitle;
}

QCoro::Task<> MemoPage::handleAccountChanged()
{
    ++m_selection;
    clearCurrentNoteEditor();
    m_state.notes.clear();
    rebuildList();
    co_await loadData();
}

void MemoPage::reportSaveFailure()
{
    if (m_failureShown) return;
    m_failureShown = true;
    toast(QStringLiteral("备忘录保存失败，请重试"));
}

void MemoPage::toast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("MemoPage.toast"));
}
