// The texts of the correction panel and its quote: number formats, the tier's texts,
// the detail line's wrapping, the summary, and the quote dialog's lines and answers.

#include "correction_panel_fixture.h"

#include "pages/book/correction/correction_detail_row.h"
#include "pages/book/correction/correction_formats.h"
#include "pages/book/correction/correction_quote_dialog.h"

using namespace correctionpanel;

namespace {

// Checks the panel's texts from the smallest piece upwards: plain formatting functions, then a
// single detail row, then the summary fed by a real session, then the quote dialog. The first two
// need no editor page, while the others run on the panel fixture. The dialog's lines are read from
// a content widget built directly from a quote, and its answer from a coroutine that waits while
// the test clicks or presses keys.
TEST(CorrectionFormats, NumbersPricesQuotasAndTheSpokenTier)
{
    EXPECT_EQ(correctionNumber(12345), QStringLiteral("12,345"));
    EXPECT_EQ(correctionNumber(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(correctionNumber(0), QStringLiteral("0"));
    CorrectionTierEntity tier;
    tier.name = QStringLiteral("标准档");
    tier.pricePer1000 = 3;
    tier.totalFreeChars = 20000;
    tier.remainingFreeChars = 1500;
    tier.available = true;
    EXPECT_EQ(correctionTierPrice(tier), QStringLiteral("3 积分/千字符"));
    EXPECT_EQ(correctionTierQuota(tier), QStringLiteral("今日免费 1,500/20,000 字符"));
    // The spoken text leaves out the thousands separators that the visible quota has: 1500 here,
    // 1,500 above.
    EXPECT_EQ(correctionTierAccessibility(tier),
              QStringLiteral("标准档，每千字符 3 积分，今日免费额度剩余 1500，共 20000 字符"));
    // The remaining amount stays at 1500, so a remainder alone brings up no quota text. The spoken
    // text then ends with the tier not being open.
    tier.totalFreeChars = 0;
    tier.available = false;
    EXPECT_EQ(correctionTierQuota(tier), std::nullopt);
    EXPECT_EQ(correctionTierAccessibility(tier), QStringLiteral("标准档，每千字符 3 积分，未开放"));
}

TEST(CorrectionDetailRowTest, OneLineWhenItFitsElseTheValueBelow)
{
    CorrectionDetailRow row(QStringLiteral("检查字符"), QStringLiteral("12,345 字符"), 12);
    EXPECT_EQ(row.accessibleName(), QStringLiteral("检查字符：12,345 字符"));
    // The preferred width is the exact limit: at that width label and value share a line of 18,
    // and one pixel less puts the value below, for 36.
    const int oneLine = row.sizeHint().width();
    EXPECT_TRUE(row.fitsOneLine(oneLine));
    EXPECT_EQ(row.heightForWidth(oneLine), 18);
    EXPECT_FALSE(row.fitsOneLine(oneLine - 1));
    EXPECT_EQ(row.heightForWidth(oneLine - 1), 36);
    // A spoken text passed in replaces the name otherwise joined from label and value.
    CorrectionDetailRow spoken(QStringLiteral("今日免费"), QStringLiteral("1,500/20,000 字符"), 12, false,
                               QStringLiteral("今日免费额度剩余 1500，共 20000 字符"));
    EXPECT_EQ(spoken.accessibleName(), QStringLiteral("今日免费额度剩余 1500，共 20000 字符"));
}

TEST_F(CorrectionPanelTest, TheSummaryShowsWhatACheckCountsAndCosts)
{
    using fake::CorrectionService;
    // Set before the panel opens, because opening it loads the catalogue. Tier b is the one
    // selected at first although a is listed before it, as the price of 3 below shows.
    correction->setTiers(nlohmann::ordered_json::array(
        {CorrectionService::tier(QStringLiteral("a"), QStringLiteral("轻校档"), 2, 0, 100000),
         CorrectionService::tier(QStringLiteral("b"), QStringLiteral("标准档"), 3, 20000, 100000)}));
    openPanel();
    // Collects the rows anew on each call, so no pointer is kept over a rebuild of the summary.
    // Children come in the order they were added, so the comparison covers the order of the lines
    // too.
    auto texts = [&] {
        QStringList lines;
        for (QObject *child : panel()->summary()->children())
            if (auto *row = dynamic_cast<CorrectionDetailRow *>(child)) lines << row->accessibleName();
        return lines;
    };
    // Taken from the session, so the test does not depend on the length of the seeded chapter.
    const QString chars = correctionNumber(session().actualChars());
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("检查字符：") + chars + QStringLiteral(" 字符"),
                                    QStringLiteral("计费单价：3 积分/千字符"), QStringLiteral("积分余额：12,345"),
                                    QStringLiteral("今日免费额度剩余 20000，共 20000 字符")}));
    session().selectTier(QStringLiteral("a"));
    pump();
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("检查字符：") + chars + QStringLiteral(" 字符"),
                                    QStringLiteral("计费单价：2 积分/千字符"), QStringLiteral("积分余额：12,345")}))
        << "no free quota, no line for it";
    // The start button follows the session; no cancel while nothing is queued.
    ASSERT_NE(panel()->actions(), nullptr);
    EXPECT_EQ(panel()->actions()->startButton()->text(), session().startButtonText());
    EXPECT_EQ(panel()->actions()->startButton()->isEnabled(), session().canStart());
    EXPECT_EQ(panel()->actions()->cancelButton(), nullptr);
}

