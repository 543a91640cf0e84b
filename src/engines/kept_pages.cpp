#include "engines/kept_pages.h"

#include "config/atomic_file.h"
#include "config/data_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

std::string defaultKeptPagesFolder() {
    const std::string data = defaultDataFolder();
    return data.empty() ? std::string() : data + "/unrecognised-pages";
}

namespace {

constexpr std::string_view KeptSuffix = ".html";

// "20260314-083015Z-4242-0007-baidu": UTC, so that writers in different time zones (a service
// beside the window) name pages alike; the process id and serial keep names of one second apart.
std::string fileStem(std::string_view engineKey, unsigned serial) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%SZ", &utc);
    char number[48];
    std::snprintf(number, sizeof number, "%ld-%04u", static_cast<long>(::getpid()), serial % 10000);
    std::string key(engineKey);
    std::replace_if(
        key.begin(), key.end(), [](char c) { return c == '/' || c == '\\' || c == '.'; }, '_');
    return std::string(stamp) + "-" + number + "-" + key;
}

// A new file's path in the folder, made empty here so that no other writer takes the name.
std::string reserveName(const std::string& folder, std::string_view engineKey) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = folder + "/" + fileStem(engineKey, serial.fetch_add(1)) + std::string(KeptSuffix);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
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
    const std::string path = reserveName(folder, engineKey);
    if (path.empty()) {
        return {};
    }
    if (!writeFileAtomically(path, body).ok()) {
        ::unlink(path.c_str());
        return {};
    }
    // Oldest first by the files' times (names of earlier versions used local time, which does not
    // order pages kept from different time zones), the name settling equal times.
    struct Kept {
        fs::file_time_type written;
        fs::path path;
    };
    std::vector<Kept> others;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::error_code entryError;
        if (entry.is_regular_file(entryError) && entry.path().extension() == KeptSuffix &&
            entry.path() != fs::path(path)) {
            const auto written = entry.last_write_time(entryError);
            if (!entryError) {
                others.push_back({written, entry.path()});
            }
        }
    }
    std::sort(others.begin(), others.end(),
              [](const Kept& a, const Kept& b) { return std::tie(a.written, a.path) < std::tie(b.written, b.path); });
    const std::size_t keepOthers = static_cast<std::size_t>(std::max(limit, 1)) - 1;
    for (std::size_t i = 0; i + keepOthers < others.size(); ++i) {
        fs::remove(others[i].path, error);
    }
    return path;
}
