// The registration form against the fake service with faults: validation, the points
// check, exactly-once submission (the number on disk before the request, the same number
// and answers on every retry), refusals, a settings store that cannot write, closing,
// logout and a restart.

#include "youth/youth_fixture.h"

#include "log_capture.h"

#include "core/singletons.h"
#include "data/http/http.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/youth/kit/youth_action_confirm_dialog.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/registration/youth_activity_field_input.h"
#include "pages/youth/registration/youth_registration_dialog.h"
#include "pages/youth/registration/youth_registration_result_dialog.h"
#include "utils/motion_preferences.h"
#include "widget/centered_single_line_text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

using youthtest::YouthFixture;
using Json = fake::YouthService::Json;
using YouthService = fake::YouthService;

namespace {

// Drives the real registration dialog through its buttons and inputs while a fake service answers.
// A test signs in, puts an activity and, where it needs fields, a form into the service, and then
// calls open(), because the dialog loads while opening. type() fills fields, and submit() presses
// the footer button and confirms. What happened is read from three places: the form's own state,
// the hits, bodies and deductions counted by the service, and the pending number held in the
// operation store. Faults are set on the service before the request that should meet them.
Json youthActivity(qint64 id, bool free = true, qint64 points = 0)
{
    return Json{{"id", id},
                {"contentType", "activity"},
                {"title", "周末读书会"},
                {"venueName", "青年之家"},
                {"acquisitionType", free ? "free" : "points"},
                {"pointsValue", points},
                {"canAcquire", true},
                {"registrationReviewRequired", false}};
}

Json youthFormField(const char *id, const char *label, const char *type, bool required = false)
{
    return Json{{"fieldId", id}, {"label", label}, {"fieldType", type}, {"required", required}};
}

class YouthRegistrationTest : public YouthFixture {
protected:
    void SetUp() override
    {
        YouthFixture::SetUp();
        MotionPreferences::overrideDisableAnimations(true);
    }
    // Runs even when an ASSERT ends a test early, so the replaced writer and the motion override
    // are undone here and cannot reach the next test.
    void TearDown() override
    {
        YouthPendingOperationStore::instance().setWriterForTesting(nullptr);
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        YouthFixture::TearDown();
    }

    // The dialog object is a local that ends with this call, while the content it showed lives on
    // in the dialog layer. A failure to load is only an EXPECT, as ASSERT needs a void function,
    // so callers must check for null.
    YouthRegistrationContent *open(qint64 id)
    {
        YouthRegistrationDialog dialog;
        dialog.contentId = id;
        dialog.onOpenRight = [](qint64) {};
        dialog.onOpenRights = [] {};
        dialog.onContentChanged = [this] { ++changed; };
        dialog.show();
        YouthRegistrationContent *content = nullptr;
        const bool loaded = until([&] {
            content = dialogContent<YouthRegistrationContent>(QString::fromLatin1(YouthRegistrationDialog::kTag));
            return content && !content->loading();
        });
        EXPECT_TRUE(loaded);
        return content;
    }

    static YouthActionConfirmContent *confirmation(const char *tag)
    {
        return dialogContent<YouthActionConfirmContent>(QString::fromLatin1(tag));
    }
    // An empty string stands for no open dialog or for content that is not a YouthDialogFrame.
    static QString titleOf(const char *tag)
    {
        const DialogHandle handle = DialogLayer::find(QString::fromLatin1(tag));
        auto *frame = handle.content() ? qobject_cast<YouthDialogFrame *>(handle.content()) : nullptr;
        return frame ? frame->titleLabel()->text() : QString();
    }

    // A failed ASSERT here leaves only this helper; the test goes on without the text. The text
    // goes in at the cursor, so it adds to what the field holds.
    void type(YouthRegistrationContent *content, const char *fieldId, const QString &text)
    {
        YouthActivityFieldInput *input = content->input(QString::fromLatin1(fieldId));
        ASSERT_NE(input, nullptr);
        ASSERT_NE(input->lineField(), nullptr);
        input->lineField()->lineEdit()->insert(text);
    }

