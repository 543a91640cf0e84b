#pragma once
// The standard engines, each defined whole in its own file, and what their profiles share. Only the
// table (engine_profile.cpp) and the engines' files include this.

#include "engines/engine_profile.h"

#include <vector>

EngineProfile baiduProfile();  // baidu.cpp
EngineProfile googleProfile(); // google.cpp
EngineProfile so360Profile();  // so360.cpp
EngineProfile sogouProfile();  // sogou.cpp
EngineProfile bingProfile();   // bing.cpp
EngineProfile weixinProfile(); // weixin.cpp
EngineProfile toutiaoProfile(); // toutiao.cpp
EngineProfile libraryProfile(); // library_engine.cpp

// The block message of an engine: they differ only in the engine's name and the last sentence.
GbkText engineBlockMessage(const char* engine, const char* cancelSentence);

// Forbidden, Too Many Requests, Service Unavailable: what the engines answer a client they throttle.
// Other error pages are searched like results pages.
std::vector<RefusalSign> refusedStatuses();
// The engine's own signs and the statuses above.
std::vector<RefusalSign> withStatuses(std::vector<RefusalSign> signs);
