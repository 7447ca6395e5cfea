#pragma once

// "填写收货方式": whom and how customer service sends physical goods to, asked before the
// exchange goes out. The form collects and checks; the points mall shows it, awaits its
// answer and adds the four receiver keys to its exchange request. Closing the form (the
// close icon, "取消", Escape) answers nothing, and then nothing is exchanged.
//
// Receiver data is personal: it is never written to a log line.

#include "entity/points/points_goods_entity.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

struct PhysicalReceiver {
    QString receiverName;
    QString receiverMobile;
    QString receiverAddress;
    QString receiverRemark;

    // The four keys the exchange request carries.
    QMap<QString, QString> toMap() const;
    bool operator==(const PhysicalReceiver &) const = default;
};

class PhysicalReceiverDialogContent : public DialogCard {
public:
    static constexpr const char *kTag = "points_goods_receiver_dialog";
    static constexpr int kMaxWidth = 420;
    static constexpr const char *kMissing = "请填写收货人、联系方式和收货方式";

    using Callback = std::function<void(std::optional<PhysicalReceiver>)>;

    // Shows the form centred over a 25 % black mask that a click does not close, and
    // completes with the receiver, or nothing when the form was closed.
    static QCoro::Task<std::optional<PhysicalReceiver>> show(PointsGoodsEntity goods);

    PhysicalReceiverDialogContent(PointsGoodsEntity goods, Callback onResult, QWidget *parent = nullptr);

    // The line under the title.
    static QString introText(const PointsGoodsEntity &goods);

    QLineEdit *nameInput() const { return m_name; }
    QLineEdit *mobileInput() const { return m_mobile; }
    QPlainTextEdit *addressInput() const { return m_address; }
    QPlainTextEdit *remarkInput() const { return m_remark; }
    QWidget *closeIcon() const { return m_close; }
    QWidget *cancelButton() const { return m_cancel; }
    QWidget *confirmButton() const { return m_confirm; }

    void submit();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void answer(std::optional<PhysicalReceiver> receiver);

    PointsGoodsEntity m_goods;
    Callback m_onResult;
    bool m_answered = false;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_mobile = nullptr;
    QPlainTextEdit *m_address = nullptr;
    QPlainTextEdit *m_remark = nullptr;
    QWidget *m_close = nullptr;
    QWidget *m_cancel = nullptr;
    QWidget *m_confirm = nullptr;
};
