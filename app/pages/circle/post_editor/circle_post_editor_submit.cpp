// The post editor's settings, mentions, checks, submit and close.

#include "pages/circle/post_editor/circle_post_editor_logic.h"

#include "data/account/account.h"
#include "data/http/account_request.h"
#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "entity/circle/circle_page.h"
#include "pages/circle/kit/circle_send.h"
#include "utils/business_text.h"
#include "utils/log_util.h"

#include <QHash>

#include <algorithm>

namespace {

// These keys go to BusinessText::validate together with the length limit. The content key is used
// both when a mention is inserted and before a submit, so the two checks of the text agree.
const char *const kContentKey = "tb_circle_post.content";
const char *const kTitleKey = "tb_circle_post.title";

// A refusal whose message is empty or only spaces would give a blank toast, so a general network
// message stands in for it.
QString submitReplyMessage(const ResponseEntity &reply)
{
    const QString message = reply.message.trimmed();
    return message.isEmpty() ? QStringLiteral("网络异常，请稍后重试") : message;
}

// Reads a field as text whatever its type. Strings come back without quotes, a number such as 5
// becomes "5", and a missing field, a null or a map that is not an object gives an empty string.
QString jsonText(const core::Json &map, const char *key)
{
    if (!map.is_object() || !map.contains(key)) return {};
    const core::Json &value = map.at(key);
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_null()) return {};
    return QString::fromStdString(value.dump());
}

// Collects the usable options: each is trimmed, blank and null entries are dropped, and reading
// stops at kMaxPollOptions. For example, [" A ", "", null, 7] gives "A" and "7". Validation and
// the submitted body both use this list, so they judge and send the same options.
QStringList pollOptions(const core::Json &map)
{
    QStringList options;
    if (!map.is_object() || !map.contains("optionList") || !map.at("optionList").is_array()) return options;
    for (const core::Json &value : map.at("optionList")) {
        QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                         : (value.is_null() ? QString() : QString::fromStdString(value.dump()));
        text = text.trimmed();
        if (!text.isEmpty()) options << text;
        if (options.size() == CirclePostEditorLogic::kMaxPollOptions) break;
    }
    return options;
}

// Compares options without regard to case, so "Yes" and "yes" count as duplicates. It relies on
// pollOptions having trimmed them, as spaces would otherwise make them differ.
bool hasCaseDuplicates(const QStringList &options)
{
    QSet<QString> seen;
    for (const QString &option : options) {
        const QString folded = option.toLower();
        if (seen.contains(folded)) return true;
        seen.insert(folded);
    }
    return false;
}

// Only 3, 7 and 30 days are accepted, and anything else becomes 3: 14 gives 3, while the string
// "7" gives 7 because intValue reads numeric strings.
qint64 durationOf(const core::Json &map, const char *key)
{
    const qint64 days = CirclePostEditorLogic::intValue(map, key).value_or(3);
    return days == 3 || days == 7 || days == 30 ? days : 3;
}

} // namespace

// Accepts a JSON integer or a string holding one, so 12 and " 12 " both give 12. Fractions,
// booleans, null and text that does not parse give no value, which leaves the choice of a default
// to the caller.
std::optional<qint64> CirclePostEditorLogic::intValue(const core::Json &map, const char *key)
{
    if (!map.is_object() || !map.contains(key)) return std::nullopt;
    const core::Json &value = map.at(key);
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_string()) {
        bool ok = false;
        const qint64 parsed = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return parsed;
    }
    return std::nullopt;
}

// 30 days is written as one month and other numbers as days, so 7 gives 7天. A value that is not a
// JSON integer is shown as 3 days.
QString CirclePostEditorLogic::_durationText(const core::Json &value)
{
    const qint64 days = value.is_number_integer() ? value.get<qint64>() : 3;
    return days == 30 ? QStringLiteral("1个月") : QStringLiteral("%1天").arg(days);
}

// Whole-number division: 10 points in 3 shares gives 3 each, and the remaining point is not shown.
// The test on count also keeps the division from running with zero.
qint64 CirclePostEditorLogic::_redPacketPerUserGold(const core::Json &data)
{
    const qint64 total = intValue(data, "totalGold").value_or(0);
    const qint64 count = intValue(data, "totalCount").value_or(0);
    return total >= 1 && count >= 1 ? total / count : 0;
}

