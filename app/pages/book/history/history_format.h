#pragma once

// The texts of the chapter history dialogs: times in local time, playback speeds, replay
// capacities and storage sizes. No state; "now" comes from core::Clock.

#include <QString>
#include <QtGlobal>

class HistoryFormat {
public:
    // `n` in decimal, left-padded with "0" to two characters.
    static QString two(qint64 n);
    // "09:05:00".
    static QString clock(qint64 ms);
    // "2024年3月5日".
    static QString day(qint64 ms);
    static bool sameDay(qint64 a, qint64 b);
    // "3月5日 14:03:09" in the current year, "2023年12月30日 08:00:00" in any other.
    static QString version(qint64 ms);
    // "0.5×", "1×", "10×".
    static QString speed(double x);
    // "1 GB" for 1024, else "200 MB".
    static QString capacity(qint64 mib);
    // "512.0 KB" below 1 MiB, then "23.4 MB".
    static QString size(qint64 bytes);
};

// The program's text scale (TextScale) as the history dialogs read it.
class HistoryTextScale {
public:
    static double factor();
    static void setFactor(double factor);
    static double scaled(double pixels) { return pixels * factor(); }
};
