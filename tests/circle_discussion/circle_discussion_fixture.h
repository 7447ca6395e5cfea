/*
 * Seeds posts with predictable comment ids, drives the detail through its logic or its widgets,
 * and reads back what the state and the rows hold. A test stores its post first, opens the detail
 * and then calls commentsSettled before reading, because loads finish only when their replies
 * arrive. Held replies give control over the time in between: pendingHeld counts them and
 * releaseHeld answers them. The two worlds added here are built on the base fixture's service and
 * accounts, which fixes the order of setup.
 */
#pragma once

// The post detail's comments and its support for the author on the fake service: the
// detail fixture plus the comment writing world and the interactions (reactions, pins,
// deletions, the manager's pages, support).

#include "circle_detail/circle_detail_fixture.h"

#include "fake_service/fake_circle_comments.h"
#include "fake_service/fake_circle_interactions.h"

#include "pages/circle/post_detail/widgets/circle_post_detail_comments.h"
#include "pages/circle/comments/circle_comment_action.h"
#include "pages/circle/composer/circle_comment_composer_widget.h"
#include "pages/circle/comments/circle_comment_item.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"

#include <QScrollBar>

namespace circletest {

class CircleDiscussionFixture : public CircleDetailFixture {
protected:
    using Json = fake::CircleWorld::Json;

    void SetUp() override
    {
        // The base goes first because service, accounts and world are dereferenced below.
        // commentWorld has to exist before interactions, which is given a reference to it.
        CircleDetailFixture::SetUp();
        commentWorld = std::make_unique<fake::CircleCommentWorld>(*service, *accounts);
        interactions = std::make_unique<fake::CircleInteractionWorld>(*service, *accounts, *world, *commentWorld);
    }
    void TearDown() override
    {
        // The base shuts down while both worlds still exist. They then go in the reverse order of
        // their creation, so interactions never outlives the comment world it was built with.
        CircleDetailFixture::TearDown();
        interactions.reset();
        commentWorld.reset();
    }

    // A published post `id` by user 1 with `count` root comments (ids id*1000+1 …, the
    // first `replies` of them with 1 reply each, ids +500).
    Json &addDiscussedPost(qint64 id, int count, const std::function<void(Json &)> &edit = {}, int replies = 0)
    {
        // A reference to the stored post, also handed back to the caller, so later edits change
        // what the service holds. The edit is passed on to addPost and does not see the comment
        // count set at the end.
        Json &post = addPost(id, edit);
        interactions->serve(id);
        QList<Json> comments;
        // For id 46 with 3 comments and 2 replies this gives roots 46001 to 46003 and replies
        // 46501 and 46502, whose parent and root are 46001 and 46002. More than 500 roots would
        // run into the reply ids.
        for (int i = 1; i <= count; ++i) {
            Json reply = Json::array();
            if (i <= replies) {
                Json r = fake::CircleWorld::comment(id * 1000 + 500 + i, id, QStringLiteral("回复%1").arg(i));
                r["parentId"] = id * 1000 + i;
                r["rootId"] = id * 1000 + i;
                reply.push_back(r);
            }
            comments.append(fake::CircleWorld::comment(id * 1000 + i, id, QStringLiteral("评论%1").arg(i), reply));
        }
        world->setComments(id, comments);
        // Replies count as comments too: 3 roots with 2 replies make 5.
        post["commentCount"] = count + replies;
        return post;
    }

    int pendingHeld() const
    {
        int n = 0;
        for (const auto &held : service->heldReplies()) n += held->isPending() ? 1 : 0;
        return n;
    }
    // Releases the pending held replies with what `answer` gives for each.
    void releaseHeld(const std::function<fake::Reply(const fake::Request &)> &answer)
    {
        // The pending replies are collected before the first one is released. A release can lead
        // to new requests, and a reply held because of them is left for the next call.
        QList<std::shared_ptr<fake::HeldReply>> pending;
        for (const auto &held : service->heldReplies())
            if (held->isPending()) pending.append(held);
        for (const auto &held : pending) held->release(answer(held->request()));
    }

