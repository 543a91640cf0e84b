#pragma once
// Conversions between code page 936 (GBK), GB18030 and UTF-8, on iconv. This is the one place
// where the tool crosses between its GBK texts and the UTF-8 of the outside world (the window, the
// network, files written by other editors). Thread-safe: each call opens its own converter.

#include "text/gbk_text.h"

#include <string>
#include <string_view>

// The euro sign: code page 936 writes it as the single byte 0x80, which the text model reads as
// the first byte of a two-byte character. A text holds it as A2 E3 instead, as GB18030 writes it
// and as results pages converted to GB18030 hold it; 0x80 never stands for it in a text.

// The UTF-8 form of a GBK text. Invalid or truncated GBK input gives the empty text, and so does a
// byte 0x80 where a character starts; A2 E3 gives the euro sign.
std::string gbkToUtf8(const GbkText& t);

// The UTF-8 form of a GBK text that need not be valid as a whole (an article read as GBK that was
// not): converted character by character where the whole fails, each character that does not
// convert becoming `replacement`, as the Windows conversion puts its default character there. Like
// gbkToUtf8, it reads the text up to its first zero byte; where gbkToUtf8 succeeds, both agree.
std::string gbkToUtf8Replacing(const GbkText& t, std::string_view replacement);

// The code page 936 form of a UTF-8 text, as the Windows ANSI conversion makes it: a character that
// code page 936 cannot hold becomes "?". Invalid UTF-8 sequences also become "?" each (one per
// maximal ill-formed subpart). U+0000 is dropped, since a text holds no zero byte. The euro sign
// becomes A2 E3.
GbkText utf8ToGbk(std::string_view utf8);

// Bytes in code page 936 as another program wrote them (a file, not UTF-8) as a text: each euro
// sign, the one byte 0x80 where a character starts, becomes A2 E3; every other byte is kept.
GbkText textFromCodePage936(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (no truncated or overlong sequence).
bool isValidUtf8(std::string_view bytes);

// Converts the whole buffer from one iconv encoding to another in one piece. Any invalid or
// truncated sequence gives the empty result (a failed conversion and an empty input look alike).
Bytes convertStrict(std::string_view bytes, const char* fromEncoding, const char* toEncoding);