    // Presses the footer button and confirms; waits for the submission to end.
    void submit(YouthRegistrationContent *content, const char *tag = YouthRegistrationDialog::kConfirmTag)
    {
        content->actionButton()->activate();
        YouthActionConfirmContent *confirm = nullptr;
        ASSERT_TRUE(until([&] { return (confirm = confirmation(tag)) != nullptr; }));
        confirm->confirm();
        // This is a fixed stretch of virtual time, not a condition; tests still poll the form, the
        // held replies or the result dialog before they judge the outcome.
        advance(400);
    }

    // Lets virtual time run (dialogs fade) while waiting.
    bool settle(const std::function<bool()> &predicate)
    {
        return testenv::waitUntil([&] {
            advance(50);
            return predicate();
        });
    }
    bool resultShown()
    {
        return settle([] { return DialogLayer::find(QString::fromLatin1(YouthRegistrationResultDialog::kTag)).isOpen(); });
    }

    int hits(const char *name) const { return youth->hits.value(QString::fromLatin1(name)); }
    // Reads the store by activity, operation and user instead of asking the form; an empty result
    // means no number is held.
    std::optional<YouthPendingOperation> stored(qint64 id, qint64 user = 21)
    {
        return *finish(YouthPendingOperationStore::instance().read(id, QStringLiteral("registration"), user)).value;
    }

    int changed = 0;
};

} // namespace

TEST_F(YouthRegistrationTest, AFormWithoutFieldsSubmitsAnEmptyListAndOpensTheResult)
{
    signIn();
    youth->addContent(youthActivity(31));
    YouthRegistrationContent *content = open(31);
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->emptyFormNote(), nullptr);
    EXPECT_EQ(content->emptyFormNote()->text(), QStringLiteral("本活动无需补充报名信息，确认后即可提交。"));
    EXPECT_EQ(content->actionButton()->params().label, QStringLiteral("提交报名"));
    EXPECT_FALSE(content->lockWarning()->isVisible());

    content->actionButton()->activate();
    ASSERT_TRUE(until([&] { return confirmation(YouthRegistrationDialog::kConfirmTag) != nullptr; }));
    EXPECT_EQ(titleOf(YouthRegistrationDialog::kConfirmTag), QStringLiteral("确认报名"));
    EXPECT_EQ(confirmation(YouthRegistrationDialog::kConfirmTag)->pointsPanel(), nullptr);
    confirmation(YouthRegistrationDialog::kConfirmTag)->confirm();
    ASSERT_TRUE(resultShown());
    EXPECT_FALSE(DialogLayer::find(QString::fromLatin1(YouthRegistrationDialog::kTag)).isOpen());
    ASSERT_EQ(hits("register"), 1);
    const Json body = youth->bodies.value(QStringLiteral("register")).last();
    EXPECT_EQ(body["answers"], Json::array());
    EXPECT_TRUE(QString::fromStdString(body["requestNo"].get<std::string>()).startsWith(QStringLiteral("app-")));
    EXPECT_EQ(changed, 1);
    // The number is stored before the request and removed once the service has answered, so a
    // later opening would find nothing to lock the form.
    EXPECT_FALSE(stored(31));
}

