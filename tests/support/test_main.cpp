// One main for every test program: a QApplication on the offscreen platform, and
// fresh app folders (HOME and XDG variables) and fresh singletons for each test.

#include "test_env.h"

#include "core/clock.h"
#include "core/singletons.h"

#include <QApplication>
#include <QFont>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FreshEnvironmentListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo &) override { testenv::beginTest(); }
    void OnTestEnd(const ::testing::TestInfo &) override { testenv::endTest(); }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep the folders of the person running the tests out of reach from the start.
    testenv::isolateProcess();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvantine"));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(14);
    QApplication::setFont(font);

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshEnvironmentListener);
    const int rc = RUN_ALL_TESTS();
    core::resetSingletons();
    return rc;
}
