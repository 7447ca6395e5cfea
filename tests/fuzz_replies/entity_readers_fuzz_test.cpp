// Every record reader of the rooms, the writing pet, the community, the learning centre
// and the youth venues fed mutated replies: each record's whole reply (every key it
// writes, filled with values of the kind its name suggests) and, for the community, the
// replies the fake service's builders write, changed by a seeded mutator. A reader may
// refuse a reply (an exception of the standard library's kind); it never crashes, hangs
// or takes memory out of proportion to the reply.

#include "fuzz_replies_support.h"

#include "entity/circle/circle_author_entity.h"
#include "entity/circle/circle_comment_entity.h"
#include "entity/circle/circle_post_entity.h"
#include "entity/circle/circle_promotion_entities.h"
#include "entity/circle/circle_social_entities.h"
#include "entity/learning/learning_entities.h"
#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_catalogue_records.h"
#include "entity/pet/pet_home_entity.h"
#include "entity/pet/pet_journal_records.h"
#include "entity/pet/pet_social_records.h"
#include "entity/pet/pet_writing_event_entity.h"
#include "entity/room/room_entity.h"
#include "entity/room/room_invitation_entity.h"
#include "entity/room/room_join_preview_entity.h"
#include "entity/room/room_message_entity.h"
#include "entity/room/room_pk_record_entity.h"
#include "entity/youth_home/youth_activity_field_entity.h"
#include "entity/youth_home/youth_city_entity.h"
#include "entity/youth_home/youth_claim_result_entity.h"
#include "entity/youth_home/youth_content_detail_entity.h"
#include "entity/youth_home/youth_content_summary_entity.h"
#include "entity/youth_home/youth_content_tab_entity.h"
#include "entity/youth_home/youth_credential_entity.h"
#include "entity/youth_home/youth_district_entity.h"
#include "entity/youth_home/youth_home_banner_entity.h"
#include "entity/youth_home/youth_home_entity.h"
#include "entity/youth_home/youth_notification_entity.h"
#include "entity/youth_home/youth_province_entity.h"
#include "entity/youth_home/youth_region_catalog_entity.h"
#include "entity/youth_home/youth_registration_result_entity.h"
#include "entity/youth_home/youth_right_detail_entity.h"
#include "entity/youth_home/youth_right_item_entity.h"
#include "entity/youth_home/youth_search_result_entity.h"
#include "entity/youth_home/youth_venue_detail_entity.h"
#include "entity/youth_home/youth_venue_summary_entity.h"
#include "entity/youth_home/youth_venue_type_entity.h"
#include "fake_service/fake_circle.h"