TEST_F(YouthRegistrationTest, AFailingThirdFieldScrollsToItAndKeepsTheFirstTwoTrimmed)
{
    signIn();
    youth->addContent(youthActivity(32));
    Json form = Json::array({youthFormField("name", "姓名", "text", true), youthFormField("phone", "手机", "phone", true),
                             youthFormField("count", "人数", "number", true)});
    // Eight more fields add height, so there is something to scroll. The temporary string lives
    // until the end of the statement, and youthFormField() copies the text into the JSON before
    // that.
    for (int i = 0; i < 8; ++i)
        form.push_back(youthFormField(("note" + std::to_string(i)).c_str(), "备注", "multi_line"));
    youth->forms.insert(32, form);
    YouthRegistrationContent *content = open(32);
    ASSERT_NE(content, nullptr);
    type(content, "name", QStringLiteral("  青禾 "));
    type(content, "phone", QStringLiteral("+86 138-0000-0000 "));
    type(content, "count", QStringLiteral("1.2.3"));
    // Still raw: the trimming comes with the press of the footer button.
    EXPECT_EQ(content->answers()["name"], "  青禾 ");
    // Let the layout settle so the third field sits below the first screen.
    content->scrollArea()->verticalScrollBar()->setValue(content->scrollArea()->verticalScrollBar()->maximum());
    advance(50);

    // Fields are checked before the confirmation opens. Name and phone pass and stay trimmed,
    // count has two points and fails, so neither a confirmation nor a request follows.
    content->actionButton()->activate();
    advance(0);
    EXPECT_EQ(toast(), QStringLiteral("“人数”需要填写数字"));
    EXPECT_EQ(content->input(QStringLiteral("count"))->error(), QStringLiteral("“人数”需要填写数字"));
    EXPECT_EQ(confirmation(YouthRegistrationDialog::kConfirmTag), nullptr);
    QScrollArea *scroll = content->scrollArea();
    const int top = content->input(QStringLiteral("count"))->mapTo(scroll->widget(), QPoint(0, 0)).y();
    // The failing field should come to rest 22 percent of the viewport's height below its top
    // edge. With a field at 400 and a viewport of 500, that is 400 - 110 = 290; a field at 60
    // gives -50 and is clamped to 0, and nothing goes past the scroll bar's maximum.
    const int expected = std::clamp(int(top - 0.22 * scroll->viewport()->height()), 0,
                                    scroll->verticalScrollBar()->maximum());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), expected);
    EXPECT_EQ(content->answers()["name"], "青禾");
    EXPECT_EQ(content->answers()["phone"], "+86 138-0000-0000");
    EXPECT_EQ(content->answers()["count"], "1.2.3");
    EXPECT_EQ(hits("register"), 0);
}

// A lack of points does not block the footer button. The confirmation opens but turns into a
// notice: 50 needed against 20 held gives the title 积分不足 and a disabled button with the same
// words.
TEST_F(YouthRegistrationTest, FiftyPointsAgainstTwentyOnlyInforms)
{
    signIn();
    Json activity = youthActivity(33, false, 50);
    activity["userPoints"] = 20;
    youth->addContent(activity);
    YouthRegistrationContent *content = open(33);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->actionButton()->params().label, QStringLiteral("使用 50 积分提交"));
    content->actionButton()->activate();
    YouthActionConfirmContent *confirm = nullptr;
    ASSERT_TRUE(until([&] { return (confirm = confirmation(YouthRegistrationDialog::kConfirmTag)) != nullptr; }));
    EXPECT_EQ(titleOf(YouthRegistrationDialog::kConfirmTag), QStringLiteral("积分不足"));
    EXPECT_NE(confirm->pointsPanel(), nullptr);
    EXPECT_EQ(confirm->confirmButton()->params().label, QStringLiteral("积分不足"));
    EXPECT_FALSE(confirm->confirmButton()->isActionEnabled());
    // Called directly, past the disabled button, so the dialog itself has to refuse; the wait
    // gives a stray request time to arrive.
    confirm->confirm();
    advance(300);
    EXPECT_EQ(hits("register"), 0);
}

