#include "main/main_page_placeholder.h"

#include "core/async.h"
#include "core/router.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/writer_session.h"
#include "event/app_events.h"
#include "main/root_app.h"
#include "platform/hot_key_util.h"
#include "pages/book/logics/book_editor_logic.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace appmain {

namespace {

BookListFilter liveBooksFilter()
{
    BookListFilter filter;
    filter.isDeleted = false;
    filter.isExpunged = false;
    return filter;
}

QCoro::Task<> loadRecentBook(QPointer<MainPagePlaceholder> page, quint64 generation,
                             std::function<void(QString id, QString name)> apply)
{
    QCoro::Task<QList<BookEntityPtr>> list = TBBook(WriterSession::capture()).findBookList(liveBooksFilter());
    const QList<BookEntityPtr> books = co_await std::move(list);
    if (!page) co_return;
    BookEntityPtr recent;
    for (const BookEntityPtr &book : books)
        if (!recent || book->updatedAt > recent->updatedAt) recent = book;
    Q_UNUSED(generation);
    if (recent) apply(recent->id.value(), recent->name.value());
    else apply(QString(), QString());
}

QCoro::Task<> openBookInEditor(QString bookId, std::function<void()> closed)
{
    BookFindOptions live;
    live.isDeleted = false;
    live.isExpunged = false;
    QCoro::Task<std::optional<BookEntity>> find = TBBook(WriterSession::capture()).findBook(bookId, true, live);
    const std::optional<BookEntity> book = co_await std::move(find);
    core::Router *router = RootApp::router();
    if (!book || !router || router->currentRoute() != QLatin1String("/")) co_return;
    QCoro::Task<QVariant> pushed = router->push(QStringLiteral("/bookEditor"), QVariant::fromValue(*book));
    co_await std::move(pushed);
    closed();
}

} // namespace

MainPagePlaceholder::MainPagePlaceholder(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainPage"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    m_title = new QLabel(QStringLiteral("Sorvantine 写作"), this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(ThemeUtil::uiFont(24));
    layout->addWidget(m_title);
    m_open = new QPushButton(this);
    m_open->setFont(ThemeUtil::uiFont(15));
    m_open->setCursor(Qt::PointingHandCursor);
    m_open->hide();
    layout->addWidget(m_open, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(m_open, &QPushButton::clicked, this, [this] { openRecentBook(); });
    reload();
    core::spawnDetached(HotKeyUtil::instance().registerGlobalHotKey(), QStringLiteral("MainPage.registerGlobalHotKey"));
    m_hotKeysChanged = eventBus.on<HotKeyChangedEvent>([](const HotKeyChangedEvent &) {
        core::spawnDetached([]() -> QCoro::Task<> {
            auto unregisterAll = HotKeyUtil::instance().unregisterAll();
            co_await std::move(unregisterAll);
            auto registerBoss = HotKeyUtil::instance().registerGlobalHotKey();
            co_await std::move(registerBoss);
        }(), QStringLiteral("MainPage.hotKeysChanged"));
    });
}

MainPagePlaceholder::~MainPagePlaceholder()
{
    core::spawnDetached(HotKeyUtil::instance().unregisterAll(), QStringLiteral("MainPage.unregisterAll"));
}

void MainPagePlaceholder::reload()
{
    const quint64 generation = ++m_generation;
    QPointer<MainPagePlaceholder> self(this);
    core::spawnDetached(loadRecentBook(self, generation,
                                       [self, generation](QString id, QString name) {
                                           if (!self || self->m_generation != generation) return;
                                           self->m_bookId = id;
                                           self->m_open->setVisible(!id.isEmpty());
                                           self->m_open->setText(QStringLiteral("继续写作《%1》").arg(name));
                                       }),
                        QStringLiteral("MainPagePlaceholder.reload"));
}

void MainPagePlaceholder::openRecentBook()
{
    if (m_bookId.isEmpty()) return;
    QPointer<MainPagePlaceholder> self(this);
    core::spawnDetached(openBookInEditor(m_bookId,
                                         [self] {
                                             if (self) self->reload();
                                         }),
                        QStringLiteral("MainPagePlaceholder.open"));
}

} // namespace appmain
