// kestran: the school office's records program.
#include "shell/Application.h"
#include "shell/Shutdown.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    shell::initApplication();
    shell::handleShutdown();
    shell::start();
    return app.exec();
}
