/*
 * Describes calls to the service as plain values, which are built first and sent by someone else.
 * SORV_API_CATALOGUE takes another macro as X and applies it to each row; the class body below
 * expands it into static functions, and api.cpp expands the same rows into the lookup table, the
 * index and the function bodies. Arguments pass through PathSegment, which decides whether they
 * fit into a path. Building does not fail loudly: the outcome is an API value, and isRefused()
 * tells whether it may be sent.
 */
#pragma once

// The endpoint catalogue: every call the application makes to its service, with its
// method, path and marks, in one table. A descriptor carries the full URL (the API
// base URL, a setting, followed by the path), so the HTTP client needs no base.
//
// Fixed endpoints are created on first use and stay the same object; endpoints whose
// path carries an identifier are built anew on every call. Identifiers are written as
// one path segment each: numbers in decimal, texts percent-encoded; a text that would
// leave its segment ("/", "." or "..", or empty) makes a refused descriptor, which the
// client never sends.

#include <QList>
#include <QString>

#include <optional>

// Kinds of row: FIXED (no argument), ID (one identifier, {id}), KEY (one text key),
// SUBPATH (a path below the prefix and a method, both from the caller).
// Marks: plain, signed (the client adds X-SIGNATURE), gzip (the body is compressed).
// clang-format off
#define SORV_API_CATALOGUE(X) \
    /* Cloud sync (37) */                                                                                                 \
    X(FIXED,   clearFragment,                        post,   "/app/sync/clearFragment",                           plain)  \
    X(FIXED,   pullBook,                             get,    "/app/sync/pull/book",                               plain)  \
    X(FIXED,   pullChapter,                          get,    "/app/sync/pull/chapter",                            plain)  \
    X(FIXED,   pullChapterById,                      get,    "/app/sync/pull/chapterById",                        plain)  \
    X(FIXED,   pullCharacter,                        get,    "/app/sync/pull/character",                          plain)  \
    X(FIXED,   pullCharacterGroup,                   get,    "/app/sync/pull/characterGroup",                     plain)  \
    X(FIXED,   pullCharacterRelation,                get,    "/app/sync/pull/characterRelation",                  plain)  \
    X(FIXED,   pullCodeWordPlan,                     get,    "/app/sync/pull/codeWordPlan",                       plain)  \
    X(FIXED,   pullContentVisibility,                get,    "/app/sync/pull/contentVisibility",                  plain)  \
    X(FIXED,   pullForeshadow,                       get,    "/app/sync/pull/foreshadow",                         plain)  \
    X(FIXED,   pullGroup,                            get,    "/app/sync/pull/group",                              plain)  \
    X(FIXED,   pullMemoAsset,                        get,    "/app/sync/pull/memoAsset",                          plain)  \
    X(FIXED,   pullMemoGroup,                        get,    "/app/sync/pull/memoGroup",                          plain)  \
    X(FIXED,   pullMemoNote,                         get,    "/app/sync/pull/memoNote",                           plain)  \
    X(FIXED,   pullMindMap,                          get,    "/app/sync/pull/mindMap",                            plain)  \
    X(FIXED,   pullStatistic,                        get,    "/app/sync/pull/statistic",                          plain)  \
    X(FIXED,   pullTrash,                            get,    "/app/sync/pull/trash",                              plain)  \
    X(FIXED,   pullVolume,                           get,    "/app/sync/pull/volume",                             plain)  \
    X(FIXED,   pushBook,                             post,   "/app/sync/push/book",                               plain)  \
    X(FIXED,   pushCharacter,                        post,   "/app/sync/push/character",                          plain)  \
    X(FIXED,   pushCharacterGroup,                   post,   "/app/sync/push/characterGroup",                     plain)  \
    X(FIXED,   pushCharacterRelation,                post,   "/app/sync/push/characterRelation",                  plain)  \
    X(FIXED,   pushCodeWordPlan,                     post,   "/app/sync/push/codeWordPlan",                       plain)  \
    X(FIXED,   pushContentVisibility,                post,   "/app/sync/push/contentVisibility",                  plain)  \
    X(FIXED,   pushForeshadow,                       post,   "/app/sync/push/foreshadow",                         plain)  \
    X(FIXED,   pushGroup,                            post,   "/app/sync/push/group",                              plain)  \
    X(FIXED,   pushMemoAsset,                        post,   "/app/sync/push/memoAsset",                          plain)  \
    X(FIXED,   pushMemoGroup,                        post,   "/app/sync/push/memoGroup",                          plain)  \
    X(FIXED,   pushMemoNote,                         post,   "/app/sync/push/memoNote",                           gzip)   \
    X(FIXED,   pushMindMap,                          post,   "/app/sync/push/mindMap",                            gzip)   \
    X(FIXED,   pushReduceChapter,                    post,   "/app/sync/push/reduceChapter",                      gzip)   \
    X(FIXED,   pushStatistic,                        post,   "/app/sync/push/statistic",                          plain)  \
    X(FIXED,   pushUpdateChapter,                    post,   "/app/sync/push/updateChapter",                      gzip)   \
    X(FIXED,   pushVolume,                           post,   "/app/sync/push/volume",                             plain)  \
    X(FIXED,   getSyncState,                         get,    "/app/sync/state",                                   plain)  \
    X(FIXED,   getStorage,                           get,    "/app/sync/storage",                                 plain)  \
    X(FIXED,   getSyncSummary,                       get,    "/app/sync/summary",                                 plain)  \
    /* Login, SMS codes and QQ or WeChat login (7) */                                                                     \
    X(FIXED,   authMobileLogin,                      post,   "/app/auth/mobileLogin",                             signed) \
    X(FIXED,   authPwdLogin,                         post,   "/app/auth/pwdLogin",                                signed) \
    X(FIXED,   authResetPwd,                         post,   "/app/auth/resetPwd",                                signed) \
    X(FIXED,   smsSend,                              post,   "/app/sms/send",                                     signed) \
    X(FIXED,   smsVerify,                            post,   "/app/sms/verify",                                   signed) \
    X(FIXED,   thirdAuthChallenge,                   post,   "/app/v2/auth/challenge",                            signed) \
    X(FIXED,   thirdLoginV2,                         post,   "/app/v2/auth/thirdLogin",                           signed) \
    /* User account and devices (19) */                                                                                   \
    X(FIXED,   checkDevice,                          post,   "/app/device/check",                                 signed) \
    X(FIXED,   deleteDevice,                         post,   "/app/device/delete",                                signed) \
    X(FIXED,   getDeviceList,                        get,    "/app/device/list",                                  plain)  \
    X(FIXED,   updateDevice,                         post,   "/app/device/update",                                signed) \
    X(FIXED,   deleteUser,                           post,   "/app/user/delete",                                  signed) \
    X(FIXED,   accountDeletionPolicy,                get,    "/app/user/deletion-policy",                         plain)  \
    X(FIXED,   getUserInfo,                          get,    "/app/user/info",                                    plain)  \
    X(FIXED,   updateUserInfo,                       post,   "/app/user/info",                                    signed) \
    X(FIXED,   mobileChangeMethods,                  get,    "/app/user/mobile-change/methods",                   plain)  \
    X(FIXED,   mobileChangeVerify,                   post,   "/app/user/mobile-change/verify",                    signed) \
    X(FIXED,   getCodeWordRank,                      get,    "/app/user/rank",                                    plain)  \
    X(FIXED,   resetMobile,                          post,   "/app/user/resetMobile",                             signed) \
    X(FIXED,   userUnbindThird,                      post,   "/app/user/unbindThird",                             signed) \
    X(FIXED,   verifyAppLockV2,                      post,   "/app/user/v2/app-lock/verify",                      signed) \
    X(FIXED,   deleteUserV2,                         post,   "/app/user/v2/delete",                               signed) \
    X(FIXED,   bindPhoneV2,                          post,   "/app/user/v2/mobile/bind",                          signed) \
    X(FIXED,   bindPhoneSendV2,                      post,   "/app/user/v2/mobile/send",                          signed) \
    X(FIXED,   bindThirdV2,                          post,   "/app/user/v2/third/bind",                           signed) \
    X(FIXED,   verifyThirdV2,                        post,   "/app/user/v2/third/verify",                         signed) \
    /* Object storage (3) */                                                                                              \
    X(FIXED,   confirmQnyResource,                   post,   "/app/qny/resource/confirm",                         plain)  \
    X(FIXED,   deleteQnyResource,                    post,   "/app/qny/resource/delete",                          signed) \
    X(FIXED,   getQnyResourceToken,                  get,    "/app/qny/resourceToken",                            plain)  \
    /* Editor backgrounds and sensitive words (9) */                                                                      \
    X(FIXED,   confirmEditorBackground,              post,   "/app/editor-background/confirm",                    signed) \
    X(FIXED,   deleteEditorBackground,               post,   "/app/editor-background/delete",                     signed) \
    X(FIXED,   getEditorBackgroundList,              get,    "/app/editor-background/list",                       plain)  \
    X(FIXED,   selectEditorBackground,               post,   "/app/editor-background/select",                     signed) \
    X(FIXED,   getEditorBackgroundUploadToken,       post,   "/app/editor-background/upload-token",               signed) \
    X(FIXED,   clearEditorSensitiveWord,             post,   "/app/editor-sensitive-word/clear",                  signed) \
    X(FIXED,   deleteEditorSensitiveWord,            post,   "/app/editor-sensitive-word/delete",                 signed) \
    X(FIXED,   importEditorSensitiveWord,            post,   "/app/editor-sensitive-word/import/merge",           signed) \
    X(FIXED,   getEditorSensitiveWordList,           get,    "/app/editor-sensitive-word/list",                   plain)  \
    /* Community (63) */                                                                                                  \
    X(FIXED,   getCircleBlockedUsers,                get,    "/app/circle/blocks",                                signed) \
    X(FIXED,   circleCheckIn,                        post,   "/app/circle/check-in",                              signed) \
    X(FIXED,   makeupCircleCheckIn,                  post,   "/app/circle/check-in/makeup",                       signed) \
    X(FIXED,   getCircleCheckInRank,                 get,    "/app/circle/check-in/rank",                         plain)  \
    X(FIXED,   getCircleCheckInStatus,               get,    "/app/circle/check-in/status",                       plain)  \
    X(FIXED,   createCircleComment,                  post,   "/app/circle/comment",                               signed) \
    X(ID,      deleteCircleComment,                  delete, "/app/circle/comment/{id}",                          signed) \
    X(FIXED,   getCircleCommentConfig,               get,    "/app/circle/comment/config",                        plain)  \
    X(FIXED,   reactCircleComment,                   post,   "/app/circle/comment/reaction",                      signed) \
    X(FIXED,   createCircleCommentUploadSession,     post,   "/app/circle/comment/upload-session",                signed) \
    X(KEY,     abandonCircleCommentUploadSession,    delete, "/app/circle/comment/upload-session/{sessionId}",    signed) \
    X(FIXED,   getCircleFriends,                     get,    "/app/circle/friends",                               signed) \
    X(ID,      deleteCircleManageComment,            delete, "/app/circle/manage/comment/{id}",                   signed) \
    X(FIXED,   setCircleCommentTop,                  post,   "/app/circle/manage/comment/top",                    signed) \
    X(FIXED,   markCircleManagePost,                 post,   "/app/circle/manage/mark",                           signed) \
    X(FIXED,   muteCircleUser,                       post,   "/app/circle/manage/mute",                           signed) \
    X(ID,      getCircleManagePostDetail,            get,    "/app/circle/manage/post/{id}",                      signed) \
    X(ID,      getCircleManagePostComments,          get,    "/app/circle/manage/post/{id}/comments",             signed) \
    X(FIXED,   deleteCircleManagePost,               post,   "/app/circle/manage/post/delete",                    signed) \
    X(FIXED,   updateCircleManagePostFeedVisibility, post,   "/app/circle/manage/post/feed-visibility",           signed) \
    X(FIXED,   updateCircleManagePostStatus,         post,   "/app/circle/manage/status",                         signed) \
    X(ID,      readCircleMessage,                    post,   "/app/circle/message/{id}/read",                     signed) \
    X(FIXED,   getCircleMessageList,                 get,    "/app/circle/message/list",                          signed) \
    X(FIXED,   readAllCircleMessage,                 post,   "/app/circle/message/read-all",                      signed) \
    X(FIXED,   getCircleMessageUnreadCounts,         get,    "/app/circle/message/unread-counts",                 signed) \
    X(ID,      getCirclePostDetail,                  get,    "/app/circle/post/{id}",                             plain)  \
    X(ID,      getCirclePostComments,                get,    "/app/circle/post/{id}/comments",                    plain)  \
    X(ID,      submitCirclePostEdit,                 post,   "/app/circle/post/{id}/edit",                        signed) \
    X(ID,      toggleCirclePostFavorite,             post,   "/app/circle/post/{id}/favorite",                    signed) \
    X(ID,      toggleCirclePostLike,                 post,   "/app/circle/post/{id}/like",                        signed) \
    X(ID,      getCirclePostLikes,                   get,    "/app/circle/post/{id}/likes",                       plain)  \
    X(ID,      recordCirclePostShare,                post,   "/app/circle/post/{id}/share",                       signed) \
    X(ID,      supportCirclePost,                    post,   "/app/circle/post/{id}/support",                     signed) \
    X(ID,      getCirclePostSupporters,              get,    "/app/circle/post/{id}/supporters",                  plain)  \
    X(FIXED,   getCircleAnnouncementList,            get,    "/app/circle/post/announcements",                    plain)  \
    X(FIXED,   updateCirclePostCommentStatus,        post,   "/app/circle/post/comment-status",                   signed) \
    X(FIXED,   deleteCirclePost,                     post,   "/app/circle/post/delete",                           signed) \
    X(FIXED,   createCirclePostDraft,                post,   "/app/circle/post/draft",                            signed) \
    X(ID,      abandonCirclePostDraft,               delete, "/app/circle/post/draft/{id}",                       signed) \
    X(FIXED,   getCirclePostList,                    post,   "/app/circle/post/list",                             plain)  \
    X(FIXED,   setCircleProfilePin,                  post,   "/app/circle/post/profile-pin",                      signed) \
    X(FIXED,   submitCirclePost,                     post,   "/app/circle/post/submit",                           signed) \
    X(FIXED,   getCircleTopList,                     get,    "/app/circle/post/tops",                             plain)  \
    X(FIXED,   voteCirclePost,                       post,   "/app/circle/post/vote",                             signed) \
    X(FIXED,   getCirclePromotionFeed,               get,    "/app/circle/promotion/list",                        plain)  \
    X(ID,      getCirclePromotionOffer,              get,    "/app/circle/promotion/offer/{id}",                  plain)  \
    X(FIXED,   purchaseCirclePromotion,              post,   "/app/circle/promotion/purchase",                    signed) \
    X(FIXED,   submitCircleReport,                   post,   "/app/circle/report",                                signed) \
    X(ID,      getCircleTopicDetail,                 get,    "/app/circle/topic/{id}",                            plain)  \
    X(FIXED,   getCircleTopicRank,                   get,    "/app/circle/topic/rank",                            plain)  \
    X(FIXED,   searchCircleTopic,                    get,    "/app/circle/topic/search",                          plain)  \
    X(ID,      getCircleUserBadges,                  get,    "/app/circle/user/{id}/badges",                      plain)  \
    X(ID,      toggleCircleUserBlock,                post,   "/app/circle/user/{id}/block",                       signed) \
    X(ID,      getCircleUserComments,                get,    "/app/circle/user/{id}/comments",                    plain)  \
    X(ID,      getCircleUserFavorites,               post,   "/app/circle/user/{id}/favorites",                   plain)  \
    X(ID,      toggleCircleUserFollow,               post,   "/app/circle/user/{id}/follow",                      signed) \
    X(ID,      getCircleUserFollowers,               get,    "/app/circle/user/{id}/followers",                   plain)  \
    X(ID,      getCircleUserFollowing,               get,    "/app/circle/user/{id}/following",                   plain)  \
    X(ID,      getCircleUserFriends,                 get,    "/app/circle/user/{id}/friends",                     signed) \
    X(ID,      getCircleUserLiked,                   post,   "/app/circle/user/{id}/liked",                       plain)  \
    X(ID,      getCircleUserPosts,                   post,   "/app/circle/user/{id}/posts",                       plain)  \
    X(ID,      getCircleUserProfile,                 get,    "/app/circle/user/{id}/profile",                     plain)  \
    X(FIXED,   searchCircleUser,                     get,    "/app/circle/user/search",                           plain)  \
    /* Writing rooms (23) */                                                                                              \
    X(FIXED,   getActiveRoomV2,                      get,    "/app/room/activeRoom/v2",                           plain)  \
    X(FIXED,   previewChallengeRoom,                 post,   "/app/room/challenge/preview",                       signed) \
    X(FIXED,   createRoom,                           post,   "/app/room/create",                                  signed) \
    X(FIXED,   exitRoom,                             post,   "/app/room/exit",                                    signed) \
    X(FIXED,   getRoomHistory,                       post,   "/app/room/history",                                 signed) \
    X(FIXED,   getRoomInfo,                          post,   "/app/room/info",                                    signed) \
    X(FIXED,   acceptRoomInvitation,                 post,   "/app/room/invitation/accept",                       signed) \
    X(FIXED,   declineRoomInvitation,                post,   "/app/room/invitation/decline",                      signed) \
    X(FIXED,   getRoomInvitationFriends,             get,    "/app/room/invitation/friends",                      signed) \
    X(FIXED,   joinRoom,                             post,   "/app/room/join",                                    signed) \
    X(FIXED,   previewRoomJoin,                      post,   "/app/room/join-preview",                            signed) \
    X(FIXED,   roomKickOut,                          post,   "/app/room/kickOut",                                 signed) \
    X(FIXED,   getRoomList,                          post,   "/app/room/list",                                    signed) \
    X(FIXED,   getRoomMemberProfile,                 post,   "/app/room/member/profile",                          signed) \
    X(FIXED,   getRoomMessages,                      post,   "/app/room/messages",                                signed) \
    X(FIXED,   getRoomOrganizerInfo,                 get,    "/app/room/organizer/info",                          plain)  \
    X(FIXED,   roomUserPrepare,                      post,   "/app/room/prepare",                                 signed) \
    X(FIXED,   getRandomRoomInfo,                    post,   "/app/room/random",                                  signed) \
    X(FIXED,   submitRoomReport,                     post,   "/app/room/report",                                  signed) \
    X(FIXED,   roomStartPk,                          post,   "/app/room/start",                                   signed) \
    X(FIXED,   updateRoom,                           post,   "/app/room/update",                                  signed) \
    X(FIXED,   urgingRoomOwner,                      post,   "/app/room/urging",                                  signed) \
    X(FIXED,   openRoomWordCountSession,             post,   "/app/room/word-count/session",                      signed) \
    /* Writing pet (14) */                                                                                                \
    X(FIXED,   petAction,                            post,   "/app/pet/action",                                   signed) \
    X(FIXED,   petCatalog,                           get,    "/app/pet/catalog",                                  plain)  \
    X(FIXED,   petClock,                             get,    "/app/pet/clock",                                    plain)  \
    X(FIXED,   petHome,                              get,    "/app/pet/home",                                     plain)  \
    X(FIXED,   petJournal,                           get,    "/app/pet/journal",                                  plain)  \
    X(FIXED,   petJournalRead,                       post,   "/app/pet/journal/read",                             signed) \
    X(FIXED,   petObservations,                      post,   "/app/pet/observations",                             signed) \
    X(FIXED,   petSocialAction,                      post,   "/app/pet/social/action",                            signed) \
    X(FIXED,   petSocialFriends,                     get,    "/app/pet/social/friends",                           plain)  \
    X(FIXED,   petSocialHistory,                     get,    "/app/pet/social/history",                           plain)  \
    X(FIXED,   petSocialRead,                        post,   "/app/pet/social/read",                              signed) \
    X(FIXED,   petSocialSettings,                    put,    "/app/pet/social/settings",                          signed) \
    X(ID,      petSocialVisit,                       get,    "/app/pet/social/visit/{id}",                        plain)  \
    X(FIXED,   petWriting,                           post,   "/app/pet/writing",                                  signed) \
    /* Learning centre (10) */                                                                                            \
    X(ID,      getLearningArticle,                   get,    "/app/learning/articles/{id}",                       plain)  \
    X(FIXED,   getLearningArticleList,               post,   "/app/learning/articles/list",                       plain)  \
    X(ID,      getLearningBook,                      get,    "/app/learning/books/{id}",                          plain)  \
    X(ID,      getLearningBookArticles,              post,   "/app/learning/books/{id}/articles",                 plain)  \
    X(FIXED,   getLearningBookList,                  post,   "/app/learning/books/list",                          plain)  \
    X(FIXED,   toggleLearningFavorite,               post,   "/app/learning/favorite/toggle",                     signed) \
    X(FIXED,   getLearningFavoriteList,              post,   "/app/learning/favorites/list",                      plain)  \
    X(FIXED,   getLearningHome,                      get,    "/app/learning/home",                                plain)  \
    X(FIXED,   searchLearning,                       post,   "/app/learning/search",                              plain)  \
    X(KEY,     getLearningSectionBookPreview,        get,    "/app/learning/sections/{sectionKey}/books/preview", plain)  \
    /* Youth home (20) */                                                                                                 \
    X(ID,      getYouthActivityForm,                 get,    "/app/youth-home/activities/{id}/form",              plain)  \
    X(ID,      registerYouthActivity,                post,   "/app/youth-home/activities/{id}/registrations",     signed) \
    X(ID,      getYouthContent,                      get,    "/app/youth-home/contents/{id}",                     plain)  \
    X(ID,      claimYouthContent,                    post,   "/app/youth-home/contents/{id}/claim",               signed) \
    X(FIXED,   getYouthContentList,                  post,   "/app/youth-home/contents/list",                     plain)  \
    X(FIXED,   getYouthFollowList,                   post,   "/app/youth-home/follows/list",                      plain)  \
    X(FIXED,   getYouthHome,                         get,    "/app/youth-home/home",                              plain)  \
    X(ID,      readYouthNotification,                put,    "/app/youth-home/notifications/{id}/read",           signed) \
    X(FIXED,   getYouthNotificationList,             post,   "/app/youth-home/notifications/list",                plain)  \
    X(FIXED,   readAllYouthNotifications,            put,    "/app/youth-home/notifications/read-all",            signed) \
    X(FIXED,   getYouthRegions,                      get,    "/app/youth-home/regions",                           plain)  \
    X(ID,      getYouthRegistration,                 get,    "/app/youth-home/registrations/{id}",                plain)  \
    X(ID,      getYouthRight,                        get,    "/app/youth-home/rights/{id}",                       plain)  \
    X(ID,      getYouthCredential,                   post,   "/app/youth-home/rights/{id}/credential",            signed) \
    X(FIXED,   getYouthRightList,                    post,   "/app/youth-home/rights/list",                       plain)  \
    X(FIXED,   searchYouthHome,                      post,   "/app/youth-home/search",                            plain)  \
    X(ID,      getYouthVenue,                        get,    "/app/youth-home/venues/{id}",                       plain)  \
    X(ID,      unfollowYouthVenue,                   delete, "/app/youth-home/venues/{id}/follow",                signed) \
    X(ID,      followYouthVenue,                     put,    "/app/youth-home/venues/{id}/follow",                signed) \
    X(FIXED,   getYouthVenueList,                    post,   "/app/youth-home/venues/list",                       plain)  \
    /* Points, invitations and decorations (10) */                                                                        \
    X(FIXED,   equipDecoration,                      post,   "/app/decoration/equip",                             signed) \
    X(FIXED,   getMyDecorations,                     get,    "/app/decoration/mine",                              plain)  \
    X(FIXED,   getGoldLogList,                       post,   "/app/goldLog/list",                                 plain)  \
    X(FIXED,   bindInviteCode,                       post,   "/app/invite/bind",                                  signed) \
    X(FIXED,   getInviteHome,                        get,    "/app/invite/home",                                  plain)  \
    X(FIXED,   getInviteeList,                       post,   "/app/invite/invitees/list",                         plain)  \
    X(FIXED,   claimInviteReward,                    post,   "/app/invite/reward/claim",                          signed) \
    X(FIXED,   exchangePointsGoods,                  post,   "/app/points-mall/exchange",                         signed) \
    X(FIXED,   getPointsMallHome,                    get,    "/app/points-mall/home",                             plain)  \
    X(FIXED,   getPointsExchangeOrderList,           get,    "/app/points-mall/order/list",                       plain)  \
    /* Other (9) */                                                                                                       \
    X(FIXED,   reportClientErrorBatch,               post,   "/app/clientErrorLog/reportBatch",                   plain)  \
    X(FIXED,   reportClientBehaviorBatch,            post,   "/app/clientBehavior/reportBatch",                   plain)  \
    X(SUBPATH, correctionV2,                         given,  "/app/correction/v2/{path}",                         plain)  \
    X(FIXED,   getFaqList,                           post,   "/app/faq/list",                                     signed) \
    X(FIXED,   getCurrentLaunchPromotion,            get,    "/app/launch-promotion/current",                     plain)  \
    X(FIXED,   getNoticeList,                        post,   "/app/notice/list",                                  signed) \
    X(FIXED,   getTaskList,                          get,    "/app/task/list",                                    plain)  \
    X(FIXED,   getVersionUpgrade,                    get,    "/app/version",                                      plain)  \
    X(FIXED,   getNormalTrashRetention,              get,    "/app/vip/normal-trash-retention",                   plain)  \
