// A bare Qt window with <children> plain child widgets in a <width> x <height>
// client area; ends once it has been painted.
#include "bench/AfterPaint.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: startup_baseline <children> <width> <height>\n", stderr);
        return 2;
    }
    const int children = std::atoi(argv[1]);
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);

    QApplication application(argc, argv);
    QWidget window;
    window.resize(width, height);
    for (int i = 0; i < children; ++i)
        (new QWidget(&window))->setGeometry(8 + (i % 4) * 128, 8 + (i / 4) * 24, 120, 20);
    AfterPaint painted([&window](QObject* object) { return object == &window; },
                       [](QWidget*) { QCoreApplication::quit(); });
    window.show();
    return application.exec();
}