// Four ways to lose the reply, one rule: when the form cannot know whether the service registered
// the user, it keeps the number and locks the answers. Under a new number the retry would look
// like a second registration, and edited answers would no longer match the first request.
TEST_F(YouthRegistrationTest, AnUncertainOutcomeLocksTheFormAndTheRetrySendsTheSameNumberAndAnswers)
{
    signIn();
    struct Case {
        const char *name;
        YouthService::Fault fault;
    };
    const Case cases[] = {{"reset", YouthService::Fault::reset},
                          {"held past the time-out", YouthService::Fault::hold},
                          {"502", YouthService::Fault::badGateway},
                          {"non-JSON 500", YouthService::Fault::nonJson500}};
    qint64 id = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        youth->addContent(youthActivity(id));
        youth->forms.insert(id, Json::array({youthFormField("name", "姓名", "text", true)}));
        YouthRegistrationContent *content = open(id);
        ASSERT_NE(content, nullptr);
        type(content, "name", QStringLiteral("青禾"));
        youth->faults[QStringLiteral("register")] = c.fault;
        // The service carries out the registration and only then fails, so the user is registered
        // while the form sees an error. This is the case in which a retry could deduct twice.
        youth->failAfterApply = true;
        const int ledger = youth->deductions();
        content->actionButton()->activate();
        ASSERT_TRUE(until([&] { return confirmation(YouthRegistrationDialog::kConfirmTag) != nullptr; }));
        confirmation(YouthRegistrationDialog::kConfirmTag)->confirm();
        const int before = hits("register");
        ASSERT_TRUE(until([&] { return hits("register") >= before + 1; }));
        // Waiting for the hit first makes sure the request has arrived before time jumps past the
        // receive time-out.
        if (c.fault == YouthService::Fault::hold) advance(Http::kReceiveTimeoutMs + 1000);
        ASSERT_TRUE(until([&] { return !content->submitting(); }));
        EXPECT_EQ(toast(), QStringLiteral("报名结果暂未确认，请稍后点击“继续确认报名结果”"));
        ASSERT_TRUE(content->pending());
        EXPECT_TRUE(content->lockWarning()->isVisible());
        EXPECT_FALSE(content->input(QStringLiteral("name"))->inputEnabled());
        EXPECT_EQ(content->actionButton()->params().label, QStringLiteral("继续确认报名结果"));
        const Json first = youth->bodies.value(QStringLiteral("register")).last();

        // Closed and opened again: locked, with the stored answers.
        content->requestClose();
        // No discard question may come up here, or the dialog would stay open: the answers are
        // stored with the number, so closing loses nothing.
        ASSERT_TRUE(until([&] { return !DialogLayer::find(QString::fromLatin1(YouthRegistrationDialog::kTag)).isOpen(); }));
        advance(300);
        content = open(id);
        ASSERT_NE(content, nullptr);
        ASSERT_TRUE(content->pending());
        EXPECT_EQ(content->input(QStringLiteral("name"))->value().toString(), QStringLiteral("青禾"));
        EXPECT_FALSE(content->input(QStringLiteral("name"))->inputEnabled());

        youth->faults.remove(QStringLiteral("register"));
        youth->failAfterApply = false;
        submit(content, YouthRegistrationDialog::kRetryTag);
        ASSERT_TRUE(resultShown());
        const Json second = youth->bodies.value(QStringLiteral("register")).last();
        EXPECT_EQ(second["requestNo"], first["requestNo"]);
        EXPECT_EQ(second["answers"], first["answers"]);
        // Two requests, one deduction. The count is compared with the one taken before this case,
        // since the service keeps it across the loop.
        EXPECT_EQ(youth->deductions(), ledger + 1);
        EXPECT_FALSE(stored(id));
        // Otherwise the next case would find this result dialog by its tag.
        finishVoid(DialogLayer::dismiss(QString::fromLatin1(YouthRegistrationResultDialog::kTag)));
    }
}

// A refusal is a definite answer, unlike a lost reply: nothing was registered, so the number is
// dropped at once and the fields open again. The answers remain unsaved input, hence dirty() stays
// true.
TEST_F(YouthRegistrationTest, ARefusalUnlocksTheFormWithItsMessageAndKeepsTheAnswers)
{
    signIn();
    youth->addContent(youthActivity(51));
    youth->forms.insert(51, Json::array({youthFormField("name", "姓名", "text", true)}));
    YouthRegistrationContent *content = open(51);
    ASSERT_NE(content, nullptr);
    type(content, "name", QStringLiteral("青禾"));
    youth->faults[QStringLiteral("register")] = YouthService::Fault::refusal;
    youth->refusalMessage = QStringLiteral("名额已满");
    submit(content);
    ASSERT_TRUE(until([&] { return !content->submitting() && hits("register") == 1; }));
    EXPECT_EQ(toast(), QStringLiteral("名额已满"));
    EXPECT_FALSE(content->pending());
    EXPECT_FALSE(stored(51));
    EXPECT_TRUE(content->dirty());
    EXPECT_TRUE(content->input(QStringLiteral("name"))->inputEnabled());
    EXPECT_EQ(content->input(QStringLiteral("name"))->value().toString(), QStringLiteral("青禾"));
    EXPECT_EQ(content->actionButton()->params().label, QStringLiteral("提交报名"));
}