// clang-format on

// One identifier written into a path: a number in decimal or a text key.
class PathSegment {
public:
    // Not explicit, so a caller can write API::getCirclePostDetail(42) and have the segment made
    // on the spot. The int overload is needed beside the qint64 one: without it a literal 0 would
    // convert equally well to qint64 and to a null const char *, and the call would be ambiguous.
    PathSegment(int value) : m_text(QString::number(value)) {}
    // Takes 64-bit identifiers without narrowing them. An argument that is neither int nor qint64,
    // such as an unsigned int or a double, converts equally well to both number overloads and does
    // not compile, so the caller has to cast and thereby choose. The text is plain decimal without
    // grouping: 1234567 becomes "1234567", and -7 becomes "-7".
    PathSegment(qint64 value) : m_text(QString::number(value)) {}
    // Setting m_isText is what sends the value through the checks and the escaping in encoded(). A
    // string of digits is treated as text as well, but comes out unchanged, because digits need no
    // escaping: "42" and the number 42 give the same segment. Nothing is rejected here; an
    // unusable text shows only when encoded() is called.
    PathSegment(const QString &text) : m_text(text), m_isText(true) {}
    // Lets a string literal be passed where a PathSegment is expected. Going through QString would
    // take two user-defined conversions in a row, from the literal to QString and from there to
    // PathSegment, and C++ applies only one implicitly. The bytes are read as UTF-8, so a literal
    // with characters outside ASCII must be stored in that encoding.
    PathSegment(const char *text) : m_text(QString::fromUtf8(text)), m_isText(true) {}

