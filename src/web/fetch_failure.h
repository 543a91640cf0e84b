#pragma once
// Why a page could not be had. One kind per cause that the user can act on differently; every
// layer from the transfer up to the window and the command line keeps it.

#include <string_view>

enum class FetchFailure {
    None,          // the page came back
    HostNotFound,  // the host name did not resolve
    ConnectFailed, // the connection was refused, could not be made, or broke off
    TimedOut,      // no connection in time, a stalled server, or the whole exchange took too long
    TooLarge,      // the body passed its cap
    Stopped,       // the transfer was stopped (the user's stop, or the program ending)
    Undecodable,   // the answer was not valid in its encoding
    Refused,       // the engine refused the query (a challenge, a rate limit)
    EmptyPage,     // an answer without any body
    Unrecognised,  // a page that is neither results, nor the engine's "no results", nor a refusal
    Suspended,     // never asked: the engine refused so many queries in a row that its run was suspended
    Library,       // the library of articles cannot be used (a damaged file, a server down) or is empty
};

// "dns", "connect", "timeout", "too-large", "stopped", "undecodable", "refused", "empty",
// "unrecognised", "suspended", "library"; "" for None. Used in the command line's output.
std::string_view failureKey(FetchFailure failure);

// Whether the failure lies in the network or the page rather than in the engine's answer: such a
// failure is tried again once and is never reported as the engine blocking the user. An
// unrecognised page counts here: it may be a passing error page, and it is no refusal.
bool isNetworkFailure(FetchFailure failure);
