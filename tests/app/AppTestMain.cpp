#include "app/CorlaApp.h"
#include "tests/TestFonts.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid()) {
        QFile::setPermissions(
            runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    }
    // Recovery journals of the tests go to a folder of their own, never the user's; a test's
    // child process is given its parent's.
    QTemporaryDir stateDir;
    if (!qEnvironmentVariableIsEmpty("CORLA_TEST_STATE_HOME")) {
        qputenv("XDG_STATE_HOME", qgetenv("CORLA_TEST_STATE_HOME"));
    } else if (stateDir.isValid()) {
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateDir.path()));
    }
    PinTestFonts();
    testing::InitGoogleTest(&argc, argv);
    corla::CCorlaApp app(argc, argv);
    return RUN_ALL_TESTS();
}
