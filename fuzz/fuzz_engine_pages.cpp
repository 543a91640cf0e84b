// A fetched page through every engine profile: conversion to GBK, refusal detection and highlight
// extraction. The extraction must find exactly what a plain search for the profile's opening and
// closing markers finds (the first closing marker after each opening, left to right), on any page.

#include "checks/engine_profile.h"
#include "fuzz_support.h"

#include <cstdint>

namespace {

// The fragments of "<open>(.*?)<close>" by plain searching.
TextList referenceFragments(const GbkText& pattern, const GbkText& page) {
    static const std::string Group = "(.*?)";
    const std::size_t group = pattern.find(Group);
    const std::string open = pattern.substr(0, group);
    const std::string close = pattern.substr(group + Group.size());
    TextList fragments;
    std::size_t at = page.find(open);
    while (at != std::string::npos) {
        const std::size_t from = at + open.size();
        const std::size_t end = page.find(close, from);
        if (end == std::string::npos) {
            break;
        }
        fragments.push_back(page.substr(from, end - from));
        at = page.find(open, end + close.size());
    }
    return fragments;
}

const char* const ContentTypes[] = {
    "text/html; charset=utf-8",
    "text/html; charset=GBK",
    "text/html;charset=gb2312",
    "text/html; charset=\"GB18030\"",
    "text/html",
    "",
    "application/json",
    "text/html; charset=utf-8; x=gbk",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    FetchedPage page;
    page.contentType = input.PickValueInArray(ContentTypes);
    if (input.ConsumeBool()) {
        page.contentType = fuzz::text(input, 40);
    }
    page.status = input.PickValueInArray({200L, 302L, 403L, 404L, 429L, 503L, 0L});
    page.finalUrl = fuzz::text(input, 60);
    const GbkText segment = fuzz::text(input, 80);
    page.body = input.ConsumeRemainingBytesAsString();

    const GbkText text = convertPage(page);
    FUZZ_CHECK(!fuzz::holdsByte(text, '\0'));
    for (const EngineProfile& profile : engineProfiles()) {
        (void)showsRefusal(profile, page);
        for (const GbkText& pageText : {text, bytesToText(page.body)}) {
            const TextList fragments = extractFragments(profile, pageText);
            FUZZ_CHECK(fragments == referenceFragments(profile.highlightPattern, pageText));
            const int hits = countHits(segment, fragments);
            FUZZ_CHECK(hits >= 0 && static_cast<std::size_t>(hits) <= fragments.size());
        }
        const GbkText address = buildQueryAddress(profile, segment, 1);
        FUZZ_CHECK(address.rfind("http://" + profile.searchHost + profile.searchPath, 0) == 0);
    }
    return 0;
}
