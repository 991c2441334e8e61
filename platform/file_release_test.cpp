#include "platform/file_release.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

class FileRelease : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = support::MakeTempDir("fa_release_"); }
  void TearDown() override { support::RemoveTree(dir_); }
  std::string Path(const char* name) const { return (fs::path(dir_) / name).string(); }
  void Write(const char* name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string dir_;
};

// Whether this process maps any page of the file at path.
bool Mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(path) != std::string::npos) return true;
  return false;
}

// A file about to be made anew goes at once, whatever its size; what may
// not go stays as it is, with the code the create would have met.
TEST_F(FileRelease, ErasesOnlyARegularFileNoOtherProgramHolds) {
  Write("OLD.DBF", std::string(1 << 20, 'x'));
  EXPECT_EQ(platform::FileEraseInBackground(Path("OLD.DBF")), 0);
  EXPECT_FALSE(fs::exists(Path("OLD.DBF")));

  EXPECT_EQ(platform::FileEraseInBackground(Path("NONE.DBF")), 2);

  Write("TARGET.DBF", "kept");
  fs::create_symlink(Path("TARGET.DBF"), Path("LINK.DBF"));
  EXPECT_EQ(platform::FileEraseInBackground(Path("LINK.DBF")), 5);
  EXPECT_TRUE(fs::is_symlink(Path("LINK.DBF")));

  fs::create_directory(Path("FOLDER"));
  EXPECT_EQ(platform::FileEraseInBackground(Path("FOLDER")), 5);
  EXPECT_TRUE(fs::is_directory(Path("FOLDER")));

  // Another open of the file holding its lock stands for another program.
  Write("HELD.DBF", "held");
  const int other = ::open(Path("HELD.DBF").c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(platform::FileEraseInBackground(Path("HELD.DBF")), 32);
  EXPECT_TRUE(fs::exists(Path("HELD.DBF")));
  ::close(other);
  EXPECT_EQ(platform::FileEraseInBackground(Path("HELD.DBF")), 0);
  EXPECT_FALSE(fs::exists(Path("HELD.DBF")));
}

// A handle whose header was stored through its first page is let go with
// its mapping: nothing of the file stays held by this process, so that the
// thread's close is the last reference and frees the file's blocks there.
TEST_F(FileRelease, AHandleLetGoInTheBackgroundKeepsNoPageOfItsFileMapped) {
  Write("OLD.DBF", std::string(4096, 'x'));
  platform::FileHandle h = platform::kNoFile;
  ASSERT_EQ(platform::FileOpen(Path("OLD.DBF"), platform::OpenMode::ReadWrite, &h), 0);
  ASSERT_EQ(platform::FileStoreAt(h, 0, "STMP", 4), 0);
  ASSERT_TRUE(Mapped(Path("OLD.DBF")));
  platform::CloseInBackground(h);
  EXPECT_FALSE(Mapped(Path("OLD.DBF")));
}

}  // namespace