    // The segment as it goes into the URL; nothing when the text cannot be one segment.
    std::optional<QString> encoded() const;
    // The value before encoding, available even when encoded() returns nothing. It does not belong
    // in a URL: for the text "a b" this returns "a b", while encoded() returns "a%20b". The
    // reference points into the segment, so it must not outlive it, which matters when the segment
    // is a temporary made for one call.
    const QString &text() const { return m_text; }

private:
    // Kept raw and escaped only on request, so that escaping happens exactly once. Storing an
    // escaped text here would escape it again: "a%20b" would leave encoded() as "a%2520b", because
    // the percent sign itself is escaped.
    QString m_text;
    // False for the number constructors, which rely on this default. It must be true for anything
    // that came from a string, since encoded() returns the text untouched when it is false, and a
    // "/" or "?" inside would then change the structure of the URL.
    bool m_isText = false;
};

// A description of one call, with no connection or state of its own, so copies are independent.
// Code that needs a variant changes its copy: the functions for fixed endpoints hand out a const
// reference to a shared object, and passing that to a by-value parameter, as accountRequest has,
// copies it, so moving from the parameter leaves the shared one intact. The static functions are
// the usual way to get an instance; the public constructor serves calls that are not in the table.
class API {
public:
    // Serves both as the constructor's default and as the value forPath passes explicitly, so the
    // two ways of building a descriptor agree. It is a plain C string to allow constexpr, and is
    // read with fromLatin1, so it has to stay within Latin-1.
    static constexpr const char *kJsonContentType = "application/json;charset=UTF-8";
    // The value put into contentEncoding for rows marked gzip. The word "gzip" that catalogue()
    // reports as a mark is a separate literal, and so is the token in the table; changing this
    // constant changes what descriptors carry, not how rows are marked or listed.
    static constexpr const char *kGzip = "gzip";

