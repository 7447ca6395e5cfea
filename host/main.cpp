// The Sorvantine executable: keeps one running copy per data folder, owns the main
// window, registers the host channels and starts the application library.

#include "host_application.h"

int main(int argc, char *argv[])
{
    return host::runHost(argc, argv);
}
