#pragma once
// Helpers shared by the engine check tests: a local HTTP server that plays the search engines,
// results pages shaped like theirs, a window that records what a run does to it, and articles
// whose segments are known in advance.

#include "checks/check_run.h"
#include "engines/engine_profile.h"
#include "engines/page_route.h"
#include "config/check_settings.h"
#include "text/codepage.h"

#include "test_support.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using testsupport::LoopbackServer;
using testsupport::refusedPort;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

// Code page 936 bytes of a UTF-8 literal (this source file is UTF-8).
inline GbkText gbk(std::string_view utf8) {
    return utf8ToGbk(utf8);
}

inline std::string fixturePage(const std::string& name) {
    std::ifstream in(std::filesystem::path(PAGE_FIXTURE_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- Articles --------------------------------------------------------------------------------

// 188 distinct Chinese characters (the first two rows of GB2312), so that every segment of a test
// article is different from every other and a fragment is found only in the segment it comes from.
inline constexpr std::string_view CharacterPool =
    "啊阿埃挨哎唉哀皑癌蔼矮艾碍爱隘鞍氨安俺按暗岸胺案肮昂盎凹敖熬翱袄傲奥懊澳芭捌扒叭吧笆八疤巴拔跋靶把耙坝"
    "霸罢爸白柏百摆佰败拜稗斑班搬扳般颁板版扮拌伴瓣半办绊邦帮梆榜膀绑棒磅蚌镑傍谤苞胞包褒剥薄雹保堡饱宝抱报"
    "暴豹鲍爆杯碑悲卑北辈背贝钡倍狈备惫焙被奔苯本笨崩绷甭泵蹦迸逼鼻比鄙笔彼碧蓖蔽毕毙毖币庇痹闭敝弊必辟壁臂"
    "避陛鞭边编贬扁便变卞辨辩辫遍标彪膘表鳖憋别瘪彬斌濒滨宾摈兵冰柄丙秉饼炳";

// `count` characters of the pool from character `first` on (wrapping around), as UTF-8.
inline std::string poolText(int first, int count) {
    constexpr int poolChars = static_cast<int>(CharacterPool.size() / 3);
    std::string out;
    for (int i = 0; i < count; ++i) {
        const int c = (first + i) % poolChars;
        out += CharacterPool.substr(static_cast<std::size_t>(c) * 3, 3);
    }
    return out;
}

// An article of `segments` segments of `length` characters each (the last may be shorter), all
// distinct, in UTF-8 and as the run will see them.
struct TestArticle {
    std::vector<std::string> segments; // UTF-8
    int length = 10;

    TestArticle(int count, int segmentLength, int lastLength = 0) : length(segmentLength) {
        for (int i = 0; i < count; ++i) {
            const int n = (i == count - 1 && lastLength > 0) ? lastLength : segmentLength;
            segments.push_back(poolText(i * segmentLength, n));
        }
    }
    std::string utf8() const {
        std::string out;
        for (const auto& s : segments) {
            out += s;
        }
        return out;
    }
    GbkText text() const { return gbk(utf8()); }
    // The index of the segment a query asks for, -1 when none.
    int indexOf(const std::string& queryUtf8) const {
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (segments[i] == queryUtf8) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

// The first n characters of a UTF-8 text of Chinese characters.
inline std::string leadingChars(const std::string& utf8, int n) {
    return utf8.substr(0, static_cast<std::size_t>(n) * 3);
}

// ---- Results pages ---------------------------------------------------------------------------

// A results page in the engine's shape (UTF-8): one result entry per highlight, the highlight in
// the engine's markup inside a title, and other markup around it (links, spans, a source line, an
// advertisement without highlights). Without highlights, one result that marks nothing.
inline std::string resultsPage(EngineId engine, const std::vector<std::string>& highlights) {
    const bool marksNothing = highlights.empty();
    auto mark = [engine, marksNothing](const std::string& h) -> std::string {
        if (marksNothing) {
            return "无关";
        }
        switch (engine) {
        case EngineId::Baidu:
        case EngineId::So360:
            return "<em>" + h + "</em>";
        case EngineId::Sogou:
            return "<em><!--red_beg-->" + h + "<!--red_end--></em>";
        case EngineId::Google:
            return "<b>" + h + "</b>";
        case EngineId::Bing:
            return "<strong>" + h + "</strong>";
        case EngineId::Weixin:
            return "<em><!--red_beg-->" + h + "<!--red_end--></em>";
        case EngineId::Toutiao:
            return "<em>" + h + "</em>";
        case EngineId::Library: // no page: looked up in the library
            break;
        }
        return h;
    };
    // Each engine's results container: Baidu's #content_left, Sogou's .results, 360's ul.result,
    // Google's #rso, Bing's #b_results, WeChat's ul.news-list, Toutiao's #results.
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>相关网页</title></head><body>\n"
                       "<div id=\"content_left\" class=\"results\">\n";
    page += engine == EngineId::So360     ? "<ul class=\"result\">\n"
            : engine == EngineId::Google  ? "<div id=\"rso\">\n"
            : engine == EngineId::Bing    ? "<ol id=\"b_results\">\n"
            : engine == EngineId::Weixin  ? "<ul class=\"news-list\">\n"
            : engine == EngineId::Toutiao ? "<div id=\"results\">\n"
                                          : "";
    int n = 0;
    for (const std::string& h : marksNothing ? std::vector<std::string>{""} : highlights) {
        ++n;
        const std::string id = std::to_string(n);
        switch (engine) {
        case EngineId::Baidu:
            page += "<div class=\"result c-container new-pmd\" id=\"" + id +
                    "\" tpl=\"www_index\">\n <h3 class=\"t\"><a "
                    "href=\"http://www.baidu.com/link?url=R" +
                    id + "\"><span class=\"tts-b-hl\"><!--s-text-->相关" + mark(h) +
                    "网页<!--/s-text--></span></a></h3>\n <span class=\"summary-text\">来源示例…</span></div>\n";
            break;
        case EngineId::So360:
            page += "<li class=\"res-list\"><h3 class=\"res-title\"><a href=\"https://www.so.com/link?m=E" + id +
                    "\" data-res='{\"tp\":12}'>" + mark(h) +
                    "相关</a></h3>\n <p class=\"res-desc\">来源示例</p></li>\n";
            break;
        case EngineId::Sogou:
            page += "<div class=\"vrwrap\"><h3 class=\"vr-title\"><a target=\"_blank\" href=\"/link?url=S" + id +
                    "\">相关" + mark(h) +
                    "</a></h3>\n <div class=\"fz-mid\">来源示例</div><cite>example.org</cite></div>\n";
            break;
        case EngineId::Google:
            page += "<div class=\"g\"><a href=\"/url?q=https://example.org/" + id +
                    "\"><h3 class=\"LC20lb\">相关网页</h3></a>\n <div class=\"VwiC3b\"><span>来源" + mark(h) +
                    "示例</span></div><cite>example.org</cite></div>\n";
            break;
        case EngineId::Bing:
            page += "<li class=\"b_algo\"><div class=\"b_tpcn\"><a href=\"https://example.org/" + id +
                    "\"><cite>https://example.org</cite></a></div><h2><a href=\"https://example.org/" + id +
                    "\">相关网页</a></h2>\n <div class=\"b_caption\"><p class=\"b_lineclamp2\">来源" + mark(h) +
                    "示例</p></div></li>\n";
            break;
        case EngineId::Weixin:
            page += "<li id=\"sogou_vr_11002601_box_" + id +
                    "\"><div class=\"txt-box\"><h3><a target=\"_blank\" href=\"/link?url=W" + id +
                    "\">相关文章</a></h3>\n <p class=\"txt-info\">来源" + mark(h) +
                    "示例</p><div class=\"s-p\"><span class=\"all-time-y2\">示例公众号</span></div></div></li>\n";
            break;
        case EngineId::Toutiao:
            page += "<div class=\"result-content\" real-index=\"" + id +
                    "\"><a class=\"l-view block l-text font-medium\" href=\"/search/jump?url=https%3A%2F%2Fexample.org%2F" +
                    id + "\">相关文章</a>\n <div class=\"l-paragraph\">来源" + mark(h) +
                    "示例</div><div class=\"l-source-text\">示例头条号</div></div>\n";
            break;
        case EngineId::Library:
            break;
        }
    }
    page += engine == EngineId::So360 || engine == EngineId::Weixin     ? "</ul>\n"
            : engine == EngineId::Google || engine == EngineId::Toutiao ? "</div>\n"
            : engine == EngineId::Bing                                  ? "</ol>\n"
                                                                        : "";
    page += "<div class=\"ad\"><a href=\"http://e.example/ad\">广告</a><span>推广</span></div>\n"
            "<!-- ResultListViewEnd -->\n</div></body></html>\n";
    return page;
}

// ---- The engines on the local server ---------------------------------------------------------

struct EngineQuery {
    std::optional<EngineId> engine; // none for a path that is not an engine's search path
    std::string text;               // the decoded query as UTF-8 (Baidu and Google send GBK)
    int page = 1;                   // 360 Search's pn
    std::string path;
    std::string target;                       // path and query as received
    std::chrono::steady_clock::time_point at; // when the server received it
};

struct Reply {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::string location; // answered as a redirect (status 302 unless status says otherwise)
};

using EngineScript = std::function<Reply(const EngineQuery&)>;

// Serves /s (Baidu's wd, 360 Search's q), /web (Sogou), /weixin (WeChat articles), /search (Toutiao
// with keyword=, Google with ie=, else Bing), and every other path, through one script; records
// every request.
class FakeEngines {
public:
    explicit FakeEngines(EngineScript script)
        : script_(std::move(script)), server_([this](httplib::Server& s) {
              s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
          }) {}

    // The engine's profile pointed at this server.
    EngineProfile profile(EngineId engine) const {
        EngineProfile p = engineProfiles()[static_cast<std::size_t>(engine)];
        p.searchHost = server_.host();
        p.scheme = "http";
        return p;
    }
    std::string host() const { return server_.host(); }
    std::vector<EngineQuery> queries() const {
        std::lock_guard lock(mutex_);
        return queries_;
    }
    std::vector<EngineQuery> queries(EngineId engine) const {
        std::vector<EngineQuery> out;
        for (const auto& q : queries()) {
            if (q.engine == engine) {
                out.push_back(q);
            }
        }
        return out;
    }

private:
    void answer(const httplib::Request& req, httplib::Response& res) {
        EngineQuery query;
        query.at = std::chrono::steady_clock::now();
        query.path = req.path;
        query.target = req.target;
        auto param = [&req](const char* name) {
            return req.get_param_value(name);
        };
        if (req.path == "/s" && req.has_param("wd")) {
            query.engine = EngineId::Baidu;
            query.text = gbkToUtf8(param("wd"));
        } else if (req.path == "/s" && req.has_param("q")) {
            query.engine = EngineId::So360;
            query.text = param("q");
            query.page = std::atoi(param("pn").c_str());
        } else if (req.path == "/web") {
            query.engine = EngineId::Sogou;
            query.text = param("query");
        } else if (req.path == "/weixin") {
            query.engine = EngineId::Weixin;
            query.text = param("query");
        } else if (req.path == "/search" && req.has_param("keyword")) {
            query.engine = EngineId::Toutiao;
            query.text = param("keyword");
        } else if (req.path == "/search" && req.has_param("ie")) {
            query.engine = EngineId::Google;
            query.text = gbkToUtf8(param("q"));
        } else if (req.path == "/search") {
            query.engine = EngineId::Bing;
            query.text = param("q");
        }
        {
            std::lock_guard lock(mutex_);
            queries_.push_back(query);
        }
        const Reply reply = script_(query);
        if (!reply.location.empty()) {
            res.status = reply.status == 200 ? 302 : reply.status;
            res.set_header("Location", reply.location);
        } else {
            res.status = reply.status;
        }
        if (!reply.body.empty() || reply.location.empty()) {
            res.set_content(reply.body, reply.contentType.c_str());
        }
    }

    EngineScript script_;
    mutable std::mutex mutex_;
    std::vector<EngineQuery> queries_;
    LoopbackServer server_; // last: stopped before the script and the log go away
};

// ---- A front end that records -------------------------------------------------------------

struct GridRow {
    std::map<int, GbkText> cells; // column -> text; a number is kept as its decimal text
    std::map<int, unsigned> colours;
    bool onlyNumberAndText() const { return cells.size() == 2 && cells.count(0) && cells.count(1); }
};

// Colours of the rows as the window draws them (COLORREF 0x00BBGGRR).
inline constexpr unsigned AddressColour = 0xFF0000;   // blue
inline constexpr unsigned UncheckedColour = 0x808080; // grey

// Records what a run reports and asks; keeps the rows as the window's grid shows them (编号, 文本,
// then 飘红 and a blue 搜索 for a counted page, "未查" in grey and the address for an unchecked
// segment, nothing more for a page without highlights). Answers questions from a script (OK when
// the script has run out). Thread-safe.
class FakeWindow : public RunObserver, public RunQuestions {
public:
    explicit FakeWindow(GbkText article = {}) : article_(std::move(article)) {}

    const GbkText& article() const { return article_; }

    // Answers to the questions, in order; OK once they run out.
    void answerWith(std::vector<bool> answers) {
        std::lock_guard lock(mutex_);
        answers_ = std::move(answers);
    }
    // Answers that a front end with a browser could give (TryAgain after a passed challenge), in
    // order; once they run out, the answers of answerWith apply.
    void answerWithChoices(std::vector<QuestionAnswer> choices) {
        std::lock_guard lock(mutex_);
        choices_ = std::move(choices);
    }
    // Called with each question before it is answered (e.g. to hold a run inside it).
    void onQuestion(std::function<void(const GbkText& title)> hook) {
        std::lock_guard lock(mutex_);
        questionHook_ = std::move(hook);
    }

    void runStarted(int articleChars, int segmentTotal) override {
        std::lock_guard lock(mutex_);
        charCount_ = articleChars;
        segmentTotal_ = segmentTotal;
        rows_.clear();
        log_.push_back("runStarted");
    }
    void segmentStarted(int row, const GbkText& text) override {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(row, static_cast<int>(rows_.size()) + 1) << "rows are appended at the end";
        rows_.push_back(GridRow{{{0, intToText(row)}, {1, text}}, {}});
        log_.push_back("segmentStarted");
    }
    void segmentFinished(const SegmentResult& result) override {
        std::lock_guard lock(mutex_);
        results_.push_back(result);
        log_.push_back("segmentFinished");
        if (result.row != static_cast<int>(rows_.size())) {
            ADD_FAILURE() << "segment " << result.row << " finished while row " << rows_.size() << " is current";
            return;
        }
        GridRow& row = rows_.back();
        switch (result.state) {
        case SegmentState::Hits:
            row.cells[2] = intToText(result.hits);
            row.cells[3] = result.queryAddress;
            row.colours[3] = AddressColour;
            break;
        case SegmentState::Unchecked:
            row.cells[2] = utf8ToGbk("未查");
            row.colours[2] = UncheckedColour;
            row.cells[3] = result.queryAddress;
            row.colours[3] = AddressColour;
            break;
        case SegmentState::NoHighlight:
            break;
        }
    }
    void runFinished(const RunSummary& summary) override {
        std::lock_guard lock(mutex_);
        summary_ = summary;
        ++finishedCount_;
        log_.push_back("runFinished");
    }

    void pauseStarted(std::chrono::milliseconds length) override {
        std::lock_guard lock(mutex_);
        pauses_.push_back(length);
    }

    void showMessage(const GbkText& text, const GbkText& title) override {
        std::lock_guard lock(mutex_);
        messages_.push_back({text, title});
        log_.push_back("showMessage");
    }
    bool ask(const RunQuestion& question) override {
        std::function<void(const GbkText&)> hook;
        {
            std::lock_guard lock(mutex_);
            asked_.push_back(question);
            hook = questionHook_;
        }
        if (hook) {
            hook(question.title);
        }
        std::lock_guard lock(mutex_);
        const std::size_t index = asked_.size() - 1;
        const bool ok = index < answers_.size() ? answers_[index] : true;
        log_.push_back(ok ? "answer OK" : "answer Cancel");
        return ok;
    }
    QuestionAnswer answer(const RunQuestion& question) override {
        {
            std::lock_guard lock(mutex_);
            if (asked_.size() < choices_.size()) {
                const QuestionAnswer choice = choices_[asked_.size()];
                asked_.push_back(question);
                log_.push_back("answer choice");
                return choice;
            }
        }
        return ask(question) ? QuestionAnswer::GoOn : QuestionAnswer::Stop;
    }
    void openAddress(const GbkText& address) override {
        std::lock_guard lock(mutex_);
        opened_.push_back(address);
        log_.push_back("openAddress");
    }

    // What was recorded.
    std::vector<GridRow> rows() const {
        std::lock_guard lock(mutex_);
        return rows_;
    }
    std::vector<SegmentResult> results() const {
        std::lock_guard lock(mutex_);
        return results_;
    }
    RunSummary summary() const {
        std::lock_guard lock(mutex_);
        return summary_;
    }
    int finishedCount() const {
        std::lock_guard lock(mutex_);
        return finishedCount_;
    }
    // The value label's caption and tooltip as the window shows them.
    GbkText value() const { return valueLabelText(summary()); }
    GbkText hint() const { return valueLabelHint(summary()); }
    std::optional<int> charCount() const {
        std::lock_guard lock(mutex_);
        return charCount_;
    }
    // Text and title of each question.
    std::vector<std::pair<GbkText, GbkText>> questions() const {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<GbkText, GbkText>> out;
        for (const RunQuestion& q : asked_) {
            out.emplace_back(q.text, q.title);
        }
        return out;
    }
    std::vector<RunQuestion> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    std::vector<std::pair<GbkText, GbkText>> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<GbkText> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    // The pauses the run said it began, in order.
    std::vector<std::chrono::milliseconds> pauses() const {
        std::lock_guard lock(mutex_);
        return pauses_;
    }
    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }

private:
    mutable std::mutex mutex_;
    GbkText article_;
    std::vector<bool> answers_;
    std::vector<QuestionAnswer> choices_;
    std::function<void(const GbkText&)> questionHook_;
    std::vector<GridRow> rows_;
    std::vector<SegmentResult> results_;
    RunSummary summary_;
    int finishedCount_ = 0;
    std::optional<int> charCount_;
    int segmentTotal_ = 0;
    std::vector<std::pair<GbkText, GbkText>> messages_;
    std::vector<RunQuestion> asked_;
    std::vector<GbkText> opened_;
    std::vector<std::chrono::milliseconds> pauses_;
    std::vector<std::string> log_;
};

// One run of the profile over the window's article through the profile's standard route, with a
// short pause before a network failure is tried again.
inline RunSummary runWith(const EngineProfile& profile, FakeWindow& window, std::optional<int> segmentLength = 10,
                          const std::string& settingsPath = {}, std::stop_token stop = {}, CheckRunInput input = {}) {
    input.article = window.article();
    input.settingsPath = settingsPath;
    input.segmentLength = segmentLength;
    input.retryPause = std::chrono::milliseconds(50);
    const auto route = standardRoute(profile);
    const RunSummary summary = checkRun(profile, input, *route, window, window, std::move(stop));
    EXPECT_EQ(window.finishedCount(), 1) << "runFinished comes once";
    return summary;
}

// A settings file in the folder whose 段落字数 line holds value (code page 936, CR LF); its path.
// Earlier readings are not reused (复用天数=0): a history that outlives a test would answer its
// segments from another test's server that had the same port.
inline std::string settingsWithSegmentLength(const ScratchDir& dir, const std::string& valueUtf8) {
    const auto file = dir.path() / SettingsFileName;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << gbk("[原创检测配置]\r\n段落字数=" + valueUtf8 + "\r\n飘红检测数=12\r\n最后段字数=5\r\n复用天数=0\r\n");
    return file.string();
}
