#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/disk.h"

namespace qel_test {

// A fresh host folder under /tmp, mapped as drive A: and made the current
// directory while the object lives. As a fixture member it is set up before
// the fixture's SetUp and torn down after its TearDown, so the fixture
// closes what it opened on the drive before the folder goes.
class TempDrive {
  public:
    explicit TempDrive(const char* prefix = "qel") { set_up(prefix); }
    ~TempDrive() { tear_down(); }
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    // The folder's canonical host path, without a trailing slash.
    const std::string& root() const { return root_; }
    // The current directory from before the drive took over.
    const std::filesystem::path& previous_dir() const { return previous_dir_; }

    std::string host(const std::string& rel) const { return root_ + "/" + rel; }
    void put(const std::string& rel, const std::string& content) const {
        std::ofstream(host(rel), std::ios::binary) << content;
    }
    std::string get(const std::string& rel) const {
        std::ifstream in(host(rel), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

  private:
    // A fatal failure while the fixture is being built keeps googletest from
    // running its SetUp and the test body, so no test ever writes outside the
    // folder.
    void set_up(const char* prefix) {
        std::string templ = std::string("/tmp/") + prefix + "_XXXXXX";
        const std::string asked = templ;
        if (mkdtemp(templ.data()) == nullptr) {
            const int err = errno;
            FAIL() << "mkdtemp(" << asked << ") failed: " << std::strerror(err);
        }
        root_ = templ;  // removed again even if a later step fails
        std::error_code ec;
        const std::filesystem::path canonical = std::filesystem::canonical(templ, ec);
        if (ec) FAIL() << "canonical(" << templ << ") failed: " << ec.message();
        root_ = canonical.string();
        previous_dir_ = std::filesystem::current_path(ec);
        if (ec) FAIL() << "current_path() failed: " << ec.message();
        setenv("QEL_DRIVES", ("A=" + root_).c_str(), 1);
        std::filesystem::current_path(root_, ec);
        if (ec) FAIL() << "cannot enter " << root_ << ": " << ec.message();
        platform::disk::reset();
    }

    void tear_down() {
        if (root_.empty()) return;
        std::error_code ec;
        if (!previous_dir_.empty()) {
            std::filesystem::current_path(previous_dir_, ec);
            if (ec) ADD_FAILURE() << "cannot go back to " << previous_dir_ << ": " << ec.message();
        }
        unsetenv("QEL_DRIVES");
        platform::disk::reset();
        std::filesystem::remove_all(root_, ec);
        if (ec) ADD_FAILURE() << "cannot remove " << root_ << ": " << ec.message();
    }

    std::string root_;
    std::filesystem::path previous_dir_;
};

}  // namespace qel_test
