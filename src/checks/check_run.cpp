#include "checks/check_run.h"

#include "engines/kept_pages.h"
#include "checks/sources.h"
#include "config/check_settings.h"
#include "text/article.h"
#include "text/codepage.h"
#include "text/segmenter.h"

#include <algorithm>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <random>
#include <utility>

namespace {

// The settings' default 段落字数, which is also the longest segment a run sends.
constexpr int DefaultSegmentLength = CheckSettings{}.segmentLength;

} // namespace

int effectiveSegmentLength(int configured) {
    if (configured <= 0) {
        return DefaultSegmentLength;
    }
    return std::min(configured, DefaultSegmentLength);
}

TextList articleSegments(const GbkText& prepared, int segmentLength) {
    return splitSegments(segmentText(prepared, 2 * effectiveSegmentLength(segmentLength)));
}

GbkText scoreGrade(int percent) {
    if (percent < 60) {
        return utf8ToGbk("别灰心额，还需努力");
    }
    if (percent < 80) {
        return utf8ToGbk("已经合格，有待提升");
    }
    if (percent < 90) {
        return utf8ToGbk("百尺竿头，更进一步");
    }
    if (percent < 99) {
        return utf8ToGbk("非常不错，挑战满分");
    }
    return utf8ToGbk("你乃神人，此文原创");
}

namespace {

double roundedShare(int originalCount, int segmentTotal) {
    const int original = std::clamp(originalCount, 0, segmentTotal);
    return roundTo(static_cast<double>(original) / static_cast<double>(segmentTotal), 4);
}

} // namespace

GbkText scoreCaption(int originalCount, int segmentTotal) {
    if (segmentTotal <= 0) {
        return {};
    }
    return realToText(roundedShare(originalCount, segmentTotal) * 100.0) + "%";
}

int scorePercent(int originalCount, int segmentTotal) {
    if (segmentTotal <= 0) {
        return 0;
    }
    return realToInt(roundedShare(originalCount, segmentTotal) * 100.0);
}

GbkText valueLabelText(const RunSummary& summary) {
    if (summary.caption.empty()) {
        return {};
    }
    return summary.checkedCount < summary.segmentTotal ? summary.caption + "*" : summary.caption;
}

GbkText valueLabelHint(const RunSummary& summary) {
    if (summary.caption.empty()) {
        return {};
    }
    GbkText hint = summary.grade;
    const int unchecked = summary.segmentTotal - summary.checkedCount;
    if (unchecked > 0) {
        hint += utf8ToGbk("\n已查 ") + intToText(summary.checkedCount) + "/" + intToText(summary.segmentTotal) +
                utf8ToGbk(" 段，") + intToText(unchecked) + utf8ToGbk(" 段未能查询");
    }
    if (summary.rewordedCount > 0) {
        hint += utf8ToGbk("\n改写后 ") + summary.rewordedCaption + utf8ToGbk("：") + intToText(summary.rewordedCount) +
                utf8ToGbk(" 段为改写（洗稿）");
    }
    return hint;
}

GbkText failureDescription(FetchFailure failure) {
    switch (failure) {
    case FetchFailure::None:
        return {};
    case FetchFailure::HostNotFound:
        return utf8ToGbk("找不到服务器地址（域名无法解析），请检查网络连接");
    case FetchFailure::ConnectFailed:
        return utf8ToGbk("无法连接到服务器，或连接中途断开");
    case FetchFailure::TimedOut:
        return utf8ToGbk("服务器没有及时响应");
    case FetchFailure::TooLarge:
        return utf8ToGbk("服务器返回的网页过大");
    case FetchFailure::Stopped:
        return utf8ToGbk("查询已停止");
    case FetchFailure::Undecodable:
        return utf8ToGbk("服务器返回的网页无法按其编码读取");
    case FetchFailure::Refused:
        return utf8ToGbk("搜索引擎拒绝了查询（验证码或访问限制）");
    case FetchFailure::EmptyPage:
        return utf8ToGbk("搜索引擎返回了空白网页");
    case FetchFailure::Unrecognised:
        return utf8ToGbk("页面无法识别");
    case FetchFailure::Suspended:
        return utf8ToGbk("搜索引擎连续拒绝查询，本引擎已暂停，这一段没有查询");
    case FetchFailure::Library:
        return utf8ToGbk("本地库无法使用");
    }
    return {};
}

