#pragma once

// The list of chapters in sync conflict, where the author chooses between the local
// and the cloud version. The list itself belongs to the editor's conflict screens; until
// they are part of the build, opening it says that it is unavailable.

#include <functional>

class ConflictChapterListDialog {
public:
    static void show();

    // The editor's conflict screens install how the list opens (start-up); empty puts
    // the notice back.
    using Presenter = std::function<void()>;
    static void setPresenter(Presenter presenter);
};
