/*
 * Builds a read-only card of labelled facts about one room and shows it on the dialog layer. The
 * show call hands the layer a builder that holds its own copy of the room, and the card is made
 * when the layer runs that builder. The card turns the room into label and value rows once, in its
 * constructor, so later changes to the room do not reach an open card. The close icon and the
 * Enter keys share one callback, which closes the dialog through its handle.
 */
#include "pages/spelling/room/spelling_room_info_dialog.h"

#include "pages/spelling/kit/room_dialog_options.h"
#include "pages/spelling/kit/room_scroll.h"
#include "pages/spelling/room/spelling_room_dialog_logic.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

class SpellingRoomInfoCard : public DialogCard {
public:
    SpellingRoomInfoCard(const RoomEntity &room, std::function<void()> onClose)
        : DialogCard(SpellingRoomInfoDialog::kWidth), m_onClose(std::move(onClose))
    {
        setObjectName(QStringLiteral("spellingRoomInfoDialog"));
        setFocusPolicy(Qt::StrongFocus);
        auto *column = new QVBoxLayout(this);
        column->setSpacing(0);
        auto *header = new QWidget;
        header->setFixedHeight(52);
        auto *headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(24, 0, 5, 0);
        headerRow->addWidget(PlainTextLabel::create(QStringLiteral("房间信息"), ThemeUtil::uiFont(16, QFont::Medium),
                                                    ThemeUtil::titleColor()),
                             1);
        // The member is passed here because the constructor's parameter has already been moved
        // from and may be empty.
        auto *close = new DialogCloseButton(42, m_onClose);
        close->setObjectName(QStringLiteral("spellingRoomInfoClose"));
        headerRow->addWidget(close);
        column->addWidget(header);
        auto *line = new QWidget;
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(ThemeUtil::containerSeparatorColor().name()));
        column->addWidget(line);

        auto *rows = new QWidget;
        auto *rowColumn = new QVBoxLayout(rows);
        rowColumn->setContentsMargins(24, 18, 24, 20);
        rowColumn->setSpacing(12);
        for (const auto &[label, value] : SpellingRoomDialogLogic::roomInfoRows(room)) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            auto *name = PlainTextLabel::create(label, ThemeUtil::uiFont(13, QFont::Medium), ThemeUtil::mutedTextColor());
            name->setFixedWidth(72);
            name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            auto *text = PlainTextLabel::create(value, ThemeUtil::uiFont(13, QFont::Medium), ThemeUtil::titleColor());
            text->setObjectName(QStringLiteral("spellingRoomInfoValue"));
            // All value labels share one object name, so this property is what tells one row's
            // value from another's.
            text->setProperty("rowLabel", label);
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            row->addWidget(name, 0, Qt::AlignTop);
            row->addWidget(text, 1);
            rowColumn->addLayout(row);
        }
        // Takes up spare height, so that a few rows stay at the top instead of spreading apart.
        rowColumn->addStretch(1);
        QScrollArea *scroll = roomTransparentScroll(rows);
        column->addWidget(scroll, 1);
        // A window size that is not positive would make the limit useless, so the normal height
        // stands in for it.
        const int screenHeight = PcScreenUtil::instance().windowSize().height() > 0
                                     ? PcScreenUtil::instance().windowSize().height()
                                     : PcScreenUtil::kNormalHeight;
        // A screen height of 700 gives 546, while 1000 gives 780 and is cut to 620.
        const int limit = std::min(int(0.78 * screenHeight), 620);
        // 53 is the header's 52 plus the 1 pixel line, so it must follow any change to either. The
        // shadow margin counts twice, for top and bottom. When the limit wins, the rows scroll.
        const int wanted = 53 + rows->sizeHint().height() + 2 * shadowMargin();
        setFixedHeight(std::min(limit, wanted));
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Key_Return is the main key and Key_Enter the keypad's. Other keys go on to the base
        // card.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onClose) {
            m_onClose();
            return;
        }
        DialogCard::keyPressEvent(event);
    }

private:
    std::function<void()> m_onClose;
};

} // namespace

DialogHandle SpellingRoomInfoDialog::show(const RoomEntity &room)
{
    DialogOptions options = roomDialogOptions(kTag, true);
    options.builder = [room](const DialogHandle &handle) -> QWidget * {
        // The copy keeps the handle usable after the builder returns, when the reference parameter
        // may no longer be valid.
        const DialogHandle self = handle;
        return new SpellingRoomInfoCard(room, [self] { self.close(); });
    };
    return DialogLayer::show(std::move(options));
}
