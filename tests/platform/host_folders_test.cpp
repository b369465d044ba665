/*
 * Checks the disk layer against real host folders: which folder counts as private, where the home
 * and temporary folders come from, how files are made and removed, and how a drive path maps to a
 * host path. The tests build their files through at(), inside a temporary drive that belongs to
 * the fixture, then compare what a call returns with what lstat or std::filesystem sees. HOME and
 * TMPDIR belong to the whole process, so the fixture saves them when it is built and TearDown puts
 * them back.
 */
#include "platform/host_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "platform/disk.h"
#include "support/saved_env.h"
#include "support/temp_drive.h"

namespace disk = platform::disk;
namespace fs = std::filesystem;

namespace {

unsigned mode_of(const std::string& path) {
    // Starts zeroed, so a missing path gives mode 0. lstat describes a link itself, not its
    // target.
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

class HostFolders : public ::testing::Test {
  protected:
    void TearDown() override {
        qel_test::restore_env("HOME", home_);
        qel_test::restore_env("TMPDIR", tmpdir_);
    }
    std::string at(const std::string& rel) const { return drive_.host(rel); }

    qel_test::TempDrive drive_{"qel_hostfolders"};
    const std::optional<std::string> home_ = qel_test::saved_env("HOME");
    const std::optional<std::string> tmpdir_ = qel_test::saved_env("TMPDIR");
};

// make prepares the path, create is passed on to private_folder, and usable says whether a folder
// must come back.
struct PrivateCase {
    const char* why;
    std::function<void(const std::string& folder)> make;
    bool create;
    bool usable;
};

TEST_F(HostFolders, OnlyARealFolderOfTheUsersOwnThatNoOneElseWritesIsPrivate) {
    const auto mode = [](unsigned m) {
        return [m](const std::string& f) {
            fs::create_directory(f);
            // Set separately because the umask cuts the mode of a new folder: under 022, 0770
            // would lose the group write bit this case needs.
            fs::permissions(f, static_cast<fs::perms>(m));
        };
    };
    // Each refused case with something at the path passes create as true, so leave to create must
    // not make an unsuitable entry acceptable. 0755 passes: others may read, but not write.
    const PrivateCase cases[] = {
        {"missing", [](const std::string&) {}, false, false},
        {"made", [](const std::string&) {}, true, true},
        {"0700", mode(0700), false, true},
        {"0755", mode(0755), false, true},
        {"group writes", mode(0770), true, false},
        {"others write", mode(0702), true, false},
        {"a file", [](const std::string& f) { std::ofstream(f) << "x"; }, true, false},
        {"a link to a private folder",
         [this](const std::string& f) {
             // The target would pass by itself, so only the link can be the reason for refusal.
             fs::create_directory(at("real"));
             fs::permissions(at("real"), static_cast<fs::perms>(0700));
             fs::create_symlink(at("real"), f);
         },
         true, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string folder = at("f" + std::to_string(i++));
        c.make(folder);
        // The result must come back without the slash. The slash also matters for the link case,
        // since lstat on a path ending in one follows the link.
        const auto got = disk::private_folder(folder + "/", c.create);
        EXPECT_EQ(got.has_value(), c.usable);
        if (got) {
            EXPECT_EQ(*got, folder);
        }
        fs::remove_all(at("real"));
    }
    EXPECT_FALSE(fs::exists(at("f0")));  // looked at, not made
    EXPECT_EQ(disk::private_folder("relative/folder", true), std::nullopt);
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(HostFolders, MissingFoldersOnTheWayAreMadeForTheUserAlone) {
    const std::string deep = at("a/b/c");
    ASSERT_EQ(disk::private_folder(deep, true), deep);
    // The parents count too: an open a or a/b fails the test even if c is 0700.
    for (const char* rel : {"a", "a/b", "a/b/c"}) EXPECT_EQ(mode_of(at(rel)), 0700u) << rel;
}

TEST_F(HostFolders, HomeAndTemporaryFoldersComeFromTheEnvironmentWhenAbsolute) {
    setenv("HOME", "/home/ann/", 1);
    EXPECT_EQ(disk::home_folder(), "/home/ann");
    setenv("HOME", "relative", 1);
    // The fallback depends on the machine, so only its form is checked: empty or absolute.
    EXPECT_TRUE(disk::home_folder().empty() || disk::home_folder()[0] == '/');
    EXPECT_NE(disk::home_folder(), "relative");
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_EQ(disk::temp_folder(), "/var/tmp");
    setenv("TMPDIR", "tmp", 1);
    EXPECT_EQ(disk::temp_folder(), "/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(disk::temp_folder(), "/tmp");
    EXPECT_EQ(disk::user_id(), geteuid());
}

TEST_F(HostFolders, NewFilesArePrivateAndNeverTakeANameThatIsThere) {
    const int h = disk::create_private_host(at("new"));
    ASSERT_GE(h, 0);
    close(h);
    EXPECT_EQ(mode_of(at("new")), 0600u);
    EXPECT_EQ(disk::create_private_host(at("new")), -1);
    EXPECT_EQ(errno, EEXIST);
    // A link planted under the name is not followed, even where it dangles.
    fs::create_symlink(at("planted"), at("link"));
    // A plain O_CREAT open would go through the link and create its target, which the last check
    // here rules out.
    EXPECT_EQ(disk::create_private_host(at("link")), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(fs::exists(at("planted")));

    fs::create_directory(at("dir"));
    EXPECT_FALSE(disk::unlink_host(at("dir")));
    EXPECT_TRUE(fs::is_directory(at("dir")));
    EXPECT_TRUE(disk::unlink_host(at("link")));
    EXPECT_TRUE(disk::unlink_host(at("new")));
    EXPECT_FALSE(fs::exists(at("new")));
}

TEST_F(HostFolders, EntriesTellRegularFilesFromLinksAndFolders) {
    std::ofstream(at("file")) << "x";
    fs::create_symlink(at("file"), at("link"));
    fs::create_directory(at("dir"));
    std::map<std::string, bool> seen;
    // The map sorts by name, so listing order does not matter. The link points to a regular file
    // and must still give false.
    for (const auto& e : disk::host_entries(drive_.root())) seen[e.name] = e.is_regular;
    EXPECT_EQ(seen, (std::map<std::string, bool>{{"dir", false}, {"file", true}, {"link", false}}));
    EXPECT_TRUE(disk::host_entries(at("missing")).empty());
}

TEST_F(HostFolders, AFolderGoneStillHasTheHostPathItHad) {
    fs::create_directory(at("Gone"));
    std::ofstream(at("Gone/Box.txt")) << "x";
    // Must run while the folder exists: once it is removed, nothing on disk holds the spelling
    // Gone/Box.txt expected below.
    EXPECT_EQ(disk::host_path("A:\\GONE\\BOX.TXT"), at("Gone/Box.txt"));
    fs::remove_all(at("Gone"));
    EXPECT_EQ(disk::host_path("A:\\GONE\\BOX.TXT"), std::nullopt);
    EXPECT_EQ(disk::remembered_host_path("A:\\GONE\\BOX.TXT"), at("Gone/Box.txt"));
    // With no spelling to recall, the names come out in lower case.
    EXPECT_EQ(disk::remembered_host_path("A:\\NEVER\\SEEN.TXT"), at("never/seen.txt"));
    EXPECT_EQ(disk::remembered_host_path("Q:\\X.TXT"), std::nullopt);
}

}  // namespace
