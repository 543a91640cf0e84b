#pragma once
// One engine's check of the article: from the article's text to a result per segment and the
// engine's originality value. Knows nothing of any window toolkit: the run reports what happens as
// values through a RunObserver, and asks the user through RunQuestions.

#include "checks/rewording.h"
#include "engines/engine_profile.h"
#include "engines/page_route.h"
#include "text/gbk_text.h"
#include "text/set_aside.h"
#include "web/fetch_failure.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// What became of one segment.
enum class SegmentState {
    Hits,        // the page was searched: `hits` fragments of it repeat the segment (0: original)
    NoHighlight, // a results page without any highlight: the segment is not original
    Unchecked,   // no page could be had and the user chose to go on; left out of the value
};

struct SegmentResult {
    int row = 0;  // 1 for the first segment
    GbkText text; // the segment
    SegmentState state = SegmentState::Unchecked;
    int hits = 0;                              // for Hits
    GbkText queryAddress;                      // the address queried (of its last page, where a segment has several)
    FetchFailure failure = FetchFailure::None; // for Unchecked: why there was no page
    // The segment's sources (checks/sources.h): the results of its pages (all of them, where a segment has several) whose
    // highlights counted as hits, in page order, at most MaxSegmentSources, each with the highlights
    // that counted. The other results are not kept: a long article's record stays small.
    std::vector<SearchResult> sources;
    // When its page was read (seconds since 1970, UTC); 0 for an unchecked segment.
    std::int64_t readAt = 0;
    // Answered by an earlier reading of the same text by the same engine instead of a query.
    bool reused = false;
    // Some of its pages could not be had (an engine of several pages per segment): what the others
    // gave stands, but the reading is not one to answer a later check with.
    bool partial = false;
    // For a segment the results repeat nothing of (Hits with 0 hits): the result holding a rewording
    // of it, if any (checks/rewording.h). A reworded segment still counts as original in the value.
    std::optional<RewordedFind> reworded;
};

enum class RunOutcome {
    Scored,       // at least one segment was checked: the value stands
    Stopped,      // ended on Cancel, a refusal or network failure, or the user's stop: no value
    Unchecked,    // every segment went unchecked: no value
    NoText,       // the prepared article was empty: no segment, no value
    EmptyArticle, // the article was empty: the message was shown, no value
};

// Why a run stopped; None unless its outcome is Stopped.
enum class StopReason {
    None,
    Refused, // Cancel on the block message of a refusal or an empty page
    Network, // Cancel on the question after a network failure
    User,    // the check was stopped (the stop button, the window closing)
};

struct RunSummary {
    RunOutcome outcome = RunOutcome::NoText;
    StopReason stopReason = StopReason::None;
    FetchFailure stopFailure = FetchFailure::None; // the failure at which the run stopped
    int originalCount = 0;
    int checkedCount = 0; // segments whose state is Hits or NoHighlight
    int segmentTotal = 0;
    GbkText caption;       // e.g. "66.67%": original of checked; empty without a value
    GbkText grade;         // e.g. "已经合格，有待提升"; empty without a value
    int rewordedCount = 0; // original segments that a result holds reworded
    // The share of checked segments neither copied nor reworded, written as `caption` is;
    // empty without a value.
    GbkText rewordedCaption;
    // The engine refused SuspendAfterRefusals queries in a row: the rest of its segments went
    // unchecked (FetchFailure::Suspended) without a query.
    bool suspended = false;
};

// What a run reports, from its own thread, in this order: runStarted once (unless the article is
// empty), then per segment segmentStarted and, when the segment was finished, segmentFinished; a
// run that stops leaves its current segment started and unfinished; runFinished always comes last,
// exactly once. pauseStarted may come between segmentStarted and segmentFinished.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void runStarted(int articleChars, int segmentTotal) = 0;
    virtual void segmentStarted(int row, const GbkText& text) = 0;
    virtual void segmentFinished(const SegmentResult& result) = 0;
    virtual void runFinished(const RunSummary& summary) = 0;
    // The run waits `length` before its next query (the pace, a back-off, the pause before a second
    // try); the wait ends with the next report or earlier on a stop.
    virtual void pauseStarted(std::chrono::milliseconds length) { (void)length; }
};

// A question to the user about a segment whose page could not be had.
struct RunQuestion {
    enum class Kind {
        Blocked,        // the engine's block message: a refusal or an empty page
        NetworkFailure, // the page could not be had (after one more try)
    };
    Kind kind = Kind::Blocked;
    GbkText text;
    GbkText title;
    int row = 0;
    GbkText queryAddress;
    std::string refusedAddress; // where the engine's refusal led (after redirects); may be empty
    FetchFailure failure = FetchFailure::None;
    std::string keptPage; // an unrecognised page kept for the user (its file); may be empty
};

// How the user answered a question.
enum class QuestionAnswer {
    GoOn,     // OK: the segment stays unchecked and the run goes on
    Stop,     // Cancel (or the box closed, or the check stopped): the run ends
    TryAgain, // the user passed the engine's challenge: the same page is fetched again
};

