// A real window on the desktop with the floating pet over a page and a scripted pet
// coordinator, so a script can drag the pet with the pointer as a person does and read
// what was stored. Commands on stdin:
//   where -> "pet <x> <y> <width> <height> edge=<0|1> ratio=<x ratio> <y ratio>": the
//            pet's top-left corner on the screen, its size, and where that corner lies in
//            the span the pet may use, as ratios
// Prints "saved <mode> right=<0|1> <x> <y>" after each stored preference, and "ready" once
// the pet is shown. The window's title is "SorvantinePet".
#include "await.h"
#include "fake_pet_coordinator.h"

#include "pages/pet/floating/pet_overlay_geometry.h"
#include "pages/pet/floating/pet_floating_entry.h"
#include "utils/hive_util.h"

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void petDragProbeSay(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    testenv::await(HiveUtil::init());
    FakePetCoordinator coordinator;
    PetHomeEntity home = FakePetCoordinator::hatched(50);
    home.assetVersion = QStringLiteral("quillo-v02");
    coordinator.homeValue = home;
    coordinator.mode = QStringLiteral("shown");
    coordinator.right = true;
    coordinator.x = 1.0;
    coordinator.y = 0.5;

    QWidget window;
    window.setWindowTitle(QStringLiteral("SorvantinePet"));
    auto *page = new QLabel(QStringLiteral("写作台"));
    page->setAlignment(Qt::AlignCenter);
    auto *scope = new PetOverlayScope(page, &window, &coordinator);
    window.resize(900, 640);
    scope->setGeometry(0, 0, 900, 640);
    PetFloatingEntry *pet = scope->entry();
    pet->setWindowFacts({[&window] { return window.isVisible() && !window.isMinimized(); },
                         [&window] { return window.isActiveWindow(); }});
    window.show();

    // The scope follows the window's size as the root window's layout would.
    struct Follow : QObject {
        PetOverlayScope *scope;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Resize) scope->setGeometry(static_cast<QWidget *>(watched)->rect());
            if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
                scope->entry()->rebuild();
            return false;
        }
    } follow;
    follow.scope = scope;
    window.installEventFilter(&follow);

    int saves = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (coordinator.overlaySaves == saves) return;
        saves = coordinator.overlaySaves;
        petDragProbeSay(QStringLiteral("saved %1 right=%2 %3 %4")
                            .arg(coordinator.mode)
                            .arg(int(coordinator.right))
                            .arg(coordinator.x, 0, 'f', 4)
                            .arg(coordinator.y, 0, 'f', 4));
    });
    watch.start(20);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        for (const QString &command : QString::fromUtf8(buffer, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (command != QLatin1String("where")) continue;
            const QPoint global = pet->mapToGlobal(QPoint(0, 0));
            const PetOverlayBounds area = pet->area();
            petDragProbeSay(QStringLiteral("pet %1 %2 %3 %4 edge=%5 ratio=%6 %7")
                                .arg(global.x())
                                .arg(global.y())
                                .arg(pet->width())
                                .arg(pet->height())
                                .arg(int(pet->edge()))
                                .arg(PetOverlayGeometry::xRatio(area, pet->x()), 0, 'f', 4)
                                .arg(PetOverlayGeometry::ratio(area, pet->y()), 0, 'f', 4));
        }
    });

    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (!pet->shown() || !pet->isVisible()) return;
        ready.stop();
        petDragProbeSay(QStringLiteral("ready"));
    });
    ready.start(50);
    return app.exec();
}
