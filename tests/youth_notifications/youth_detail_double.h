#pragma once

// Stands in for the content and venue details: each opening shows a small dialog under
// the detail's tag and is recorded with its callbacks, so a test can close it, ask it
// for its venue, or report a follow change.

#include "pages/youth/venues/youth_detail_openers.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QColor>
#include <QLabel>
#include <QList>

namespace youthtest {

struct YouthDetailDouble {
    QList<YouthContentDetailRequest> contents;
    QList<YouthVenueDetailRequest> venues;

    YouthDetailDouble()
    {
        youth_details::setOpeners(
            [this](YouthContentDetailRequest request) {
                contents.append(request);
                return showStandIn(QString::fromLatin1(youth_details::kContentTag), QStringLiteral("内容 %1").arg(request.contentId));
            },
            [this](YouthVenueDetailRequest request) {
                venues.append(request);
                return showStandIn(QString::fromLatin1(youth_details::kVenueTag), QStringLiteral("场所 %1").arg(request.venueId));
            });
    }
    ~YouthDetailDouble() { youth_details::setOpeners({}, {}); }
    YouthDetailDouble(const YouthDetailDouble &) = delete;
    YouthDetailDouble &operator=(const YouthDetailDouble &) = delete;

    QList<qint64> contentIds() const
    {
        QList<qint64> ids;
        for (const auto &request : contents) ids.append(request.contentId);
        return ids;
    }
    QList<qint64> venueIds() const
    {
        QList<qint64> ids;
        for (const auto &request : venues) ids.append(request.venueId);
        return ids;
    }

    static bool isOpen(const char *tag) { return DialogLayer::find(QString::fromLatin1(tag)).isOpen(); }
    static void close(const char *tag) { DialogLayer::find(QString::fromLatin1(tag)).close(); }

private:
    static DialogHandle showStandIn(const QString &tag, const QString &text)
    {
        DialogOptions options;
        options.tag = tag;
        options.maskColor = QColor(0, 0, 0, 64);
        options.builder = [text](const DialogHandle &) {
            auto *label = new QLabel(text);
            label->setFixedSize(200, 80);
            return static_cast<QWidget *>(label);
        };
        return DialogLayer::show(std::move(options));
    }
};

} // namespace youthtest
