#pragma once

// How reading aloud works, in a small dialog over the speech panel: choosing a voice and
// reading the chapter. One at a time (tag "speech-help"); a click beside it closes it.

#include <QString>

class SpeechHelpDialog {
public:
    static constexpr const char *kTag = "speech-help";
    static void show();
    static void close();
};
