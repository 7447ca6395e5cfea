// The physical-goods receiver form on screen: the bound mobile offered, the three
// required fields checked after trimming, the answer it gives, and closing without one.

#include "points_fixture.h"

#include "log_capture.h"

#include "pages/points/physical_receiver_dialog_content.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace pointstest {
namespace {

// Opens the form alone, without the mall logic. open() starts show() and hands back the pending
// answer; the test then works on form() and waits for that answer, which holds a receiver after a
// valid confirm and no value after a close or a dismissal.
class ReceiverForm : public PointsFixture {
protected:
    PointsGoodsEntity goods(std::optional<QString> name = QStringLiteral("定制笔记本")) const
    {
        PointsGoodsEntity g;
        g.goodsCode = QStringLiteral("G-1");
        g.goodsName = name;
        g.goodsCategory = QStringLiteral("physical");
        return g;
    }
    // Opens the form as the points mall does and returns the pending answer.
    Started<std::optional<PhysicalReceiver>> open(const PointsGoodsEntity &g)
    {
        auto answer = start(PhysicalReceiverDialogContent::show(g));
        advance(300);
        return answer;
    }
    // Looked up anew on each call, and null when no such form is open.
    PhysicalReceiverDialogContent *form() const
    {
        return dynamic_cast<PhysicalReceiverDialogContent *>(
            DialogLayer::find(QString::fromLatin1(PhysicalReceiverDialogContent::kTag)).content());
    }
    // Sends each character as a key press with text and an unknown key, since Chinese characters
    // have no key code to click. The events go straight to the widget, so it does not need the
    // focus. The loop walks UTF-16 units; a character outside the basic plane would arrive in two
    // halves.
    static void typeInto(QWidget *w, const QString &text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
        }
    }
};

TEST_F(ReceiverForm, OffersTheBoundMobileAndAnswersTheTrimmedFields)
{
    auto answer = open(goods());
    PhysicalReceiverDialogContent *f = form();
    ASSERT_NE(f, nullptr);
    EXPECT_LE(f->cardRect().width(), PhysicalReceiverDialogContent::kMaxWidth);
    EXPECT_EQ(f->mobileInput()->text(), QStringLiteral("13800000007"));
    EXPECT_EQ(f->nameInput()->placeholderText(), QStringLiteral("收货人姓名"));
    EXPECT_EQ(f->mobileInput()->placeholderText(), QStringLiteral("手机号/联系方式"));
    EXPECT_EQ(f->addressInput()->placeholderText(), QStringLiteral("收货地址或其他收货方式"));
    EXPECT_EQ(f->remarkInput()->placeholderText(), QStringLiteral("备注，可选"));
    EXPECT_TRUE(f->mobileInput()->inputMethodHints() & Qt::ImhDialableCharactersOnly);
    // 32767 is what a QLineEdit has when nobody sets a limit.
    EXPECT_EQ(f->nameInput()->maxLength(), 32767) << "no length limit";

    // Capture starts before typing, so that the two log checks at the end cover the confirm as
    // well as the input.
    testenv::LogCapture log;
    typeInto(f->nameInput(), QStringLiteral("  林小满 "));
    typeInto(f->addressInput(), QStringLiteral("\n杭州市西湖区文三路 1 号  "));
    QTest::mouseClick(f->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return answer.done(); }));
    // Two layers: the result of the finished task, and inside it the optional answer, which is
    // empty if the form was closed.
    ASSERT_TRUE(answer.result->value().has_value());
    const PhysicalReceiver r = *answer.result->value();
    EXPECT_EQ(r, (PhysicalReceiver{QStringLiteral("林小满"), QStringLiteral("13800000007"),
                                   QStringLiteral("杭州市西湖区文三路 1 号"), QString()}));
    EXPECT_EQ(r.toMap().value(QStringLiteral("receiverRemark"), QStringLiteral("absent")), QString())
        << "an empty note is sent as an empty text";
    // The keys stand in alphabetical order, not in the order of the form's fields.
    EXPECT_EQ(r.toMap().keys(), (QStringList{QStringLiteral("receiverAddress"), QStringLiteral("receiverMobile"),
                                             QStringLiteral("receiverName"), QStringLiteral("receiverRemark")}));
    // The dialog may still be closing when the answer arrives, so time must pass before
    // isShowing() is asked.
    advance(400);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(PhysicalReceiverDialogContent::kTag)));
    EXPECT_FALSE(log.contains(QStringLiteral("林小满")));
    EXPECT_FALSE(log.contains(QStringLiteral("文三路")));
}

