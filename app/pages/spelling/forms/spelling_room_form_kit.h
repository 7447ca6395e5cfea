#pragma once

// The pieces the create-room and update-room dialogs are made of: a labelled row, the
// mode and room-type pills, number fields (digits only, cut at their length), text fields
// on the shared business-text filter ("tb_room.name", 15), select fields, and the level
// preview both dialogs offer. Every field drops spaces as they are typed.

#include "core/json/json.h"

#include <QAbstractButton>
#include <QString>

#include <functional>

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
