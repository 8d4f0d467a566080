#include "zarn/config/admin_element.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "config_test_document.h"
#include "config_test_support.h"
#include "global_element_test.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::test_document;
using texts = std::vector<zarn_string>;

constexpr std::uint64_t kSecond = 1000000000;
constexpr std::uint64_t kMiB = 1024 * 1024;

class AdminElementTest : public zarn_config_test::OutsideGlobalLoadTest {
 protected:
  // An Admin element made of `children`, which begin on line 2.
  tAdmin build(const std::string& children) {
    _document = std::make_unique<test_document>("<Admin>\n" + children + "</Admin>");
    return tAdmin(_document->root());
  }
  // The sink's errors and warnings, cleared for the next build.
  std::pair<texts, texts> takeMessages() {
    std::pair<texts, texts> taken{sink.errors, sink.warnings};
    sink.errors.clear();
    sink.warnings.clear();
    return taken;
  }

  zarn_config_test::config_directory files;

 private:
  std::unique_ptr<test_document> _document;
};

TEST_F(AdminElementTest, WithoutAnElementEveryDefaultApplies) {
  const tAdmin admin(nullptr);
  EXPECT_EQ(takeMessages(), (std::pair<texts, texts>{}));
  EXPECT_FALSE(admin.InetAddr.set);
  EXPECT_EQ(admin.FileName.value, ":memory:");
  EXPECT_EQ(admin.Interval.value, 10 * kSecond);
  EXPECT_EQ(admin.Vistrel.value, "enabled");
  EXPECT_EQ(admin.WWWAuthenticate.value, "Negotiate");
  EXPECT_TRUE(admin.AnonymousPaths.set);
  EXPECT_EQ(admin.AnonymousPaths.value, "");
  EXPECT_EQ(admin.PageCacheSize.value, 32 * kMiB);
  EXPECT_EQ(admin.SessionOptions.value, "max-age=86400; path=/; HttpOnly");
  EXPECT_EQ(admin.AccessControlAllowOrigin.value, "*");
  EXPECT_EQ(admin.BookmarkCursorMonitorInterval.value, 10 * kSecond);
  EXPECT_EQ(admin.BookmarkCursorMonitorLogInterval.value, 30 * kSecond);
  EXPECT_TRUE(admin.Header.empty());
  EXPECT_FALSE(admin.DynamicSOW.present);
  const auto recorded = admin.values.entries().equal_range("FileName");
  ASSERT_NE(recorded.first, recorded.second);
  EXPECT_EQ(recorded.first->second.name, "unknown");
  EXPECT_EQ(recorded.first->second.value, ":memory:");
}

TEST_F(AdminElementTest, LimitsAndRepeatsReportInOrder) {
  for (const auto& [children, errors, warnings] : std::vector<std::tuple<std::string, texts, texts>>{
           {"<PageCacheSize>64MB</PageCacheSize>\n<Interval>500ms</Interval>\n",
            {},
            {"Admin.Interval on line 3 was reset to 1s to meet the minimum requirement.",
             "Admin.PageCacheSize on line 2 was reset to 32MB to meet the maximum threshold."}},
           {"<PageCacheSize>1MB</PageCacheSize>\n<BookmarkCursorMonitorLogInterval>5s</"
            "BookmarkCursorMonitorLogInterval>\n"
            "<BookmarkCursorMonitorInterval>120s</BookmarkCursorMonitorInterval>\n",
            {},
            {"Admin.BookmarkCursorMonitorInterval on line 4 was reset to 60s to meet the maximum threshold.",
             "Admin.BookmarkCursorMonitorLogInterval on line 3 was reset to 10s to meet the minimum requirement.",
             "Admin.PageCacheSize on line 2 was reset to 2MB to meet the minimum requirement."}},
           {"<Header>A: 1</Header>\n<Header>B: 2</Header>\n<Header>C: 3</Header>\n<Interval>2s</Interval>\n"
            "<Interval>3s</Interval>\n",
            {},
            {"Interval appears multiple times unexpectedly [line 6]."}},
       }) {
    build(children);
    EXPECT_EQ(takeMessages(), (std::pair<texts, texts>{errors, warnings})) << children;
  }
}

TEST_F(AdminElementTest, AnUnreadableIntervalIsReportedAndDefaulted) {
  EXPECT_EQ(build("<Interval>soon</Interval>\n").Interval.value, 10 * kSecond);
  const texts errors = takeMessages().first;
  ASSERT_FALSE(errors.empty());
  for (const zarn_string& text : errors) EXPECT_EQ(text.find("Interval [line 2] needs to specify time units.\n"), 0u);
}

TEST_F(AdminElementTest, ValuesPulledIntoRangeAndListsInDocumentOrder) {
  const tAdmin admin = build(
      "<PageCacheSize>64MB</PageCacheSize>\n<BookmarkCursorMonitorLogInterval>120s</BookmarkCursorMonitorLogInterval>\n"
      "<Header>A: 1</Header>\n<Header>B: 2</Header>\n<Header>C: 3</Header>\n");
  EXPECT_EQ(admin.PageCacheSize.value, 32 * kMiB);
  EXPECT_EQ(admin.BookmarkCursorMonitorLogInterval.value, 60 * kSecond);
  ASSERT_EQ(admin.Header.size(), 3u);
  EXPECT_EQ(admin.Header[0].value, "A: 1");
  EXPECT_EQ(admin.Header[2].value, "C: 3");
  EXPECT_EQ(admin.Header[2].line, 6);
}