// ---- poll and red packet ---------------------------------------------------------------------

std::optional<core::Json> CirclePostEditorLogic::_normalizedPollData() const
{
    // An empty result can mean no poll or a poll that cannot be sent. _validateBeforeSubmit tells
    // the two apart by testing m_pollData first, and only the second case is an error.
    if (!m_pollData) return std::nullopt;
    const QString title = jsonText(*m_pollData, "title").trimmed();
    const QStringList options = pollOptions(*m_pollData);
    if (title.isEmpty() || options.size() < 2 || hasCaseDuplicates(options)) return std::nullopt;
    core::Json list = core::Json::array();
    for (const QString &option : options) list.push_back(option.toStdString());
    const bool multiple = m_pollData->contains("multipleChoice") && m_pollData->at("multipleChoice").is_boolean()
                          && m_pollData->at("multipleChoice").get<bool>();
    return core::Json{{"title", title.toStdString()},
                      {"multipleChoice", multiple},
                      {"durationDays", durationOf(*m_pollData, "durationDays")},
                      {"optionList", list}};
}

// Repeats the checks of _normalizedPollData in the same order to name the first one that failed. A
// rule added there needs a message here, or the author sees only the general text about an
// incomplete poll.
QString CirclePostEditorLogic::_pollValidationMessage() const
{
    const QString incomplete = QStringLiteral("投票设置不完整，请重新设置");
    if (!m_pollData) return incomplete;
    if (jsonText(*m_pollData, "title").trimmed().isEmpty()) return QStringLiteral("请输入投票标题");
    const QStringList options = pollOptions(*m_pollData);
    if (options.size() < 2) return QStringLiteral("至少需要2个投票选项");
    if (hasCaseDuplicates(options)) return QStringLiteral("投票选项不能重复");
    return incomplete;
}

std::optional<core::Json> CirclePostEditorLogic::_normalizedRedPacketData() const
{
    if (!m_redPacketData) return std::nullopt;
    const qint64 total = intValue(*m_redPacketData, "totalGold").value_or(0);
    const qint64 count = intValue(*m_redPacketData, "totalCount").value_or(0);
    // total must be at least count so that each share is worth 1 point or more; 5 points in 10
    // shares is refused. The balance is read on each call, so a packet accepted when it was set up
    // can fail at submit if the points have since been spent.
    if (total <= 0 || count <= 0 || total < count || accountGold() < total) return std::nullopt;
    return core::Json{{"totalGold", total}, {"totalCount", count}, {"expireDays", durationOf(*m_redPacketData, "expireDays")}};
}

// Explains why _normalizedRedPacketData gave nothing. The order matters: missing numbers come
// first, then too few points for the shares, then the balance, so the author is told about the
// most basic problem first.
QString CirclePostEditorLogic::_redPacketValidationMessage() const
{
    const QString broken = QStringLiteral("积分红包设置异常，请重新设置");
    if (!m_redPacketData) return broken;
    const qint64 total = intValue(*m_redPacketData, "totalGold").value_or(0);
    const qint64 count = intValue(*m_redPacketData, "totalCount").value_or(0);
    if (total < 1 || count < 1) return QStringLiteral("请输入红包积分和份数");
    if (total < count) return QStringLiteral("红包总积分不能小于份数");
    if (accountGold() < total) return QStringLiteral("红包总积分不能超过当前积分");
    return broken;
}

void CirclePostEditorLogic::_showPollDialog()
{
    // Published edits stop here because the submitted body carries neither poll nor red packet in
    // that mode. The opener is optional, and without one the call does nothing.
    if (busy() || m_isPublishedEdit || !m_openers.poll) return;
    std::weak_ptr<CirclePostEditorLogic> weak = weak_from_this();
    m_openers.poll(m_pollData, [weak](core::Json saved) {
        // The dialog may outlast the editor logic, so its result is applied only if the logic
        // still exists.
        if (auto self = weak.lock()) self->setPollData(std::move(saved));
    });
}

