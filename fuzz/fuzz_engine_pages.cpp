// A fetched page through every engine profile: conversion, refusal detection and the reading of the
// page. On any page the reader must end (in time linear in the page: libFuzzer's time limit), and
// every highlight and title it gives must be text of the page; a page without entities or carriage
// returns or zero bytes (which the parser turns into other bytes) gives them byte for byte, in order.

#include "engines/engine_profile.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

// Whether `part` appears in `text` in order, byte by byte, with anything between: a highlight is
// element text, which may run across child elements, so it need not be one piece of the page.
bool inOrderWithin(std::string_view part, std::string_view text) {
    std::size_t at = 0;
    for (const char c : part) {
        at = text.find(c, at);
        if (at == std::string_view::npos) {
            return false;
        }
        ++at;
    }
    return true;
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

    const std::string utf8 = pageUtf8(page);
    const bool plain = utf8.find_first_of(std::string_view("&\r\0", 3)) == std::string::npos;
    for (const EngineProfile& profile : engineProfiles()) {
        (void)showsRefusal(profile, page);
        const PageText text = readFetchedPage(profile, page);
        FUZZ_CHECK(text.failure != FetchFailure::None || text.kind != PageKind::Unrecognised);
        FUZZ_CHECK(text.failure == FetchFailure::None || (text.highlights.empty() && text.results.empty()));
        const int hits = countHits(segment, text.highlights);
        FUZZ_CHECK(hits >= 0 && static_cast<std::size_t>(hits) <= text.highlights.size());

        const ReadPage read = readResultsPage(profile.layout, utf8);
        FUZZ_CHECK(read.kind != PageKind::Results || !read.results.empty()); // a container is not yet results
        if (text.failure == FetchFailure::None) {
            // An engine that counts its results only leaves out the container's other highlights.
            FUZZ_CHECK(profile.countsResultsOnly ? read.highlights.size() >= text.highlights.size()
                                                 : read.highlights.size() == text.highlights.size());
            FUZZ_CHECK(read.results.size() == text.results.size());
        }
        if (plain) {
            for (const std::string& highlight : read.highlights) {
                FUZZ_CHECK(inOrderWithin(highlight, utf8));
            }
            for (const PageResult& result : read.results) {
                std::string title = result.title;
                title.erase(std::remove(title.begin(), title.end(), ' '), title.end());
                FUZZ_CHECK(inOrderWithin(title, utf8));
            }
        }
        const GbkText address = buildQueryAddress(profile, segment, 1);
        FUZZ_CHECK(address.rfind(profile.scheme + "://" + profile.searchHost + profile.searchPath, 0) == 0);
    }
    return 0;
}
