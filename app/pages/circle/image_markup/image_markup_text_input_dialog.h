#pragma once

// Asks for the text of a new label in the image markup editor: one line of at most 40
// visible characters (an emoji of several code points counts as one), trimmed; a blank
// text is refused with a toast and the dialog stays. Answers once: the text, or nothing
// when cancelled or closed by its mask.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class ImageMarkupTextInputDialog {
public:
    static constexpr const char *kTag = "circle_image_markup_text_input_dialog";
    static constexpr int kWidth = 416;
    static constexpr int kMaxLength = 40;

    static QCoro::Task<std::optional<QString>> show();
};