void CirclePostEditorLogic::_showRedPacketDialog()
{
    if (busy() || m_isPublishedEdit || !m_openers.redPacket) return;
    std::weak_ptr<CirclePostEditorLogic> weak = weak_from_this();
    m_openers.redPacket(m_redPacketData, [weak](core::Json saved) {
        if (auto self = weak.lock()) self->setRedPacketData(std::move(saved));
    });
}

// ---- topic ------------------------------------------------------------------------------------

QString CirclePostEditorLogic::_normalizeTopicInput(const QString &text)
{
    // Removes "#" from both ends, trimming after each step so that spaces between marks do not
    // stop the loop: " # #Qt# " becomes "Qt". A "#" inside the name stays. The loops end on an
    // empty string, which then means no topic.
    QString topic = text.trimmed();
    while (topic.startsWith(QLatin1Char('#'))) topic = topic.mid(1).trimmed();
    while (topic.endsWith(QLatin1Char('#'))) topic = topic.chopped(1).trimmed();
    return topic;
}

// An empty name clears the topic; the panel's remove button works that way.
void CirclePostEditorLogic::_setTopic(const QString &name)
{
    m_topic = _normalizeTopicInput(name);
    notify();
}

void CirclePostEditorLogic::_showTopicSelectDialog()
{
    // Unlike the poll and red packet dialogs, this one has no test for a published edit, because
    // the topic can still be changed in that mode.
    if (busy() || !m_openers.topic) return;
    std::weak_ptr<CirclePostEditorLogic> weak = weak_from_this();
    m_openers.topic(m_topic, [weak](const QString &name) {
        if (auto self = weak.lock()) self->_setTopic(name);
    });
}

// ---- mentions ---------------------------------------------------------------------------------

QList<CircleAuthorEntity> CirclePostEditorLogic::_activeMentionFriends() const
{
    // m_mentionFriends keeps the friends that were picked, and the text decides which of them
    // count now. Deleting "@Tom" from the content drops Tom from the next submit without touching
    // the list, and typing it again brings him back.
    QList<CircleAuthorEntity> active;
    for (const CircleAuthorEntity &user : m_mentionFriends) {
        const QString nick = user.nick.value_or(QString()).trimmed();
        if (nick.isEmpty()) continue;
        if (m_content.contains(QLatin1Char('@') + nick)) active << user;
    }
    return active;
}

void CirclePostEditorLogic::_showMentionFriendDialog(std::optional<int> replaceStart, std::optional<int> replaceEnd)
{
    if (busy() || !m_openers.mentionFriend) return;
    // The dialog receives the ids of the friends currently mentioned in the text, not of all that
    // were ever picked, so a friend whose mention was deleted is not passed as selected.
    QSet<qint64> selected;
    for (const CircleAuthorEntity &user : _activeMentionFriends())
        if (user.id) selected.insert(*user.id);
    std::weak_ptr<CirclePostEditorLogic> weak = weak_from_this();
    m_openers.mentionFriend(selected, [weak, replaceStart, replaceEnd](const CircleAuthorEntity &user) {
        if (auto self = weak.lock()) self->_insertMention(user, replaceStart, replaceEnd);
    });
}

void CirclePostEditorLogic::_onContentInputChanged(const QString &text)
{
    // The caret comes from m_selStart and m_selEnd, so the caller must store the new selection
    // before this call. With "hi@" and the caret at 3, the character at 2 is "@", and the dialog
    // opens with the range 2 to 3 so that the typed mark is replaced. The bounds test covers a
    // caret that does not fit the text.
    const int caret = m_selEnd;
    if (m_selStart == m_selEnd && caret > 0 && caret <= text.size() && text.at(caret - 1) == QLatin1Char('@'))
        _showMentionFriendDialog(caret - 1, caret);
    notify();
}

