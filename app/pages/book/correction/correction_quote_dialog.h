#pragma once

// The confirmation of a priced correction check: what is counted, what is free, what
// is paid and at which price, and the points the check reserves. Confirmed only by
// "确认并开始" (or Enter); "取消", Escape and every other way of closing answer no. A
// click on the mask does not close it.

#include "entity/correction/correction_entities.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class CorrectionQuoteContent : public QWidget {
public:
    static constexpr int kFontSize = 13;

    explicit CorrectionQuoteContent(const CorrectionQuoteEntity &quote, int width, QWidget *parent = nullptr);
    // The detail lines as shown, "label：value".
    QStringList detailLines() const;
    // The notes and the reserve line as shown.
    QStringList noteLines() const;
};

class CorrectionQuoteDialog {
public:
    static constexpr const char *kTag = "correction-v2-quote";
    static constexpr int kMaxWidth = 350;

    // Shows the dialog; true only when the author confirms.
    static QCoro::Task<bool> confirm(CorrectionQuoteEntity quote);
};

inline QCoro::Task<bool> confirmCorrectionQuote(CorrectionQuoteEntity quote)
{
    return CorrectionQuoteDialog::confirm(std::move(quote));
}
