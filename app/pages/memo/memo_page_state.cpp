#include "pages/memo/memo_page_state.h"

#include "richtext/rich_text_controller.h"

#include <algorithm>

int MemoPageState::listWidthFrom(qint64 stored)
{
    if (stored < kMinListWidth || stored > kMaxListWidth) return kDefaultListWidth;
    return int(stored);
}

QString MemoPageState::plainTextOf(const RichTextController &controller)
{
    QString text = controller.plainText();
    text.replace(QChar(0xFFFC), QStringLiteral("[图片]"));
    return text.trimmed();
}

void MemoPageState::sortNoteList(QList<MemoNoteEntity> &notes)
{
    std::stable_sort(notes.begin(), notes.end(), [](const MemoNoteEntity &a, const MemoNoteEntity &b) {
        if (a.isPinned() != b.isPinned()) return a.isPinned();
        if (a.isPinned() && a.pinnedAt != b.pinnedAt) return a.pinnedAt > b.pinnedAt;
        return a.updatedAt > b.updatedAt;
    });
}

void MemoPageState::open(const MemoNoteEntity &note, const QString &serialisedBody, bool bodyUnreadable)
{
    current = note;
    baselineTitle = note.title;
    baselineBody = serialisedBody;
    unreadable = bodyUnreadable;
}

void MemoPageState::close()
{
    current.reset();
    baselineTitle.clear();
    baselineBody.clear();
    unreadable = false;
}

bool MemoPageState::differs(const QString &title, const QString &body) const
{
    if (!current || unreadable) return false;
    return title != baselineTitle || body != baselineBody;
}

void MemoPageState::applyPersisted(const MemoNoteEntity &saved, const QString &serialisedBody)
{
    if (current && current->id == saved.id) {
        current = saved;
        baselineTitle = saved.title;
        baselineBody = serialisedBody;
    }
    if (MemoNoteEntity *copy = listed(saved.id)) *copy = saved;
    sortNoteList(notes);
}

MemoNoteEntity *MemoPageState::listed(const QString &id)
{
    for (MemoNoteEntity &note : notes) {
        if (note.id == id) return &note;
    }
    return nullptr;
}