// Puts a mention into the content and remembers the friend. Nothing is changed until the checks
// have passed: a refusal shows a toast, returns false and leaves text, selection and friend list
// as they were. The picker is closed only on success.
bool CirclePostEditorLogic::_insertMention(const CircleAuthorEntity &friendUser, std::optional<int> replaceStart,
                                           std::optional<int> replaceEnd)
{
    const QString nick = friendUser.nick.value_or(QString()).trimmed();
    if (!friendUser.id || *friendUser.id < 1) {
        toast(QStringLiteral("好友信息异常"));
        return false;
    }
    if (nick.isEmpty()) {
        toast(QStringLiteral("好友昵称为空"));
        return false;
    }
    const QList<CircleAuthorEntity> active = _activeMentionFriends();
    // Only friends active in the text are refused. One who was picked earlier but whose mention
    // has been deleted can be added again.
    if (std::any_of(active.cbegin(), active.cend(), [&](const CircleAuthorEntity &u) { return u.id == friendUser.id; })) {
        toast(QStringLiteral("已添加该好友"));
        return false;
    }
    QString token = QLatin1Char('@') + nick + QLatin1Char(' ');
    const int length = int(m_content.size());
    int start = replaceStart.value_or(std::min(m_selStart, m_selEnd));
    int end = replaceEnd.value_or(std::max(m_selStart, m_selEnd));
    // The range was taken when the dialog opened, and the content may have become shorter since.
    // Clamping keeps both ends inside the text, and the swap puts them in order for the two cuts
    // below.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (end < start) std::swap(start, end);
    const QString before = m_content.left(start);
    const QString after = m_content.mid(end);
    const QString label = QStringLiteral("正文");
    const QString storageKey = QString::fromLatin1(kContentKey);
    if (auto message = BusinessText::validate(before + token + after, kMaxContentLength, label, storageKey)) {
        toast(*message);
        return false;
    }
    // A space is put in front unless the mention starts the text or follows a space. Continuing
    // with "hi@", before is "hi", the token becomes " @Tom " and the text "hi @Tom ", with the
    // caret at 2 + 6 = 8. The extra character can pass the length limit, so the result is
    // validated again.
    if (!before.isEmpty() && !before.endsWith(QLatin1Char(' '))) token.prepend(QLatin1Char(' '));
    const QString text = before + token + after;
    if (auto message = BusinessText::validate(text, kMaxContentLength, label, storageKey)) {
        toast(*message);
        return false;
    }
    // A friend already in the list is overwritten instead of added twice. The new entry brings the
    // current nick, which _activeMentionFriends needs to find the mention in the text.
    const auto known = std::find_if(m_mentionFriends.begin(), m_mentionFriends.end(),
                                    [&](const CircleAuthorEntity &u) { return u.id == friendUser.id; });
    if (known == m_mentionFriends.end()) m_mentionFriends << friendUser;
    else *known = friendUser; // keeps its first place
    m_content = text;
    m_selStart = m_selEnd = int(before.size() + token.size());
    notify();
    if (m_openers.closeTag) m_openers.closeTag(QStringLiteral("circle_mention_friend_dialog"));
    return true;
}

// ---- checks and submit ------------------------------------------------------------------------

bool CirclePostEditorLogic::_validateBeforeSubmit()
{
    // A press during a running submit or discard, or after a successful one, is dropped without a
    // toast. This is also what stops a second submit while the first is waiting for its reply.
    if (m_submitting || m_discarding || m_submitted) return false;
    // The checks form one chain, so only the first problem is reported. Blank title and content
    // come before the length and text rules, and the poll and red packet are checked only in modes
    // that send them.
    std::optional<QString> message;
    if (m_uploading) message = QStringLiteral("图片上传中，请稍后");
    else if (m_title.trimmed().isEmpty()) message = QStringLiteral("请输入标题");
    else if (m_content.trimmed().isEmpty()) message = QStringLiteral("请输入正文");
    else if (auto m = BusinessText::validate(m_title, kMaxTitleLength, QStringLiteral("标题"), QString::fromLatin1(kTitleKey)))
        message = m;
    else if (auto m = BusinessText::validate(m_content, kMaxContentLength, QStringLiteral("正文"),
                                             QString::fromLatin1(kContentKey)))
        message = m;
    else if (!m_isPublishedEdit && m_pollData && !_normalizedPollData())
        message = _pollValidationMessage();
    else if (!m_isPublishedEdit && m_redPacketData && !_normalizedRedPacketData())
        message = _redPacketValidationMessage();
    if (!message) return true;
    toast(*message);
    return false;
}