GbkText suspendedMessage(const EngineProfile& profile) {
    return profile.tabText + utf8ToGbk("连续拒绝查询，已暂停本引擎；其余段落未查");
}

RunQuestion networkFailureQuestion(const EngineProfile& profile, FetchFailure failure, const std::string& keptPage) {
    RunQuestion question;
    question.kind = RunQuestion::Kind::NetworkFailure;
    question.failure = failure;
    question.keptPage = keptPage;
    question.title = profile.tabText + utf8ToGbk("网络错误");
    question.text = profile.tabText + utf8ToGbk("的搜索结果无法获取：") + failureDescription(failure) + utf8ToGbk("。");
    if (!keptPage.empty()) {
        question.text += utf8ToGbk("\r\n\r\n网页已保存在 ") + utf8ToGbk(keptPage);
    }
    question.text += utf8ToGbk("\r\n\r\n点击 确定，跳过这一段，继续查询\r\n\r\n点击 取消，结束") + profile.tabText +
                     utf8ToGbk("的本次查询");
    return question;
}

namespace {

// Waits for `pause` or until a stop is requested; false on a stop.
bool pauseUnlessStopped(std::chrono::milliseconds pause, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, pause, [] { return false; });
    return !stop.stop_requested();
}

// The pauses between one engine's queries: the configured pace with up to 30% more at random, and
// the back-off after refusals. Each pause is reported to the observer before it begins.
class Pacer {
public:
    Pacer(const CheckRunInput& input, RunObserver& observer)
        : pace_(input.pace), current_(input.pace), minimum_(input.minimumBackOff),
          maximum_(input.maximumBackOff.count() <= 0 ? input.maximumBackOff
                                                     : std::max(input.minimumBackOff, input.maximumBackOff)),
          observer_(observer), random_(std::random_device{}()) {}

    // Before a query; false when a stop ended the pause. The run's first query goes at once.
    bool waitBeforeQuery(const std::stop_token& stop) {
        if (first_) {
            first_ = false;
            return !stop.stop_requested();
        }
        if (current_.count() <= 0) {
            return !stop.stop_requested();
        }
        std::uniform_int_distribution<long long> extra(0, current_.count() * 3 / 10);
        return pause(current_ + owed() + std::chrono::milliseconds(extra(random_)), stop);
    }
    // A fetch sent `requests` to the engine (a browser's page may send several): each beyond the
    // first is a query the next pause makes room for.
    void sent(int requests) { extraRequests_ += std::max(0, requests - 1); }
    // The pause owed for the extra requests so far, which it settles.
    std::chrono::milliseconds owed() {
        return current_ * std::exchange(extraRequests_, 0);
    }
    // Waits `length` unless stopped first; false on a stop.
    bool pause(std::chrono::milliseconds length, const std::stop_token& stop) {
        if (length.count() > 0 && !stop.stop_requested()) {
            observer_.pauseStarted(length);
        }
        return pauseUnlessStopped(length, stop);
    }
    // The engine refused a query and the user went on (or passed its challenge): slow down.
    void refused() {
        if (maximum_.count() > 0) {
            current_ = std::clamp(current_ * 2, minimum_, maximum_);
        }
        calmSegments_ = 0;
        ++refusalsInRow_;
    }
    // A page came back.
    void pageHad() { refusalsInRow_ = 0; }
    // So many refusals in a row, the back-off notwithstanding, that asking on is of no use.
    bool suspended() const { return refusalsInRow_ >= SuspendAfterRefusals; }
    // A segment finished without a refusal; after enough of them the pace is the configured one.
    void calmSegment() {
        if (current_ != pace_ && ++calmSegments_ >= BackOffSegments) {
            current_ = pace_;
        }
    }

private:
    std::chrono::milliseconds pace_;
    std::chrono::milliseconds current_;
    std::chrono::milliseconds minimum_;
    std::chrono::milliseconds maximum_;
    RunObserver& observer_;
    int calmSegments_ = 0;
    int refusalsInRow_ = 0;
    bool first_ = true;
    int extraRequests_ = 0;
    std::mt19937_64 random_;
};

