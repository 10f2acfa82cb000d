// VopNES entry point. It takes no arguments: it works in the current
// directory, where "vop.ini" and "Log.txt" live.
#include <cstdio>

#include "driver/driver.h"
#include "driver/settings.h"

int main() {
    loadSettings();
    prepareMachine();
    openLog();
    std::printf("VopNES v.0.1.0 (Public Alpha) *Vop* *Vop* *Vop*\n");
    closeLog();
    return 0;
}
