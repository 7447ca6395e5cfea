#pragma once

// The catalogue's foreshadow trash page ("回收站" of the foreshadow tab's more menu).

#include "entity/foreshadow/book_foreshadow_entity.h"
#include "pages/book/characters/trash/book_trash_view.h"

#include <QHash>

class BookForeshadowTrashSource final : public BookTrashSource {
public:
    QCoro::Task<QList<BookTrashEntry>> list(QString bookId, WriterSession session) override;
    QCoro::Task<> restore(QString entryId, WriterSession session) override;
    QCoro::Task<bool> erase(QString entryId, WriterSession session) override;
    QCoro::Task<> notify(QString bookId) override;

    // Status, then the last change newest first, then the creation newest first.
    static void sortForTrash(QList<BookForeshadowEntity> &list);

private:
    std::optional<BookForeshadowEntity> resolved(const QString &entryId) const;

    QHash<QString, BookForeshadowEntity> m_listed;
};

class BookForeshadowTrashWidget : public BookTrashView {
public:
    BookForeshadowTrashWidget(QString bookId, std::function<void()> onBack, QWidget *parent = nullptr,
                              std::shared_ptr<BookTrashSource> source = {});
    static Texts texts();
};
