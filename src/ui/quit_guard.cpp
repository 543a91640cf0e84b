#include "ui/quit_guard.h"

#include <QCoreApplication>

#include <cstdio>
#include <thread>

#include <unistd.h>

void endSoonAfterQuit(QCoreApplication& application, std::chrono::milliseconds grace) {
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, [grace] {
        // Detached: when the process ends first, the thread goes with it.
        std::thread([grace] {
            std::this_thread::sleep_for(grace);
            std::fputs("originality: ending without waiting for the rest of the shut-down\n", stderr);
            std::fflush(nullptr);
            ::_exit(0);
        }).detach();
    });
}
