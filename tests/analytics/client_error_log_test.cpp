// Client error reports: merging, trimming, storage, consent, the upload with its
// acknowledgement and back-off, account scopes, and the sources that feed it.

#include "analytics_fixture.h"
#include "log_capture.h"

#include "core/async.h"
#include "core/singletons.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/log_util.h"

#include <QtGlobal>

using analyticstest::AnalyticsFixture;
using Json = nlohmann::ordered_json;

namespace {

// Fetched on each call and not kept in a variable, because one test resets the singletons halfway
// through.
ClientErrorLogUtil &reporter()
{
    return ClientErrorLogUtil::instance();
}

// Waits until the record call has finished, so the list can be checked on the next line. Metadata
// is an empty object; whatever appears there later was added by the reporter.
void recordError(const QString &message, int severity = 2, const QString &type = QStringLiteral("logged_error"),
                 const QString &stack = {})
{
    testenv::await(reporter().record(type, message, Json::object(), severity, stack));
}

// Reads the saved setting, not the reporter's memory, so tests can tell the two apart. With
// nothing saved it returns a null value, whose size is 0.
Json stored()
{
    const QString text = HiveUtil().preferenceString(QString::fromLatin1(ClientErrorLogUtil::kPendingKey));
    return text.isEmpty() ? Json() : Json::parse(text.toStdString());
}

} // namespace

TEST_F(AnalyticsFixture, EqualErrorsMergeAndTheFingerprintIgnoresIdsNumbersAndUrls)
{
    testenv::await(reporter().init(false));
    // Five occurrences that differ only in an id, a number, a hash or a URL.
    const QStringList messages{
        QStringLiteral("章节 3f2a9c1d0b8e4f6a9c1d0b8e4f6a9c1d 保存失败 12"),
        QStringLiteral("章节 0b8e4f6a9c1d0b8e4f6a9c1d3f2a9c1d 保存失败 345"),
        QStringLiteral("章节 9c1d0b8e4f6a3f2a9c1d0b8e4f6a9c1d 保存失败 6789"),
        QStringLiteral("章节 6a9c1d0b8e4f3f2a9c1d0b8e4f6a9c1d 保存失败 10"),
        QStringLiteral("章节 4f6a9c1d0b8e3f2a9c1d0b8e4f6a9c1d 保存失败 99"),
    };
    for (const QString &m : messages) {
        // Recorded a second apart, so it shows which occurrence the merged record takes its time
        // from.
        recordError(m);
        vt->advance(1000);
    }
    ASSERT_EQ(reporter().records().size(), 1);
    const ClientErrorRecord &r = reporter().records().first();
    EXPECT_EQ(r.count, 5);
    // The merged record shows the latest text, not the first.
    EXPECT_TRUE(r.message.endsWith(QStringLiteral("保存失败 99")));
    // The clock moved on once more after the last message, hence one second back.
    EXPECT_EQ(r.eventAt, vt->nowMs() - 1000);
    EXPECT_EQ(r.fingerprint.size(), 32);
    EXPECT_EQ(r.accountScope, QStringLiteral("anonymous"));
    // The caller passed an empty object; the build mode is added by the reporter.
    EXPECT_EQ(r.metadataJson, QStringLiteral(R"({"buildMode":"release"})"));
    // Stored as the settings text at once, in storage form.
    const Json list = stored();
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["count"], 5);
    EXPECT_EQ(list[0]["accountScope"], "anonymous");

    // Host, path and query all differ here, so the address as a whole must be left out of the
    // fingerprint.
    EXPECT_EQ(ClientErrorLogUtil::buildFingerprint(QStringLiteral("t"), QStringLiteral("读取 https://a.example.com/x?id=1 失败"), {}),
              ClientErrorLogUtil::buildFingerprint(QStringLiteral("t"), QStringLiteral("读取 https://b.example.org/y 失败"), {}));
    // Same message, different type: the type is part of the fingerprint.
    EXPECT_NE(ClientErrorLogUtil::buildFingerprint(QStringLiteral("t"), QStringLiteral("读取失败"), {}),
              ClientErrorLogUtil::buildFingerprint(QStringLiteral("u"), QStringLiteral("读取失败"), {}));

    // Names and empty messages.
    struct Case {
        QString type;
        QString expected;
    };
    // Names are cut to 32 characters, and a blank one becomes "unknown". In the third case the
    // outer spaces go, the inner space and the slash turn into underscores, and dot, hyphen and
    // underscore stay.
    for (const Case &c : {Case{QString(40, QLatin1Char('a')), QString(32, QLatin1Char('a'))},
                          Case{QStringLiteral("   "), QStringLiteral("unknown")},
                          Case{QStringLiteral(" a b/c.d-e_f "), QStringLiteral("a_b_c.d-e_f")}})
        EXPECT_EQ(ClientErrorLogUtil::normalizeName(c.type), c.expected) << c.type.toStdString();
    recordError(QStringLiteral("   \n "));
    // A message of nothing but white space is skipped and doesn't touch the existing record.
    EXPECT_EQ(reporter().records().size(), 1);
    // A severity outside 1 to 3 records nothing and only warns.
    testenv::LogCapture log;
    // The call must not throw: the reporter turns its own failures into a log line, so reporting
    // an error can't cause another one.
    recordError(QStringLiteral("另一个错误"), 4);
    EXPECT_EQ(reporter().records().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("记录客户端错误日志失败: ")));
    // A different stack makes a different error.
    recordError(messages.first(), 2, QStringLiteral("logged_error"), QStringLiteral("at a()\n\n at b()"));
    // The message has the same fingerprint text as the five above, so only the stack can have set
    // it apart.
    EXPECT_EQ(reporter().records().size(), 2);
}

