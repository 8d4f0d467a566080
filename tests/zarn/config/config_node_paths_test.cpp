#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config_test_support.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/zarn_config_node.h"
#include "zarn/config/zarn_config_strftime.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
namespace fs = std::filesystem;

// Path checks of an unnamed element inside an error sink, over a fresh directory.
class NodePathsTest : public ::testing::Test {
 protected:
  zarn_config_string path(const std::string& text) const {
    return zarn_config_string(text.c_str(), "JournalDirectory", 4);
  }
  std::string root() const { return files.root(); }

  zarn_config_test::config_directory files;
  zarn_config_node node;
  config_error_sink sink;
};

TEST_F(NodePathsTest, ADirectoryPathIsExpandedCreatedAndMadeCanonical) {
  fs::create_directories(root() + "/real");
  fs::create_directory_symlink(root() + "/real", root() + "/link");
  zarn_config_string value = path(root() + "/link/./journal-%Y//");
  node.createPath(value);
  const std::string expected = fs::canonical(root()).string() + "/real/journal-" + strftime("%Y").c_str();
  EXPECT_EQ(value.value, expected.c_str());
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(NodePathsTest, AFilePathKeepsItsFormWhileOnlyItsDirectoryIsCreated) {
  zarn_config_string value = path(root() + "/a/b/stats.db");
  node.createParentPath(value);
  EXPECT_EQ(value.value, (root() + "/a/b/stats.db").c_str());
  EXPECT_TRUE(fs::is_directory(root() + "/a/b"));
  EXPECT_FALSE(fs::exists(root() + "/a/b/stats.db"));
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(NodePathsTest, ARelativePathIsTakenFromTheWorkingDirectory) {
  const fs::path previous = fs::current_path();
  fs::current_path(root());
  zarn_config_string value = path("logs/");
  node.createPath(value);
  fs::current_path(previous);
  EXPECT_EQ(value.value, (fs::canonical(root()).string() + "/logs").c_str());
}

TEST_F(NodePathsTest, APathBelowAFileCannotBeCreated) {
  files.write("plain", "x");
  zarn_config_string directory = path(root() + "/plain/sub");
  zarn_config_string file = path(root() + "/plain/sub/f.log");
  node.createPath(directory);
  node.createParentPath(file);
  const zarn_string text = ".JournalDirectory on line 4 contains a path that cannot be created (Not a directory)";
  EXPECT_EQ(sink.errors, (std::vector<zarn_string>{text, text}));
  EXPECT_EQ(directory.value, (root() + "/plain/sub").c_str());
}

TEST_F(NodePathsTest, PermissionsAreCheckedOnTheNearestExistingDirectory) {
  node.checkPathPermissions(path(root() + "/missing/deeper/file.log"));
  node.checkPathPermissions(path(root() + "/%Y/missing/file.log"));
  EXPECT_TRUE(sink.errors.empty());

  node.checkPathPermissions(path("/zarn-no-such-directory/sub/file.log"));
  const std::string tooLong = root() + "/" + std::string(PATH_MAX, 'x') + "/file.log";
  node.checkPathPermissions(path(tooLong));
  ASSERT_EQ(sink.errors.size(), 2u);
  EXPECT_EQ(sink.errors[0],
            ".JournalDirectory on line 4 contains a path with invalid permissions (/zarn-no-such-directory/sub).");
  EXPECT_EQ(sink.errors[1], (".JournalDirectory on line 4 contains a path with invalid permissions (" +
                             tooLong.substr(0, tooLong.size() - 9) + "). File name too long.")
                                .c_str());
}

TEST_F(NodePathsTest, WithValidationDisabledPathsAreLeftAlone) {
  const zarn_config_test::scoped_validation_disabled disabled;
  zarn_config_string value = path(root() + "/new/");
  node.createPath(value);
  node.createParentPath(value);
  node.checkPathPermissions(path("/zarn-no-such-directory/file"));
  EXPECT_EQ(value.value, (root() + "/new/").c_str());
  EXPECT_FALSE(fs::exists(root() + "/new"));
  EXPECT_TRUE(sink.errors.empty());
}

}  // namespace