class CorrectionQuoteTest : public CorrectionPanelTest {
protected:
    // Returns null when the dialog is closed, so the tests use it to see both that the dialog is
    // up and that it has gone.
    CorrectionQuoteContent *content() const
    {
        const DialogHandle handle = DialogLayer::find(QString::fromLatin1(CorrectionQuoteDialog::kTag));
        if (!handle.isOpen() || !handle.content()) return nullptr;
        for (QObject *child : handle.content()->findChildren<QObject *>())
            if (auto *c = dynamic_cast<CorrectionQuoteContent *>(child)) return c;
        return nullptr;
    }
    // Null when the dialog is closed or has no button of that name, so a click needs the dialog to
    // be open first.
    QAbstractButton *button(const char *name) const
    {
        const DialogHandle handle = DialogLayer::find(QString::fromLatin1(CorrectionQuoteDialog::kTag));
        return handle.content() ? handle.content()->findChild<QAbstractButton *>(QLatin1String(name)) : nullptr;
    }
};

TEST_F(CorrectionQuoteTest, LinesFollowTheQuoteAndOnlyConfirmingSaysYes)
{
    // Free and paid characters add up to 3,200 in each row. The free line appears when something
    // is free, the paid line only when both parts exist, and the price line with the rounding note
    // when something is paid.
    const struct {
        const char *name;
        qint64 freeChars;
        qint64 paidChars;
        QStringList details;
        bool thousandsNote;
    } quotes[] = {
        {"all paid", 0, 3200, {QStringLiteral("检查字符：3,200 字符"), QStringLiteral("计费单价：3 积分/千字符")}, true},
        {"part free", 1000, 2200,
         {QStringLiteral("检查字符：3,200 字符"), QStringLiteral("免费抵扣：1,000 字符"), QStringLiteral("付费字符：2,200 字符"),
          QStringLiteral("计费单价：3 积分/千字符")},
         true},
        {"all free", 3200, 0, {QStringLiteral("检查字符：3,200 字符"), QStringLiteral("免费抵扣：3,200 字符")}, false},
    };
    for (const auto &q : quotes) {
        SCOPED_TRACE(q.name);
        CorrectionQuoteEntity quote;
        quote.actualChars = 3200;
        quote.freeChars = q.freeChars;
        quote.paidChars = q.paidChars;
        quote.pricePer1000 = 3;
        // Not what 3,200 characters would cost at this price: the note has to show the quote's own
        // figure, grouped as 12,000.
        quote.gold = 12000;
        CorrectionQuoteContent view(quote, 290);
        EXPECT_EQ(view.detailLines(), q.details);
        EXPECT_EQ(view.noteLines().contains(QStringLiteral("不足千字符按千字符计。")), q.thousandsNote);
        EXPECT_TRUE(view.noteLines().contains(QStringLiteral("本次将预占 12,000 积分，失败退还。")));
        EXPECT_TRUE(view.noteLines().contains(QStringLiteral("正文变化后需重新检查。")));
    }

    // The answer: confirm, cancel, Enter, Escape, a click on the mask.
    CorrectionQuoteEntity quote;
    quote.actualChars = 3200;
    quote.paidChars = 3200;
    quote.pricePer1000 = 3;
    // Begun thousands count in full, so 3,200 characters are charged as 4 thousands, and 4 times 3
    // gives 12.
    quote.gold = 12;
    // The actions look up the dialog when they are run, not when this table is built, since no
    // dialog exists yet.
    const struct {
        const char *name;
        std::function<void()> act;
        bool answer;
    } answers[] = {
        {"确认并开始", [&] { QTest::mouseClick(button("correctionQuoteConfirm"), Qt::LeftButton); }, true},
        {"取消", [&] { QTest::mouseClick(button("correctionQuoteCancel"), Qt::LeftButton); }, false},
        {"Enter", [&] {
             QTest::keyClick(DialogLayer::find(QString::fromLatin1(CorrectionQuoteDialog::kTag)).content(), Qt::Key_Return);
         }, true},
        {"Escape", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, false},
        {"closed by its tag", [&] { DialogLayer::find(QString::fromLatin1(CorrectionQuoteDialog::kTag)).close(); }, false},
    };
    for (const auto &a : answers) {
        SCOPED_TRACE(a.name);
        // Stays empty until the dialog answers, and empty does not equal false, so a dialog that
        // never answers fails the cases that expect a no.
        std::optional<bool> answer;
        // Captures nothing: the quote and the pointer are parameters, which are copied into the
        // coroutine's frame and stay valid while it is suspended. The answer they point to has to
        // outlive the dialog.
        auto asking = [](CorrectionQuoteEntity q, std::optional<bool> *out) -> QCoro::Task<> {
            QCoro::Task<bool> confirming = confirmCorrectionQuote(q);
            *out = co_await std::move(confirming);
        };
        core::spawnDetached(asking(quote, &answer), QStringLiteral("test"));
        advance(300);
        ASSERT_NE(content(), nullptr);
        // A click on the mask leaves it open.
        const DialogHandle handle = DialogLayer::find(QString::fromLatin1(CorrectionQuoteDialog::kTag));
        // A point close to the overlay's corner, away from the dialog's content.
        QTest::mouseClick(handle.overlay(), Qt::LeftButton, {}, QPoint(2, 2));
        advance(300);
        ASSERT_NE(content(), nullptr) << "the mask does not close it";
        // At most 350 plus 20 on either side, 390 in all.
        EXPECT_LE(handle.content()->width(), 350 + 2 * 20);
        a.act();
        advance(300);
        EXPECT_EQ(answer, a.answer);
        EXPECT_EQ(content(), nullptr);
    }
}

} // namespace
