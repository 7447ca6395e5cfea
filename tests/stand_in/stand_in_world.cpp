/*
 * Fills the fake builders with one small, consistent world and adjusts their replies on the way
 * out. The constructor wires the builders to the services and to each other, then seeds them: two
 * accounts, posts, rooms, lessons, youth venues and a pet, all tied together by shared ids. After
 * that decorate runs on the JSON replies the main relay hands it, putting real names and pictures
 * in place of generic ones and keeping the points mall in step with the account's gold. The large
 * flag only adds more posts, comments and room messages.
 */
#include "stand_in/stand_in_world.h"

#include <QDateTime>
#include <QSet>

namespace standin {

using Json = nlohmann::ordered_json;

namespace {

// JSON strings are std::string and must hold UTF-8, which toStdString produces.
std::string u8(const QString &text)
{
    return text.toStdString();
}

// Twelve titles, so the small feed has posts 101 to 112. seedCircle ties the poll, the red packet
// and the three-picture post to positions in this list, so reordering it moves them to other
// titles.
const QStringList kPostTitles = {
    QStringLiteral("日更三千字的第一百天"), QStringLiteral("开篇三章怎么留住读者"), QStringLiteral("分享我的大纲模板"),
    QStringLiteral("仙侠文的修炼体系怎么设计"), QStringLiteral("今天签约了，谢谢大家"), QStringLiteral("卡文了，来聊聊配角"),
    QStringLiteral("都市文的节奏问题"), QStringLiteral("写作房间一起冲榜"), QStringLiteral("一张图看懂三幕结构"),
    QStringLiteral("悬疑文的伏笔回收清单"), QStringLiteral("新人求问：多少字适合投稿"), QStringLiteral("秋天的书房，晒一下"),
};

// Fewer bodies than titles: they are reused in turn, so the seventh post has the first body again.
const QStringList kPostBodies = {
    QStringLiteral("坚持了一百天，每天早上六点起来先写一千字。分享几点心得：一是先写再改，二是每章结尾留一个钩子，三是别在意一时的数据。"),
    QStringLiteral("前三章决定了读者会不会留下。主角的目标要在第一章就清楚，冲突最迟在第二章出现。"),
    QStringLiteral("我的大纲分三层：主线、每卷的目标、每章的一句话梗概。附图是我现在用的模板。"),
    QStringLiteral("境界不要太多，七到九个足够，每个境界要有看得见的能力差别。"),
    QStringLiteral("写了两年终于签约了！感谢房间里一起码字的朋友们。"),
    QStringLiteral("配角写不出彩，大家都是怎么给配角立人设的？"),
};

} // namespace

// Members are built in the order the class declares them, whatever the order here, so a builder
// handed to another one should be declared before it. The channels get the front itself, as the
// relay carries only plain HTTP requests to the inner service; the storage builder gets the
// separate storage service.
World::World(fake::Service &inner, fake::Service &front, fake::Service &storageService, const QString &media,
             const QString &secret, bool large)
    : mediaBase(media), accounts(inner), security(inner, accounts), thirdAuth(inner, accounts),
      sync(inner, usn, [this](const fake::Request &r) { return accounts.userOf(r); }),
      visibility(inner, accounts, usn), reminders(inner, accounts), points(inner, accounts), rank(inner),
      decor(inner, accounts), invite(inner, accounts), sensitiveWords(inner), storage(storageService),
      qny(inner, storage), backgrounds(inner, storage), circle(inner, accounts), topics(inner, accounts),
      comments(inner, accounts, &storage), detail(inner, accounts, circle),
      interactions(inner, accounts, circle, comments), posts(inner, accounts, circle),
      moderation(inner, accounts, circle), profiles(inner, accounts, circle), social(inner, accounts, profiles),
      inbox(inner, accounts, circle, &reminders), channels(front, accounts), rooms(inner, accounts, channels),
      roomForms(inner, accounts, rooms), learning(inner), youth(inner, secret), pet(inner, accounts),
      petJournal(inner)
{
    // Accounts come first, because seedRooms copies the friend's account into the chat messages.
    seedAccounts();
    seedMisc(inner);
    seedCircle(large);
    seedRooms(large);
    seedLearning();
    seedYouth();
    seedPet();
}

// The two people everything else refers to. Their ids, nicks and avatars are repeated by hand in
// the seeds below, so a change here has to be made there as well. Both log in with the same
// password.
void World::seedAccounts()
{
    accounts.addAccount(QString::fromLatin1(kMobile), QString::fromLatin1(kPassword),
                        {{"id", kUserId},
                         {"nick", "青山"},
                         {"avatar", u8(mediaUrl(QStringLiteral("avatar-1.png")))},
                         {"mobile", kMobile},
                         {"mobileCountryCode", "86"},
                         {"gender", "1"},
                         {"provinceCity", "浙江 杭州"},
                         {"bio", "写到天亮"},
                         {"gold", 520},
                         {"openQQ", false},
                         {"openWX", false}});
    accounts.addAccount(QString::fromLatin1(kFriendMobile), QString::fromLatin1(kPassword),
                        {{"id", kFriendId},
                         {"nick", "远山"},
                         {"avatar", u8(mediaUrl(QStringLiteral("avatar-2.png")))},
                         {"mobile", kFriendMobile},
                         {"mobileCountryCode", "86"},
                         {"gold", 300},
                         {"openQQ", false},
                         {"openWX", false}});
}

// Reminders, ranking and points, then fixed answers for single routes. Routes given a ready reply
// always send that same one; routes given a lambda work theirs out for each request.
void World::seedMisc(fake::Service &inner)
{
    reminders.setCounts(kUserId, Json{{"user", 2}, {"system", 1}});
    // One task not begun (0 of 1) and one under way (800 of 2000), so both states of the progress
    // display can be seen.
    reminders.addTask(kUserId, Json{{"taskName", "每日签到"}, {"taskType", "1"}, {"count", 1}, {"currentCount", 0}, {"redDotRemind", true}});
    reminders.addTask(kUserId, Json{{"taskName", "今日码字两千"}, {"taskType", "2"}, {"count", 2000}, {"currentCount", 800}, {"redDotRemind", false}});
    rank.setRanking(3, QString(), {{{"userId", kFriendId}, {"nick", "远山"}, {"wordCount", 86420}},
                                   {{"userId", kUserId}, {"nick", "青山"}, {"wordCount", 64210}}});

    // The account starts with 520 gold, so F1 (120) and B1 (80) can be bought while P1 (2000) is
    // refused by settlePoints for lack of gold. The gold written here is only a start:
    // settlePoints puts the account's balance over it in each successful home reply to a logged-in
    // user.
    points.home = {{"gold", 520},
                   {"goodsList", Json::array({{{"goodsCode", "F1"}, {"goodsName", "星光头像框"}, {"goodsCategory", "virtual"},
                                               {"virtualType", "avatar_frame"}, {"priceGold", 120}, {"canExchange", true}},
                                              {{"goodsCode", "B1"}, {"goodsName", "笔耕不辍徽章"}, {"goodsCategory", "virtual"},
                                               {"virtualType", "badge"}, {"priceGold", 80}, {"canExchange", true}},
                                              {{"goodsCode", "P1"}, {"goodsName", "定制皮面笔记本"}, {"goodsCategory", "physical"},
                                               {"priceGold", 2000}, {"canExchange", true}}})},
                   {"taskList", Json::array({{{"taskName", "每日码字"}, {"taskType", "1"}, {"count", 1}, {"currentCount", 0},
                                              {"redDotRemind", true}, {"jumpTarget", "writing"}},
                                             {{"taskName", "绑定手机"}, {"taskType", "2"}, {"count", 1}, {"currentCount", 1}}})}};
    // Newest first; settlePoints adds new entries at the front to keep that order.
    points.logs = Json::array({{{"changeValue", 10}, {"reason", "每日码字奖励"}, {"createdAt", "2026-12-27T21:10:00"}},
                               {{"changeValue", 5}, {"reason", "每日签到"}, {"createdAt", "2026-12-27T08:00:00"}}});

    // Routes none of the builders answer, with small believable answers.
    const auto ok = [](const Json &data) { return fake::Reply::envelope(200, QStringLiteral("ok"), data); };
    inner.route("GET", QStringLiteral("/app/version"), ok(nullptr));
    inner.route("GET", QStringLiteral("/app/launch-promotion/current"), ok(nullptr));
    // Wraps a list as a single page. The total count follows the list, but the page count is fixed
    // at 1, so it fits lists of up to 20 entries.
    const auto page = [](const Json &list) {
        return Json{{"currentPage", 1}, {"pageSize", 20}, {"totalPage", 1}, {"totalCount", list.size()}, {"list", list}};
    };
    inner.route("POST", QStringLiteral("/app/notice/list"),
                ok(page(Json::array({{{"id", 1}, {"title", "冬季码字挑战赛开始报名"}, {"url", u8(mediaBase + QStringLiteral("/media/picture-3.png"))},
                                      {"imgUrl", u8(mediaUrl(QStringLiteral("picture-3.png")))}, {"endAt", "2027-01-31 23:59:59"},
                                      {"createdAt", "2026-12-01 09:00:00"}, {"updatedAt", "2026-12-01 09:00:00"}}}))));
    inner.route("POST", QStringLiteral("/app/faq/list"),
                ok(page(Json::array({{{"id", 1}, {"question", "换了电脑，书还在吗？"}, {"answer", "登录同一个账号，云同步会把书取回来。"}},
                                     {{"id", 2}, {"question", "拼字房间怎么算字数？"}, {"answer", "从加入房间起，新写下的字都算。"}}}))));
    inner.route("POST", QStringLiteral("/app/clientErrorLog/reportBatch"), ok(nullptr));
    inner.route("POST", QStringLiteral("/app/clientBehavior/reportBatch"), ok(nullptr));
    inner.route("GET", QStringLiteral("/app/vip/normal-trash-retention"), ok(Json{{"days", 30}}));
    // A chapter's cloud version by id, for a conflict whose copy went missing.
    inner.route("GET", QStringLiteral("/app/sync/pull/chapterById"), [this](const fake::Request &r) {
        // The answer depends on who asks: no logged-in user gives a 401 envelope, and a chapter
        // that is not found, or a request without a chapterId, gives 200 with null data rather
        // than an error.
        const auto user = accounts.userOf(r);
        if (!user) return fake::Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
        const auto chapter = sync.record(*user, QStringLiteral("chapter"), r.queryValue(QStringLiteral("chapterId")).value_or(QString()));
        return fake::Reply::envelope(200, QStringLiteral("ok"), chapter.value_or(Json(nullptr)));
    });
    // 1 MiB used of 1 GiB, in bytes.
    inner.route("GET", QStringLiteral("/app/sync/storage"), ok(Json{{"used", 1048576}, {"total", 1073741824}}));
    inner.route("POST", QStringLiteral("/app/sync/clearFragment"), ok(nullptr));
    // The pet's friends and visit history (the pet builder leaves both to the tests).
    inner.route("GET", QStringLiteral("/app/pet/social/friends"), [this](const fake::Request &) {
        // Read at the time of the request: the route is added before seedPet fills the list, and
        // later changes to petFriends show as well.
        return fake::Reply::envelope(200, QStringLiteral("ok"), Json{{"list", petFriends}, {"total", petFriends.size()}});
    });
    inner.route("GET", QStringLiteral("/app/pet/social/history"), [](const fake::Request &) {
        return fake::Reply::envelope(200, QStringLiteral("ok"), Json{{"list", Json::array()}, {"total", 0}, {"readCursor", 0}});
    });
}

namespace {

const std::string kPlaceholderHost = "https://img.example.invalid/";

// Gives members known by id their account's name and picture; the ids of the rooms met.
void decorateNode(Json &node, const std::string &media, const fake::AccountService &accounts, QSet<qint64> &rooms)
{
    // A string that starts with the placeholder host is moved to the media route with the rest of
    // its path kept: the host followed by "a/b.png" becomes the media base followed by
    // "/media/x/a/b.png". Other strings stay as they are.
    if (node.is_string()) {
        const std::string &text = node.get_ref<const std::string &>();
        // text refers to the string inside node; the new value is built in full before the
        // assignment replaces it.
        if (text.rfind(kPlaceholderHost, 0) == 0) node = media + "/media/x/" + text.substr(kPlaceholderHost.size());
        return;
    }
    if (node.is_array()) {
        for (Json &item : node) decorateNode(item, media, accounts, rooms);
        return;
    }
    if (!node.is_object()) return;
    // Children are done before the object itself, so members nested at any depth get their names
    // too.
    for (auto it = node.begin(); it != node.end(); ++it) decorateNode(it.value(), media, accounts, rooms);
    // Only whole-number ids are collected; the caller uses them to find the rooms this reply
    // speaks of.
    if (node.contains("roomId") && node["roomId"].is_number_integer()) rooms.insert(node["roomId"].get<qint64>());
    // An object counts as a member only if it has both a whole-number userId and a userNick key.
    // One with a userId alone is left as it is, so no new userNick field appears in a reply.
    if (!node.contains("userId") || !node["userId"].is_number_integer() || !node.contains("userNick")) return;
    const Json user = accounts.user(node["userId"].get<qint64>());
    if (!user.is_object() || !user.contains("nick")) return;
    // Only nicks beginning with "作者" are taken as generic and replaced; a seeded nick such as "远山"
    // stays.
    if (node["userNick"].is_string() && node["userNick"].get<std::string>().rfind("作者", 0) == 0) node["userNick"] = user["nick"];
    // A picture already set is kept. A missing, null or empty one takes the account's, or an empty
    // string if the account has none.
    if (!node.contains("userAvatar") || node["userAvatar"].is_null() || node["userAvatar"] == "")
        node["userAvatar"] = user.value("avatar", std::string());
}

} // namespace

// Called by the main relay for each reply that parsed as JSON, with the body changed in place. The
// storage relay has no rewrite, so its replies do not come here.
void World::decorate(const fake::Request &request, Json &body)
{
    // Goes first because it may replace the whole body, and what it writes should pass through
    // decorateNode too.
    settlePoints(request, body);
    QSet<qint64> roomIds;
    decorateNode(body, u8(mediaBase), accounts, roomIds);
    if (!request.path.startsWith(QStringLiteral("/app/room/"))) return;
    // The rooms kept get the same names, so the channel's pushes carry them too.
    for (qint64 roomId : roomIds) {
        // An id in a reply need not belong to a room that is still kept, so it is checked before
        // room() is called.
        if (!rooms.hasRoom(roomId)) continue;
        for (auto &[userId, member] : rooms.room(roomId).members) {
            // A throwaway set: adding to roomIds here would change the set the outer loop is
            // walking.
            QSet<qint64> ignored;
            decorateNode(member, u8(mediaBase), accounts, ignored);
        }
    }
}

// Keeps three things in step after the builder has answered: the account's gold, the points log
// and the orders. It works only on successful mall replies to a logged-in user, and of those only
// on paths ending in "/home" or "/exchange"; the rest pass unchanged.
void World::settlePoints(const fake::Request &request, Json &body)
{
    // An envelope that already reports a failure is left alone, so a refusal by the builder takes
    // no gold.
    if (!request.path.startsWith(QStringLiteral("/app/points-mall/")) || !body.is_object() || body.value("status", 0) != 200) return;
    const auto user = accounts.userOf(request);
    if (!user) return;
    // An account without a gold value counts as having 0.
    const qint64 balance = accounts.gold(*user).value_or(0);
    if (request.path.endsWith(QStringLiteral("/home")) && body["data"].is_object()) {
        body["data"]["gold"] = balance;
        return;
    }
    if (!request.path.endsWith(QStringLiteral("/exchange"))) return;
    // An exchange takes the goods' price from the balance, and the points log and the
    // orders show it from now on.
    const std::string code = request.json().value("goodsCode", std::string());
    // Stays null when no goods carry the code, which the is_object test below turns into a
    // refusal.
    Json goods;
    for (const Json &item : points.home.value("goodsList", Json::array()))
        if (item.value("goodsCode", std::string()) == code) goods = item;
    if (!goods.is_object()) {
        // Only the envelope says 400. The HTTP status was set by the inner service and is not
        // touched by a rewrite, so the journal shows that one.
        body = Json{{"status", 400}, {"message", "商品不存在"}, {"data", nullptr}};
        return;
    }
    const qint64 price = goods.value("priceGold", qint64(0));
    // A price equal to the balance is allowed and leaves 0. This and the check above return before
    // anything is changed, so a refused exchange leaves gold, log and orders as they were.
    if (price > balance) {
        body = Json{{"status", 400}, {"message", "积分不足"}, {"data", nullptr}};
        return;
    }
    // With 520 gold and F1 at 120 the account keeps 400, the log gets -120 at its front, and the
    // next home reply shows 400.
    accounts.setGold(*user, balance - price);
    const std::string name = goods.value("goodsName", std::string());
    const std::string now = u8(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    points.logs.insert(points.logs.begin(), Json{{"changeValue", -price}, {"reason", "兑换" + name}, {"createdAt", now}});
    // Physical goods become an order still to be sent (status 1); everything else counts as
    // delivered at once (status 2).
    const bool physical = goods.value("goodsCategory", std::string()) == "physical";
    points.orders.insert(points.orders.begin(), Json{{"goodsName", name}, {"deliveryType", physical ? "physical" : "decoration"},
                                                     {"priceGold", price}, {"status", physical ? 1 : 2},
                                                     {"statusText", physical ? "待发货" : "已到账"}, {"createdAt", now}});
    body["data"] = Json{{"gold", balance - price}, {"goodsName", name}, {"deliveryType", physical ? "physical" : "decoration"}};
}

// A post has to be known to three builders: the circle holds it, while detail and interactions are
// told to serve its id. Adding it to the circle alone would skip the other two.
void World::addPost(Json post)
{
    // Read before the move below, which may leave post empty.
    const qint64 id = post.value("id", qint64(0));
    circle.addPost(std::move(post));
    detail.serve(id);
    interactions.serve(id);
}

// Adds the two people to the profile and social builders, then topics, posts with comments, and
// inbox messages. Posts go in before their comments, and the inbox comes last because two of its
// messages point at posts.
void World::seedCircle(bool large)
{
    profiles.addUser(kUserId, QStringLiteral("青山"));
    profiles.addUser(kFriendId, QStringLiteral("远山"));
    social.addUser(kUserId, QStringLiteral("青山"), QStringLiteral("浙江 杭州"), QStringLiteral("写到天亮"));
    social.addUser(kFriendId, QStringLiteral("远山"), QStringLiteral("四川 成都"), QStringLiteral("写仙侠"));
    // The two follow each other.
    profiles.follows[kUserId] = {kFriendId};
    profiles.follows[kFriendId] = {kUserId};
    interactions.serveUser(kUserId);
    interactions.serveUser(kFriendId);

    topics.topics = {fake::CircleTopicWorld::topic(1, QStringLiteral("日更打卡"), 9800, 320, QStringLiteral("热")),
                     fake::CircleTopicWorld::topic(2, QStringLiteral("新人报到"), 5400, 180),
                     fake::CircleTopicWorld::topic(3, QStringLiteral("大纲分享"), 3100, 90)};
    // The feed and the topic pages list the same three topics.
    circle.topics = topics.topics;

    for (int i = 0; i < kPostTitles.size(); ++i) {
        const qint64 id = 101 + i;
        // Every third post is the user's own: 101, 104, 107 and 110. The other eight are the
        // friend's, so both one's own and another's posts can be tried.
        const qint64 author = i % 3 == 0 ? kUserId : kFriendId;
        Json p = fake::CircleWorld::post(id, kPostTitles.at(i), author);
        const QString body = kPostBodies.at(i % kPostBodies.size());
        p["content"] = u8(body);
        p["summary"] = u8(body.left(40));
        p["author"] = fake::CircleWorld::author(author, author == kUserId ? QStringLiteral("青山") : QStringLiteral("远山"),
                                                i == 1);
        p["author"]["avatar"] = u8(mediaUrl(author == kUserId ? QStringLiteral("avatar-1.png") : QStringLiteral("avatar-2.png")));
        // Even positions carry pictures, odd ones are text only. Position 2 (post 103) has three
        // pictures and the others one, which covers both layouts.
        if (i % 2 == 0) {
            Json images = Json::array();
            for (int k = 0; k < (i == 2 ? 3 : 1); ++k) {
                Json image = fake::CircleWorld::image(id * 10 + k, id, 800, 600);
                // Walks through the four drawn pictures: post 103, at position 2, gets pictures 3,
                // 4 and 1.
                image["qiniuKey"] = u8(mediaUrl(QStringLiteral("picture-%1.png").arg((i + k) % 4 + 1)));
                images.push_back(image);
            }
            p["imageList"] = images;
            p["imageCount"] = images.size();
            // The cover is the first picture, so it always matches what the post opens with.
            p["coverImage"] = images[0]["qiniuKey"];
        }
        // Post 102 is the one with a poll, and post 105 below the one with a red packet.
        if (i == 1) p["poll"] = fake::CircleDetailWorld::poll(5, {QStringLiteral("开门见山"), QStringLiteral("先铺世界观"), QStringLiteral("悬念开场")});
        if (i == 4) p["redPacket"] = fake::CircleDetailWorld::redPacket(true, 100, 10, 10, 3);
        addPost(p);
        QList<Json> list;
        // One to four comments depending on the id: post 101 has 2, 102 has 3, 103 has 4 and 104
        // has 1.
        const int count = int(id % 4) + 1;
        for (int c = 0; c < count; ++c) {
            // Comment ids are the post id times 100 plus the position, so post 101 has 10100 and
            // 10101. They end at 11203, well below the 500000 where the large set starts.
            Json comment = fake::CircleWorld::comment(id * 100 + c, id, c % 2 ? QStringLiteral("写得真好，期待下一章。")
                                                                            : QStringLiteral("收藏了，明天照着试试。"));
            comment["author"] = fake::CircleWorld::author(c % 2 ? kFriendId : kUserId, c % 2 ? QStringLiteral("远山") : QStringLiteral("青山"));
            list.append(comment);
        }
        circle.setComments(id, list);
        // Set on the post the circle holds; p was passed by copy, so changing it now would have no
        // effect.
        circle.postById(id)["commentCount"] = count;
    }
    if (large) {
        // The feed runs to 200 posts; the first post carries 500 comments.
        for (int i = kPostTitles.size(); i < 200; ++i) {
            // Carries on where the small feed stops: ids 113 to 300, which makes 200 posts in all.
            const qint64 id = 101 + i;
            // The running number in the title tells the repeated titles apart: position 12 takes
            // the first title again, marked as post 13.
            Json p = fake::CircleWorld::post(id, QStringLiteral("%1（第%2帖）").arg(kPostTitles.at(i % kPostTitles.size())).arg(i + 1),
                                             i % 2 ? kFriendId : kUserId);
            p["content"] = u8(kPostBodies.at(i % kPostBodies.size()));
            p["author"] = fake::CircleWorld::author(i % 2 ? kFriendId : kUserId, i % 2 ? QStringLiteral("远山") : QStringLiteral("青山"));
            if (i % 3 == 0) {
                Json image = fake::CircleWorld::image(id * 10, id);
                image["qiniuKey"] = u8(mediaUrl(QStringLiteral("picture-%1.png").arg(i % 4 + 1)));
                p["imageList"] = Json::array({image});
                p["imageCount"] = 1;
            }
            addPost(p);
        }
        QList<Json> many;
        for (int c = 0; c < 500; ++c) {
            Json comment = fake::CircleWorld::comment(500000 + c, 101, QStringLiteral("第%1条评论：写得真好，期待下一章。").arg(c + 1));
            comment["author"] = fake::CircleWorld::author(c % 2 ? kFriendId : kUserId, c % 2 ? QStringLiteral("远山") : QStringLiteral("青山"));
            many.append(comment);
        }
        // Given in place of the two comments post 101 got above, with the count raised to match.
        circle.setComments(101, many);
        circle.postById(101)["commentCount"] = 500;
    }
    // The message points at post 101, which is the user's own, so opening it leads to a post that
    // exists. The system notice below has no post to open.
    Json comment = fake::CircleInboxWorld::message(1, 1, QStringLiteral("comment"), false, 101, QStringLiteral("远山评论了你的帖子"));
    comment["content"] = "写得真好，期待下一章。";
    Json like = fake::CircleInboxWorld::message(2, 1, QStringLiteral("like"), false, 104, QStringLiteral("远山赞了你的帖子"));
    like["content"] = "《分享我的大纲模板》收到了一个赞";
    Json notice = fake::CircleInboxWorld::message(3, 2, QStringLiteral("system"), false, std::nullopt, QStringLiteral("社区公约更新"));
    notice["content"] = "网文社区公约已更新，请文明发言。";
    inbox.addMessage(kUserId, comment);
    inbox.addMessage(kUserId, like);
    inbox.addMessage(kUserId, notice);
    // Called after the last message, so that the counts take in all three.
    inbox.syncCounts(kUserId);
}

// Three rooms owned by the friend, who is also the one member in each. The user is in none at the
// start, so joining can be tried on all of them.
void World::seedRooms(bool large)
{
    // The rooms run on the real clock; a test can put its own function here.
    rooms.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Merged over each member below. As the nick is already a real one, decorateNode leaves it
    // alone.
    const Json friendNick = {{"userNick", "远山"}, {"userAvatar", u8(mediaUrl(QStringLiteral("avatar-2.png")))}, {"userAvatarAvailable", true}};
    rooms.addRoom(301, Json{{"name", "晨写冲刺"}, {"ownerUserId", kFriendId}, {"remark", "早起写三千，写完去上班"}, {"mode", "1"}, {"target", 3000}, {"status", "1"}});
    rooms.addMember(301, kFriendId, Json{{"status", "1"}}).update(friendNick);
    rooms.addRoom(302, Json{{"name", "夜猫子码字房"}, {"ownerUserId", kFriendId}, {"mode", "2"}, {"target", 60}, {"status", "2"}, {"allowMidJoin", true}});
    // The room already in progress, with 1260 words written by its member, and the only one that
    // sets allowMidJoin.
    rooms.addMember(302, kFriendId, Json{{"status", "3"}, {"wordCount", 1260}}).update(friendNick);
    rooms.addRoom(303, Json{{"name", "周末万字挑战"}, {"ownerUserId", kFriendId}, {"mode", "1"}, {"target", 10000}, {"status", "1"}});
    rooms.addMember(303, kFriendId, Json{{"status", "1"}}).update(friendNick);
    QStringList lines = {QStringLiteral("早上好，今天写哪一章？"), QStringLiteral("我先热热身，十分钟后开始。")};
    // Counts on from the two lines above up to 1000, so the first one added is numbered 3.
    if (large)
        for (int i = lines.size(); i < 1000; ++i) lines << QStringLiteral("第%1句：今天的进度怎么样？我又写完了一段。").arg(i + 1);
    for (const QString &line : lines) {
        Json message = Json::object();
        message["content"] = u8(line);
        // The whole account record is copied in, which is why the account must exist by now; later
        // changes to it do not reach these messages.
        message["fromUser"] = accounts.user(kFriendId);
        message["type"] = "1";
        message["time"] = u8(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        rooms.room(301).messages.push_back(message);
    }
    roomForms.addFriend(kFriendId, QStringLiteral("远山"), QStringLiteral("available"));
}

// Fills the learning home, two books and their articles, and articles outside the books. An
// article's second value is the id of its book, with 0 for none: 11 to 13 belong to book 1 and 21
// to book 2.
void World::seedLearning()
{
    learning.home["banners"] = Json::array({{{"id", 1}, {"title", "冬季写作营开课"}, {"imageUrl", u8(mediaUrl(QStringLiteral("picture-1.png")))},
                                             {"targetType", "book"}, {"targetId", 1}, {"sort", 1}}});
    learning.home["sections"] = Json::array({{{"id", 1}, {"sectionCode", "writing"}, {"sectionName", "写作技巧"},
                                              {"channels", Json::array({{{"id", 2}, {"sectionId", 1}, {"channelName", "开篇与节奏"}},
                                                                        {{"id", 3}, {"sectionId", 1}, {"channelName", "人物"}}})}}});
    learning.addBook({1, QStringLiteral("网文写作入门"), QStringLiteral("从开篇到完本的十二堂课"), mediaUrl(QStringLiteral("picture-1.png")), 3});
    learning.addBook({2, QStringLiteral("人物塑造手册"), QStringLiteral("让配角也活起来"), mediaUrl(QStringLiteral("picture-2.png")), 2});
    // One piece of HTML shared by articles 12 and 32, so video is met both inside a book and
    // outside.
    const QString video = QStringLiteral("<p>看一段四秒钟的演示：</p><video src=\"%1\" controls></video>").arg(mediaUrl(QStringLiteral("lesson.mkv")));
    learning.addArticle({11, 1, QStringLiteral("第一课：开篇的三个钩子"), QStringLiteral("读者只给你三百字"), QStringLiteral("写作技巧"),
                         QStringLiteral("<p>第一个钩子是<b>悬念</b>，第二个是<b>人物</b>，第三个是<b>处境</b>。</p>"
                                        "<p><img src=\"%1\"/></p><p>每一章结尾都要留下一个问题。</p>").arg(mediaUrl(QStringLiteral("picture-3.png")))});
    learning.addArticle({12, 1, QStringLiteral("第二课：大纲怎么写"), QStringLiteral("三层大纲法"), QStringLiteral("写作技巧"),
                         QStringLiteral("<p>主线、分卷、章纲三层。</p>") + video});
    learning.addArticle({13, 1, QStringLiteral("第三课：节奏与爽点"), QStringLiteral("张弛有度"), QStringLiteral("写作技巧"),
                         QStringLiteral("<p>三章一小高潮，十章一大高潮。</p>")});
    // The key has to equal the sectionCode given in the home above, here "writing".
    learning.sectionBooks[QStringLiteral("writing")] = {
        {1, QStringLiteral("网文写作入门"), QStringLiteral("从开篇到完本的十二堂课"), mediaUrl(QStringLiteral("picture-1.png")), 3},
        {2, QStringLiteral("人物塑造手册"), QStringLiteral("让配角也活起来"), mediaUrl(QStringLiteral("picture-2.png")), 1}};
    // Articles outside the books, listed under the section.
    learning.addArticle({31, 0, QStringLiteral("写给新人的十条建议"), QStringLiteral("先写完，再写好"), QStringLiteral("开篇与节奏"),
                         QStringLiteral("<p>一、先写完，再写好。</p><p>二、每天固定时间写。</p>"
                                        "<p><img src=\"%1\"/></p><p>三、读者的评论要看，但别被带着走。</p>").arg(mediaUrl(QStringLiteral("picture-4.png")))});
    learning.addArticle({32, 0, QStringLiteral("一分钟看懂三幕结构"), QStringLiteral("建置、对抗、解决"), QStringLiteral("开篇与节奏"),
                         QStringLiteral("<p>第一幕建置，第二幕对抗，第三幕解决。</p>") + video});
    learning.addArticle({33, 0, QStringLiteral("配角也要有欲望"), QStringLiteral("每个人都想要点什么"), QStringLiteral("人物"),
                         QStringLiteral("<p>配角的欲望和主角的目标相撞，冲突就有了。</p>"), QStringLiteral("writing"), 3});
    learning.addArticle({21, 2, QStringLiteral("配角的欲望"), QStringLiteral("每个人都想要点什么"), QStringLiteral("人物"),
                         QStringLiteral("<p>配角也有自己的目标。</p>")});
}

// Contents, a sign-up form, venues, rights and notifications that refer to each other by id: the
// voucher is 7, the activity 61, the service 62 and the first venue 8. Changing one of these ids
// means changing it in the banner, form and rights that use it.
void World::seedYouth()
{
    youth.home["banners"] = Json::array({{{"recommendationId", 1}, {"contentId", 7}, {"contentType", "voucher"},
                                          {"title", "周末青年电影放映会"}, {"imageResourceKey", u8(mediaUrl(QStringLiteral("picture-2.png")))},
                                          {"venueId", 8}, {"venueName", "天河青年之家"}}});
    // Merged into all three contents, so they share one venue. Its id, name and address are the
    // same as those of the first venue added below.
    const Json place = {{"cityCode", "4401"}, {"cityName", "广州市"}, {"districtCode", "440106"}, {"districtName", "天河区"},
                        {"venueId", 8}, {"venueName", "天河青年之家"}, {"venueTypeId", 2}, {"operatorName", "共青团天河区委员会"},
                        {"official", true}, {"address", "天河路 1 号青年广场 3 楼"}};
    Json voucher = {{"id", 7},
                    {"contentNo", "YV2026050107"},
                    {"contentType", "voucher"},
                    {"contentTypeText", "兑换券"},
                    {"title", "周末青年电影放映会观影券"},
                    {"recommended", true},
                    {"coverUrl", u8(mediaUrl(QStringLiteral("picture-2.png")))},
                    {"acquisitionType", "points"},
                    {"pointsValue", 20},
                    {"totalQuota", 100},
                    {"remainingQuota", 37},
                    {"effectiveStatus", "available"},
                    {"effectiveStatusText", "可兑换"},
                    {"canAcquire", true},
                    {"availableStartAt", "2026-05-01T09:00:00"},
                    {"availableEndAt", "2026-12-31T21:00:00"},
                    {"exchangeContent", "凭券观影一次，含饮品一份"},
                    {"notice", "请提前 15 分钟到场"},
                    {"detailHtml", "<h3>活动介绍</h3><p>每周六晚放映青年题材电影，<b>映后交流</b>。</p>"}};
    voucher.update(place);
    youth.addContent(voucher);
    // userPoints repeats the 520 gold the account starts with. It is a fixed number here and does
    // not follow later exchanges.
    Json activity = {{"id", 61},
                     {"contentType", "activity"},
                     {"contentTypeText", "活动"},
                     {"title", "青年志愿者周末读书分享会"},
                     {"eventStartAt", "2026-12-19T14:00:00"},
                     {"eventEndAt", "2026-12-19T17:00:00"},
                     {"acquisitionType", "points"},
                     {"pointsValue", 30},
                     {"userPoints", 520},
                     {"totalQuota", 40},
                     {"remainingQuota", 12},
                     {"effectiveStatus", "available"},
                     {"effectiveStatusText", "可报名"},
                     {"canAcquire", true},
                     {"registrationReviewRequired", true},
                     {"detailHtml", "<p>每月一次，带一本你最近在读的书来。</p>"}};
    activity.update(place);
    youth.addContent(activity);
    Json service = {{"id", 62}, {"contentType", "service"}, {"contentTypeText", "服务"}, {"title", "免费自习座位预约"},
                    {"acquisitionType", "free"}, {"pointsValue", 0}, {"effectiveStatus", "available"},
                    {"effectiveStatusText", "可预约"}, {"canAcquire", true}, {"detailHtml", "<p>工作日 9:00-21:00 开放。</p>"}};
    service.update(place);
    youth.addContent(service);
    // Stored under the activity's id 61. The four fields each have a different type, and only the
    // last one is not marked as required.
    youth.forms.insert(61, Json::array({
                               {{"fieldId", "name"}, {"label", "姓名"}, {"fieldType", "text"}, {"required", true}},
                               {{"fieldId", "phone"}, {"label", "手机号码"}, {"fieldType", "phone"}, {"required", true}},
                               {{"fieldId", "slot"}, {"label", "参加场次"}, {"fieldType", "radio"}, {"required", true},
                                {"options", {"下午场", "晚间场"}}},
                               {{"fieldId", "intro"}, {"label", "自我介绍"}, {"fieldType", "multi_line"}, {"maxLength", 200}},
                           }));
    // Venues 8 and 9; the first is the one the contents name, the second differs in type and
    // district so that lists have something to tell apart.
    for (int i = 0; i < 2; ++i) {
        const qint64 id = 8 + i;
        youth.addVenue({{"id", id},
                        {"venueName", i == 0 ? "天河青年之家" : "荔湾青年书房"},
                        {"venueTypeId", i == 0 ? 2 : 1},
                        {"venueTypeName", i == 0 ? "阅读空间" : "运动场馆"},
                        {"official", true},
                        {"operatorName", i == 0 ? "共青团天河区委员会" : "共青团荔湾区委员会"},
                        {"cityCode", "4401"},
                        {"cityName", "广州市"},
                        {"districtCode", i == 0 ? "440106" : "440103"},
                        {"districtName", i == 0 ? "天河区" : "荔湾区"},
                        {"address", i == 0 ? "天河路 1 号青年广场 3 楼" : "荔湾路 28 号"},
                        {"coverUrl", u8(mediaUrl(QStringLiteral("picture-%1.png").arg(i + 1)))},
                        {"summary", "面向青年开放的学习、交流与活动空间。"},
                        {"businessStatus", "open"},
                        {"businessStatusText", "营业中"},
                        {"facilityTags", {"自习室", "阅览室"}},
                        {"customTags", {"免费"}},
                        {"contactPhone", "020-12345678"},
                        {"canAcquire", true},
                        {"detailHtml", "<p>场所提供免费自习座位与图书借阅。</p>"}});
    }
    // A right to the free service 62; the one below is to voucher 7 and repeats its price of 20
    // points. Each needs an entry in credentials under the same rightId, since both say a
    // credential is available.
    youth.addRight({{"rightId", 1000},
                    {"businessNo", "YR20261201000"},
                    {"contentType", "service"},
                    {"contentTypeText", "服务"},
                    {"contentId", 62},
                    {"contentTitle", "免费自习座位预约"},
                    {"venueName", "天河青年之家"},
                    {"operatorName", "共青团天河区委员会"},
                    {"venueAddress", "天河路 1 号青年广场 3 楼"},
                    {"boundAccount", "138****0000"},
                    {"acquisitionType", "free"},
                    {"pointsCost", 0},
                    {"status", "unused"},
                    {"currentStartAt", "2026-12-01T09:00:00"},
                    {"currentEndAt", "2027-03-31T21:00:00"},
                    {"notice", "凭证件入场，每次限坐四小时"},
                    {"credentialAvailable", true}});
    youth.credentials.insert(1000, {{"rightId", 1000}, {"qrPayload", "youth-right:1000:8a1e"}, {"backupCode", "20261200"}});
    youth.addRight({{"rightId", 1001},
                    {"businessNo", "YR20261201001"},
                    {"contentType", "voucher"},
                    {"contentTypeText", "兑换券"},
                    {"contentId", 7},
                    {"contentTitle", "周末青年电影放映会观影券"},
                    {"venueName", "天河青年之家"},
                    {"operatorName", "共青团天河区委员会"},
                    {"venueAddress", "天河路 1 号青年广场 3 楼"},
                    {"boundAccount", "138****0000"},
                    {"acquisitionType", "points"},
                    {"pointsCost", 20},
                    {"status", "unused"},
                    {"currentStartAt", "2026-12-01T09:00:00"},
                    {"currentEndAt", "2026-12-31T21:00:00"},
                    {"notice", "请提前 15 分钟到场，过期作废"},
                    {"credentialAvailable", true}});
    youth.credentials.insert(1001, {{"rightId", 1001}, {"qrPayload", "youth-right:1001:2f8c"}, {"backupCode", "47310926"}});
    youth.addNotification(1, QStringLiteral("你的观影券将于 12 月 31 日到期"));
    youth.addNotification(2, QStringLiteral("读书分享会报名已通过"), true);
}

// The user's own pet, the shop, and the friend's pet to visit. Times are milliseconds since the
// epoch.
void World::seedPet()
{
    // Read once and used for the home and the hatching time as well, so the pet is exactly 20 days
    // old by the server's time.
    pet.serverTime = QDateTime::currentMSecsSinceEpoch();
    pet.home["serverTime"] = pet.serverTime;
    pet.home["gold"] = 520;
    pet.home["pet"] = {{"name", "奎洛"}, {"status", "healthy"}, {"health", 86.0}, {"satiety", 64.0}, {"mood", 78.0},
                       {"hatchedAt", pet.serverTime - 20LL * 86400000LL}, {"milestones", Json::object()}};
    pet.home["inventory"] = Json::array({Json{{"id", 501}, {"itemType", "pet_food"}, {"name", "小鱼干"}, {"effectValue", 10},
                                              {"quantity", 3}, {"giftableQuantity", 1}}});
    // The figures agree: read up to 1 of 3 leaves 2 unread.
    pet.home["progress"] = {{"readId", 1}, {"latestId", 3}, {"unreadCount", 2}};
    pet.catalog["goods"] = Json::array({Json{{"id", 601}, {"itemType", "pet_food"}, {"name", "小鱼干"}, {"price", 12}, {"effectValue", 10}},
                                        Json{{"id", 602}, {"itemType", "pet_food"}, {"name", "牛奶布丁"}, {"price", 20}, {"effectValue", 18}},
                                        Json{{"id", 603}, {"itemType", "pet_toy"}, {"name", "毛线球"}, {"price", 30}, {"effectValue", 15}}});
    // Used both in the visit record and in the friends list, so the two start out the same.
    const Json friendPet = {{"userId", kFriendId}, {"nick", "远山"}, {"avatar", u8(mediaUrl(QStringLiteral("avatar-2.png")))},
                            {"open", true}, {"petName", "墨团"}, {"status", "healthy"}, {"health", 90.0}, {"satiety", 52.0},
                            {"mood", 70.0}, {"stateVersion", 3}};
    pet.visits[kFriendId] = Json{{"friend", friendPet},
                                 {"visitDone", false},
                                 {"canFeed", true},
                                 {"freeFeeds", 1},
                                 {"paidFeeds", 2},
                                 {"feedGold", 12},
                                 {"feedAmount", 8},
                                 {"canPlay", true},
                                 {"canGift", true},
                                 {"giftsRemaining", 1},
                                 {"giftAllowance", {{"pet_food", 70}}},
                                 {"canEncourage", true}};
    // Runs with the request of a pet action. A visit is marked done in the stored record, so it
    // stays done; a feed only reports a satiety of 60 in the feedback and leaves the stored 52 as
    // it is. Other actions change nothing here. A request without a targetUserId is looked up
    // under id 0.
    pet.applyAction = [this](Json &, const Json &request, Json &feedback) {
        const std::string action = request.value("action", std::string());
        Json &visit = pet.visits[request.value("targetUserId", qint64(0))];
        if (action == "social_visit") visit["visitDone"] = true;
        if (action == "social_feed") feedback["targetSatiety"] = 60.0;
    };
    petFriends = Json::array({friendPet});
}

} // namespace standin
