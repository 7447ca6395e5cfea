#pragma once

// The writing rooms of the fake service: rooms with their members, the REST routes of
// the room controller and the pushes of the room channel.
//
//   fake::RoomService rooms(service, accounts, channels);
//   rooms.addRoom(17, {{"name", "晨写"}, {"mode", "1"}, {"target", 3000}, {"status", "2"}});
//   rooms.addMember(17, 7, {{"status", "3"}, {"deviceUuid", "dev-A"}});
//   rooms.pushRoomChanged(17, "远山加入了房间");          // 2000 to every member's channel
//
// Routes: POST /app/room/info {roomId} → the room reply form; GET /app/room/activeRoom/v2
// → {"hasActiveRoom", "activeRoom"} for the bearer (a room of which the user is a member
// with status 1-4 and that has not ended); POST /app/room/join-preview {roomId} → the
// preview as the room stands (serverTimeEpochMillis from `now`); POST /app/room/join
// {roomId, password, deviceUuid, midJoinConfirmed} → the reply form once the user is a
// member on that device (a running room not yet joined needs midJoinConfirmed);
// POST /app/room/messages {roomId} → the room's chat. A chat packet (1006) on the
// channel becomes a message the service sends back to every member as 1007.
//
// Each route can be held or answered with a replacement, and the join can answer 40901
// a number of times first.
//
// The rooms tab: POST /app/room/list {page, pageSize} → a page of the rooms (waiting
// first, then running, then ended; newest first within a status); POST /app/room/random
// {mode, includeMidJoin} → the first open room of that mode, else 400 "暂无可匹配的房间";
// GET /app/room/organizer/info → `organizerInfo`; POST /app/room/history {page, userId,
// pageSize} → a page of `history`. Each can be refused with a status and message.
//
// The room dialog's actions (fake_room_actions.cpp): POST /app/room/prepare {roomId,
// deviceUuid, isPrepared} sets the member's status "2"/"1" and pushes 2000; POST
// /app/room/urging {roomId, deviceUuid} pushes 2001 to the owner; POST /app/room/start
// {roomId, deviceUuid} (owner only) makes the room and its ready members "2"/"3" and
// pushes 2002; POST /app/room/exit {roomId, deviceUuid} removes the member and pushes
// 2000 to the others. Each can be held or refused (`actionStatus`), and records its body.
//
// Word counts. Protocol 1: a 1008 adds its "changeValue" to the member's count and is
// answered 1009 {"success": true}, or refused with a "failMessage". Protocol 2: POST
// /app/room/word-count/session {roomId, deviceUuid, forceNew} opens a report session
// (the one before it expires); a 1010 {reportSessionId, sequence, targetWordCount} sets
// the member's count to the target once per (session, sequence): a repeated or older
// sequence changes nothing and is answered with the count and the "acceptedSequence".
// The error codes come from the room's state (DEVICE_MISMATCH, ROOM_NOT_RUNNING,
// ROOM_USER_NOT_RUNNING, SESSION_EXPIRED) or from `nextReportErrors`. Replies can be
// held, dropped, duplicated, released in reverse order, or the report applied and the
// connection dropped before the reply.

#include "fake_service/fake_room_channel.h"
#include "fake_service/fake_service.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <tuple>
#include <map>
#include <optional>

namespace fake {

class AccountService;

class RoomService {
public:
    using Json = nlohmann::ordered_json;

    struct Room {
        Json room = Json::object();          // the "room" object of the reply form
        std::map<qint64, Json> members;      // user id → member record, in joining order by joinIndex
        Json challengeProgressList = Json::array();
        std::optional<Json> rankingUserIds;
        Json settlementRuleVersion = 1;
        Json messages = Json::array();
        std::optional<qint64> startedAtEpochMillis;
        std::optional<qint64> endsAtEpochMillis;
        QStringList notices{QStringLiteral("中途加入后从当前进度开始计算字数。"), QStringLiteral("加入后不可退出重进。")};
        qint64 leadingWordCount = 0;
    };

    struct Options {
        bool holdActiveRoom = false;
        bool holdJoin = false;
        bool holdInfo = false;
        bool holdMessages = false;
        bool holdPreview = false;
        int joinConflicts = 0; // answers 40901 this many times first
        // Replacements of a whole reply's data (sent with status 200).
        std::optional<Json> activeRoomData;
        std::optional<Json> joinData;
        std::optional<Json> infoData;
        std::optional<Json> messagesData;
        std::optional<Json> previewData;
        // A preview's fields replaced or added over the computed ones; a null removes one.
        Json previewPatch = Json::object();
        std::optional<int> previewStatus; // a refusal of the preview with this status
        QString previewMessage;
        // The rooms tab's routes: a replacement of the reply's data, or a refusal.
        std::optional<Json> listData;
        std::optional<int> listStatus;
        bool holdList = false;
        std::optional<int> randomStatus;
        std::optional<Json> organizerData;
        std::optional<int> organizerStatus;
        std::optional<int> historyStatus;
        std::optional<Json> historyData; // a replacement of the history reply's data
        QString refusalMessage = QStringLiteral("服务繁忙，请稍后再试");
        // The room dialog's actions, by path ("/app/room/prepare" …): held, or refused
        // with a status (and refusalMessage).
        QSet<QString> holdActions;
        QHash<QString, int> actionStatus;
    };