// A page, tried once more after a pause when the network failed.
PageText fetchWithRetry(const EngineProfile& profile, const GbkText& address, PageRoute& route,
                        const CheckRunInput& input, Pacer& pacer, const std::stop_token& stop) {
    if (!pacer.waitBeforeQuery(stop)) {
        PageText stopped;
        stopped.failure = FetchFailure::Stopped;
        return stopped;
    }
    PageText page = route.read(profile, route.fetch(profile, address, stop));
    pacer.sent(page.requests);
    // At most one retry: a segment costs the engine two fetches however its pages behave.
    if (isNetworkFailure(page.failure) && !stop.stop_requested()) {
        if (!pacer.pause(std::max(input.retryPause, pacer.owed()), stop)) {
            PageText stopped;
            stopped.failure = FetchFailure::Stopped;
            return stopped;
        }
        page = route.read(profile, route.fetch(profile, address, stop));
        pacer.sent(page.requests);
    }
    return page;
}

struct SegmentPage {
    bool had = false;                          // at least one page could be read
    bool resultsPage = false;                  // one of them showed the results container
    TextList highlights;                       // the pages' highlights joined
    std::vector<SearchResult> results;         // the pages' results joined
    GbkText queryAddress;                      // address of the last page fetched
    FetchFailure failure = FetchFailure::None; // why there is no page text
    StopReason stop = StopReason::None;        // the run ends here when set
    bool refused = false;                      // the engine refused one of the segment's queries
    bool suspended = false;                    // a refusal too many: the run goes no further
    bool missed = false;                       // one of its pages could not be had
};

// The segment's pages fetched, converted and joined. While nothing could be had, a failed page
// asks the user: the engine's block message for a refusal or an empty page, the network question
// otherwise (after one more try). Cancel ends the run (first opening the address where the profile says openOnCancel); a challenge
// passed fetches the same page again.
SegmentPage loadSegmentPage(const EngineProfile& profile, const GbkText& segment, int row, PageRoute& route,
                            RunQuestions& questions, const CheckRunInput& input, Pacer& pacer,
                            const std::stop_token& stop) {
    SegmentPage result;
    const int pages = std::max(1, profile.pagesPerSegment);
    for (int n = 1; n <= pages; ++n) {
        result.queryAddress = buildQueryAddress(profile, segment, n);
        const PageText page = fetchWithRetry(profile, result.queryAddress, route, input, pacer, stop);
        if (stop.stop_requested() || page.failure == FetchFailure::Stopped) {
            result.stop = StopReason::User;
            result.failure = FetchFailure::Stopped;
            return result;
        }
        if (page.failure == FetchFailure::None) {
            pacer.pageHad();
            result.had = true;
            result.resultsPage = result.resultsPage || page.kind == PageKind::Results;
            result.highlights.insert(result.highlights.end(), page.highlights.begin(), page.highlights.end());
            result.results.insert(result.results.end(), page.results.begin(), page.results.end());
            continue;
        }
        result.missed = true;
        if (page.failure == FetchFailure::Refused) {
            result.refused = true;
            pacer.refused();
            if (pacer.suspended()) {
                result.failure = page.failure;
                result.suspended = true;
                break;
            }
        }
        if (result.had) {
            // An earlier page of the segment was had: it stands (an engine of several pages per segment).
            continue;
        }
        result.failure = page.failure;
        const bool network = isNetworkFailure(page.failure);
        RunQuestion question;
        if (network) {
            const std::string kept = page.failure == FetchFailure::Unrecognised
                                         ? keepUnrecognisedPage(input.keptPagesFolder, profile.key, page.body)
                                         : std::string();
            question = networkFailureQuestion(profile, page.failure, kept);
        } else {
            question.kind = RunQuestion::Kind::Blocked;
            question.text = profile.blockMessage;
            question.title = profile.blockTitle;
            question.failure = page.failure;
        }
        question.row = row;
        question.queryAddress = result.queryAddress;
        question.refusedAddress = page.finalAddress;
        const QuestionAnswer answer = questions.answer(question);
        if (stop.stop_requested()) {
            result.stop = StopReason::User;
            return result;
        }
        if (answer == QuestionAnswer::TryAgain) {
            --n; // the same page once more, with what the challenge gave
            continue;
        }
        if (answer == QuestionAnswer::Stop) {
            if (!network && profile.openOnCancel) {
                questions.openAddress(result.queryAddress);
            }
            result.stop = network ? StopReason::Network : StopReason::Refused;
            return result;
        }
    }
    if (result.had) {
        result.failure = FetchFailure::None;
    }
    if (!result.refused) {
        pacer.calmSegment();
    }
    return result;
}