    // Takes the URL as it is: no base is put in front and nothing is escaped, which is the
    // difference from forPath. With only the first two arguments the result is JSON, uncompressed
    // and unsigned. Mind the order of the last two parameters: the encoding comes before sign
    // here, while forPath takes sign first. A refusal cannot be passed in; it starts empty and is
    // set on the finished object.
    API(QString url, QString method, QString contentType = QString::fromLatin1(kJsonContentType),
        std::optional<QString> contentEncoding = std::nullopt, bool sign = false);

    // Complete for a usable descriptor, with its arguments already escaped, so it must not be
    // encoded a second time. Query parameters are not part of it; accountRequest hands them over
    // separately in the request. In a refused descriptor the placeholder is still there, as in a
    // URL ending in "/app/circle/post/{id}".
    QString url;
    // Lower case: "get", "post", "put" or "delete".
    QString method;
    // Always JSON; the client does not read it.
    QString contentType;
    // "gzip" for the compressed pushes; none for the others.
    std::optional<QString> contentEncoding;
    // Set from the row's mark. A catalogue row has exactly one mark, so no endpoint from the table
    // is both signed and compressed; forPath and the constructor take the two settings
    // independently and allow the combination.
    bool sign = false;
    // Why the descriptor must not be sent (a path argument that is not one segment);
    // empty for every usable descriptor.
    QString refusal;