// How the run asks the user. Called from the run's thread; blocks only that run.
class RunQuestions {
public:
    virtual ~RunQuestions() = default;
    // A message with an OK button (the empty article); returns when the user has closed it.
    virtual void showMessage(const GbkText& text, const GbkText& title) = 0;
    // OK and Cancel; true for OK. Closing the box, and a stop of the check, count as Cancel.
    virtual bool ask(const RunQuestion& question) = 0;
    // The answer to a question; front ends that can let the user pass a challenge say TryAgain.
    virtual QuestionAnswer answer(const RunQuestion& question) {
        return ask(question) ? QuestionAnswer::GoOn : QuestionAnswer::Stop;
    }
    // Hands an address to the user's browser (Cancel on the block message where openOnCancel).
    virtual void openAddress(const GbkText& address) = 0;
};

// Earlier readings of segments that a run may take instead of querying the engine again (the
// history of checks). Called from the run's thread; implementations shared by several runs are
// thread-safe.
class EarlierReadings {
public:
    virtual ~EarlierReadings() = default;
    // A checked reading of `segment` by the engine young enough to stand for a fresh one (its
    // state, hits, sources, address and readAt); nullopt when the engine is to be asked.
    virtual std::optional<SegmentResult> reading(const EngineProfile& profile, const GbkText& segment) = 0;
};

struct CheckRunInput {
    GbkText article;          // the article box's whole text, code page 936
    // Passages of `article` set aside (text/set_aside.h): not queried, counted neither way.
    std::vector<SetAsidePassage> setAside;
    std::string settingsPath; // the settings file read at the start of the run
    // Replaces the settings file's 段落字数 when set (the command line's --segment-length).
    std::optional<int> segmentLength;
    // The pause before a network failure is tried once more; ends at once on a stop.
    std::chrono::milliseconds retryPause{2000};
    // The pause between two queries of the engine (up to 30% more, at random, so that the queries do
    // not tick like a clock). After a refusal that the user answered OK or passed, the pause doubles
    // (from at least minimumBackOff, at most maximumBackOff; a maximumBackOff of 0 or less: no
    // back-off) and falls back to `pace` after BackOffSegments segments without a refusal. Every
    // pause ends at once on a stop.
    std::chrono::milliseconds pace{0};
    std::chrono::milliseconds minimumBackOff{2000};
    std::chrono::milliseconds maximumBackOff{60000};
    // Where a page that the tool could not recognise is kept for the user (kept_pages.h); empty:
    // nowhere.
    std::string keptPagesFolder;
    // Earlier readings that answer a segment before any query; nullptr: every segment is queried.
    // Never asked for an engine searched by the route itself (a store of articles changes as
    // articles are added, and asking it costs the engine nothing).
    EarlierReadings* earlier = nullptr;
    // The time a reading is stamped with (seconds since 1970, UTC); empty: the clock's.
    std::function<std::int64_t()> now;
};

// Refusals in a row (no page had between them) after which the run is suspended: the segment of the
// last refusal is unchecked as refused, every later one as Suspended without a query, the user is
// told once (suspendedMessage) and the run ends with the value of what was checked.
inline constexpr int SuspendAfterRefusals = 5;

// "<tab name>连续拒绝查询，已暂停本引擎；其余段落未查" for the engine's tab name.
GbkText suspendedMessage(const EngineProfile& profile);

// The segment length a run uses for a configured 段落字数: at most 38; 0 or less (an empty or
// non-numeric setting) falls back to the default 38.
int effectiveSegmentLength(int configured);
// The segments of a prepared article for a segment length in characters (pieces of twice that many
// bytes). An empty article gives none.
TextList articleSegments(const GbkText& prepared, int segmentLength);

// The grade of a percentage truncated to a whole number, e.g. "已经合格，有待提升" for 60..79.
GbkText scoreGrade(int percent);
// "66.67%" for 2 of 3: the share rounded to four decimals, times 100, "%.13g", and "%". An original
// count above the total counts as the total; a total of 0 or less has no score (empty text).
GbkText scoreCaption(int originalCount, int segmentTotal);
// The whole percentage that scoreGrade grades: the rounded share times 100, truncated. 0 when the
// total is 0 or less.
int scorePercent(int originalCount, int segmentTotal);

// What the value label shows: the caption, with "*" after it when some segments went unchecked;
// empty without a value.
GbkText valueLabelText(const RunSummary& summary);
// The value label's tooltip: the grade, and when some segments went unchecked the coverage on a
// line of its own, e.g. "已查 70/79 段，9 段未能查询"; when results hold rewordings, the value
// counting them and how many, e.g. "改写后 50%：2 段为改写（洗稿）".
GbkText valueLabelHint(const RunSummary& summary);

// The question asked after a network failure of the engine (or a page it could not recognise): it
// names the engine and the cause, and the file where the unrecognised page was kept, if any.
RunQuestion networkFailureQuestion(const EngineProfile& profile, FetchFailure failure,
                                   const std::string& keptPage = {});
// The cause of a failure in plain Chinese, e.g. "找不到服务器地址（域名无法解析）"; empty for None.
GbkText failureDescription(FetchFailure failure);

// Performs one run of the engine over the article, fetching pages through `route`. Every way out
// reports runFinished. A stop requested on `stop` ends the run at once: the transfer under way, a
// pause and an open question end, and the summary says StopReason::User.
RunSummary checkRun(const EngineProfile& profile, const CheckRunInput& input, PageRoute& route, RunObserver& observer,
                    RunQuestions& questions, std::stop_token stop = {});
