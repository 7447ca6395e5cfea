/*
 * Shows a character's profile in a scrolling dialog, with one button that closes it and one that
 * goes on to the full card. The builder in show() nests a CharacterQuickProfileView in an
 * EditorReminderPauseScope and hands that to the shared frame. The view fills itself at once with
 * a placeholder group name, then replaces the whole page when a detached database read returns.
 * showFromEditor supplies the step that opens the card, which runs after this dialog has been
 * dismissed.
 */
#include "pages/book/characters/card/book_character_quick_dialog.h"

#include "core/async.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/writer_database_exceptions.h"
#include "pages/book/bars/editor_activity_region.h"
#include "pages/book/characters/card/book_character_edit_dialog.h"
#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "pages/book/characters/card/character_profile_content.h"
#include "utils/log_util.h"
#include "widget/character/character_dialog_kit.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The profile in a scrolling area; the group's name is read once it is shown.
class CharacterQuickProfileView : public QWidget {
public:
    explicit CharacterQuickProfileView(BookCharacterEntity character) : m_character(std::move(character))
    {
        setObjectName(QStringLiteral("CharacterQuickProfileView"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea;
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
        CharacterPaintedRowList::thinScrollBar(m_scroll);
        column->addWidget(m_scroll);
        // Gives the view content and a height before the database answers. For a character without
        // a group this page is final and no read is started.
        showProfile(QStringLiteral("未分组"));
        if (!m_character.groupId.isEmpty()) loadGroup();
    }

    QString groupName() const { return m_groupName; }

private:
    // Builds a new page on each call instead of changing the old one, from a copy of m_character,
    // so it can run again when the group's name arrives.
    void showProfile(const QString &groupName)
    {
        m_groupName = groupName;
        CharacterProfileContent::Params params;
        params.character = m_character;
        params.groupName = groupName;
        params.outlineTitle = QStringLiteral("未绑定");
        auto *profile = new CharacterProfileContent(std::move(params));
        profile->setObjectName(QStringLiteral("characterQuickContent"));
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("characterQuickPage"));
        page->setStyleSheet(QStringLiteral("#characterQuickPage{background:transparent}"));
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 8, 8);
        column->addWidget(profile);
        // The scroll area stretches the page to its viewport; this takes up the spare height and
        // keeps a short profile at the top.
        column->addStretch(1);
        // takeWidget gives ownership back, so the old page has to be deleted here. On the first
        // call there is none and it returns null.
        if (QWidget *old = m_scroll->takeWidget()) old->deleteLater();
        m_scroll->setWidget(page);
        // Follows the page's natural height up to the cap, so a short profile keeps the dialog
        // small and a longer one scrolls. It is worked out again for each page because the group's
        // name can change the height.
        m_scroll->setMinimumHeight(std::min(page->sizeHint().height(), BookCharacterQuickDialog::kMaxHeight - 170));
    }

    void loadGroup()
    {
        // The view may be destroyed while the read is pending, hence the QPointer. It and the id
        // are parameters, not captures, so they live in the coroutine frame after loadGroup has
        // returned.
        auto run = [](QPointer<CharacterQuickProfileView> self, QString groupId) -> QCoro::Task<> {
            std::optional<BookCharacterGroupEntity> group;
            try {
                QCoro::Task<std::optional<BookCharacterGroupEntity>> reading =
                    TBBookCharacterGroup(WriterSession::capture()).findGroup(groupId);
                group = co_await std::move(reading);
            } catch (const WriterDatabaseSessionChangedException &) {
                // The database session changed during the read: the placeholder stays and nothing
                // is logged. This handler must come before the general one, which would otherwise
                // take the exception.
                co_return;
            } catch (...) {
                // Any other failure is logged and leaves the group empty, so the code below falls
                // back to the ungrouped text.
                LogUtil::w(QStringLiteral("读取角色分组失败: groupId=%1, error=%2")
                               .arg(groupId, core::describeException(std::current_exception())));
            }
            // Has to stay after the co_await and before the first use of the view, which may be
            // gone by now.
            if (!self) co_return;
            // A missing record, a failed read and a group with expunged set to 1 all end as
            // ungrouped.
            self->showProfile(group && group->expunged != 1 ? group->name : QStringLiteral("未分组"));
        };
        core::spawnDetached(run(QPointer<CharacterQuickProfileView>(this), m_character.groupId), QStringLiteral("BookCharacterQuickDialog.group"));
    }

    BookCharacterEntity m_character;
    QScrollArea *m_scroll = nullptr;
    QString m_groupName;
};

} // namespace

DialogHandle BookCharacterQuickDialog::show() const
{
    const QString tag = tagFor(character.id);
    // The builder gets copies and not this: showFromEditor calls show() on a temporary that is
    // destroyed at the end of its statement, while the buttons need the tag and callback later.
    const BookCharacterEntity shown = character;
    const std::function<void()> details = onDetails;
    auto builder = [tag, shown, details](const DialogHandle &) -> QWidget * {
        auto *profile = new CharacterQuickProfileView(shown);
        // The scope takes the profile and becomes the dialog's body in its place, so it lives as
        // long as the shown content.
        auto *scope = new EditorReminderPauseScope(EditorWorkSurface::character, profile);
        auto *close = new CharacterDialogButton({.text = QStringLiteral("关闭"), .onTap = [tag] {
                                                     core::spawnDetached(DialogLayer::dismiss(tag),
                                                                         QStringLiteral("BookCharacterQuickDialog.close"));
                                                 }});
        close->setObjectName(QStringLiteral("characterQuickClose"));
        auto *more = new CharacterDialogButton({.text = QStringLiteral("查看角色详情"),
                                                .onTap = [tag, details] {
                                                    // Waits for the dismissal before calling the
                                                    // callback, so the card is not asked for while this
                                                    // dialog is still closing. Without a callback the
                                                    // button only closes.
                                                    auto closeThenOpen = [](QString tag, std::function<void()> then) -> QCoro::Task<> {
                                                        QCoro::Task<> closing = DialogLayer::dismiss(tag);
                                                        co_await std::move(closing);
                                                        if (then) then();
                                                    };
                                                    core::spawnDetached(closeThenOpen(tag, details),
                                                                        QStringLiteral("BookCharacterQuickDialog.details"));
                                                },
                                                .primary = true,
                                                .width = 100});
        more->setObjectName(QStringLiteral("characterQuickDetails"));
        return CharacterDialogFrame::create({.tag = tag,
                                             .title = QStringLiteral("角色资料"),
                                             .body = scope,
                                             .actions = {close, more},
                                             .fit = {.width = kWidth, .maxHeight = kMaxHeight}});
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    return DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag});
}

void BookCharacterQuickDialog::showFromEditor(const BookCharacterEntity &character, std::function<void()> onSaved)
{
    // The parameter is a reference that may not outlive this call, so the details step keeps its
    // own copy for the later click. onSaved is only passed on to the card; nothing in this dialog
    // calls it.
    const BookCharacterEntity shown = character;
    BookCharacterQuickDialog{.character = character,
                             .onDetails = [shown, onSaved] {
                                 core::spawnDetached(BookCharacterEditDialog::openForBook(shown.bookId, shown, false, onSaved),
                                                     QStringLiteral("BookCharacterQuickDialog.openCard"));
                             }}
        .show();
}
