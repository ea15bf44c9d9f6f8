#include "entry/Unit1.h"
#include "toolkit/Application.h"

#include <cstdio>

namespace {

// Qt aborts with a long message when it finds no display; say it in one line.
bool HasDisplay()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fputs("recibo: no display found (DISPLAY is not set); run it in a desktop session, "
                   "or headless with: xvfb-run -a recibo\n",
                   stderr);
        return 1;
    }

    TApplication application(argc, argv);
    TForm1 form;
    form.show();
    return application.exec();
}
