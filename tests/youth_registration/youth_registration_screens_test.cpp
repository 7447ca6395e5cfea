// The registration form (plain, locked, login prompt) and its confirmation in both
// appearances, for a person to look at: build/shots/youth_registration_*.png.

#include "youth/youth_fixture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/youth/kit/youth_action_confirm_dialog.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/registration/youth_activity_field_input.h"
#include "pages/youth/registration/youth_registration_dialog.h"
#include "utils/motion_preferences.h"
#include "widget/centered_single_line_text_field.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using youthtest::YouthFixture;
using Json = fake::YouthService::Json;

namespace {

// Fixture for the pictures: SetUp seeds one activity and its form in the fake service, open()
// shows the dialog and waits for it to load, and closeAll() empties the dialog layer between
// pictures.
class YouthRegistrationScreensTest : public YouthFixture {
protected:
    void SetUp() override
    {
        YouthFixture::SetUp();
        // With animations off, a picture shows the settled state and not a frame of a transition.
        // The override is static, so it outlives the fixture object and TearDown has to lift it.
        MotionPreferences::overrideDisableAnimations(true);
        youth->addContent({{"id", 61},
                           {"contentType", "activity"},
                           {"title", "青年志愿者周末读书分享会"},
                           {"venueName", "天河青年之家"},
                           {"eventStartAt", "2026-05-09T14:00:00"},
                           {"eventEndAt", "2026-05-09T17:00:00"},
                           {"acquisitionType", "points"},
                           {"pointsValue", 30},
                           {"userPoints", 20},
                           {"canAcquire", true},
                           {"registrationReviewRequired", true}});
        // The key 61 must equal the content id above and the contentId that open() sets. The five
        // fields cover a text line, a phone line, single choice, multiple choice and a text box;
        // the first three are required.
        youth->forms.insert(61, Json::array({
                                    {{"fieldId", "name"}, {"label", "姓名"}, {"fieldType", "text"}, {"required", true}},
                                    {{"fieldId", "phone"}, {"label", "手机号码"}, {"fieldType", "phone"}, {"required", true}},
                                    {{"fieldId", "slot"}, {"label", "参加场次"}, {"fieldType", "radio"}, {"required", true},
                                     {"options", {"下午场", "晚间场"}}},
                                    {{"fieldId", "topics"}, {"label", "感兴趣的主题"}, {"fieldType", "checkbox"},
                                     {"options", {"文学", "历史", "科普"}}},
                                    {{"fieldId", "intro"}, {"label", "自我介绍"}, {"fieldType", "multi_line"},
                                     {"maxLength", 200}},
                                }));
    }
    void TearDown() override
    {
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        YouthFixture::TearDown();
    }

    YouthRegistrationContent *open()
    {
        // The dialog object only carries the parameters and is gone when open() returns. The
        // content is looked up by tag in the dialog layer and outlives it.
        YouthRegistrationDialog dialog;
        dialog.contentId = 61;
        dialog.show();
        YouthRegistrationContent *content = nullptr;
        // Each poll looks the content up again, since it may not exist yet. What the last poll
        // found is returned, null included, hence the callers' ASSERT_NE.
        until([&] {
            content = dialogContent<YouthRegistrationContent>(QString::fromLatin1(YouthRegistrationDialog::kTag));
            return content && !content->loading();
        });
        return content;
    }
    void closeAll()
    {
        finishVoid(DialogLayer::dismissAll(false));
        advance(300);
    }
};

} // namespace

// Each appearance yields four pictures. The assertions only guard the steps that lead to a
// picture; its look is judged by eye.
TEST_F(YouthRegistrationScreensTest, FormLockedLoginPromptAndConfirmation)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        signIn();
        YouthRegistrationContent *content = open();
        ASSERT_NE(content, nullptr);
        content->input(QStringLiteral("name"))->lineField()->lineEdit()->insert(QStringLiteral("青禾"));
        content->input(QStringLiteral("slot"))->chips()[1]->activate();
        content->input(QStringLiteral("topics"))->chips()[0]->activate();
        // The phone field is required and still empty here, so the first picture is taken after a
        // check that cannot pass.
        content->input(QStringLiteral("phone"))->validate();
        shoot(QStringLiteral("youth_registration_form_") + theme);

        // This fills the last required field. The confirmation asserted below opens only from a
        // form that can be submitted.
        content->input(QStringLiteral("phone"))->lineField()->lineEdit()->insert(QStringLiteral("13800000000"));
        content->input(QStringLiteral("intro"))->textBox()->textCursor().insertText(QStringLiteral("喜欢阅读与写作。"));
        content->actionButton()->activate();
        advance(300);
        // The confirmation has a tag of its own, apart from the form's. It is never accepted here:
        // closeAll() dismisses it, so the test goes no further than the question.
        ASSERT_NE(dialogContent<YouthActionConfirmContent>(QString::fromLatin1(YouthRegistrationDialog::kConfirmTag)),
                  nullptr);
        shoot(QStringLiteral("youth_registration_confirm_") + theme);
        closeAll();

        // A held record from an earlier attempt: the form opens locked.
        YouthPendingOperation held = YouthPendingOperationStore::instance().create(
            core::Json{{"name", "青禾"}, {"phone", "13800000000"}, {"slot", "晚间场"}});
        // The save has to finish before open(), because the form is expected to find the record
        // while loading. The id 61 and the kind "registration" together address it, and the clear
        // at the end of the loop uses the same pair.
        finishVoid(YouthPendingOperationStore::instance().save(61, held, QStringLiteral("registration")));
        content = open();
        ASSERT_NE(content, nullptr);
        ASSERT_TRUE(content->pending());
        shoot(QStringLiteral("youth_registration_locked_") + theme);

        // The account is emptied before the event is fired, so whoever handles the logout already
        // finds nobody signed in.
        finishVoid(account->clear());
        eventBus.fire(LogoutSuccessEvent{});
        advance(300);
        shoot(QStringLiteral("youth_registration_login_") + theme);
        closeAll();
        signIn();
        // Left in place, the record would make the dark pass open a locked form where the light
        // pass had an editable one.
        finishVoid(YouthPendingOperationStore::instance().clear(61, QStringLiteral("registration")));
    }
}
