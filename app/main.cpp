#include "app/CommandLine.h"
#include "app/CorlaApp.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    // Answered before the toolkit starts: no display is needed and no window opens.
    switch (corla::FindInformationRequest(arguments)) {
    case corla::InformationRequest::Help:
        std::fputs(corla::UsageText().toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case corla::InformationRequest::Version:
        std::fputs(corla::VersionText().toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case corla::InformationRequest::None:
        break;
    }
    // A print job needs no screen: without one it runs offscreen instead of failing to start.
    if (corla::ParseCommandLine(arguments).PrintsOnly() && !corla::HasDisplayEnvironment()) {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        const std::string_view chosen = platform != nullptr ? platform : "";
        if (chosen.empty() || chosen.starts_with("xcb") || chosen.starts_with("wayland")) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
    }
    corla::CCorlaApp app(argc, argv);
    if (!app.InitInstance())
        return app.HandedOver() ? 0 : 1;
    const int code = app.exec();
    app.ExitInstance();
    return code;
}
