// Whole-file writes in one step: what a failure reports, and that it leaves nothing behind.

#include "config/atomic_file.h"
#include "config_test_support.h"

#include <cerrno>
#include <cstring>

TEST(AtomicFile, WriteReplacesTheFileAndLeavesNoTemporaryFile) {
    for (const FileSync sync : {FileSync::Durable, FileSync::RenameOnly}) {
        SCOPED_TRACE(sync == FileSync::Durable ? "durable" : "rename only");
        ScratchDir dir;
        const std::string path = dir.file("report.html");
        putFile(path, "old content that is longer than the new one");
        const FileWriteResult result = writeFileAtomically(path, "new", nullptr, sync);
        EXPECT_TRUE(result.ok());
        EXPECT_EQ(fileWriteCause(result), "");
        EXPECT_EQ(fileBytes(path), "new");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"report.html"});
    }
}

// A name near the file system's limit of 255 bytes (83 Chinese characters and ".json") is
// written: the temporary name does not grow with the target's.
TEST(AtomicFile, NameNearTheLimitIsWritten) {
    ScratchDir dir;
    std::string name;
    for (int i = 0; i < 83; ++i) {
        name += "\xE6\x96\x87"; // 文
    }
    name += ".json"; // 254 bytes
    EXPECT_TRUE(writeFileAtomically(dir.file(name), "x", nullptr, FileSync::RenameOnly).ok());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
}

// Each failure names its step and the system's cause, also when the tests run as root (a folder
// without write permission would not stop root), and leaves the folder as it was.
TEST(AtomicFile, FailureReportsItsCauseAndLeavesNothing) {
    ScratchDir dir;
    putFile(dir.file("plain-file"), "x");
    std::filesystem::create_directory(dir.path() / "a-folder");
    struct Case {
        const char* name;
        std::string path;
        FileWriteFailure failure;
        int error;
    };
    const std::vector<Case> cases = {
        {"parent is a file", dir.file("plain-file/report.csv"), FileWriteFailure::Create, ENOTDIR},
        {"parent is missing", dir.file("missing/report.csv"), FileWriteFailure::Create, ENOENT},
        {"target is a folder", dir.file("a-folder"), FileWriteFailure::Rename, EISDIR},
        {"empty path", "", FileWriteFailure::Create, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileWriteResult result = writeFileAtomically(c.path, "content");
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(fileWriteCause(result), std::strerror(c.error));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a-folder", "plain-file"}));
    }
    EXPECT_EQ(fileBytes(dir.file("plain-file")), "x");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "a-folder"));
}
