#pragma once

// The stand-in's world: the fake service's builders on the inner service (the room
// channel on the public one), seeded with two accounts, their rooms, a community, a
// learning home, a youth home and pets. What the signed-in user does changes it for
// the rest of the run: the builders keep their state.

#include "fake_service/fake_account.h"
#include "fake_service/fake_account_security.h"
#include "fake_service/fake_circle.h"
#include "fake_service/fake_circle_comments.h"
#include "fake_service/fake_circle_detail.h"
#include "fake_service/fake_circle_inbox.h"
#include "fake_service/fake_circle_interactions.h"
#include "fake_service/fake_circle_moderation.h"
#include "fake_service/fake_circle_posts.h"
#include "fake_service/fake_circle_profiles.h"
#include "fake_service/fake_circle_social.h"
#include "fake_service/fake_circle_topics.h"
#include "fake_service/fake_decor.h"
#include "fake_service/fake_editor_backgrounds.h"
#include "fake_service/fake_invite.h"
#include "fake_service/fake_learning.h"
#include "fake_service/fake_pet.h"
#include "fake_service/fake_pet_journal.h"
#include "fake_service/fake_points.h"
#include "fake_service/fake_qny.h"
#include "fake_service/fake_rank.h"
#include "fake_service/fake_reminders.h"
#include "fake_service/fake_room_channel.h"
#include "fake_service/fake_room_forms.h"
#include "fake_service/fake_rooms.h"
#include "fake_service/fake_sensitive_words.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_storage_host.h"
#include "fake_service/fake_sync_records.h"
#include "fake_service/fake_sync_store.h"
#include "fake_service/fake_sync_usn.h"
#include "fake_service/fake_third_auth.h"
#include "fake_service/fake_youth.h"

namespace standin {

// The two accounts of the world.
constexpr qint64 kUserId = 10001;   // "13800000000", logs in by password or the SMS code
constexpr qint64 kFriendId = 10002; // "13800000001", the friend
constexpr const char *kMobile = "13800000000";
constexpr const char *kPassword = "sorv2026";
constexpr const char *kFriendMobile = "13800000001";

struct World {
    // `media` is the base URL the pictures and the video are served at.
    // `large` seeds the stall bench's sizes: 200 posts, one with 500 comments, and a
    // room chat of 1,000 lines.
    World(fake::Service &inner, fake::Service &front, fake::Service &storageService, const QString &media,
          const QString &secret, bool large = false);

    QString mediaUrl(const QString &name) const { return mediaBase + QStringLiteral("/media/") + name; }

    QString mediaBase;
    fake::AccountService accounts;
    fake::AccountSecurityService security;
    fake::ThirdAuthService thirdAuth;
    fake::SyncUsnCounter usn;
    fake::SyncRecords sync;
    fake::SyncStore visibility;
    fake::ReminderService reminders;
    fake::PointsService points;
    fake::RankService rank;
    fake::DecorService decor;
    fake::InviteService invite;
    fake::SensitiveWordService sensitiveWords;
    fake::StorageHost storage;
    fake::QnyService qny;
    fake::EditorBackgroundService backgrounds;
    fake::CircleWorld circle;
    fake::CircleTopicWorld topics;
    fake::CircleCommentWorld comments;
    fake::CircleDetailWorld detail;
    fake::CircleInteractionWorld interactions;
    fake::CirclePostWorld posts;
    fake::CircleModerationWorld moderation;
    fake::CircleProfileWorld profiles;
    fake::CircleSocialWorld social;
    fake::CircleInboxWorld inbox;
    fake::RoomChannels channels;
    fake::RoomService rooms;
    fake::RoomFormService roomForms;
    fake::LearningService learning;
    fake::YouthService youth;
    fake::PetService pet;
    fake::PetJournalService petJournal;

    // The friends' pets as GET /app/pet/social/friends lists them.
    nlohmann::ordered_json petFriends = nlohmann::ordered_json::array();

    // Fills in what the builders leave generic in a reply: their placeholder picture
    // addresses become the stand-in's own, members named "作者<id>" get their account's
    // nick and avatar (in the reply and in the room kept).
    void decorate(const fake::Request &request, nlohmann::ordered_json &body);

    // The posts of the feed, by id (the detail and interaction routes serve each).
    void addPost(nlohmann::ordered_json post);

private:
    // The points mall's answers follow the account's balance; an exchange spends it.
    void settlePoints(const fake::Request &request, nlohmann::ordered_json &body);
    void seedAccounts();
    void seedMisc(fake::Service &inner);
    void seedCircle(bool large);
    void seedRooms(bool large);
    void seedLearning();
    void seedYouth();
    void seedPet();
};

} // namespace standin