    // The comment list requests of a post (ordinary route).
    qsizetype commentRequests(qint64 postId) const
    {
        return world->listRequestCount(QStringLiteral("comments:%1").arg(postId));
    }

    static QList<qint64> commentIds(CirclePostDetailDialogContent *detail)
    {
        QList<qint64> ids;
        // A comment without an id shows up as -1, so it still counts towards the size of the list.
        for (const CircleCommentEntity &c : detail->logic().state().comments) ids << c.id.value_or(-1);
        return ids;
    }
    // The text of the comment header's state box ("" when none shows).
    static QString commentStateText(CirclePostDetailDialogContent *detail)
    {
        QWidget *header = detail->commentsHeader();
        QWidget *box = header ? header->findChild<QWidget *>(QStringLiteral("circleDetailCommentState")) : nullptr;
        return box ? box->accessibleName() : QString();
    }
    // The row widget showing comment `id`, or null.
    static CircleCommentItem *rowOf(CirclePostDetailDialogContent *detail, qint64 id)
    {
        CirclePostDetailScrollView *scroll = detail->scrollView();
        // Rows are matched by key, so the result does not depend on the order of the rows. Null
        // can also mean that the row exists but has no comment widget.
        for (int row = 0; row < detail->commentRows()->rowCount(); ++row)
            if (detail->commentRows()->rowKey(row) == CirclePostDetailLogic::commentKey(id))
                return dynamic_cast<CircleCommentItem *>(scroll->rowWidget(row));
        return nullptr;
    }
    static int rowIndexOf(CirclePostDetailDialogContent *detail, qint64 id)
    {
        for (int row = 0; row < detail->commentRows()->rowCount(); ++row)
            if (detail->commentRows()->rowKey(row) == CirclePostDetailLogic::commentKey(id)) return row;
        return -1;
    }
    static CircleCommentAction *actionNamed(CircleCommentItem *item, const QString &label, std::optional<qint64> reply = {})
    {
        if (!item) return nullptr;
        for (CircleCommentAction *a : item->actionsOf(reply))
            if (a->text() == label) return a;
        return nullptr;
    }
    // Waits for the comment loads to end.
    bool commentsSettled(CirclePostDetailDialogContent *detail)
    {
        // True as soon as nothing is loading, which includes the time before a load has started.
        // After an action that causes a reload, wait for the action itself first.
        const bool ok = until([&] {
            const auto &s = detail->logic().state();
            return !s.loadingDetail && !s.loadingComments && !s.loadingMoreComments && !detail->logic().commentLoader().loading();
        });
        settle();
        return ok;
    }
    // Confirms the open confirmation of the detail.
    void confirmDetailQuestion(CirclePostDetailDialogContent *detail)
    {
        QWidget *card = DialogLayer::find(detail->logic().confirmDialogTag()).content();
        // A failed ASSERT leaves only this helper. The test that called it goes on, with the
        // failure recorded.
        ASSERT_TRUE(card) << "a question is open";
        QAbstractButton *confirm = nullptr;
        for (auto *b : all<QAbstractButton>(card))
            if (b->text() != QLatin1String("取消")) confirm = b;
        ASSERT_TRUE(confirm);
        QTest::mouseClick(confirm, Qt::LeftButton);
        advance(0);
    }
    bool questionOpen(CirclePostDetailDialogContent *detail)
    {
        return DialogLayer::find(detail->logic().confirmDialogTag()).content() != nullptr;
    }
    void typeDraft(CirclePostDetailDialogContent *detail, const QString &text)
    {
        // Inserts into the composer's text directly, without focus or key events, and adds to a
        // draft that is already there.
        detail->logic().composer()->textController().insertText(text);
        advance(0);
    }

    std::unique_ptr<fake::CircleCommentWorld> commentWorld;
    std::unique_ptr<fake::CircleInteractionWorld> interactions;
};

} // namespace circletest
