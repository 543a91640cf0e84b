// The cookie file's lines and the store's gate, and the resolve entries. Whatever a file holds,
// every line taken is one cookie of seven fields without a control byte and reads back as itself,
// every other line that is not a comment gets a note, and no line handed to the store empties it or
// drops a cookie it does not name (libcurl's cookie list also takes commands such as "ALL" and
// "SESS"). A resolve entry is taken by the list exactly when it is HOST:PORT:ADDRESS with IP
// addresses.

#include "fuzz_support.h"
#include "web/cookie_file.h"
#include "web/http_transfer.h"

#include <algorithm>
#include <cstdint>

namespace {

bool controlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// The lines of the text as the file reader splits them, without the CR of a CR LF end.
std::vector<std::string> rawLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
    }
    return lines;
}

const std::string KeptDomain = "kept.fuzz.invalid";
const std::string KeptLine = KeptDomain + "\tFALSE\t/\tFALSE\t0\tkept\t1"; // a session cookie

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string entry = fuzz::text(input, 64);
    const bool intoStore = input.ConsumeBool();
    const std::string text = input.ConsumeRemainingBytesAsString();

    // The file's lines: taken or noted, never silently dropped.
    const CookieFileLines read = cookieFileLines(text);
    const std::vector<std::string> lines = rawLines(text);
    const auto candidates = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return !line.empty() && (line.front() != '#' || line.starts_with("#HttpOnly_"));
    });
    FUZZ_CHECK(read.lines.size() + read.notes.size() == static_cast<std::size_t>(candidates));
    for (const std::string& line : read.lines) {
        FUZZ_CHECK(cookieLineFault(line) == CookieLineFault::None);
        FUZZ_CHECK(std::count(line.begin(), line.end(), '\t') == 6);
        FUZZ_CHECK(std::none_of(line.begin(), line.end(), controlByte));
    }
    std::string written = "# Netscape HTTP Cookie File\n";
    for (const std::string& line : read.lines) {
        written += line + "\n";
    }
    const CookieFileLines again = cookieFileLines(written);
    FUZZ_CHECK(again.lines == read.lines);
    FUZZ_CHECK(again.notes.empty());

    // The store: every line of the text handed over as it stands, commands and damaged lines too.
    if (intoStore && lines.size() <= 32) {
        clearCookieStore();
        FUZZ_CHECK(addToCookieStore({KeptLine}));
        FUZZ_CHECK(addToCookieStore(lines));
        bool named = false; // a cookie line of the kept cookie's domain may replace or remove it
        for (const std::string& line : read.lines) {
            std::string_view domain = line;
            if (domain.starts_with("#HttpOnly_")) {
                domain.remove_prefix(10);
            }
            domain = domain.substr(0, domain.find('\t'));
            while (domain.starts_with('.')) {
                domain.remove_prefix(1);
            }
            named = named || lowerAscii(std::string(domain)) == KeptDomain;
        }
        const std::vector<std::string> stored = cookieStoreLines();
        if (!named) {
            FUZZ_CHECK(std::find(stored.begin(), stored.end(), KeptLine) != stored.end());
        }
        for (const std::string& line : stored) {
            FUZZ_CHECK(std::none_of(line.begin(), line.end(), controlByte));
        }
    }

    // Resolve entries: the list takes exactly what the check takes, and nothing else changes it.
    const bool valid = isResolveEntry(entry);
    FUZZ_CHECK(setResolveEntries({entry}) == valid);
    if (valid) {
        FUZZ_CHECK(std::count(entry.begin(), entry.end(), ':') >= 2);
        FUZZ_CHECK(std::none_of(entry.begin(), entry.end(), controlByte) && !fuzz::holdsByte(entry, '\t'));
    }
    FUZZ_CHECK(setResolveEntries({}));
    return 0;
}
