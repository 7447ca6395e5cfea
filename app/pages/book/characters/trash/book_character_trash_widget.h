#pragma once

// The catalogue's character trash page ("回收站" of the character tab's more menu).

#include "entity/character/book_character_entity.h"
#include "pages/book/characters/trash/book_trash_view.h"

#include <QHash>

#include <optional>

class BookCharacterTrashSource final : public BookTrashSource {
public:
    // Refreshes every editor pane's character highlights (none: the pane manager's, when
    // an editor is open).
    explicit BookCharacterTrashSource(std::function<QCoro::Task<>()> refreshHighlights = {});

    QCoro::Task<QList<BookTrashEntry>> list(QString bookId, WriterSession session) override;
    QCoro::Task<> restore(QString entryId, WriterSession session) override;
    QCoro::Task<bool> erase(QString entryId, WriterSession session) override;
    QCoro::Task<> notify(QString bookId) override;

private:
    // The entry as last listed, its ids resolved again.
    std::optional<BookCharacterEntity> resolved(const QString &entryId) const;

    std::function<QCoro::Task<>()> m_refreshHighlights;
    QHash<QString, BookCharacterEntity> m_listed;
};

class BookCharacterTrashWidget : public BookTrashView {
public:
    BookCharacterTrashWidget(QString bookId, std::function<void()> onBack, QWidget *parent = nullptr,
                             std::shared_ptr<BookTrashSource> source = {});
    static Texts texts();
};