TEST_F(AnalyticsFixture, TheEightyFirstErrorDropsTheOldestOfTheLeastSevereAndOldOnesExpire)
{
    testenv::await(reporter().init(false));
    // A silent toolkit error gets severity 1, the lowest, which makes it the first to go when the
    // list is full.
    ClientErrorLogUtil::ToolkitError silent;
    silent.exception = QStringLiteral("silent toolkit error");
    silent.source = QStringLiteral("QtMessage");
    silent.library = QStringLiteral("qt.widgets");
    silent.silent = true;
    testenv::await(reporter().recordToolkitError(silent));
    // Moves the clock between records, so that "oldest" has one clear answer.
    vt->advance(10);
    // The messages differ by letters because numbers are ignored in the fingerprint: "uncaught 1"
    // and "uncaught 2" would merge into one. The pairs run "aa", "ba" and so on to "ad" for i =
    // 78, all different.
    for (int i = 0; i < 79; ++i) {
        testenv::await(reporter().recordUncaughtError(QStringLiteral("uncaught ") + QString(QChar(u'a' + i % 26)) +
                                                          QString(QChar(u'a' + i / 26)),
                                                      {}));
        vt->advance(10);
    }
    // One silent and 79 uncaught errors fill the list exactly, with nothing dropped so far.
    ASSERT_EQ(reporter().records().size(), 80);
    EXPECT_EQ(reporter().records().first().severity, 1);
    EXPECT_EQ(reporter().records().first().logType, QStringLiteral("qt"));
    const Json meta = Json::parse(reporter().records().first().metadataJson.toStdString());
    // Compared as text, which also fixes the order: the build mode comes first, then the details
    // of the toolkit error.
    EXPECT_EQ(meta.dump(), R"({"buildMode":"release","source":"QtMessage","library":"qt.widgets","silent":true})");

    // The 81st record. The one with severity 1 makes room for it, leaving 79 uncaught errors and
    // this one.
    recordError(QStringLiteral("a logged error"));
    ASSERT_EQ(reporter().records().size(), 80);
    for (const ClientErrorRecord &r : reporter().records()) EXPECT_NE(r.severity, 1);
    // Then the oldest of severity 2 before any uncaught one.
    recordError(QStringLiteral("another logged error"));
    EXPECT_EQ(reporter().records().last().message, QStringLiteral("another logged error"));
    // The count stays at 1: the first logged error left and the new one took its place, while the
    // 79 uncaught errors were untouched although they are older.
    EXPECT_EQ(std::count_if(reporter().records().begin(), reporter().records().end(),
                            [](const ClientErrorRecord &r) { return r.severity == 2; }),
              1);

    // Seven days later they are gone at the next trim.
    vt->advance(ClientErrorLogUtil::kMaxAgeMs + 1000);
    recordError(QStringLiteral("fresh"));
    // All 80 earlier records went in that one trim, whatever their severity.
    ASSERT_EQ(reporter().records().size(), 1);
    EXPECT_EQ(reporter().records().first().message, QStringLiteral("fresh"));
}

