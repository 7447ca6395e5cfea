#pragma once

// The pieces the create-room and update-room dialogs are made of: a labelled row, the
// mode and room-type pills, number fields (digits only, cut at their length), text fields
// on the shared business-text filter ("tb_room.name", 15), select fields, and the level
// preview both dialogs offer. Every field drops spaces as they are typed.

#include "core/json/json.h"
#include "data/http/api.h"
#include "entity/http/response_entity.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QMouseEvent>
#include <QString>

#include <functional>
#include <optional>

class DropdownField;
class QBoxLayout;
class QLineEdit;
class QWidget;

namespace spelling_room_form_kit {

// A row: the label at the left (76 wide), the control taking the rest.
QWidget *labelledRow(const QString &label, QWidget *control);
// A field of digits only, at most `maxLength` of them.
QLineEdit *numberField(const QString &hint, int maxLength, std::function<void(const QString &)> onChanged);
// A room-name kind of text field (15 visible characters, "tb_room.name").
QLineEdit *textField(const QString &hint, std::function<void(const QString &)> onChanged);
// A clickable text link ("查看关卡").
QWidget *link(const QString &text, std::function<void()> onTap);
// Asks the service for the stages of a challenge and shows them in "关卡配置";
// `dotted` picks the summary line's separators. A failure is a toast.
void previewChallenge(int target, int difficulty, bool dotted);

// The challenge difficulty select, showing `difficulty` (1 to 4) in a list `width`
// wide; a choice sets it and calls `changed`. `difficulty` lives as long as the field.
DropdownField *difficultySelect(int &difficulty, std::function<double(const DropdownField *)> width,
                                std::function<void()> changed);
// The name, remark and password rows, in this order, into `layout`; typing goes into
// the strings given, which live as long as the fields.
struct RoomInfoFields {
    QLineEdit *name = nullptr;
    QLineEdit *remark = nullptr;
    QLineEdit *password = nullptr;
};
RoomInfoFields addRoomInfoFields(QBoxLayout *layout, QString &name, QString &remark, QString &password);
// Sends a room form (or asks about one) under the current account session: the reply
// when the service took it; none when the session changed on the way or the service
// refused (its message as a toast).
QCoro::Task<std::optional<ResponseEntity>> sendForm(API api, core::Json body);
// Starts sending a form: false when one is on its way already or the form refuses (its
// refusal as a toast); otherwise `busy` is set.
bool startSending(bool &busy, const std::optional<QString> &refusal);

// `Base` (a widget) that a left click released over it taps.
template<typename Base>
class Tappable : public Base {
public:
    explicit Tappable(std::function<void()> onTap) : m_onTap(std::move(onTap)) { this->setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && this->rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace spelling_room_form_kit

// A pill of a choice row (mode, room type): filled when selected.
class SpellingFormPill : public QAbstractButton {
public:
    SpellingFormPill(const QString &text, std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_selected = false;
};