namespace fuzzreplies {
namespace {

// One record's reader: its name, the reading of one reply (and the writing of what it
// read, read again), and the reply it starts from.
struct FuzzRecordReader {
    // Goes with the case number into the failure trace. The community list marks the seeds it
    // builds with "(builder)", so the two entries of one record type can be told apart.
    QString name;
    // Returns nothing and reports nothing: a standard exception ends inside it as a refusal, while
    // an exception of another kind leaves it and fails the test.
    std::function<void(const Json &)> read;
    // The mutator edits a copy of this for each case, so the edits of one case do not pile up on
    // those of an earlier one.
    Json seed;
};

// T needs a default constructor, a static fromJson and a toJson. Left out, `seed` is a null Json,
// and that null is what asks for a seed made from the record itself.
template<typename T>
FuzzRecordReader fuzzRecord(const char *name, Json seed = {})
{
    FuzzRecordReader reader;
    reader.name = QString::fromLatin1(name);
    // The lambda captures nothing; T is fixed at compile time, so readers of different record
    // types fit in one list.
    reader.read = [](const Json &reply) {
        // One try covers all three steps, so an exception while writing the record, or while
        // reading back what it wrote, counts as a refusal too.
        try {
            const T record = T::fromJson(reply);
            const Json written = record.toJson();
            // The second reading is not compared with the first. It checks that whatever a reader
            // accepted, however odd, can be written and read again without a crash.
            const T again = T::fromJson(written);
            Q_UNUSED(again);
        } catch (const std::exception &) {
            // A refused reply.
        }
    };
    // A default record supplies the key names, and its nulls are filled by name: a null under
    // "createdAt" becomes 1765958400000, one under "userId" becomes 10086. Values that are not
    // null stay as they are, so a list the default record writes as empty stays empty, and its
    // elements come into play through mutations alone.
    reader.seed = seed.is_null() ? fuzzFilledReply(T().toJson()) : std::move(seed);
    return reader;
}

// Turns the type's name into the label as well: SORV_FUZZ_RECORD(RoomEntity) is
// fuzzRecord<RoomEntity>("RoomEntity"), with the seed made from the record.
#define SORV_FUZZ_RECORD(Type) fuzzRecord<Type>(#Type)

// `cases` mutated replies spread over the area's readers; the seeds of all of them are
// the donors of subtrees and key names.
void fuzzArea(const char *area, const QList<FuzzRecordReader> &readers, int cases)
{
    // Seeds of the whole area are pooled, so a mutation can put one record's reply inside
    // another's, or rename a key to one that a different record uses.
    QList<Json> donors;
    QList<std::string> keys;
    for (const FuzzRecordReader &r : readers) {
        donors.append(r.seed);
        // A key already in the list is skipped, so a name that many records share is no likelier
        // to be drawn than a rare one.
        fuzzCollectKeys(r.seed, keys);
    }
    // Every seed reads as it is first.
    for (const FuzzRecordReader &r : readers) r.read(r.seed);
    // One generator serves the whole area, so a case depends on the draws of all cases before it.
    // To reproduce case 1200, run from case 0; adding, removing or reordering readers changes the
    // replies that follow.
    FuzzMutator mutator(kFuzzSeed);
    // The lambda runs synchronously inside this call, so capturing the locals by reference holds.
    // Peak memory is measured over the area's whole run and not per reader.
    runFuzzReader(area, cases, [&](int i) {
        // Readers take turns, which spreads the cases evenly: with 10 readers, cases 0, 10, 20 and
        // so on go to the first. The list must not be empty, since its size is the divisor.
        const FuzzRecordReader &reader = readers.at(i % readers.size());
        // The reply comes back with at most 60000 nodes and 1 MiB of text, so memory growth is
        // judged against replies of bounded size.
        const Json reply = mutator.mutate(reader.seed, donors, keys);
        SCOPED_TRACE(reader.name.toStdString() + " case " + std::to_string(i));
        reader.read(reply);
    });
}

// Ten readers share the 3000 cases, 300 each. The area name also starts the recorded properties
// ("rooms_cases", "rooms_ms"), so it should differ from the other areas' names.
TEST(FuzzReplies, RoomRecords)
{
    fuzzArea("rooms",
             {SORV_FUZZ_RECORD(RoomUserEntity), SORV_FUZZ_RECORD(RoomChallengeProgressEntity), SORV_FUZZ_RECORD(RoomEntity),
              SORV_FUZZ_RECORD(RoomInvitationEntity), SORV_FUZZ_RECORD(RoomInvitationFriendEntity),
              SORV_FUZZ_RECORD(RoomJoinPreviewEntity), SORV_FUZZ_RECORD(RoomMessageEntity),
              SORV_FUZZ_RECORD(RoomEntryNoticeEntity), SORV_FUZZ_RECORD(RoomPkRecordEntity),
              SORV_FUZZ_RECORD(RoomMemberProfileEntity)},
             3000);
}

// Twenty-five readers share the 3000 cases, so each gets 120. A reader added here lowers that
// share unless the case count is raised with it.
TEST(FuzzReplies, PetRecords)
{
    fuzzArea("pet",
             {SORV_FUZZ_RECORD(PetActionFeedbackEntity), SORV_FUZZ_RECORD(PetItemEntity), SORV_FUZZ_RECORD(PetOutfitEntity),
              SORV_FUZZ_RECORD(PetEquipmentEntity), SORV_FUZZ_RECORD(PetNestEntity), SORV_FUZZ_RECORD(PetNestSelectionEntity),
              SORV_FUZZ_RECORD(PetKeepsakeRewardEntity), SORV_FUZZ_RECORD(PetStoryChapterEntity),
              SORV_FUZZ_RECORD(PetRecordEntity), SORV_FUZZ_RECORD(PetStateEntity), SORV_FUZZ_RECORD(PetRulesEntity),
              SORV_FUZZ_RECORD(PetProgressEntity), SORV_FUZZ_RECORD(PetWeeklyWritingEntity),
              SORV_FUZZ_RECORD(PetBoardingEntity), SORV_FUZZ_RECORD(PetBoardingPlanEntity),
              SORV_FUZZ_RECORD(PetStoryChoiceEntity), SORV_FUZZ_RECORD(PetStoryEntity), SORV_FUZZ_RECORD(PetHomeEntity),
              SORV_FUZZ_RECORD(PetMemoryEntity), SORV_FUZZ_RECORD(PetDiaryDayEntity),
              SORV_FUZZ_RECORD(PetSocialSummaryEntity), SORV_FUZZ_RECORD(PetFriendEntity), SORV_FUZZ_RECORD(PetVisitEntity),
              SORV_FUZZ_RECORD(PetSocialRecordEntity), SORV_FUZZ_RECORD(PetWritingEventEntity)},
             3000);
}

TEST(FuzzReplies, CommunityRecords)
{
    using fake::CircleWorld;
    // Images and topics are added by hand so that these lists have elements: the mutator edits
    // nodes that exist, and an empty list offers it nothing inside to change.
    Json post = CircleWorld::post(101, QStringLiteral("第一章写完了"), 7);
    post["images"] = Json::array({CircleWorld::image(1, 101), CircleWorld::image(2, 101, 1080, 1920)});
    post["topics"] = Json::array({CircleWorld::topic(3, QStringLiteral("日更打卡"))});
    // Comment 203 sits in 202, which sits in 201, so even the unmutated seed takes the comment
    // reader through nested comments.
    Json comment = CircleWorld::comment(
        201, 101, QStringLiteral("写得好"),
        Json::array({CircleWorld::comment(202, 101, QStringLiteral("同感"), Json::array({CircleWorld::comment(203, 101, QStringLiteral("+1"))}))}));
    // One part of each of three types, because they carry different keys: "code" belongs to the
    // emoji and "userId" to the mention. All of them join the key names that other community
    // records may be given.
    comment["richContent"] = Json{{"version", 1},
                                  {"parts", Json::array({Json{{"type", "text"}, {"text", "写得好"}},
                                                         Json{{"type", "emoji"}, {"code", "classic/smile"}},
                                                         Json{{"type", "mention"}, {"userId", 9}, {"text", "@青柳"}}})}};
    // Four records appear twice, once with a builder's seed and once with a filled one, since the
    // two can differ in shape. There are 28 readers, and 3000 = 28 × 107 + 4, so the four builder
    // entries at the front get 108 cases and the rest 107.
    fuzzArea("community",
             {fuzzRecord<CirclePostEntity>("CirclePostEntity (builder)", post),
              fuzzRecord<CircleCommentEntity>("CircleCommentEntity (builder)", comment),
              fuzzRecord<CircleAuthorEntity>("CircleAuthorEntity (builder)", CircleWorld::author(7, QStringLiteral("青柳"), true)),
              fuzzRecord<CircleSupporterEntity>("CircleSupporterEntity (builder)", CircleWorld::supporter(1, 7, 30)),
              SORV_FUZZ_RECORD(CircleAuthorEntity), SORV_FUZZ_RECORD(CircleCommentImageEntity),
              SORV_FUZZ_RECORD(CircleCommentPartEntity), SORV_FUZZ_RECORD(CircleCommentRichContentEntity),
              SORV_FUZZ_RECORD(CircleCommentEntity), SORV_FUZZ_RECORD(CirclePostImageEntity),
              SORV_FUZZ_RECORD(CirclePollOptionEntity), SORV_FUZZ_RECORD(CirclePollEntity),
              SORV_FUZZ_RECORD(CircleRedPacketEntity), SORV_FUZZ_RECORD(CircleSupporterEntity),
              SORV_FUZZ_RECORD(CircleTopicEntity), SORV_FUZZ_RECORD(CirclePostFirstCommentEntity),
              SORV_FUZZ_RECORD(CirclePostEntity), SORV_FUZZ_RECORD(CirclePromotionOrderEntity),
              SORV_FUZZ_RECORD(CirclePromotionOfferEntity), SORV_FUZZ_RECORD(CirclePromotionPurchaseEntity),
              SORV_FUZZ_RECORD(CirclePromotionItemEntity), SORV_FUZZ_RECORD(CirclePromotionFeedEntity),
              SORV_FUZZ_RECORD(CircleUserProfileEntity), SORV_FUZZ_RECORD(CircleMessageEntity),
              SORV_FUZZ_RECORD(CircleCheckInRecordEntity), SORV_FUZZ_RECORD(CircleCheckInStatusEntity),
              SORV_FUZZ_RECORD(CircleCheckInRankItemEntity), SORV_FUZZ_RECORD(CircleCheckInRankEntity)},
             3000);
}

// Ten readers at 300 cases each. Records are listed one by one, so a new learning record is not
// fuzzed on its own until it is added here.
TEST(FuzzReplies, LearningRecords)
{
    fuzzArea("learning",
             {SORV_FUZZ_RECORD(LearningFavoriteEntity), SORV_FUZZ_RECORD(LearningArticleSummaryEntity),
              SORV_FUZZ_RECORD(LearningArticleDetailEntity), SORV_FUZZ_RECORD(LearningBookSummaryEntity),
              SORV_FUZZ_RECORD(LearningChannelEntity), SORV_FUZZ_RECORD(LearningSectionEntity),
              SORV_FUZZ_RECORD(LearningBannerEntity), SORV_FUZZ_RECORD(LearningSectionArticlesEntity),
              SORV_FUZZ_RECORD(LearningHomeEntity), SORV_FUZZ_RECORD(LearningSearchResultEntity)},
             3000);
}

// Twenty readers at 150 cases each. Their seeds donate to one another, so a reader can meet a
// whole reply of another youth record where it expects a text or a number.
TEST(FuzzReplies, YouthRecords)
{
    fuzzArea("youth",
             {SORV_FUZZ_RECORD(YouthActivityFieldEntity), SORV_FUZZ_RECORD(YouthCityEntity),
              SORV_FUZZ_RECORD(YouthClaimResultEntity), SORV_FUZZ_RECORD(YouthContentDetailEntity),
              SORV_FUZZ_RECORD(YouthContentSummaryEntity), SORV_FUZZ_RECORD(YouthContentTabEntity),
              SORV_FUZZ_RECORD(YouthCredentialEntity), SORV_FUZZ_RECORD(YouthDistrictEntity),
              SORV_FUZZ_RECORD(YouthHomeBannerEntity), SORV_FUZZ_RECORD(YouthHomeEntity),
              SORV_FUZZ_RECORD(YouthNotificationEntity), SORV_FUZZ_RECORD(YouthProvinceEntity),
              SORV_FUZZ_RECORD(YouthRegionCatalogEntity), SORV_FUZZ_RECORD(YouthRegistrationResultEntity),
              SORV_FUZZ_RECORD(YouthRightDetailEntity), SORV_FUZZ_RECORD(YouthRightItemEntity),
              SORV_FUZZ_RECORD(YouthSearchResultEntity), SORV_FUZZ_RECORD(YouthVenueDetailEntity),
              SORV_FUZZ_RECORD(YouthVenueSummaryEntity), SORV_FUZZ_RECORD(YouthVenueTypeEntity)},
             3000);
}

} // namespace
} // namespace fuzzreplies
