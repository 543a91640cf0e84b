// The window program: one main window, maximised, living as long as the program.

#include "browser/browser_session.h"
#include "config/proxy_settings.h"
#include "ui/chinese_ui.h"
#include "ui/main_window.h"
#include "ui/quit_guard.h"
#include "ui/settings_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {

// For tools/screenshot.sh: with ORIGINALITY_SCREENSHOT=file.png the program saves a picture of its
// main window after it has settled (and with ORIGINALITY_SETTINGS_SCREENSHOT one of the settings
// window), then ends.
void scheduleScreenshots(MainWindow& window) {
    const QString mainShot = qEnvironmentVariable("ORIGINALITY_SCREENSHOT");
    if (mainShot.isEmpty())
        return;
    const QString settingsShot = qEnvironmentVariable("ORIGINALITY_SETTINGS_SCREENSHOT");
    QTimer::singleShot(3000, &window, [&window, mainShot, settingsShot] {
        window.grab().save(mainShot);
        if (settingsShot.isEmpty()) {
            QCoreApplication::quit();
            return;
        }
        window.openSettings();
        QTimer::singleShot(500, &window, [&window, settingsShot] {
            if (auto* settings = window.findChild<SettingsWindow*>())
                settings->grab().save(settingsShot);
            QCoreApplication::quit();
        });
    });
}

// For measuring start-up: with ORIGINALITY_FIRST_PAINT set the program prints the milliseconds from
// the start of main() to the main window's first paint on standard error, then ends.
class FirstPaintReport : public QObject {
public:
    explicit FirstPaintReport(const QElapsedTimer& clock) : clock_(clock) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            const qint64 ms = clock_.elapsed();
            QTimer::singleShot(0, [ms] {
                std::fprintf(stderr, "first paint: %lld ms\n", static_cast<long long>(ms));
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    const QElapsedTimer& clock_;
    bool reported_ = false;
};

// The settings file that defaultSettingsPath names once the application object exists: the web
// engine takes the engines' proxies from it before that.
std::string settingsPathBeforeStart() {
    QCoreApplication::setApplicationName(QStringLiteral("originality"));
    return settingsPathIn(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(),
                          QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

} // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer clock;
    clock.start();
    // The built-in browser's pages of an engine go through the engine's first proxy as the
    // settings name it at start; a change takes effect at the next start.
    MainWindowOptions options;
    options.settingsPath = settingsPathBeforeStart();
    options.browser.proxies = browserProxies(options.profiles, [&options](const EngineProfile& profile) {
        return readEngineProxies(options.settingsPath, profile.tabText);
    });
    prepareWebEngineEnvironment(options.browser.proxies);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The data folder (web engine storage, cookie file) is the one the command-line checker uses.
    QCoreApplication::setApplicationName(QStringLiteral("originality"));
    // Qt's own texts (standard buttons, edit-box menus, dialogs) in Chinese, like the program's.
    installQtChineseTranslations(app);
    // Once the window has closed, nothing may keep the program alive for long.
    endSoonAfterQuit(app);
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    MainWindow window(std::move(options));
    FirstPaintReport firstPaint(clock);
    if (qEnvironmentVariableIsSet("ORIGINALITY_FIRST_PAINT"))
        window.installEventFilter(&firstPaint);
    window.showMaximized();
    scheduleScreenshots(window);
    return app.exec();
}
