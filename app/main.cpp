// kestran: the school office's records program.
#include "shell/Application.h"
#include "shell/Shutdown.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // A screen's picture and buffers are a few megabytes each and go when the screen is unloaded.
    // glibc raises its mmap threshold after such a block is freed, so later ones come from the
    // heap and stay with the program once freed; a fixed threshold gives them back to the system.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
#endif
    shell::Application app(argc, argv);
    shell::initApplication();
    shell::handleShutdown();
    shell::start();
    return app.exec();
}
