#pragma once

// The state of the foreshadow edit dialog: the working copy of the foreshadow (a deep
// copy; the caller's record never changes), the values it opened with, the status
// changes and the anchors they clear, saving, moving to the trash and the jump to an
// anchor. Nothing is stored before Save. The dialog's widgets hand their texts in and
// redraw on `onChanged`; toasts and the close go through hooks the dialog sets (tests
// set their own).

#include "entity/foreshadow/book_foreshadow_entity.h"
#include "utils/character/foreshadow_anchor.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SyncIdentityRepairResult;

class BookForeshadowEditLogic : public QObject, public std::enable_shared_from_this<BookForeshadowEditLogic> {
public:
    static constexpr int kTitleLimit = 100;
    static constexpr int kNoteLimit = 2000;
    static constexpr const char *kTitleStorageKey = "tb_book_foreshadow.title";
    static constexpr const char *kNoteStorageKey = "tb_book_foreshadow.note";

    struct Params {
        QString bookId;
        std::optional<BookForeshadowEntity> foreshadow{}; // none: a new one
        QString chapterId{};                             // the snapshot's chapter
        std::optional<ForeshadowAnchorSnapshot> snapshot{};
        std::function<void()> onSaved{};
    };

    explicit BookForeshadowEditLogic(Params params);
    ~BookForeshadowEditLogic() override;

    // "book-foreshadow-edit-" and the id, or "new".
    static QString tagFor(const std::optional<BookForeshadowEntity> &foreshadow);
    const QString &tag() const { return m_tag; }

    // Listens for identity repairs until close().
    void start();
    void close();
    bool isClosed() const { return m_closed; }

    bool isNew() const { return m_isNew; }
    bool isSaving() const { return m_saving; }
    const QString &bookId() const { return m_bookId; }
    const BookForeshadowEntity &item() const { return m_item; }
    const QString &initialTitle() const { return m_initialTitle; }
    const QString &initialNote() const { return m_initialNote; }

    // The texts as the fields hold them (untrimmed).
    void setTexts(const QString &title, const QString &note);

    bool canChangeStatus() const { return m_item.hasPlantAnchor(); }
    bool hasUnsavedChanges() const;
    // The question a move to `status` asks first, or none.
    std::optional<QString> statusClearMessage(qint64 status) const;
    // Moves the working copy (after the question, when there is one).
    void applyStatus(qint64 status);

    // The anchor card's state.
    struct AnchorCard {
        QString text;       // empty: "尚未设置，请在正文中选中文字后关联"
        QString statusLine; // "原章节已清理，快照仍保留", "保存伏笔后可跳转原文", "点击跳转原文"
        bool chapterErased = false;
        bool clickable = false;
    };
    AnchorCard anchorCard(ForeshadowAnchorType type) const;

    // True when the dialog should close (it was stored). Refusals and failures toast.
    QCoro::Task<bool> save();
    // True when it was moved to the trash.
    QCoro::Task<bool> moveToTrash();
    // True when the jump succeeded (the dialog closes).
    QCoro::Task<bool> openAnchor(ForeshadowAnchorType type);

    void handleIdentityRepair(const SyncIdentityRepairResult &result);

    std::function<void()> onChanged;
    std::function<void(const QString &)> toast;
    // Closes the dialog; a failure counts as a failure of the save or delete it ends.
    std::function<QCoro::Task<>()> closeDialog;

private:
    void changed();
    void showToast(const QString &message);
    static QCoro::Task<bool> runSave(std::shared_ptr<BookForeshadowEditLogic> self);
    static QCoro::Task<bool> runDelete(std::shared_ptr<BookForeshadowEditLogic> self);

    Params m_params;
    QString m_tag;
    QString m_bookId;
    BookForeshadowEntity m_item;
    bool m_isNew = true;
    QString m_title;
    QString m_note;
    QString m_initialTitle;
    QString m_initialNote;
    qint64 m_initialStatus = 0;
    qint64 m_initialCompletedAt = 0;
    bool m_saving = false;
    bool m_deleting = false;
    bool m_closed = false;
};