TEST_F(ReceiverForm, RefusesAMissingFieldAndStaysOpen)
{
    struct Case {
        const char *what;
        QString name;
        std::optional<QString> mobile; // none: as offered
        QString address;
    };
    // An empty QString empties the contact, nullopt leaves the offered number. So the second and
    // third rows fail on the name and the address alone.
    const QList<Case> cases = {
        {"the contact cleared", QStringLiteral("林小满"), QString(), QStringLiteral("文三路 1 号")},
        {"a name of spaces", QStringLiteral("   "), std::nullopt, QStringLiteral("文三路 1 号")},
        {"an address of blanks and lines", QStringLiteral("林小满"), std::nullopt, QStringLiteral(" \n ")},
        {"nothing", QString(), QStringLiteral("  "), QString()},
    };
    for (const Case &c : cases) {
        auto answer = open(goods());
        PhysicalReceiverDialogContent *f = form();
        ASSERT_NE(f, nullptr) << c.what;
        typeInto(f->nameInput(), c.name);
        // setText replaces the offered number; typing would add to it.
        if (c.mobile) f->mobileInput()->setText(*c.mobile);
        typeInto(f->addressInput(), c.address);
        QTest::mouseClick(f->confirmButton(), Qt::LeftButton);
        EXPECT_TRUE(toastShows(QString::fromUtf8(PhysicalReceiverDialogContent::kMissing))) << c.what;
        EXPECT_FALSE(answer.done()) << c.what;
        EXPECT_TRUE(DialogLayer::find(QString::fromLatin1(PhysicalReceiverDialogContent::kTag)).isOpen()) << c.what;
        // Dismissing ends the pending answer without a value, so the next round starts with no
        // form open.
        settle(DialogLayer::dismissAll(false));
        ASSERT_TRUE(until([&] { return answer.done(); }));
        EXPECT_FALSE(answer.result->value().has_value()) << c.what;
        // Otherwise toastShows() in the next round could find this round's toast and pass without
        // a new one.
        advance(2500); // the toast goes
    }
}

TEST_F(ReceiverForm, ClosingAnswersNothing)
{
    enum class Way { closeIcon, cancel, escape };
    for (Way way : {Way::closeIcon, Way::cancel, Way::escape}) {
        auto answer = open(goods(std::nullopt));
        PhysicalReceiverDialogContent *f = form();
        ASSERT_NE(f, nullptr);
        // Name, offered contact and address are complete, so a receiver would be ready to return;
        // the empty answer shows that closing drops it.
        typeInto(f->nameInput(), QStringLiteral("林小满"));
        typeInto(f->addressInput(), QStringLiteral("文三路"));
        switch (way) {
        case Way::closeIcon: QTest::mouseClick(f->closeIcon(), Qt::LeftButton); break;
        case Way::cancel: QTest::mouseClick(f->cancelButton(), Qt::LeftButton); break;
        case Way::escape: {
            // focusWidget() is null when nothing in the application has the focus; the form itself
            // then gets the key.
            QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : f;
            QTest::keyClick(focused, Qt::Key_Escape);
            break;
        }
        }
        advance(300);
        ASSERT_TRUE(until([&] { return answer.done(); })) << int(way);
        EXPECT_FALSE(answer.result->value().has_value()) << int(way);
        advance(400);
        EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(PhysicalReceiverDialogContent::kTag))) << int(way);
    }
}

TEST_F(ReceiverForm, NamesTheGoodsAndLeavesTheContactEmptyWithoutABoundNumber)
{
    EXPECT_EQ(PhysicalReceiverDialogContent::introText(goods()),
              QStringLiteral("兑换 定制笔记本 后，客服会根据此信息处理发货或交付。"));
    // A null name and a missing one both fall back to the general word for physical goods.
    EXPECT_EQ(PhysicalReceiverDialogContent::introText(goods(QString())),
              QStringLiteral("兑换 实体商品 后，客服会根据此信息处理发货或交付。"));
    EXPECT_EQ(PhysicalReceiverDialogContent::introText(goods(std::nullopt)),
              QStringLiteral("兑换 实体商品 后，客服会根据此信息处理发货或交付。"));

    // The number is cleared on the service and the user read again before the form opens, since
    // the form offers the number known at that time.
    accounts->setUserField(7, "mobile", nullptr);
    refreshUser();
    auto answer = open(goods());
    ASSERT_NE(form(), nullptr);
    EXPECT_TRUE(form()->mobileInput()->text().isEmpty());
    // Enter in a one-line input confirms: still refused, the contact being empty.
    typeInto(form()->nameInput(), QStringLiteral("林小满"));
    form()->nameInput()->setFocus();
    QTest::keyClick(form()->nameInput(), Qt::Key_Return);
    EXPECT_TRUE(toastShows(QString::fromUtf8(PhysicalReceiverDialogContent::kMissing)));
    EXPECT_FALSE(answer.done());
    settle(DialogLayer::dismissAll(false));
}

TEST_F(ReceiverForm, Screens)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        auto empty = start(PhysicalReceiverDialogContent::show(goods()));
        advance(300);
        // Without the offered number all four fields show their placeholders.
        form()->mobileInput()->clear();
        shoot(QStringLiteral("points_receiver_empty"));
        settle(DialogLayer::dismissAll(false));
        auto filled = start(PhysicalReceiverDialogContent::show(goods()));
        advance(300);
        typeInto(form()->nameInput(), QStringLiteral("林小满"));
        typeInto(form()->addressInput(), QStringLiteral("浙江省杭州市西湖区文三路 1 号 3 单元 502 室，工作日白天送达"));
        typeInto(form()->remarkInput(), QStringLiteral("请用顺丰"));
        shoot(QStringLiteral("points_receiver_prefilled"));
        settle(DialogLayer::dismissAll(false));
    }
}

} // namespace
} // namespace pointstest
