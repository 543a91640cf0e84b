#include "ui/quit_guard.h"

#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <thread>

#include <unistd.h>

void endSoonAfterQuit(QGuiApplication& application, std::chrono::milliseconds grace) {
    auto started = std::make_shared<bool>(false);
    auto start = [grace, started] {
        if (*started)
            return;
        *started = true;
        // Detached: when the process ends first, the thread goes with it.
        std::thread([grace] {
            std::this_thread::sleep_for(grace);
            std::fputs("originality: ending without waiting for the rest of the shut-down\n", stderr);
            std::fflush(nullptr);
            ::_exit(0);
        }).detach();
    };
    // The last window closing is the user's word; the event loop returns a little later.
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &application, start);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, start);
}