TEST_F(AdminElementTest, SessionOptionsDefaultIsSecureOnlyWithACertificate) {
  for (const auto& [children, expected] : std::vector<std::tuple<std::string, std::string>>{
           {"<Certificate>/etc/admin.pem</Certificate>\n", "max-age=86400; path=/; HttpOnly; secure"},
           {"<Certificate>/etc/admin.pem</Certificate>\n<SessionOptions>path=/</SessionOptions>\n", "path=/"},
           {"<SessionOptions>max-age=5</SessionOptions>\n", "max-age=5"},
       }) {
    EXPECT_EQ(build(children).SessionOptions.value, expected) << children;
  }
}

TEST_F(AdminElementTest, AllowedOriginIsCompiledOnlyWhenItIsAPattern) {
  for (const auto& [origin, errors] : std::vector<std::tuple<std::string, texts>>{
           {"https://console.example.com:8443", {}},
           {"https://(a|b).example.com", {}},
           {"(abc", {"Invalid regex pattern in Admin/AccessControlAllowOrigin '(abc' specified on line 1."}},
       }) {
    const zarn_config_test::scoped_validation_disabled disabled;
    const tAdmin admin = build("<AccessControlAllowOrigin>" + origin + "</AccessControlAllowOrigin>\n");
    EXPECT_EQ(admin.AccessControlAllowOrigin.value, origin);
    EXPECT_EQ(takeMessages(), (std::pair<texts, texts>{errors, {}})) << origin;
  }
}

TEST_F(AdminElementTest, StatisticsFileDirectoryIsCreatedAndAnExistingFileMustOpen) {
  const std::string missing = files.root() + "/stats/admin.db";
  EXPECT_EQ(build("<FileName>" + missing + "</FileName>\n").FileName.value, missing);
  EXPECT_TRUE(std::filesystem::is_directory(files.root() + "/stats"));

  const std::string existing = files.write("present.db", "");
  EXPECT_EQ(build("<FileName>" + existing + "</FileName>\n").FileName.value, existing);
  EXPECT_EQ(takeMessages(), (std::pair<texts, texts>{}));

  // A directory stands for a file that exists but cannot be opened for writing, also for root.
  const std::string unusable = files.root() + "/stats";
  build("<FileName>" + unusable + "</FileName>\n");
  EXPECT_EQ(takeMessages(),
            (std::pair<texts, texts>{
                {"Admin.FileName on line 2 contains a file with invalid permissions (Is a directory)."}, {}}));

  const zarn_config_test::scoped_validation_disabled disabled;
  build("<FileName>" + unusable + "</FileName>\n");
  EXPECT_EQ(takeMessages(), (std::pair<texts, texts>{}));
}

TEST_F(AdminElementTest, AnExplicitInMemoryDatabaseNamesNoFile) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(files.root());
  const tAdmin admin = build("<FileName>:memory:</FileName>\n");
  std::filesystem::current_path(before);
  EXPECT_EQ(admin.FileName.value, ":memory:");
  EXPECT_EQ(takeMessages(), (std::pair<texts, texts>{}));
}

TEST_F(AdminElementTest, AddressIsTestBoundAndDynamicSOWDirectoriesCreated) {
  const std::string directory = files.root() + "/dynamic";
  const tAdmin admin =
      build("<InetAddr>127.0.0.1:8085</InetAddr>\n<DynamicSOW><Directory>" + directory + "</Directory></DynamicSOW>\n");
  EXPECT_EQ(fake.registrations, (std::vector<std::string>{"bind 127.0.0.1:8085"}));
  EXPECT_EQ(admin.DynamicSOW.Directory.value, directory);
  EXPECT_TRUE(std::filesystem::is_directory(directory));
}

using AdminRegistrationTest = zarn_config_test::GlobalElementTest;

TEST_F(AdminRegistrationTest, SecurityChildrenRegisterUnderTheAdminContext) {
  const auto [admin, text] = build<tAdmin>(
      "<Admin><Authentication><Module>logon</Module></Authentication>"
      "<Entitlement><Module>rights</Module></Entitlement></Admin>");
  EXPECT_EQ(text, "");
  EXPECT_EQ(fake.registrations,
            (std::vector<std::string>{"authentication module of ''", "authentication 'zarn-admin' logon",
                                      "entitlement 'zarn-admin' rights"}));
  EXPECT_EQ(admin.Entitlement.Module.value, "rights");
}

TEST_F(AdminRegistrationTest, RemoteAccessWithoutAuthenticationIsWarnedAbout) {
  fake.globalAuthenticationModule = "zarn-default-authentication-module";
  for (const auto& [children, expected] : std::vector<std::tuple<std::string, std::string>>{
           {"<InetAddr>8085</InetAddr>",
            zarn_config_test::reportedWarning(
                "Admin.InetAddr on line 1 accepts connections from other hosts without authentication. Configure "
                "Admin/Authentication to require a logon, or listen on a loopback address.")},
           {"<InetAddr>127.0.0.1:8085</InetAddr>", ""},
           {"<InetAddr>8085</InetAddr><Authentication><Module>logon</Module></Authentication>", ""},
       }) {
    EXPECT_EQ(build<tAdmin>("<Admin>" + children + "</Admin>").second, expected) << children;
  }
}

}  // namespace