TEST_F(AnalyticsFixture, InitCombinesStoredAndEarlyRecordsAndDropsMalformedEntries)
{
    // What an earlier run stored: one good record, and entries that each break a rule.
    const QString fp = ClientErrorLogUtil::buildFingerprint(QStringLiteral("logged_error"), QStringLiteral("早先的错误"), {});
    // Gives a valid stored entry with one change applied, so each bad entry below differs from the
    // good one in a single field.
    auto entry = [&](const std::function<void(Json &)> &change) {
        // The fingerprint comes from the reporter's own function with the same type, message and
        // empty stack as the error recorded later; otherwise the two would not merge.
        Json e{{"fingerprint", fp.toStdString()}, {"logType", "logged_error"}, {"severity", 2},
               {"eventAt", vt->nowMs() - 1000}, {"message", "早先的错误"}, {"stackTrace", ""},
               {"metadataJson", ""}, {"count", 2}, {"accountScope", "anonymous"}};
        change(e);
        return e;
    };
    Json list = Json::array();
    // The only one of the eight entries that should survive.
    list.push_back(entry([](Json &) {}));
    list.push_back(entry([](Json &e) { e["count"] = 0; }));
    list.push_back(entry([](Json &e) { e["severity"] = 4; }));
    // A scope is "anonymous" or the 64-character value made for an account; this is neither.
    list.push_back(entry([](Json &e) { e["accountScope"] = "ABC"; }));
    // Well formed but eight days old, one day past the limit.
    list.push_back(entry([&](Json &e) { e["eventAt"] = vt->nowMs() - 8 * 86400000LL; }));
    // A number given as text is refused, not converted.
    list.push_back(entry([](Json &e) { e["count"] = "3"; }));
    // An empty stack is fine, as the good entry shows, but the key itself must be there.
    list.push_back(entry([](Json &e) { e.erase("stackTrace"); }));
    list.push_back(Json("not an object"));
    testenv::await(HiveUtil().setString(QString::fromLatin1(ClientErrorLogUtil::kPendingKey),
                                        QString::fromStdString(list.dump())));

    // Before init: in memory only.
    recordError(QStringLiteral("早先的错误"));
    // Still the eight entries as written: recording before init() must not overwrite a saved list
    // that hasn't been read yet.
    EXPECT_EQ(stored().size(), 8u);
    testenv::await(reporter().init(false));
    ASSERT_EQ(reporter().records().size(), 1);
    // Two occurrences from the saved entry plus the one recorded before init().
    EXPECT_EQ(reporter().records().first().count, 3);
    // init() also saves the combined list, which clears the seven bad entries from the settings.
    EXPECT_EQ(stored().size(), 1u);
    // Without consent: nothing is sent and no timer runs.
    EXPECT_FALSE(reporter().uploadTimerRunning());
    // Long enough for a 30-second timer to fire four times, had one been started.
    vt->advance(120'000);
    settle();
    EXPECT_TRUE(analytics->errorBatches().isEmpty());

    // An unreadable text gives no records and a warning.
    core::resetSingletons();
    // The reset leaves the test without its clock and settings, so both are set up again before
    // the reporter is used. The new reporter starts empty and reads the saved text afresh.
    vt = testenv::VirtualTime::install();
    testenv::await(HiveUtil::init());
    // JSON that breaks off in the middle, so the parser fails on the text as a whole and not on
    // one entry.
    testenv::await(HiveUtil().setString(QString::fromLatin1(ClientErrorLogUtil::kPendingKey), QStringLiteral("[{")));
    testenv::LogCapture log;
    testenv::await(reporter().init(false));
    EXPECT_TRUE(reporter().records().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("读取客户端错误日志缓存失败: ")));
}

TEST_F(AnalyticsFixture, AnAcceptedBatchSubtractsWhatItCarriedAndKeepsLaterOccurrences)
{
    testenv::await(reporter().init(false));
    recordError(QStringLiteral("第一个错误"));
    recordError(QStringLiteral("第二个错误"));
    // Keeps the batch on its way for as long as the test needs, so that another occurrence can
    // arrive in between.
    analytics->holdErrors = true;
    // Consent given: it sends at once, and the reply is held.
    core::spawnDetached(reporter().setUploadEnabled(true), QStringLiteral("test"));
    ASSERT_TRUE(settle([&] { return service->heldReplies().size() == 1; }));
    EXPECT_TRUE(reporter().uploading());
    EXPECT_TRUE(reporter().uploadTimerRunning());
    // The same error again while its batch is out.
    recordError(QStringLiteral("第一个错误"));
    // The list now says 2, while the batch already sent carries 1 for this error.
    EXPECT_EQ(reporter().records().first().count, 2);

    const auto held = service->heldReplies().first();
    const Json reports = analytics->errorBatches().first().reports;
    ASSERT_EQ(reports.size(), 2u);
    // The account scope is for sorting records on this side and must not leave the device.
    EXPECT_EQ(reports[0].dump().find("accountScope"), std::string::npos);
    // The records are anonymous, so the request has no token.
    EXPECT_FALSE(analytics->errorBatches().first().authorization.has_value());
    // The reply is built from the held request, so it accepts exactly what that batch carried.
    held->release(analytics->errorReplyFor(held->request()));
    ASSERT_TRUE(settle([&] { return !reporter().uploading(); }));
    ASSERT_EQ(reporter().records().size(), 1);
    EXPECT_EQ(reporter().records().first().message, QStringLiteral("第一个错误"));
    // 2 - 1 = 1: the occurrence recorded during the upload is kept for the next batch. The other
    // error went from 1 to 0 and was removed. Deleting accepted records outright would lose the
    // late occurrence.
    EXPECT_EQ(reporter().records().first().count, 1);
    // The reduced list is saved too, so a restart wouldn't send the accepted counts again.
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(reporter().uploadFailureCount(), 0);

    // Withdrawing consent stops the timer; the record stays.
    testenv::await(reporter().setUploadEnabled(false));
    EXPECT_FALSE(reporter().uploadTimerRunning());
    // Turning uploads off is no reason to delete; the record can still go if consent is given
    // again.
    EXPECT_EQ(reporter().records().size(), 1);
}

