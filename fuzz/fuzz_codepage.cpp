// The code-page conversions, strict and replacing, and what their headers promise: GBK that
// converts comes back unchanged from UTF-8; UTF-8 whose characters code page 936 holds comes back
// unchanged from GBK; every result of utf8ToGbk is a valid GBK text whose characters, walked by the
// text model's two-byte rule, each convert on their own (so that no one-byte euro sign 0x80 takes
// the next character's first byte); the replacing conversion
// agrees with the strict one wherever the strict one succeeds, and always gives valid UTF-8;
// GB18030 holds every Unicode character, so UTF-8 goes there and back unchanged.

#include "fuzz_support.h"
#include "text/codepage.h"

#include <algorithm>
#include <cstdint>

namespace {

std::size_t questionMarks(std::string_view s) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '?'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Bytes taken as GBK.
    const GbkText text = bytesToText(bytes);
    const std::string strict = gbkToUtf8(bytes);
    FUZZ_CHECK(strict == gbkToUtf8(text)); // the text ends at its first zero byte
    if (!strict.empty()) {
        FUZZ_CHECK(isValidUtf8(strict));
        FUZZ_CHECK(utf8ToGbk(strict) == text);
    }
    const std::string replaced = gbkToUtf8Replacing(bytes, "?");
    FUZZ_CHECK(isValidUtf8(replaced));
    FUZZ_CHECK(replaced == gbkToUtf8Replacing(text, "?"));
    if (!strict.empty() || text.empty()) {
        FUZZ_CHECK(replaced == strict);
    } else {
        FUZZ_CHECK(!replaced.empty());
    }

    // Bytes taken as UTF-8.
    const bool valid = isValidUtf8(bytes);
    const GbkText gbk = utf8ToGbk(bytes);
    FUZZ_CHECK(!fuzz::holdsByte(gbk, '\0'));
    if (!gbk.empty()) {
        FUZZ_CHECK(!gbkToUtf8(gbk).empty()); // always valid code page 936
    }
    // The first characters one at a time (a conversion each; the whole text would be slow).
    for (std::size_t i = 0, n = 0; i < gbk.size() && n < 64; ++n) {
        const std::size_t width = static_cast<unsigned char>(gbk[i]) >= 0x80 ? 2 : 1;
        FUZZ_CHECK(!gbkToUtf8(gbk.substr(i, width)).empty());
        i += width;
    }
    if (valid) {
        std::string withoutZeros = bytes;
        std::erase(withoutZeros, '\0');
        // No character was replaced: the text comes back as it was (U+0000 dropped).
        if (questionMarks(gbk) == questionMarks(bytes)) {
            FUZZ_CHECK(gbkToUtf8(gbk) == withoutZeros);
        }
        const Bytes gb18030 = convertStrict(bytes, "UTF-8", "GB18030");
        FUZZ_CHECK(bytes.empty() || !gb18030.empty());
        FUZZ_CHECK(convertStrict(gb18030, "GB18030", "UTF-8") == bytes);
    } else {
        FUZZ_CHECK(convertStrict(bytes, "UTF-8", "GB18030").empty());
        FUZZ_CHECK(questionMarks(gbk) > questionMarks(bytes));
    }
    return 0;
}