void CirclePostEditorLogic::_requestSubmit()
{
    // The task runs on its own, with nothing here waiting for it. _submitPost holds a shared
    // pointer to the logic, so closing the editor meanwhile does not destroy the object under it.
    core::spawnDetached(_submitPost(), QStringLiteral("CirclePostEditorLogic.submit"));
}

// Builds the request from the current state, with title, content and topic cleaned. The poll and
// red packet arrive as arguments already normalised, so the body never reads the raw dialog data.
core::Json CirclePostEditorLogic::_buildSubmitBody(const std::optional<core::Json> &poll,
                                                   const std::optional<core::Json> &redPacket) const
{
    core::Json body = core::Json::object();
    body["title"] = m_title.trimmed().toStdString();
    body["content"] = m_content.trimmed().toStdString();
    body["aiGenerated"] = m_aiGenerated;
    body["supportEnabled"] = m_supportEnabled;
    body["topicName"] = _normalizeTopicInput(m_topic).toStdString();
    core::Json images = core::Json::array();
    for (const CircleEditorImage &image : m_images) images.push_back(image.toSubmitJson());
    body["images"] = images;
    core::Json mentions = core::Json::array();
    // The id is read without a test here. _insertMention keeps this sound for the friends it adds
    // by refusing those without an id of at least 1; other code that fills m_mentionFriends has to
    // do the same.
    for (const CircleAuthorEntity &user : _activeMentionFriends()) mentions.push_back(*user.id);
    body["mentionUserIds"] = mentions;
    if (!m_isPublishedEdit && isCommunityManager()) {
        body["announcement"] = m_officialType == QLatin1String("announcement");
        body["activity"] = m_officialType == QLatin1String("activity");
    }
    // The post being edited takes precedence over a draft id. With neither, the body names no
    // post, and editorFindUnconfirmedPost then compares by title and content alone.
    if (m_editingPostId) body["postId"] = *m_editingPostId;
    else if (m_draftPostId) body["postId"] = *m_draftPostId;
    if (!m_isPublishedEdit && poll) body["poll"] = *poll;
    if (!m_isPublishedEdit && redPacket) body["redPacket"] = *redPacket;
    return body;
}

CirclePostEditorSubmitResult CirclePostEditorLogic::_buildSubmitResult(const core::Json &data) const
{
    CirclePostEditorSubmitResult result;
    // Success means that the service took the post, not that it passed review. When neither
    // approved nor rejected is set, as with a reply that is no object, _showSubmitToast says the
    // post was handed in for review.
    result.success = true;
    if (!data.is_object()) return result;
    const CirclePostEntity post = CirclePostEntity::fromJson(data);
    result.post = post;
    // An edit of a published post has a review state of its own: editStatus 2 counts as approved
    // and 3 as rejected. Other modes read the status of the post itself, and the reason comes from
    // the matching field.
    if (m_isPublishedEdit) {
        result.approved = post.editStatus == 2;
        result.rejected = post.editStatus == 3;
        result.reviewReason = post.editReviewReason.value_or(QString());
    } else {
        result.approved = post.status == QLatin1String(CirclePostEntity::kStatusPublished);
        result.rejected = post.status == QLatin1String(CirclePostEntity::kStatusRejected);
        result.reviewReason = post.reviewReason.value_or(QString());
    }
    return result;
}

// Approved is tested first, then rejected, and what is left is treated as waiting for review. The
// wording differs between an edit, a first publication and a renewed one, and a rejection includes
// the reason when there is one.
void CirclePostEditorLogic::_showSubmitToast(const CirclePostEditorSubmitResult &result)
{
    const Mode current = mode();
    const QString reason = result.reviewReason.trimmed();
    if (current == Mode::publishedEdit) {
        if (result.approved) toast(QStringLiteral("修改已发布"));
        else if (result.rejected)
            toast(reason.isEmpty() ? QStringLiteral("修改未通过，请检查后重试") : QStringLiteral("修改未通过：") + reason);
        else toast(QStringLiteral("修改已提交审核"));
        return;
    }
    if (result.approved) toast(current == Mode::create ? QStringLiteral("发布成功") : QStringLiteral("重新发布成功"));
    else if (result.rejected)
        toast(reason.isEmpty() ? QStringLiteral("发布未通过，请检查后重试") : QStringLiteral("发布未通过：") + reason);
    else toast(current == Mode::create ? QStringLiteral("已提交审核") : QStringLiteral("已重新提交审核"));
}

