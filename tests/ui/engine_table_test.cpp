// The windows built from a table of engines: the standard table's five and a test table with a
// sixth engine each get a tick, a caption and value, a tab with its grid, a row in the settings
// window's 网络 and a column in the batch window, laid out whole; the ticks are remembered.

#include "gui_test_support.h"

#include "config/settings_file.h"
#include "text/codepage.h"
#include "ui/batch_window.h"
#include "ui/fitting_label.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/result_grid.h"
#include "ui/settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// The standard table and a sixth engine, shaped like Baidu but its own in every name.
EngineTable sixEngines() {
    EngineTable table = engineProfiles();
    EngineProfile sixth = table.front();
    sixth.key = "sixth";
    sixth.tabText = utf8ToGbk("第六");
    sixth.captions = {.checkBox = "查第六",
                      .value = "第六原创度",
                      .checkBoxName = "选择框_查第六",
                      .valueCaptionName = "标签8",
                      .valueLabelName = "标签_原创值第六",
                      .gridName = "高级表格_原创度第六",
                      .batchCheckBoxName = "选择框_批量第六"};
    sixth.searchHost = "127.0.0.1:9";
    sixth.scheme = "http";
    table.push_back(sixth);
    return table;
}

} // namespace

class EngineTableTest : public QObject {
    Q_OBJECT
private slots:
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }
    void cleanup() {
        window_.reset();
        dir_.reset();
    }
    void everyEngineLaidOutWhole_data();
    void everyEngineLaidOutWhole();
    void sixthEngineEverywhere();
    void ticksRemembered();
    void settingsRowsForWebEnginesOnly();

private:
    std::string settingsPath() const { return QDir(dir_->path()).filePath(QStringLiteral("配置.ini")).toStdString(); }
    MainWindow* makeWindow(EngineTable table) {
        MainWindowOptions options;
        options.profiles = std::move(table);
        options.settingsPath = settingsPath();
        options.advertAddress = QStringLiteral("about:blank");
        options.opener = [](const QString&) {};
        window_ = std::make_unique<MainWindow>(std::move(options));
        return window_.get();
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<MainWindow> window_;
};

void EngineTableTest::everyEngineLaidOutWhole_data() {
    QTest::addColumn<bool>("sixth");
    QTest::newRow("the standard table") << false;
    QTest::newRow("a sixth engine") << true;
}

// Each engine's caption shows whole, its value label holds a value whole (readable at 11 pixels or
// more for the standard table), and no two of the row's controls overlap; the ticks stand in one row
// inside the window, apart.
void EngineTableTest::everyEngineLaidOutWhole() {
    QFETCH(bool, sixth);
    const EngineTable table = sixth ? sixEngines() : engineProfiles();
    MainWindow* window = makeWindow(table);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->resize(976, 674); // the design's width
    std::vector<QRect> taken = {window->findChild<QLabel*>(QString::fromUtf8(CharCountLabel))->geometry()};
    std::vector<QRect> ticks;
    for (const EngineProfile& profile : table) {
        auto* caption = window->findChild<QLabel*>(QString::fromUtf8(profile.captions.valueCaptionName));
        auto* value = window->findChild<FittingLabel*>(QString::fromUtf8(profile.captions.valueLabelName));
        auto* tick = window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName));
        QVERIFY2(caption && value && tick, profile.key.c_str());
        QCOMPARE(caption->text().remove(QLatin1Char('\n')), QString::fromUtf8(profile.captions.value));
        QCOMPARE(tick->text(), QString::fromUtf8(profile.captions.checkBox));
        // Whole: each of its lines (one, or two when the slot is narrow) within its box.
        const QStringList lines = caption->text().split(QLatin1Char('\n'));
        QVERIFY(lines.size() <= 2);
        for (const QString& line : lines)
            QVERIFY(textExtent(caption->font(), line) <= caption->contentsRect().width());
        QVERIFY(QFontMetrics(caption->font()).lineSpacing() * lines.size() <= caption->contentsRect().height());
        for (const QString& text : {QStringLiteral("66.67%*"), QStringLiteral("100%")}) {
            value->setText(text);
            QVERIFY(textExtent(value->shownFont(), text) <= value->textArea().width());
            // Five engines keep a readable value at the design's width; more draw it smaller, whole.
            QVERIFY2(value->shownFont().pixelSize() >= (sixth ? MinimumFittedPixelSize + 1 : 11), qPrintable(text));
        }
        for (const QRect& other : taken) {
            QVERIFY(!other.intersects(caption->geometry()));
            QVERIFY(!other.intersects(value->geometry()));
        }
        taken.push_back(caption->geometry());
        taken.push_back(value->geometry());
        QVERIFY(window->rect().contains(value->geometry()));
        QVERIFY(tick->width() >= tick->sizeHint().width());
        QCOMPARE(tick->y(), ticks.empty() ? tick->y() : ticks.front().y());
        for (const QRect& other : ticks)
            QVERIFY(!other.intersects(tick->geometry()));
        ticks.push_back(tick->geometry());
        QVERIFY(window->rect().contains(tick->geometry()));
    }
}

