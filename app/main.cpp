/*
 * Runs the application; ExitInstance() follows only a successful InitInstance() and the event
 * loop.
 */
#include "app/CorlaApp.h"

int main(int argc, char** argv)
{
    corla::CCorlaApp app(argc, argv);
    if (!app.InitInstance())
        return app.HandedOver() ? 0 : 1;
    const int code = app.exec();
    app.ExitInstance();
    return code;
}
