// A bare Qt window with <children> plain child widgets in a <width> x <height>
// client area; ends once it has been painted. With --labels the children are
// labels with a short text, which shows what loading fonts costs.
#include "bench/AfterPaint.h"
#include "bench/FirstPaint.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "--labels") == 0)) {
        std::fputs("usage: startup_baseline <children> <width> <height> [--labels]\n", stderr);
        return 2;
    }
    const int children = std::atoi(argv[1]);
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const bool labels = argc == 5;

    QApplication application(argc, argv);
    QWidget window;
    window.resize(width, height);
    for (int i = 0; i < children; ++i) {
        QWidget* child = labels ? new QLabel(QStringLiteral("Label"), &window) : new QWidget(&window);
        child->setGeometry(8 + (i % 4) * 128, 8 + (i / 4) * 24, 120, 20);
    }
    AfterPaint painted([&window](QObject* object) { return object == &window; },
                       [](QWidget*) {
                           MarkFirstPaint();
                           QCoreApplication::quit();
                       });
    window.show();
    return application.exec();
}
