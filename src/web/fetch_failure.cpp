/*
 * Turns a FetchFailure into the short key used in command-line output, and sorts each kind into
 * network-or-page failures versus the rest. Both functions switch over every enumerator, each with
 * a fallback return after its switch.
 */
#include "web/fetch_failure.h"

std::string_view failureKey(FetchFailure failure) {
    switch (failure) {
    case FetchFailure::None:
        return "";
    case FetchFailure::HostNotFound:
        return "dns";
    case FetchFailure::ConnectFailed:
        return "connect";
    case FetchFailure::TimedOut:
        return "timeout";
    case FetchFailure::TooLarge:
        return "too-large";
    case FetchFailure::Stopped:
        return "stopped";
    case FetchFailure::Undecodable:
        return "undecodable";
    case FetchFailure::Refused:
        return "refused";
    case FetchFailure::EmptyPage:
        return "empty";
    case FetchFailure::Unrecognised:
        return "unrecognised";
    case FetchFailure::Suspended:
        return "suspended";
    case FetchFailure::Library:
        return "library";
    }
    // Reached only for a value that matches none of the enumerators; it gives the same empty key
    // as None.
    return "";
}

// True marks the kinds retried once and never reported as the engine blocking the user. False
// covers None, Stopped, Refused, EmptyPage and Suspended.
bool isNetworkFailure(FetchFailure failure) {
    switch (failure) {
    case FetchFailure::HostNotFound:
    case FetchFailure::ConnectFailed:
    case FetchFailure::TimedOut:
    case FetchFailure::TooLarge:
    case FetchFailure::Undecodable:
    case FetchFailure::Unrecognised:
    case FetchFailure::Library:
        return true;
    case FetchFailure::None:
    case FetchFailure::Stopped:
    case FetchFailure::Refused:
    case FetchFailure::EmptyPage:
    case FetchFailure::Suspended:
        return false;
    }
    return false;
}
