#pragma once
// The settings window: the three tuning values typed as integers and saved into the settings file.
// It never reads them from the file: every opening shows the design values 38, 12 and 5. Below
// them the group 网络 shows the section 网络 as the checks read it (per engine the pause between
// queries and the route, and the browser identity) and saves what was changed there; a 浏览器标识
// that is not used is noted (browserAgentOf).

#include "config/network_settings.h"
#include "engines/engine_profile.h"

#include <QDialog>
#include <QLineEdit>

#include <string>
#include <vector>

class QComboBox;

// The text an integer box shows after it loses the focus: leading white space, an optional sign and
// the digits up to the first non-digit read as a 64-bit number (no digits: 0), clamped to the 32-bit
// range and written in decimal; 0 becomes the empty text.
QString normaliseInteger(const QString& text);

// A single-line box for integers: typed printable characters other than "-" and the digits are
// ignored; pasted text is taken as it is; on losing the focus the text is normalised.
class IntegerEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit IntegerEdit(const QString& text, QWidget* parent = nullptr);
    // Rewrites the text with normaliseInteger when that changes it.
    void normalise();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int OuterWidth = 405;
    // The group 网络 below the design's controls, which keep their places: a row per engine, then
    // the agent; the window as high as the group needs.
    static constexpr int NetworkGroupTop = 212;
    static constexpr int EngineRowsTop = 48;
    static constexpr int EngineRowHeight = 30;
    static int networkGroupHeight(std::size_t engines) {
        return EngineRowsTop + static_cast<int>(engines) * EngineRowHeight + 32;
    }
    static int outerHeight(std::size_t engines) { return NetworkGroupTop + networkGroupHeight(engines) + 18; }

    // settingsPath: the settings file the save writes (UTF-8 file-system path); a 网络 row per
    // engine of the table that searches the web.
    explicit SettingsWindow(std::string settingsPath, QWidget* parent = nullptr,
                            const EngineTable& engines = engineProfiles());

    // Writes the three boxes' texts, as they stand after normalising, as 段落字数, 飘红检测数 and
    // 最后段字数, and the network settings that differ from what the window read (a pace below 0 as
    // 0). Shows nothing and keeps the window open; a failed write passes silently.
    void saveSettings();

    // The route box's captions, in the order of RouteChoice: 自动, 直接, 内置浏览器.
    static QString routeCaption(RouteChoice choice);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void placeOnScreen();
    void buildNetworkGroup();
    void saveNetworkSettings();

    struct EngineRow {
        GbkText name; // as on the engine's tab, the keys' prefix
        std::chrono::milliseconds defaultPace{0}; // the engine's own, where the file names none
        EngineNetworkSettings read;
        IntegerEdit* pace = nullptr;
        QComboBox* route = nullptr;
    };

    std::string settingsPath_;
    IntegerEdit* segmentLength_;
    IntegerEdit* highlightMinimum_;
    IntegerEdit* lastSegmentMinimum_;
    std::vector<EngineRow> engines_;
    int outerHeight_ = 0;
    GbkText agentRead_;
    QLineEdit* agent_ = nullptr;
};

// Where the settings file is (UTF-8 path): beside the executable when its folder (programFolder)
// can be written, as for a program unpacked into a folder of its own; else, as for a program
// installed under /usr, in userFolder, which is created when missing, so that a save can succeed.
std::string settingsPathIn(const QString& programFolder, const QString& userFolder);
// settingsPathIn(the executable's folder, the user's configuration folder for this program).
std::string defaultSettingsPath();