// The number has to be on disk before the request leaves, for otherwise a crash in between would
// lose it and a retry would count as new. When the write fails, the submission therefore stops
// with no hit and no pending number, and the form stays editable.
TEST_F(YouthRegistrationTest, ASettingsStoreThatCannotWriteSendsNothing)
{
    signIn();
    youth->addContent(youthActivity(52));
    youth->forms.insert(52, Json::array({youthFormField("phone", "手机", "phone", true)}));
    YouthRegistrationContent *content = open(52);
    ASSERT_NE(content, nullptr);
    type(content, "phone", QStringLiteral("13800000000"));
    // The co_return is never reached, but it makes the lambda a coroutine, so the exception
    // travels in the returned task and comes out where that is awaited.
    YouthPendingOperationStore::instance().setWriterForTesting([](QString, QString) -> QCoro::Task<> {
        throw std::runtime_error("disk full");
        co_return;
    });
    testenv::LogCapture log;
    submit(content);
    ASSERT_TRUE(until([&] { return !content->submitting(); }));
    EXPECT_EQ(toast(), QStringLiteral("报名未完成，请重试"));
    EXPECT_EQ(hits("register"), 0);
    EXPECT_FALSE(content->pending());
    EXPECT_TRUE(content->dirty());
    EXPECT_TRUE(content->input(QStringLiteral("phone"))->inputEnabled());
    EXPECT_EQ(content->input(QStringLiteral("phone"))->value().toString(), QStringLiteral("13800000000"));

    // A held number whose rewrite fails stays held for the next try, and nothing leaves.
    YouthPendingOperationStore::instance().setWriterForTesting(nullptr);
    youth->faults[QStringLiteral("register")] = YouthService::Fault::reset;
    submit(content);
    ASSERT_TRUE(until([&] { return !content->submitting() && content->pending(); }));
    const QString held = content->pending()->requestNo;
    const int sent = hits("register");
    // With the fault gone, a request that slipped out would succeed and raise the hit count.
    youth->faults.clear();
    YouthPendingOperationStore::instance().setWriterForTesting([](QString, QString) -> QCoro::Task<> {
        throw std::runtime_error("disk full");
        co_return;
    });
    // The retry writes its record again before sending. That write fails, but the number from the
    // first attempt stays held, since the earlier request may have got through.
    submit(content, YouthRegistrationDialog::kRetryTag);
    ASSERT_TRUE(until([&] { return !content->submitting(); }));
    EXPECT_EQ(toast(), QStringLiteral("报名未完成，请重试"));
    EXPECT_EQ(hits("register"), sent);
    ASSERT_TRUE(content->pending());
    EXPECT_EQ(content->pending()->requestNo, held);
    EXPECT_EQ(content->actionButton()->params().label, QStringLiteral("继续确认报名结果"));
    EXPECT_FALSE(log.contains(QStringLiteral("13800000000")));
}

