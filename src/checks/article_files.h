#pragma once
// Articles as files: their bytes read and decoded as the command line, its batches and the windows
// read them, and the files that a folder or a list of articles names. Never throws.

#include "text/gbk_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class InputEncoding { Auto, Utf8, Gbk };

// The article as code page 936: Auto takes valid UTF-8 as UTF-8 and anything else as GBK (its
// one-byte euro signs read as textFromCodePage936 reads them). A UTF-8 byte order mark is dropped;
// the text ends at the first zero byte.
GbkText articleFromBytes(std::string_view bytes, InputEncoding encoding);

// The bytes of a regular file; nullopt, with the system's words for the cause in `cause` when
// given, when it cannot be read.
std::optional<std::string> readFileBytes(const std::string& path, std::string* cause = nullptr);

// Where an article came from, as the library keeps it: the absolute path without "." and "..", so
// that an article is found by its path whatever the folder it is named from.
std::string articleSourcePath(const std::string& path);

// The files an operand stands for: a folder's *.txt articles, the files of a list (a file each of
// whose lines, blank and "#" lines aside, names an existing file), or the file itself. `error` says
// why a folder or list could not be read (empty otherwise).
std::vector<std::string> articleFilesOf(const std::string& operand, std::string& error);
