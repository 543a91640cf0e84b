// The cookie bridge's lines, both ways. A cookie as the engine could report it either crosses as
// one cookie line of seven fields without a control byte, which the bridge reads back as the same
// name, value, path and flags, or is refused with a reason; never a line that libcurl's store would
// split into another cookie or take as a command. Any store line the bridge hands the engine has a
// name and no control byte besides TABs in its value.

#include "browser/cookie_bridge.h"
#include "fuzz_support.h"
#include "web/http_transfer.h"

#include <QDateTime>

#include <algorithm>
#include <cstdint>

namespace {

bool controlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string text(const QByteArray& b) {
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string name = fuzz::text(input, 24);
    const std::string value = fuzz::text(input, 48);
    const std::string path = fuzz::text(input, 24);
    const std::string domain = fuzz::text(input, 32);
    const std::string host = fuzz::text(input, 32);
    const bool httpOnly = input.ConsumeBool();
    const bool secure = input.ConsumeBool();
    const bool session = input.ConsumeBool();
    const auto expiry = input.ConsumeIntegralInRange<long long>(-1, 4'102'444'800);
    const std::string line = input.ConsumeRemainingBytesAsString();

    // Engine -> libcurl.
    QNetworkCookie cookie(bytes(name), bytes(value));
    cookie.setPath(QString::fromUtf8(bytes(path)));
    cookie.setDomain(QString::fromUtf8(bytes(domain)));
    cookie.setHttpOnly(httpOnly);
    cookie.setSecure(secure);
    if (!session) {
        cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(expiry));
    }
    const std::string refusal = cookieRefusal(cookie);
    const std::string crossing = netscapeLine(cookie);
    FUZZ_CHECK(!refusal.empty() || cookieLineFault(crossing) == CookieLineFault::None);
    FUZZ_CHECK(std::none_of(refusal.begin(), refusal.end(), controlByte));
    if (refusal.empty()) {
        FUZZ_CHECK(std::count(crossing.begin(), crossing.end(), '\t') == 6);
        FUZZ_CHECK(std::none_of(crossing.begin(), crossing.end(), [](char c) { return c != '\t' && controlByte(c); }));
        const auto back = engineCookieOfLine(crossing);
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(back->cookie.name() == cookie.name());
        FUZZ_CHECK(back->cookie.value() == cookie.value());
        FUZZ_CHECK(back->cookie.path() == (cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path()));
        FUZZ_CHECK(back->cookie.isHttpOnly() == httpOnly && back->cookie.isSecure() == secure);
        FUZZ_CHECK(lineAppliesToHost(crossing, ""));
    }
    // Its removal is a line of the same kind.
    FUZZ_CHECK(!refusal.empty() || cookieLineFault(netscapeLine(cookie, true)) == CookieLineFault::None);

    // libcurl -> engine.
    if (const auto taken = engineCookieOfLine(line)) {
        const std::string takenName = text(taken->cookie.name());
        const std::string takenValue = text(taken->cookie.value());
        FUZZ_CHECK(!takenName.empty());
        FUZZ_CHECK(std::none_of(takenName.begin(), takenName.end(), controlByte));
        FUZZ_CHECK(
            std::none_of(takenValue.begin(), takenValue.end(), [](char c) { return c != '\t' && controlByte(c); }));
        FUZZ_CHECK(lineAppliesToHost(line, ""));
    }
    (void)lineAppliesToHost(line, host);
    return 0;
}
