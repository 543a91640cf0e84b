#pragma once
// What the batch and proxy tests share: the built checker copied beside a settings file, run to its
// end or started and left running, fake engines that answer every article of a batch and can hold
// a query, and a tinyproxy started on a free port of 127.0.0.1 with its own log.

#include "checks_test_support.h"

#include "checks/batch_record.h"
#include "checks/report_format.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <set>

namespace batchtest {

using namespace std::chrono_literals;

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// A started process, killed and reaped if the test leaves it running.
class Child {
public:
    Child() = default;
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, 0)) {}
    Child& operator=(Child&& other) noexcept {
        std::swap(pid_, other.pid_);
        return *this;
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // Waits for the end; the raw wait status.
    int wait() {
        int raw = 0;
        if (pid_ > 0) {
            ::waitpid(pid_, &raw, 0);
            pid_ = 0;
        }
        return raw;
    }

private:
    pid_t pid_ = 0;
};

// Starts argv[0] with standard output and error into files; no pid when it cannot be started.
inline Child spawnProgram(std::vector<std::string> argv, const std::filesystem::path& out,
                          const std::filesystem::path& err) {
    std::vector<char*> pointers;
    for (std::string& a : argv) {
        pointers.push_back(a.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return Child(spawned == 0 ? pid : 0);
}

// The built checker in a folder of its own with a settings file of 10 characters per segment.
class Checker {
public:
    Checker() {
        program_ = dir_.path() / "originality-cli";
        std::filesystem::copy_file(CLI_PATH, program_);
        settingsWithSegmentLength(dir_, "10");
    }
    const std::filesystem::path& directory() const { return dir_.path(); }
    const std::filesystem::path& program() const { return program_; }

    Ran run(const std::vector<std::string>& args) {
        Child child = start(args);
        const int raw = child.wait();
        Ran ran;
        ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        ran.out = readAll(dir_.path() / "stdout");
        ran.err = readAll(dir_.path() / "stderr");
        return ran;
    }
    Child start(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {program_.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return spawnProgram(argv, dir_.path() / "stdout", dir_.path() / "stderr");
    }

private:
    ScratchDir dir_;
    std::filesystem::path program_;
};

// Whether a query's segment has a hit: a fixed rule on its text, so that every run of a batch finds
// the same values.
inline bool hasHit(const std::string& utf8) {
    return std::hash<std::string>()(utf8) % 3 == 0;
}

// The four engines on one local server, answering every segment of any article; a query whose text
// `holdIf` accepts waits at the server until released (at most 30 s).
class BatchEngines {
public:
    BatchEngines()
        : engines_([this](const EngineQuery& q) {
              if (!q.engine) {
                  return Reply{404, "text/plain", "no such page", {}};
              }
              hold(q.text);
              const std::vector<std::string> highlights = {leadingChars(q.text, hasHit(q.text) ? 6 : 5)};
              return Reply{200, "text/html; charset=utf-8", resultsPage(*q.engine, highlights), {}};
          }) {}
    ~BatchEngines() { release(); }

    std::string host() const { return engines_.host(); }
    std::vector<std::string> args(const std::vector<std::string>& keys) const {
        std::vector<std::string> out = {"--engines"};
        std::string list;
        for (const std::string& key : keys) {
            list += (list.empty() ? "" : ",") + key;
            out.push_back("--engine-host=" + key + "=" + host());
        }
        out.insert(out.begin() + 1, list);
        return out;
    }
    // The texts queried so far (UTF-8).
    std::multiset<std::string> texts() const {
        std::multiset<std::string> out;
        for (const EngineQuery& q : engines_.queries()) {
            out.insert(q.text);
        }
        return out;
    }
    void holdWhen(std::function<bool(const std::string&)> predicate) {
        std::lock_guard lock(mutex_);
        holdIf_ = std::move(predicate);
    }
    bool waitUntilHeld(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return held_ > 0; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        holdIf_ = nullptr;
        released_ = true;
        changed_.notify_all();
    }

private:
    void hold(const std::string& text) {
        std::unique_lock lock(mutex_);
        if (!holdIf_ || !holdIf_(text)) {
            return;
        }
        ++held_;
        changed_.notify_all();
        changed_.wait_for(lock, 30s, [&] { return released_; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<bool(const std::string&)> holdIf_;
    int held_ = 0;
    bool released_ = false;
    FakeEngines engines_; // last: stopped before what its script uses goes away
};

// A record of two engines, one stopped, whose name needs quoting in CSV.
inline BatchRecord sampleRecord() {
    BatchRecord record;
    record.article = "第一篇, \"quoted\".txt";
    record.hash = contentHash("abc");
    record.characters = 76;
    record.exitStatus = ExitRefused;
    record.engines = {{"baidu", "66.67%", 3, 3, "scored", ""}, {"sogou", "", 1, 3, "stopped", "refused"}};
    return record;
}

// Articles of three 10-character segments (the last of 5), distinct from article to article.
inline std::string articleText(int n) {
    return poolText(n * 25, 25);
}

// tinyproxy on a free port of 127.0.0.1, in the foreground, logging every request to its own file;
// `auth` "user password" requires those credentials. Stopped (SIGTERM, then reaped) at the end.
class Tinyproxy {
public:
    explicit Tinyproxy(const std::string& auth = {}) {
        for (int attempt = 0; attempt < 5 && !ready_; ++attempt) {
            port_ = refusedPort();
            std::string config = "Port " + std::to_string(port_) +
                                 "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\nLogLevel Info\n"
                                 "LogFile \"" +
                                 log().string() + "\"\n";
            if (!auth.empty()) {
                config += "BasicAuth " + auth + "\n";
            }
            writeFile(dir_.path() / "tinyproxy.conf", config);
            child_ = spawnProgram({"tinyproxy", "-d", "-c", (dir_.path() / "tinyproxy.conf").string()},
                                  dir_.path() / "out", dir_.path() / "err");
            for (int i = 0; i < 300 && child_.pid() > 0 && !ready_; ++i) {
                std::this_thread::sleep_for(10ms);
                ready_ = readAll(log()).find("Accepting connections") != std::string::npos;
            }
            if (!ready_) {
                child_ = Child();
            }
        }
    }
    ~Tinyproxy() {
        if (child_.pid() > 0) {
            ::kill(child_.pid(), SIGTERM);
            child_.wait();
        }
    }
    bool ready() const { return ready_; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::filesystem::path log() const { return dir_.path() / "tinyproxy.log"; }
    // The request lines the proxy logged, e.g. "GET http://127.0.0.1:5000/s?wd=... HTTP/1.0".
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        const std::string text = readAll(log());
        const std::string mark = "Request (file descriptor ";
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
            const std::size_t start = text.find("): ", at) + 3;
            lines.push_back(text.substr(start, text.find('\n', start) - start));
        }
        return lines;
    }

private:
    ScratchDir dir_;
    int port_ = 0;
    bool ready_ = false;
    Child child_;
};

} // namespace batchtest
