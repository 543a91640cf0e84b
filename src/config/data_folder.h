#pragma once
// Where the tool keeps what it gathers between runs (the cookie file, the library of articles, the
// pages it could not read, the engines' log): one folder per user, the same for the window program
// and the command-line checker.

#include <string>

// $XDG_DATA_HOME/originality when XDG_DATA_HOME is an absolute path, else
// ~/.local/share/originality (where Qt's application data location of a program named
// "originality" lies). Empty when neither is set.
std::string defaultDataFolder();