// A sixth engine of a test table appears wherever an engine does, without a line of the windows
// naming it.
void EngineTableTest::sixthEngineEverywhere() {
    const EngineTable table = sixEngines();
    MainWindow* window = makeWindow(table);
    auto* tick = window->findChild<QCheckBox*>(QStringLiteral("选择框_查第六"));
    QVERIFY(tick && tick->isChecked());
    QVERIFY(window->label(QStringLiteral("标签_原创值第六")));
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("选择夹1"));
    QCOMPARE(tabs->count(), static_cast<int>(table.size()) + 1); // and 来源
    QCOMPARE(tabs->tabText(5), QStringLiteral("第六"));
    ResultGrid* grid = window->grid(QStringLiteral("高级表格_原创度第六"));
    QVERIFY(grid);
    QVERIFY(tabs->widget(5)->isAncestorOf(grid));

    SettingsWindow settings(settingsPath(), nullptr, table);
    auto* group = settings.findChild<QGroupBox*>(QStringLiteral("分组框_网络"));
    auto* pace = settings.findChild<QWidget*>(QStringLiteral("编辑框_第六间隔"));
    auto* route = settings.findChild<QComboBox*>(QStringLiteral("组合框_第六路线"));
    QVERIFY(group && pace && route);
    QVERIFY(group->rect().contains(pace->geometry()));
    QVERIFY(group->rect().contains(route->geometry()));
    QVERIFY(settings.rect().contains(group->geometry()));
    auto* agent = settings.findChild<QWidget*>(QStringLiteral("编辑框_浏览器标识"));
    QVERIFY(agent->geometry().top() > route->geometry().bottom());

    BatchWindowOptions batchOptions;
    batchOptions.profiles = table;
    BatchWindow batch(std::move(batchOptions));
    QVERIFY(batch.findChild<QCheckBox*>(QStringLiteral("选择框_批量第六")));
    auto* columns = batch.findChild<QTableWidget*>(QStringLiteral("表格_批量"));
    QCOMPARE(columns->horizontalHeaderItem(BatchEngineColumn + 5)->text(), QStringLiteral("第六"));
    QCOMPARE(columns->horizontalHeaderItem(batch.stateColumn())->text(), QStringLiteral("状态"));
}

// A first start ticks every engine; an engine unticked stays so at the next start, and the rest of
// the settings file is left as it was.
void EngineTableTest::ticksRemembered() {
    QVERIFY(writeSetting(settingsPath(), utf8ToGbk("段落字数"), "30"));
    MainWindow* window = makeWindow(engineProfiles());
    for (const EngineProfile& profile : engineProfiles())
        QVERIFY(window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))->isChecked());
    window->findChild<QCheckBox*>(QStringLiteral("选择框_查谷歌"))->setChecked(false);
    window->findChild<QCheckBox*>(QStringLiteral("选择框_查360"))->setChecked(false);
    window->findChild<QCheckBox*>(QStringLiteral("选择框_查360"))->setChecked(true);

    window = makeWindow(engineProfiles());
    for (const EngineProfile& profile : engineProfiles()) {
        QCOMPARE(window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))->isChecked(),
                 profile.key != "google");
    }
    QCOMPARE(readSetting(settingsPath(), utf8ToGbk("段落字数"), ""), GbkText("30"));
    QCOMPARE(readSetting(settingsPath(), MainWindow::untickedEnginesKey(), ""), GbkText("google"));

    // A hand edit's blanks after the commas untick each engine named.
    QVERIFY(writeSetting(settingsPath(), MainWindow::untickedEnginesKey(), "baidu, google ,360"));
    window = makeWindow(engineProfiles());
    for (const EngineProfile& profile : engineProfiles()) {
        QCOMPARE(window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))->isChecked(),
                 profile.key != "baidu" && profile.key != "google" && profile.key != "360");
    }

    // Every engine unticked is remembered too.
    for (QCheckBox* box : window->findChildren<QCheckBox*>())
        box->setChecked(false);
    window = makeWindow(engineProfiles());
    for (const EngineProfile& profile : engineProfiles())
        QVERIFY(!window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))->isChecked());
}

// The library of articles sends no query: the settings window has no pace or route for it, and is
// as high as the web engines' rows need.
void EngineTableTest::settingsRowsForWebEnginesOnly() {
    SettingsWindow settings(settingsPath(), nullptr, allEngineProfiles());
    for (const EngineProfile& profile : engineProfiles())
        QVERIFY(settings.findChild<QComboBox*>(QStringLiteral("组合框_%1路线").arg(fromGbk(profile.tabText))));
    QVERIFY(!settings.findChild<QWidget*>(QStringLiteral("编辑框_本地库间隔")));
    QVERIFY(!settings.findChild<QComboBox*>(QStringLiteral("组合框_本地库路线")));
    QCOMPARE(settings.height(), SettingsWindow::outerHeight(engineProfiles().size()));
}

GUI_TEST_MAIN(EngineTableTest)
#include "engine_table_test.moc"