TEST_F(YouthRegistrationTest, ClosingAsksOnlyWithUnsavedAnswers)
{
    signIn();
    youth->addContent(youthActivity(53));
    youth->forms.insert(53, Json::array({youthFormField("name", "姓名", "text")}));
    YouthRegistrationContent *content = open(53);
    ASSERT_NE(content, nullptr);
    type(content, "name", QStringLiteral("青"));
    content->requestClose();
    YouthActionConfirmContent *discard = nullptr;
    ASSERT_TRUE(until([&] { return (discard = confirmation(YouthRegistrationDialog::kDiscardTag)) != nullptr; }));
    EXPECT_EQ(titleOf(YouthRegistrationDialog::kDiscardTag), QStringLiteral("退出活动报名"));
    EXPECT_TRUE(DialogLayer::find(QString::fromLatin1(YouthRegistrationDialog::kTag)).isOpen());
    discard->confirm();
    ASSERT_TRUE(until([&] { return !DialogLayer::find(QString::fromLatin1(YouthRegistrationDialog::kTag)).isOpen(); }));
    advance(300);

    // Opened afresh, the discarded text must not return as a draft. If it did, the form would be
    // dirty, the question would appear and the dialog would stay open.
    content = open(53);
    ASSERT_NE(content, nullptr);
    content->requestClose();
    ASSERT_TRUE(until([&] { return !DialogLayer::find(QString::fromLatin1(YouthRegistrationDialog::kTag)).isOpen(); }));
    EXPECT_EQ(confirmation(YouthRegistrationDialog::kDiscardTag), nullptr);
}

// One form stays open across three sign-ins. A logout closes the confirmation and swaps the fields
// for a login prompt, while the typed answers are kept for the user who typed them: the first user
// gets 青禾 back, user 22 gets an empty field.
TEST_F(YouthRegistrationTest, ALogoutKeepsTheAnswersForTheSameUserOnly)
{
    accounts->addAccount(QStringLiteral("13800000022"), QStringLiteral("pw"), {{"id", 22}, {"nick", "白露"}});
    signIn();
    youth->addContent(youthActivity(54));
    youth->forms.insert(54, Json::array({youthFormField("name", "姓名", "text")}));
    YouthRegistrationContent *content = open(54);
    ASSERT_NE(content, nullptr);
    type(content, "name", QStringLiteral("青禾"));
    content->actionButton()->activate();
    ASSERT_TRUE(until([&] { return confirmation(YouthRegistrationDialog::kConfirmTag) != nullptr; }));

    // The account is emptied before the event fires, so listeners that ask for the user already
    // find nobody signed in.
    finishVoid(account->clear());
    eventBus.fire(LogoutSuccessEvent{});
    advance(400);
    EXPECT_EQ(confirmation(YouthRegistrationDialog::kConfirmTag), nullptr);
    EXPECT_TRUE(content->loginRequired());
    ASSERT_NE(content->stateView(), nullptr);
    EXPECT_EQ(content->stateView()->params().message, QStringLiteral("登录已失效，重新登录后将恢复尚未提交的报名信息"));
    EXPECT_EQ(content->stateView()->params().actionLabel, QStringLiteral("去登录"));

    signIn();
    content->load();
    // The form is not back as soon as load() returns; the field exists again once the form has
    // replaced the login prompt.
    ASSERT_TRUE(until([&] { return !content->loading() && content->input(QStringLiteral("name")); }));
    EXPECT_EQ(content->input(QStringLiteral("name"))->value().toString(), QStringLiteral("青禾"));
    EXPECT_TRUE(content->dirty());

    finishVoid(account->clear());
    eventBus.fire(LogoutSuccessEvent{});
    advance(100);
    // Signing in as 22 replaces the fixture's account; the form object and what it holds in memory
    // remain.
    account = testenv::restoreAccount(22, accounts->issueToken(22));
    content->load();
    ASSERT_TRUE(until([&] { return !content->loading() && content->input(QStringLiteral("name")); }));
    EXPECT_EQ(content->input(QStringLiteral("name"))->value().toString(), QString());
    EXPECT_FALSE(content->dirty());
}