namespace {

// What the lookup of an unconfirmed submit found.
struct EditorSubmitLookup {
    bool answered = false;                 // the author's newest post could be read
    std::optional<CirclePostEntity> post;  // it is the content being sent again
};

QString editorSubmitText(const core::Json &body, const char *key)
{
    return body.is_object() && body.contains(key) && body.at(key).is_string()
               ? QString::fromStdString(body.at(key).get<std::string>()).trimmed()
               : QString();
}

// The author's newest post, when it is `body` (same title and content, and the same id
// when the body names one): the unconfirmed submit was carried out.
QCoro::Task<EditorSubmitLookup> editorFindUnconfirmedPost(core::Json body)
{
    // The result has three meanings: not answered (nothing is known), answered without a post (the
    // earlier submit did not show up), and answered with the post. _submitPost sends again only in
    // the second case, so a failed lookup must not look like an empty one.
    EditorSubmitLookup found;
    const auto &user = Account::instance().user();
    if (!user || !user->userId) co_return found;
    core::Json newestPage{{"page", 1}, {"pageSize", 1}, {"sortType", "publishTime"}};
    QCoro::Task<ResponseEntity> sending = accountRequest(API::getCircleUserPosts(*user->userId), {.data = std::move(newestPage)});
    const ResponseEntity reply = co_await std::move(sending);
    if (reply.status != 200 || !circlePageCarriesList(reply.data)) co_return found;
    const core::Json &list = reply.data.at("list");
    // Set before the test for an empty list, because an empty list is a real answer: the author
    // has no posts. If the entry cannot be parsed, the flag is taken back below.
    found.answered = true;
    if (list.empty() || !list.front().is_object()) co_return found;
    CirclePostEntity newest;
    try {
        newest = CirclePostEntity::fromJson(list.front());
    } catch (const std::exception &) {
        found.answered = false;
        co_return found;
    }
    const bool sameId = !body.contains("postId") || !body.at("postId").is_number_integer()
                        || newest.id == body.at("postId").get<qint64>();
    // Both sides are trimmed, since _buildSubmitBody trimmed title and content before sending. An
    // untrimmed comparison could miss the post and lead to sending it twice.
    if (sameId && newest.title.value_or(QString()).trimmed() == editorSubmitText(body, "title")
        && newest.content.value_or(QString()).trimmed() == editorSubmitText(body, "content"))
        found.post = newest;
    co_return found;
}

const char *const kEditorOutcomeUnknown = "发布结果未知，请在个人主页确认";

} // namespace