    // What GET /app/room/organizer/info answers, and the records of /app/room/history.
    Json organizerInfo = Json::object();
    Json history = Json::array();
    // Bodies of the list, random and history requests, oldest first.
    QList<Json> listBodies;
    QList<Json> randomBodies;
    QList<Json> historyBodies;
    // Bodies of the room dialog's actions by path, oldest first.
    QHash<QString, QList<Json>> actionBodies;

    enum class ReplyMode { answer, hold, drop, duplicate, applyThenDropConnection };
    struct ReportError {
        QString errorCode;
        bool retryable = false;
        QString failMessage;
    };
    struct WordCountOptions {
        ReplyMode replyMode = ReplyMode::answer;
        QString refusal;                    // a 1008 answered {"success": false, "failMessage": …}
        std::deque<ReportError> nextReportErrors; // the next 1010s answered with these
        std::optional<int> sessionStatus;   // the session route refused with this status
        bool sessionWithoutId = false;      // the session route answers without "reportSessionId"
        bool sessionParticipantFinished = false;
        bool holdSession = false;
    };
    struct Session {
        QString id;
        qint64 userId = 0;
        qint64 roomId = 0;
        QString deviceUuid;
        qint64 lastAcceptedSequence = 0;
        bool expired = false;
    };

    RoomService(Service &service, AccountService &accounts, RoomChannels &channels);

    Options options;
    WordCountOptions wordCounts;
    // The service's clock (epoch ms) for previews and message times.
    std::function<qint64()> now;

    Room &addRoom(qint64 roomId, const Json &fields);
    Json &addMember(qint64 roomId, qint64 userId, const Json &fields);
    Room &room(qint64 roomId) { return m_rooms[roomId]; }
    bool hasRoom(qint64 roomId) const { return m_rooms.contains(roomId); }
    Json &member(qint64 roomId, qint64 userId) { return m_rooms[roomId].members[userId]; }
    void removeMember(qint64 roomId, qint64 userId) { m_rooms[roomId].members.erase(userId); }

    // The room reply form as the service sends it now.
    Json replyForm(qint64 roomId) const;

    // Pushes to every logged-in channel of the room's members (or one user).
    int pushRoomChanged(qint64 roomId, const QString &reason = {}, const std::optional<Json> &entryNotice = {});
    int pushRoomStarted(qint64 roomId);
    int pushToUser(qint64 userId, int command, const Json &fields = Json::object());

    // Word counting: the member's count on the service, the sessions, the reports.
    qint64 wordCount(qint64 roomId, qint64 userId) const;
    const QList<Session> &sessions() const { return m_sessions; }
    void expireSessions();
    // Replies held by ReplyMode::hold, oldest first; released in order or reversed.
    int heldWordCountReplies() const { return int(m_heldReplies.size()); }
    void releaseWordCountReplies(bool reversed = false);
    // Every 1010 the service applied (session, sequence, target), and every 1008 value.
    QList<std::tuple<QString, qint64, qint64>> appliedReports;
    QList<qint64> appliedChanges;

    // Requests of each route so far, by path.
    int requestCount(const QString &path) const { return m_counts.value(path); }
    // Bodies of the joins, oldest first.
    const QList<Json> &joins() const { return m_joins; }

    // The held replies of a route, oldest first (release through the service's list).
    QList<std::shared_ptr<HeldReply>> held(const QString &path) const;

private:
    Reply info(const Request &request);
    Reply activeRoom(const Request &request);
    Reply preview(const Request &request);
    Reply join(const Request &request);
    Reply messages(const Request &request);
    Reply list(const Request &request);
    Reply random(const Request &request);
    Reply organizer(const Request &request);
    Reply historyPage(const Request &request);
    void routeRoomActions();
    Reply roomAction(const Request &request);
    void onChat(const RoomChannels::ChannelPtr &channel, const WirePacket &packet);
    void onWordCountChange(const RoomChannels::ChannelPtr &channel, const WirePacket &packet);
    void onCumulativeReport(const RoomChannels::ChannelPtr &channel, const WirePacket &packet);
    Reply openSession(const Request &request);
    void reply(const RoomChannels::ChannelPtr &channel, int command, const Json &fields, bool applied);
    Json previewOf(qint64 roomId, std::optional<qint64> userId) const;
    void count(const Request &request) { m_counts[request.path] += 1; }

    Service &m_service;
    AccountService &m_accounts;
    RoomChannels &m_channels;
    QMap<qint64, Room> m_rooms;
    QHash<QString, int> m_counts;
    QList<Json> m_joins;
    QList<Session> m_sessions;
    QList<std::tuple<RoomChannels::ChannelPtr, int, Json>> m_heldReplies;
};

} // namespace fake