TEST_F(AnalyticsFixture, DroppedOrFailedBatchesWaitThirtySixtyAndOneHundredTwentySeconds)
{
    // The service drops it from the first attempt on, which may go out while it is recorded.
    testenv::LogCapture log;
    analytics->dropFingerprints.insert(
        ClientErrorLogUtil::buildFingerprint(QStringLiteral("logged_error"), QStringLiteral("被暂缓的错误"), {}));
    testenv::await(reporter().init(true));
    recordError(QStringLiteral("被暂缓的错误"));
    // Both conditions are needed: the failure may be counted while the attempt is still finishing.
    ASSERT_TRUE(settle([&] { return reporter().uploadFailureCount() == 1 && !reporter().uploading(); }));
    // The wait is counted from the failed attempt, and the virtual clock makes the difference
    // exact.
    EXPECT_EQ(*reporter().nextUploadAllowedAt() - vt->nowMs(), 30'000);
    EXPECT_TRUE(log.contains(QStringLiteral("客户端错误日志部分被服务端暂缓接收: 1条")));
    // A record the service put off stays in the list. The request itself succeeded, yet it counts
    // as a failure for the back-off.
    EXPECT_EQ(reporter().records().size(), 1);

    // Attempts during the back-off send nothing.
    const qsizetype sent = analytics->errorBatches().size();
    testenv::await(reporter().upload());
    EXPECT_EQ(analytics->errorBatches().size(), sent);

    // From here the whole request fails instead of one record being put off. Both kinds add to the
    // same failure count, so this is the second and the wait doubles.
    analytics->errorStatus = 500;
    vt->advance(30'000); // the 30 s timer tries again
    ASSERT_TRUE(settle([&] { return reporter().uploadFailureCount() == 2 && !reporter().uploading(); }));
    EXPECT_EQ(*reporter().nextUploadAllowedAt() - vt->nowMs(), 60'000);
    EXPECT_TRUE(log.contains(QStringLiteral("上传客户端错误日志失败: status=500, message=服务繁忙")));

    analytics->errorStatus = 200;
    // With the status back to 200 the record would still be put off if its fingerprint stayed in
    // this set.
    analytics->dropFingerprints.clear();
    vt->advance(60'000);
    // Done once the attempt has ended (its records go before it stores the list).
    ASSERT_TRUE(settle([&] { return reporter().records().isEmpty() && !reporter().uploading(); }));
    // One full success clears both the count and the waiting time, so a later failure starts again
    // at 30 s.
    EXPECT_EQ(reporter().uploadFailureCount(), 0);
    EXPECT_FALSE(reporter().nextUploadAllowedAt().has_value());
}

TEST_F(AnalyticsFixture, RecordsGoOnlyWithTheirOwnAccountAndAnonymousOnesNeverCarryAToken)
{
    // Recorded before init(), so it stays in memory while the accounts change below.
    recordError(QStringLiteral("访客的错误")); // a guest: anonymous
    EXPECT_EQ(reporter().records().first().accountScope, QStringLiteral("anonymous"));
    // Held in a variable that is reassigned when the test switches accounts.
    auto account = testenv::restoreAccount(7, QStringLiteral("token-of-seven"));
    recordError(QStringLiteral("用户七的错误"));
    // The scope is fixed when the error is recorded; later sign-ins don't change it.
    const QString scopeOfSeven = reporter().records().last().accountScope;
    EXPECT_EQ(scopeOfSeven.size(), 64);
    EXPECT_EQ(scopeOfSeven, ClientErrorLogUtil::currentAccountScope());

    // User 8 signs in: the guest's record goes, without eight's token; seven's waits.
    account = testenv::restoreAccount(8, QStringLiteral("token-of-eight"));
    // Different users must get different scopes, or user 8 would send user 7's records.
    EXPECT_NE(ClientErrorLogUtil::currentAccountScope(), scopeOfSeven);
    testenv::await(reporter().init(true));
    ASSERT_TRUE(settle([&] { return analytics->errorBatches().size() == 1 && !reporter().uploading(); }));
    // Two records are waiting, but only the anonymous one may go while user 8 is signed in.
    ASSERT_EQ(analytics->errorBatches().first().reports.size(), 1u);
    EXPECT_EQ(analytics->errorBatches().first().reports[0]["message"], "访客的错误");
    EXPECT_FALSE(analytics->errorBatches().first().authorization.has_value());
    ASSERT_EQ(reporter().records().size(), 1);
    // Just past the 30-second interval, so the timer has fired at least once.
    vt->advance(31'000); // the timer finds nothing eight may send
    settle();
    EXPECT_EQ(analytics->errorBatches().size(), 1);

    // Seven signs in again: its record goes with seven's token.
    account = testenv::restoreAccount(7, QStringLiteral("token-of-seven"));
    // The sign-in event starts the upload; the clock isn't moved here, so the timer can't be the
    // cause.
    eventBus.fire(LoginSuccessEvent{});
    ASSERT_TRUE(settle([&] { return analytics->errorBatches().size() == 2 && !reporter().uploading(); }));
    const auto &second = analytics->errorBatches().at(1);
    EXPECT_EQ(second.reports[0]["message"], "用户七的错误");
    // Ends the test if there is no token, since the next line reads the optional.
    ASSERT_TRUE(second.authorization.has_value());
    EXPECT_TRUE(second.authorization->contains("token-of-seven"));
    // Waits once more, because the service sees the batch before the reporter has dealt with the
    // reply.
    EXPECT_TRUE(settle([&] { return reporter().records().isEmpty(); }));
}

TEST_F(AnalyticsFixture, LoggedErrorsAndToolkitMessagesReachTheReports)
{
    testenv::await(reporter().init(false));
    // Of these three calls only the first makes a report: the second passes false to stay in the
    // log alone, and the third is a warning.
    LogUtil::e(QStringLiteral("保存章节失败 13800000000"), QStringLiteral("at save()"));
    LogUtil::e(QStringLiteral("只写日志的错误"), {}, false);
    LogUtil::w(QStringLiteral("一条警告"));
    // The report is made some time after the log call returns, so the test waits for it.
    ASSERT_TRUE(settle([&] { return reporter().records().size() == 1; }));
    const ClientErrorRecord &r = reporter().records().first();
    EXPECT_EQ(r.logType, QStringLiteral("logged_error"));
    EXPECT_EQ(r.severity, 2);
    EXPECT_FALSE(r.message.contains(QStringLiteral("13800000000"))); // redacted before it was stored
    // The second argument of the log call becomes the stack of the report.
    EXPECT_EQ(r.stackTrace, QStringLiteral("at save()"));
    EXPECT_EQ(r.metadataJson, QStringLiteral(R"({"buildMode":"release","source":"LogUtil"})"));

    // The toolkit's critical messages reach the toolkit reporter, later and redacted.
    QStringList seen;
    // Puts the handler for Qt's own messages in place; without it the two calls below would not
    // come through LogUtil.
    LogUtil::installGlobalConsoleSanitizer();
    // Takes the place of the real reporter for toolkit errors, so the test sees exactly what is
    // passed on: category and message, joined by a bar.
    LogUtil::setToolkitErrorReporter([&](const QString &category, const QString &message, const QString &) {
        seen << category + QLatin1Char('|') + message;
    });
    qCritical("QWidget::repaint: Recursive repaint detected 13800000000");
    qWarning("only a warning");
    EXPECT_TRUE(seen.isEmpty()); // never inside the message handler
    ASSERT_TRUE(settle([&] { return !seen.isEmpty(); }));
    // Two messages were sent but only the critical one arrives; the warning is left out.
    ASSERT_EQ(seen.size(), 1);
    // "default" is the category Qt gives to messages logged without one.
    EXPECT_TRUE(seen.first().startsWith(QStringLiteral("default|QWidget::repaint")));
    EXPECT_FALSE(seen.first().contains(QStringLiteral("13800000000")));
}