// The segment looked up by the route's own search (a store of articles): no address, no pace,
// no refusal. A failure of the search (a damaged store, a server down, an empty store) would
// come back for every segment: the user hears its words once and the run ends as at a network
// failure.
SegmentPage searchSegment(const EngineProfile& profile, const GbkText& segment, const GbkText& article,
                          PageRoute& route, RunQuestions& questions, const std::stop_token& stop) {
    SegmentPage result;
    const PageText page = route.search(profile, segment, article, stop);
    if (stop.stop_requested() || page.failure == FetchFailure::Stopped) {
        result.stop = StopReason::User;
        result.failure = FetchFailure::Stopped;
        return result;
    }
    if (page.failure != FetchFailure::None) {
        result.failure = page.failure;
        const GbkText words = page.problem.empty() ? profile.tabText + utf8ToGbk("无法使用") : utf8ToGbk(page.problem);
        questions.showMessage(words, profile.tabText);
        result.stop = StopReason::Network;
        return result;
    }
    result.had = true;
    result.resultsPage = page.kind == PageKind::Results;
    result.highlights = page.highlights;
    result.results = page.results;
    return result;
}

// A checked segment counted into the value: the same whether its reading is fresh or earlier.
void countSegment(const SegmentResult& result, RunSummary& summary) {
    if (result.state == SegmentState::Unchecked) {
        return;
    }
    ++summary.checkedCount;
    if (result.state == SegmentState::Hits && result.hits == 0) {
        ++summary.originalCount;
        summary.rewordedCount += result.reworded ? 1 : 0;
    }
}

// An earlier reading of the segment that stands for a query, marked reused; only a checked one.
std::optional<SegmentResult> earlierReading(const EngineProfile& profile, const CheckRunInput& input,
                                            const GbkText& segment) {
    if (!input.earlier || profile.fetchRoute == FetchRoute::SegmentSearch) {
        return std::nullopt;
    }
    std::optional<SegmentResult> reading = input.earlier->reading(profile, segment);
    if (!reading || reading->state == SegmentState::Unchecked || reading->partial) {
        return std::nullopt;
    }
    reading->reused = true;
    reading->failure = FetchFailure::None;
    return reading;
}

