/*
 * Builds the pieces engine profiles share: the GBK block message text and the throttling statuses
 * 403, 429 and 503.
 */
#include "engines/standard_engines.h"

#include "text/codepage.h"

GbkText engineBlockMessage(const char* engine, const char* cancelSentence) {
    return utf8ToGbk(std::string(engine) + "可能暂时屏蔽本机搜索\r\n\r\n点击  确认，继续查询\r\n\r\n点击 取消，" +
                     cancelSentence);
}

std::vector<RefusalSign> refusedStatuses() {
    return {{RefusalSign::Kind::Status, {}, 403},
            {RefusalSign::Kind::Status, {}, 429},
            {RefusalSign::Kind::Status, {}, 503}};
}

std::vector<RefusalSign> withStatuses(std::vector<RefusalSign> signs) {
    auto statuses = refusedStatuses();
    // The statuses go after the engine's own signs, keeping those first.
    signs.insert(signs.end(), statuses.begin(), statuses.end());
    return signs;
}
