#pragma once
// `originality-cli article FILE...`: each article as it will be checked, UTF-8, title first, so
// that a user sees what a .docx, .pdf or .md file gives before checking it.

#include <cstdio>
#include <string>
#include <vector>

// Whether the arguments are the article command (its first argument is "article").
bool isArticleCommand(const std::vector<std::string>& args);

// Runs it on the arguments after "article": [--encoding auto|utf-8|gbk] FILE... ("-" reads standard
// input as text). Articles go to `out`, separated by an empty line when there are several; a file
// that cannot be read is named on `messages` with the reason, and the next one is read. Returns
// ExitDone when every file was read, else ExitUsage.
int runArticleCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* messages);

std::string articleUsageText();
