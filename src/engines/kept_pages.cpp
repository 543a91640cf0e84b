#include "engines/kept_pages.h"

#include "config/atomic_file.h"
#include "web/cookie_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

std::string defaultKeptPagesFolder() {
    const std::string data = defaultDataFolder();
    return data.empty() ? std::string() : data + "/unrecognised-pages";
}

namespace {

constexpr std::string_view KeptSuffix = ".html";

std::string fileStem(std::string_view engineKey) {
    static std::atomic<unsigned> serial{0};
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char number[16];
    std::snprintf(number, sizeof number, "%04u", serial.fetch_add(1) % 10000);
    std::string key(engineKey);
    std::replace_if(
        key.begin(), key.end(), [](char c) { return c == '/' || c == '\\' || c == '.'; }, '_');
    return std::string(stamp) + "-" + number + "-" + key;
}

} // namespace

std::string keepUnrecognisedPage(const std::string& folder, std::string_view engineKey, std::string_view body,
                                 int limit) {
    if (folder.empty()) {
        return {};
    }
    static std::mutex mutex; // runs of several engines keep pages at once
    std::lock_guard lock(mutex);
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string path = folder + "/" + fileStem(engineKey) + std::string(KeptSuffix);
    if (!writeFileAtomically(path, body).ok()) {
        return {};
    }
    // The names begin with the time: the oldest sort first.
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == KeptSuffix) {
            kept.push_back(entry.path());
        }
    }
    std::sort(kept.begin(), kept.end());
    const std::size_t keep = static_cast<std::size_t>(std::max(limit, 1));
    for (std::size_t i = 0; i + keep < kept.size(); ++i) {
        fs::remove(kept[i], error);
    }
    return path;
}
