// Starts exactly as recibo does and ends once the window has been painted.
// With --describe it prints the window's widget count and client size instead,
// which the bare-window baseline copies.
#include "bench/AfterPaint.h"
#include "bench/FirstPaint.h"
#include "entry/Unit1.h"
#include "toolkit/Application.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool describe = argc > 1 && std::strcmp(argv[1], "--describe") == 0;
    TApplication application(argc, argv);
    TForm1 form;
    if (describe) {
        std::printf("%lld %d %d\n", static_cast<long long>(form.findChildren<QWidget*>().size()), form.width(),
                    form.height());
        return 0;
    }
    AfterPaint painted([&form](QObject* object) { return object == &form; },
                       [](QWidget*) {
                           MarkFirstPaint();
                           QCoreApplication::quit();
                       });
    form.show();
    return application.exec();
}