    // The reason text doubles as the flag, so whoever refuses a descriptor must give a non-empty
    // reason, otherwise it would pass as usable. Besides bad path arguments, the correctionV2
    // functions also refuse a method outside the four allowed ones: "patch" gives a refused
    // descriptor, whereas " Put " is trimmed and lowered to "put" and goes through.
    bool isRefused() const { return !refusal.isEmpty(); }
    // Compares all fields, the refusal included, and a field added later joins in without further
    // work as long as it can be compared itself. Two separately built descriptors for the same
    // endpoint and identifier are therefore equal, but not if the base URL setting changed between
    // them. Strings are compared by case, so a hand-built "GET" differs from the table's "get".
    bool operator==(const API &other) const = default;

    // The API base URL: the setting, trimmed, without trailing slashes.
    static QString baseUrl();
    // A descriptor for a path of the service (the speech service builds its own).
    static API forPath(const QString &path, const QString &method, bool sign = false,
                       std::optional<QString> contentEncoding = std::nullopt);

    // One row of the catalogue, for checks over the whole table.
    struct Row {
        // Spelled exactly like the static function and the enumerator made from the same row, such
        // as "pullBook". It identifies the row: the names become enumerators of one enum, so a
        // second row with the same name does not compile, even if its kind would give the function
        // a different signature.
        QString name;
        // Tells which arguments the endpoint's function takes. ID and KEY both fill one
        // placeholder and differ in what they accept: an ID function takes a PathSegment, so a
        // number or a text, with the placeholder spelled {id}; a KEY function takes a text only
        // and finds its placeholder by the braces.
        QString kind;   // "FIXED", "ID", "KEY" or "SUBPATH"
        // For SUBPATH the word "given" is only a filler: the method comes from the caller and is
        // checked against the four allowed ones, so a check over the table has to treat this value
        // apart from real methods.
        QString method; // lower case; "given" for SUBPATH
        // Relative to the base URL and with a leading "/", which joins the two because the base
        // has its trailing slashes removed. It does not identify a row by itself: followYouthVenue
        // and unfollowYouthVenue share one path and differ only in put and delete, as getUserInfo
        // and updateUserInfo do in get and post.
        QString path;   // with {id}, {sessionId}, {sectionKey} or {path} placeholders
        // Holds one word in spite of the plural name. It is translated back from the internal
        // enum, where the signed mark is called sign, so a new mark needs a branch in catalogue()
        // too; without one it would be reported as "plain".
        QString marks;  // "plain", "signed" or "gzip"
    };
    // Builds a new list on each call, in table order, so a caller may sort or change it without
    // affecting any endpoint. It reads only the constant table: no descriptor is created, the base
    // URL is not consulted, and the paths still show their placeholders. That makes it usable
    // before the service address has been set.
    static QList<Row> catalogue();

// Returns a reference to the one cached object, which is why it is const: a change made through it
// would reach every later caller. The reference holds until the singleton reset empties the cache,
// so code that may run across a reset should keep a copy instead.
#define SORV_API_DECLARE_FIXED(name) static const API &name();
// Returns by value, since the URL differs from call to call. The segment may be a temporary: its
// text is copied into the URL before the function returns. For example,
// API::getCirclePostLikes(42) turns "/app/circle/post/{id}/likes" into
// "/app/circle/post/42/likes". The row's path must contain "{id}" in exactly this spelling,
// because a placeholder that is not found is left in the URL without a refusal.
#define SORV_API_DECLARE_ID(name) static API name(const PathSegment &id);
// Takes a QString rather than a PathSegment, so the value is treated as text and has to pass the
// segment checks. The key "a b" ends up as "a%20b" in the path, while "a/b" gives a refused
// descriptor. A row of this kind needs one placeholder in braces, under any name; the text from
// the first "{" to the first "}" is what gets replaced.
#define SORV_API_DECLARE_KEY(name) static API name(const QString &key);
// The path is split at "/" and each part is escaped on its own, so the slashes given by the caller
// remain separators: "a/b c" becomes "a/b%20c". A query cannot be smuggled in with the path, since
// "a?x=1" turns into the single segment "a%3Fx%3D1". Begin the path without "/", because the empty
// part before it would refuse the descriptor.
#define SORV_API_DECLARE_SUBPATH(name) static API name(const QString &path, const QString &method);
// Pastes the row's first word onto SORV_API_DECLARE_, and the resulting macro writes the
// declaration. X(ID, getLearningBook, ...) becomes static API getLearningBook(const PathSegment
// &id). A new kind needs a macro here and a matching SORV_API_DEFINE_ one in api.cpp; an unknown
// word stays unexpanded and stops the build. Method, path and marks are accepted but not used, as
// each expansion of the table has to take all five columns.
#define SORV_API_DECLARE(kind, name, method, path, marks) SORV_API_DECLARE_##kind(name)
    // Each generated declaration brings its own semicolon, so none follows here. The names become
    // members of API, so a row must not be called like a field or another member, for instance url
    // or baseUrl. The helper macros have to be defined up to this point, as they are expanded
    // here, and can be dropped right after; SORV_API_CATALOGUE itself stays defined because
    // api.cpp expands it again. The correctionV2 made here, which takes a path text, is overloaded
    // by the one declared by hand below.
    SORV_API_CATALOGUE(SORV_API_DECLARE)
#undef SORV_API_DECLARE
#undef SORV_API_DECLARE_FIXED
#undef SORV_API_DECLARE_ID
#undef SORV_API_DECLARE_KEY
#undef SORV_API_DECLARE_SUBPATH

    // The correction service's path as separate segments, each encoded on its own: an
    // identifier holding "/" stays one segment instead of adding a level. Any segment
    // that cannot be one ("", ".", "..", or with "/") refuses the descriptor.
    static API correctionV2(const QList<PathSegment> &segments, const QString &method);
};