QCoro::Task<> CirclePostEditorLogic::_submitPost()
{
    // Once the service took the post, the editor is done with it: a second press would
    // publish it twice (and spend a red packet's points twice).
    if (m_submitted) co_return;
    // There is no suspension between this check and setting m_submitting, so two presses cannot
    // both get through.
    if (!_validateBeforeSubmit()) co_return;
    // Keeps the logic alive across each co_await below, even if its other owners let go while a
    // request is running.
    auto self = shared_from_this();
    std::optional<core::Json> poll;
    std::optional<core::Json> redPacket;
    if (!m_isPublishedEdit) {
        // Normalised before the first wait, so the body uses the poll and red packet that were
        // just validated. Whether a packet is present also decides later if the account data is
        // reloaded.
        poll = _normalizedPollData();
        redPacket = _normalizedRedPacketData();
    }
    m_submitting = true;
    notify();
    bool published = false;
    core::Json publishedData;
    std::optional<CirclePostEntity> foundPost;
    try {
        // Runs before the body is built, so a failure here goes to the handlers below with nothing
        // sent and the editor still usable.
        QCoro::Task<> flushing = _flushPendingDeleteImages(false);
        co_await std::move(flushing);
        core::Json body = _buildSubmitBody(poll, redPacket);
        bool send = true;
        if (m_outcomeUnknown && !m_isPublishedEdit) {
            // The last submit may have been carried out: the same content goes out
            // again only once the author's newest post shows it was not.
            QCoro::Task<EditorSubmitLookup> looking = editorFindUnconfirmedPost(body);
            const EditorSubmitLookup lookup = co_await std::move(looking);
            if (!lookup.answered) {
                toast(QString::fromUtf8(kEditorOutcomeUnknown));
                send = false;
            } else if (lookup.post) {
                LogUtil::i(QStringLiteral("社区帖子未确认的发布已生效 postId=%1").arg(lookup.post->id.value_or(0)));
                foundPost = lookup.post;
                published = true;
                send = false;
            }
        }
        if (send) {
            // Only an edit of a published post uses the endpoint that names the post. Otherwise
            // the general one is used, and the id, if there is one, travels in the body.
            const API endpoint = m_isPublishedEdit && m_editingPostId ? API::submitCirclePostEdit(*m_editingPostId)
                                                                      : API::submitCirclePost();
            QCoro::Task<ResponseEntity> sending = accountRequest(endpoint, {.data = std::move(body)});
            const ResponseEntity reply = co_await std::move(sending);
            if (reply.status == 200) {
                published = true;
                publishedData = reply.data;
            } else if (circleOutcomeUncertain(reply)) {
                // No answer, or a server failure: the post may exist. The draft stays.
                m_outcomeUnknown = true;
                LogUtil::w(QStringLiteral("社区帖子发布结果未知 status=%1, failureKind=%2")
                               .arg(reply.status)
                               .arg(toString(reply.failureKind)));
                toast(QString::fromUtf8(kEditorOutcomeUnknown));
            } else {
                // The service gave a clear refusal, so the post does not exist and the next press
                // can send at once without the lookup.
                m_outcomeUnknown = false;
                toast(submitReplyMessage(reply));
            }
        }
    } catch (const WriterDatabaseSessionChangedException &) {
        toast(QStringLiteral("登录状态已变化，请重新发布"));
    } catch (const std::exception &e) {
        toast(QString::fromUtf8(e.what()));
    }
    if (published) {
        // Set before waiting for the clean-up, so from here on no path can send the post again.
        // The notice of an unknown outcome is settled as well.
        m_submitted = true;
        m_outcomeUnknown = false;
        QCoro::Task<> finishing = _finishPublished(std::move(publishedData), std::move(foundPost), redPacket.has_value());
        co_await std::move(finishing);
    }
    // Reached after success, refusal and the exceptions handled above, so the editor does not stay
    // locked. After anything but success the author can press submit again.
    m_submitting = false;
    notify();
}

QCoro::Task<> CirclePostEditorLogic::_finishPublished(core::Json data, std::optional<CirclePostEntity> found,
                                                      bool spentPoints)
{
    auto self = shared_from_this();
    // The post is published: what follows only tidies up, and its failures are logged.
    CirclePostEditorSubmitResult result;
    // Set before the reply is read. If reading it throws, the result still reports success, only
    // without review details, because the post has been taken either way.
    result.success = true;
    try {
        result = found ? _buildSubmitResult(found->toJson()) : _buildSubmitResult(data);
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("社区帖子发布回复无法读取 error=%1").arg(QString::fromUtf8(e.what())));
    }
    // Each step below catches its own failure and reports it through this helper, so one that
    // fails does not keep the later steps, the toast or the closing from running.
    const auto tidy = [](const char *what, std::exception_ptr failure) {
        if (failure) LogUtil::w(QStringLiteral("社区帖子发布后续步骤失败 step=%1, error=%2")
                                     .arg(QString::fromLatin1(what), core::describeException(failure)));
    };
    if (!m_isPublishedEdit) {
        std::exception_ptr failure;
        try {
            QCoro::Task<> cleaning = _flushPendingDeleteImages(true);
            co_await std::move(cleaning);
        } catch (...) {
            failure = std::current_exception();
        }
        tidy("images", failure);
    }
    // The account is reloaded only if the post carried a red packet, since its points change the
    // balance. A refusal is logged apart from an exception, as updateUserInfo returns it as text.
    if (spentPoints) {
        std::exception_ptr failure;
        try {
            QCoro::Task<std::optional<QString>> reloading = Account::instance().updateUserInfo();
            const std::optional<QString> refused = co_await std::move(reloading);
            if (refused) LogUtil::w(QStringLiteral("社区帖子发布后用户信息未更新: ") + *refused);
        } catch (...) {
            failure = std::current_exception();
        }
        tidy("userInfo", failure);
    }
    {
        std::exception_ptr failure;
        try {
            QCoro::Task<> copies = _deleteLocalTempImages();
            co_await std::move(copies);
        } catch (...) {
            failure = std::current_exception();
        }
        tidy("copies", failure);
    }
    // The toast and the callback come before closeEditor, so the owner has the result before the
    // editor closes.
    _showSubmitToast(result);
    if (m_onSubmitted) m_onSubmitted(result);
    closeEditor();
}

