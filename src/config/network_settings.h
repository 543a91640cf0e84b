#pragma once
// The settings of the section "网络": how each engine's pages are fetched and paced, and the agent
// both the transfers and the built-in browser send. Read-only here; no other section or key is
// touched.
//
//   [网络]
//   百度间隔=1500        pause between two of the engine's queries, milliseconds (default: the engine's)
//   百度路线=auto        auto | direct | browser (default auto)
//   浏览器标识=...       the User-Agent for every route and the browser; empty: each route's own
//   退避起始=2000        the first pause after a refusal, milliseconds (default 2000)
//   退避上限=60000       the longest pause after refusals, milliseconds (default 60000; 0: no back-off)

#include "text/gbk_text.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// How an engine's pages are fetched: `Direct` is the engine's standard transfer, `Browser` a browser
// engine that runs the page's scripts, `Auto` direct until a page needs script, then the browser for
// the rest of the run.
enum class RouteChoice { Auto, Direct, Browser };

// "auto", "direct", "browser" (ASCII letter case ignored, white space around trimmed); nullopt for
// anything else.
std::optional<RouteChoice> parseRouteChoice(std::string_view text);
std::string_view routeChoiceName(RouteChoice choice);

struct EngineNetworkSettings {
    std::chrono::milliseconds pace{0};
    RouteChoice route = RouteChoice::Auto;
};

// The pauses after refusals: the pause doubles from at least `minimum` up to `maximum`; a maximum of
// 0 means no back-off (the pace stays as configured).
struct BackOffSettings {
    std::chrono::milliseconds minimum{2000};
    std::chrono::milliseconds maximum{60000};
};

// The section's name in code page 936.
const GbkText& networkSection();

// The keys for an engine named as on its tab (code page 936, e.g. 百度): name + "间隔" and name +
// "路线". A pace that is not a number, or below 0, reads as 0; an unknown route as auto; a missing
// key as the engine's default in `defaults`.
EngineNetworkSettings readEngineNetworkSettings(const std::string& filePath, const GbkText& engineName,
                                                const EngineNetworkSettings& defaults = {});
// 浏览器标识 as the file holds it, and whether it is used. An agent with a control byte (below 0x20,
// TAB included, or DEL) would not go out as one clean header line (the file's lines end at LF, so a
// bare CR can stand inside a value): it is refused as a whole, and every route and the browser then
// send their own agent, as without the key.
struct BrowserAgentSetting {
    GbkText written;      // trimmed of spaces and TABs
    bool refused = false; // written holds a control byte
    // What is sent: written, or empty (each route's own) when refused.
    GbkText used() const { return refused ? GbkText() : written; }
};
BrowserAgentSetting browserAgentOf(const GbkText& value);
BrowserAgentSetting readBrowserAgentSetting(const std::string& filePath);
// 浏览器标识, trimmed; empty when missing or refused.
GbkText readBrowserAgent(const std::string& filePath);
// 退避起始 and 退避上限; a value that is missing, not a number or below 0 reads as its default (a
// maximum below the minimum as the minimum, unless it is 0).
BackOffSettings readBackOffSettings(const std::string& filePath);

// The settings window's writes, each of the engine's keys in place (see writeProfileString); false
// when the file could not be written.
bool writeEngineNetworkSettings(const std::string& filePath, const GbkText& engineName,
                                const EngineNetworkSettings& settings);
bool writeBrowserAgent(const std::string& filePath, const GbkText& agent);
