#pragma once
// Helpers shared by the settings file tests: code page 936 literals, a scratch directory, whole-file
// reads and writes.

#include "test_support.h"

#include "text/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Code page 936 bytes of a UTF-8 literal (this source file is UTF-8).
inline std::string gbk(std::string_view utf8) {
    return utf8ToGbk(utf8);
}

inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void putFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

using testsupport::ScratchDir;