// ---- close and discard ------------------------------------------------------------------------

bool CirclePostEditorLogic::_hasDraftContent() const
{
    // A post or draft id counts as content even if all fields are blank, so leaving such an editor
    // still asks for confirmation. Text made only of spaces does not count.
    return m_editingPostId || m_draftPostId || !m_images.isEmpty() || m_pollData || m_redPacketData
           || !m_title.trimmed().isEmpty() || !m_topic.trimmed().isEmpty() || !m_content.trimmed().isEmpty();
}

void CirclePostEditorLogic::_requestClose()
{
    if (busy()) {
        toast(QStringLiteral("正在处理，请稍后"));
        return;
    }
    // After a successful submit nothing is left to lose, so the question is skipped although the
    // fields are still filled.
    if (!m_submitted && _hasDraftContent()) {
        _showDiscardConfirm();
        return;
    }
    closeEditor();
}

void CirclePostEditorLogic::_showDiscardConfirm()
{
    if (!m_openers.discardConfirm) return;
    std::weak_ptr<CirclePostEditorLogic> weak = weak_from_this();
    // The flag tells the dialog whether an existing post is being edited. Nothing is discarded
    // until the dialog calls back.
    m_openers.discardConfirm(m_editingPostId.has_value(), [weak] {
        if (auto self = weak.lock())
            core::spawnDetached(self->_discardAndClose(), QStringLiteral("CirclePostEditorLogic.discard"));
    });
}

// Deletes this session's uploads and the draft, then closes the editor. A failure is held back
// until the loading notice is gone, the flag is reset and the editor is closed; rethrowing earlier
// would leave the editor locked.
QCoro::Task<> CirclePostEditorLogic::_discardAndClose()
{
    if (m_discarding) co_return;
    auto self = shared_from_this();
    m_discarding = true;
    notify();
    showLoading(QStringLiteral("清理草稿"));
    std::exception_ptr failure;
    try {
        QList<CircleEditorImage> uploads;
        QSet<QString> keys;
        // Images can wait in either list, so both are searched and each key is taken once.
        // Existing images are left alone, because they belong to the post and must survive when
        // its changes are discarded.
        for (const QList<CircleEditorImage> *list : {&m_images, &m_pendingDelete})
            for (const CircleEditorImage &image : *list)
                if (!image.existing && !keys.contains(image.qiniuKey)) {
                    keys.insert(image.qiniuKey);
                    uploads << image;
                }
        // The lists are emptied before the first wait, and the loop works on its own copy. Code
        // that runs in between no longer sees images that are being deleted.
        m_images.clear();
        m_pendingDelete.clear();
        for (const CircleEditorImage &image : std::as_const(uploads)) {
            QCoro::Task<bool> deleting = _deleteUploadedImageResource(image);
            co_await std::move(deleting);
            if (image.localPath) {
                QCoro::Task<> removing = _deleteLocalTempImage(*image.localPath);
                co_await std::move(removing);
            }
        }
        // Only a draft is abandoned, never a post that was opened for editing. The id is cleared
        // only when the service confirms, so a refused request leaves it in place.
        if (!m_editingPostId && m_draftPostId) {
            QCoro::Task<ResponseEntity> abandoning = accountRequest(API::abandonCirclePostDraft(*m_draftPostId));
            const ResponseEntity reply = co_await std::move(abandoning);
            if (reply.status == 200) m_draftPostId.reset();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    hideLoading();
    m_discarding = false;
    notify();
    closeEditor();
    // Not shown to the author: the uncaught-error path reports it.
    if (failure) std::rethrow_exception(failure);
}