// The log capture starts before anything is typed and lasts through the restart, so the phone
// number is looked for in both runs.
TEST_F(YouthRegistrationTest, ALockedFormComesBackAfterARestartAndNoAnswerIsLogged)
{
    signIn();
    youth->addContent(youthActivity(55));
    youth->forms.insert(55, Json::array({youthFormField("phone", "手机", "phone", true)}));
    testenv::LogCapture log;
    YouthRegistrationContent *content = open(55);
    ASSERT_NE(content, nullptr);
    type(content, "phone", QStringLiteral("13912345678"));
    youth->faults[QStringLiteral("register")] = YouthService::Fault::reset;
    submit(content);
    ASSERT_TRUE(until([&] { return !content->submitting() && content->pending(); }));
    const QString requestNo = content->pending()->requestNo;
    content->requestClose();
    ASSERT_TRUE(until([&] { return !DialogLayer::find(QString::fromLatin1(YouthRegistrationDialog::kTag)).isOpen(); }));
    advance(300);

    // A fresh process over the same settings file.
    core::resetSingletons();
    // The form was closed before the singletons were dropped, and the settings are opened again
    // before signing in. From here the number and the answers have to come from the file, not from
    // memory.
    testenv::await(HiveUtil::init());
    HUDUtil::init();
    signIn();
    youth->faults.clear();
    content = open(55);
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(content->pending());
    EXPECT_EQ(content->pending()->requestNo, requestNo);
    EXPECT_EQ(content->input(QStringLiteral("phone"))->value().toString(), QStringLiteral("13912345678"));
    EXPECT_EQ(content->actionButton()->params().label, QStringLiteral("继续确认报名结果"));
    submit(content, YouthRegistrationDialog::kRetryTag);
    ASSERT_TRUE(resultShown());
    EXPECT_EQ(QString::fromStdString(youth->bodies.value(QStringLiteral("register")).last()["requestNo"].get<std::string>()),
              requestNo);
    EXPECT_EQ(youth->deductions(), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("13912345678")));
}

// Clearing the held number is housekeeping after the answer; if it fails, the answer still counts.
// A registration still opens its result, and a refusal still shows its message and frees the
// footer.
TEST_F(YouthRegistrationTest, AnAnswerWhoseNumberCannotBeClearedStillEndsTheSubmission)
{
    signIn();
    struct Case {
        const char *what;
        bool refused;
    };
    const Case cases[] = {{"registered", false}, {"refused", true}};
    qint64 id = 70;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        youth->addContent(youthActivity(id));
        YouthRegistrationContent *content = open(id);
        ASSERT_NE(content, nullptr);
        // The position the next held reply will take; earlier ones may still be in the list from
        // the previous case.
        const qsizetype held = service->heldReplies().size();
        youth->faults[QStringLiteral("register")] = YouthService::Fault::hold;
        submit(content);
        ASSERT_TRUE(settle([&] { return service->heldReplies().size() == held + 1; }));
        {
            // The settings file refuses the clearing that follows the answer.
            youthtest::SettingsWriteLock lock;
            youth->faults.clear();
            service->heldReplies().at(held)->release(c.refused ? fake::Reply::envelope(409, "名额已满", nullptr)
                                                            : fake::Reply::envelope(200, "ok", Json{{"registrationId", 5}}));
            if (c.refused) {
                ASSERT_TRUE(settle([&] { return !content->submitting(); })) << "the footer spins for good";
                EXPECT_TRUE(settle([&] { return toast() == QStringLiteral("名额已满"); }));
            } else {
                ASSERT_TRUE(resultShown());
            }
        }
        if (c.refused) {
            // The form can be closed again.
            content->requestClose();
            YouthActionConfirmContent *discard = nullptr;
            // Both outcomes are accepted: the form may ask before it closes, or close at once.
            // With neither, the wait fails.
            ASSERT_TRUE(until([&] {
                discard = confirmation(YouthRegistrationDialog::kDiscardTag);
                return discard || !DialogLayer::find(QString::fromLatin1(YouthRegistrationDialog::kTag)).isOpen();
            }));
            if (discard) discard->confirm();
            ASSERT_TRUE(settle([&] { return !DialogLayer::find(QString::fromLatin1(YouthRegistrationDialog::kTag)).isOpen(); }));
        }
        finishVoid(DialogLayer::dismissAll(false));
        advance(300);
    }
}
