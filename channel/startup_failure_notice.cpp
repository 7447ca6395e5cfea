#include "channel/startup_failure_notice.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <cstdio>

namespace channel {

namespace {

QString folderLine(const StartupFailure &failure)
{
    return failure.folder.isEmpty() ? QString() : QStringLiteral("文件夹：") + failure.folder;
}

} // namespace

QString startupFailureText(const StartupFailure &failure)
{
    QString text = QStringLiteral("Sorvantine 无法启动：") + failure.reason;
    const QString folder = folderLine(failure);
    if (!folder.isEmpty()) text += QLatin1Char('\n') + folder;
    return text;
}

bool canShowStartupFailureBox()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return false;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
    return QGuiApplication::primaryScreen() != nullptr;
}

void showStartupFailure(const StartupFailure &failure)
{
    const QByteArray line = startupFailureText(failure).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    if (!canShowStartupFailureBox()) return;

    // A native top-level box, not an overlay of the main window: the window has not
    // been shown and may never be. The face is named because under LANG=C.UTF-8 Qt
    // would pick a Japanese one for the Chinese text.
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Sorvantine"));
    box.setIcon(QMessageBox::Critical);
    box.setText(QStringLiteral("Sorvantine 无法启动"));
    QString details = failure.reason;
    const QString folder = folderLine(failure);
    if (!folder.isEmpty()) details += QStringLiteral("\n\n") + folder;
    box.setInformativeText(details);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *quit = box.addButton(QStringLiteral("退出"), QMessageBox::AcceptRole);
    box.setDefaultButton(quit);
    box.setEscapeButton(quit);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(14);
    box.setFont(font);
    // Modality first: setting it afterwards drops the stay-on-top flag.
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

} // namespace channel
