#pragma once
// What a check sets aside, as the settings file keeps it: three switches in the tool's section
// (引文不计 quotations, 参考文献不计 the reference list, 常用语不计 the phrases of the list; each
// "1" or "0", all on when missing) and the list of phrases, 常用语.txt beside the settings file.

#include "text/set_aside.h"

#include <string>

// The keys, code page 936.
GbkText setAsideQuotationsKey();
GbkText setAsideReferencesKey();
GbkText setAsidePhrasesKey();

// The phrase list's file beside the settings file at `settingsPath` (a UTF-8 file-system name).
std::string phraseListPath(const std::string& settingsPath);

// The rules of the settings file and its phrase list (none when the list is missing).
SetAsideRules readSetAsideRules(const std::string& settingsPath);