RunSummary performRun(const EngineProfile& profile, const CheckRunInput& input, PageRoute& route, RunObserver& observer,
                      RunQuestions& questions, const std::stop_token& stop) {
    RunSummary summary;
    if (input.article.empty()) {
        questions.showMessage(utf8ToGbk("请拷贝待检测文章"), utf8ToGbk("提示"));
        summary.outcome = RunOutcome::EmptyArticle;
        return summary;
    }

    const int configuredLength =
        input.segmentLength ? *input.segmentLength : readCheckSettings(input.settingsPath).segmentLength;
    const GbkText prepared =
        prepareArticle(input.setAside.empty() ? input.article : blankSetAside(input.article, input.setAside));
    const TextList segments = articleSegments(prepared, configuredLength);
    summary.segmentTotal = static_cast<int>(segments.size());
    observer.runStarted(articleCharCount(prepared), summary.segmentTotal);
    if (segments.empty()) {
        // 0 of 0 has no value.
        summary.outcome = RunOutcome::NoText;
        return summary;
    }

    Pacer pacer(input, observer);
    int row = 0;
    for (const GbkText& segment : segments) {
        ++row;
        observer.segmentStarted(row, segment);
        if (summary.suspended) {
            SegmentResult result;
            result.row = row;
            result.text = segment;
            result.queryAddress = buildQueryAddress(profile, segment, 1);
            result.failure = FetchFailure::Suspended;
            observer.segmentFinished(result);
            continue;
        }
        if (std::optional<SegmentResult> earlier = earlierReading(profile, input, segment)) {
            earlier->row = row;
            earlier->text = segment;
            countSegment(*earlier, summary);
            observer.segmentFinished(*earlier);
            continue;
        }
        SegmentPage page = profile.fetchRoute == FetchRoute::SegmentSearch
                               ? searchSegment(profile, segment, prepared, route, questions, stop)
                               : loadSegmentPage(profile, segment, row, route, questions, input, pacer, stop);
        if (page.stop != StopReason::None) {
            summary.outcome = RunOutcome::Stopped;
            summary.stopReason = page.stop;
            summary.stopFailure = page.failure;
            return summary;
        }
        SegmentResult result;
        result.row = row;
        result.text = segment;
        result.queryAddress = page.queryAddress;
        if (page.failure != FetchFailure::None) {
            // No page: the segment says nothing about the article and stays out of the value.
            result.state = SegmentState::Unchecked;
            result.failure = page.failure;
        } else {
            // Where the engine marks nothing, what its results share with the segment is found.
            addFoundPassages(profile, segment, page.results, page.highlights);
            // A results page without any highlight counts by the engine's rule; the engine's own
            // "no results" page says that nothing repeats the segment.
            if (page.highlights.empty() && page.resultsPage && !profile.countPageWithoutHighlight) {
                result.state = SegmentState::NoHighlight;
            } else {
                result.state = SegmentState::Hits;
                result.hits = countHits(segment, page.highlights);
                result.sources = segmentSources(segment, page.results);
                if (result.hits == 0) {
                    result.reworded = findRewording(segment, page.results);
                }
            }
            result.readAt = input.now ? input.now() : static_cast<std::int64_t>(std::time(nullptr));
            result.partial = page.missed;
            countSegment(result, summary);
        }
        observer.segmentFinished(result);
        summary.suspended = page.suspended;
    }
    if (summary.suspended) {
        questions.showMessage(suspendedMessage(profile), profile.tabText);
    }

    if (summary.checkedCount == 0) {
        summary.outcome = RunOutcome::Unchecked;
        return summary;
    }
    summary.outcome = RunOutcome::Scored;
    summary.caption = scoreCaption(summary.originalCount, summary.checkedCount);
    summary.grade = scoreGrade(scorePercent(summary.originalCount, summary.checkedCount));
    summary.rewordedCaption = scoreCaption(summary.originalCount - summary.rewordedCount, summary.checkedCount);
    return summary;
}

} // namespace

RunSummary checkRun(const EngineProfile& profile, const CheckRunInput& input, PageRoute& route, RunObserver& observer,
                    RunQuestions& questions, std::stop_token stop) {
    const RunSummary summary = performRun(profile, input, route, observer, questions, stop);
    observer.runFinished(summary);
    return summary;
}
