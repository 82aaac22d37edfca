// kestran: the school office's records program.
#include "shell/Application.h"

int main(int argc, char** argv)
{
    shell::Application app(argc, argv);
    shell::initApplication();
    shell::start();
    return app.exec();
}
