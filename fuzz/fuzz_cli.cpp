// The command-line checker's options and article decoding. Any argument list either parses into
// options that make sense (known engines, each once, in the profiles' order; a segment length of 1
// or more) or gives an error message; parsed options written back as a canonical command line
// parse to the same options; a --resolve entry is taken exactly when the transfers' resolve list
// takes it. Any input bytes decode to a text without a zero byte, as the chosen
// encoding reads them.

#include "app/cli_options.h"
#include "engines/engine_profile.h"
#include "fuzz_support.h"
#include "text/codepage.h"
#include "web/http_transfer.h"

#include <algorithm>
#include <cstdint>

namespace {

const char* const Words[] = {"--engines",
                             "--segment-length",
                             "--encoding",
                             "--format",
                             "--on-block",
                             "--engine-host",
                             "--help",
                             "-h",
                             "--back-off",
                             "2000-60000",
                             "0-0",
                             "--verbose",
                             "--",
                             "-",
                             "baidu",
                             "google",
                             "360",
                             "sogou",
                             "baidu,sogou",
                             "38",
                             "0",
                             "-1",
                             "utf-8",
                             "gbk",
                             "auto",
                             "json",
                             "csv",
                             "text",
                             "stop",
                             "continue",
                             "360=127.0.0.1:8080",
                             "google=[::1]:1",
                             "--resolve",
                             "h.example.test:80:127.0.0.1",
                             "h:80:[::1],127.0.0.1",
                             "h:80:127.0.0.1:8080",
                             "h:80:[::1]hits",
                             "article.txt"};

std::vector<std::string> canonical(const CliOptions& o) {
    std::vector<std::string> args;
    std::string engines;
    for (const std::string& key : o.engines) {
        engines += (engines.empty() ? "" : ",") + key;
    }
    args.push_back("--engines=" + engines);
    if (o.segmentLength) {
        args.push_back("--segment-length=" + std::to_string(*o.segmentLength));
    }
    const char* encodings[] = {"auto", "utf-8", "gbk"};
    const char* formats[] = {"text", "json", "csv", "html"};
    args.push_back(std::string("--encoding=") + encodings[static_cast<int>(o.encoding)]);
    args.push_back(std::string("--format=") + formats[static_cast<int>(o.format)]);
    args.push_back(o.onBlock == BlockAnswer::Stop ? "--on-block=stop" : "--on-block=continue");
    for (const auto& [key, host] : o.engineHosts) {
        args.push_back("--engine-host=" + key + "=" + host);
    }
    for (const std::string& entry : o.resolve) {
        args.push_back("--resolve=" + entry);
    }
    if (o.backOffMs) {
        args.push_back("--back-off=" + std::to_string(o.backOffMs->first) + "-" + std::to_string(o.backOffMs->second));
    }
    if (o.verbose) {
        args.push_back("--verbose");
    }
    if (o.help) {
        args.push_back("--help");
    }
    args.push_back("--");
    args.push_back(o.input);
    return args;
}

bool sameOptions(const CliOptions& a, const CliOptions& b) {
    return a.engines == b.engines && a.segmentLength == b.segmentLength && a.encoding == b.encoding &&
           a.format == b.format && a.onBlock == b.onBlock && a.engineHosts == b.engineHosts && a.input == b.input &&
           a.resolve == b.resolve && a.help == b.help && a.backOffMs == b.backOffMs && a.verbose == b.verbose;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<std::string> args;
    const int count = input.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < count; ++i) {
        args.push_back(input.ConsumeBool() ? std::string(input.PickValueInArray(Words)) : fuzz::text(input, 24));
    }
    const auto encoding = input.PickValueInArray({InputEncoding::Auto, InputEncoding::Utf8, InputEncoding::Gbk});
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    const ParsedCommandLine parsed = parseCommandLine(args);
    if (!parsed.options) {
        FUZZ_CHECK(!parsed.error.empty());
    } else {
        const CliOptions& o = *parsed.options;
        FUZZ_CHECK(!o.engines.empty());
        std::size_t next = 0; // engines in the order of the table they were read with, each once
        for (const std::string& key : o.engines) {
            while (next < o.table.size() && o.table[next].key != key) {
                ++next;
            }
            FUZZ_CHECK(next < o.table.size());
            ++next;
        }
        FUZZ_CHECK(!o.segmentLength || *o.segmentLength >= 1);
        for (const auto& entry : o.engineHosts) {
            FUZZ_CHECK(std::any_of(o.table.begin(), o.table.end(),
                                   [&](const EngineProfile& profile) { return profile.key == entry.first; }) &&
                       !entry.second.empty());
        }
        // What --resolve takes, the transfers' list takes: never a list libcurl refuses.
        for (const std::string& entry : o.resolve) {
            FUZZ_CHECK(isResolveEntry(entry));
        }
        const ParsedCommandLine again = parseCommandLine(canonical(o));
        FUZZ_CHECK(again.options.has_value());
        FUZZ_CHECK(sameOptions(*again.options, o));
    }
    FUZZ_CHECK(!usageText().empty());
    // --resolve takes an entry exactly when the resolve list does.
    const std::string entry = args.empty() ? std::string() : args.back();
    if (entry.find(':') != std::string::npos) { // without one, neither takes it (and parsing is slow)
        FUZZ_CHECK(parseCommandLine({"--resolve=" + entry}).options.has_value() == isResolveEntry(entry));
    } else {
        FUZZ_CHECK(!isResolveEntry(entry));
    }

    const GbkText article = articleFromBytes(bytes, encoding);
    FUZZ_CHECK(!fuzz::holdsByte(article, '\0'));
    const std::string_view upToZero = std::string_view(bytes).substr(0, bytes.find('\0'));
    const GbkText asGbk = articleFromBytes(bytes, InputEncoding::Gbk);
    // A GBK file's one-byte euro sign (0x80) becomes the two bytes the text model reads; the rest
    // stays as it is.
    FUZZ_CHECK(asGbk == textFromCodePage936(upToZero));
    FUZZ_CHECK(upToZero.find('\x80') != std::string_view::npos || asGbk == upToZero);
    std::string_view utf8 = upToZero;
    if (utf8.starts_with("\xEF\xBB\xBF")) {
        utf8.remove_prefix(3);
    }
    const GbkText asUtf8 = articleFromBytes(bytes, InputEncoding::Utf8);
    FUZZ_CHECK(asUtf8 == utf8ToGbk(utf8));
    const GbkText automatic = articleFromBytes(bytes, InputEncoding::Auto);
    FUZZ_CHECK(automatic == (isValidUtf8(upToZero) ? asUtf8 : asGbk));
    return 0;
}
