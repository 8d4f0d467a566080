#include "toolkit/errors/errors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/errors/error_manager.h"
#include "toolkit/logger/log_level.h"
#include "toolkit/logger/log_stream.h"
#include "toolkit/util/zarn_string.h"

namespace {

using namespace bex::errors;

const char* const default_action = "No recommended action available.";

template <class Stream>
std::string render(const Stream& message) {
  bex::log_stream stream;
  message.imbue(stream);
  const auto& buffer = stream.buffer();
  return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length());
}

template <class Entry, std::size_t... I>
std::string listed(const Entry& entry, std::index_sequence<I...>) {
  const std::array<std::string, sizeof...(I)> values{("{" + std::to_string(I + 1) + "}")...};
  return render(entry(values[I]...));
}

// The text an entry gives when its values are "{1}", "{2}", ...: the form in
// which the catalogue lists it.
template <class Entry>
std::string listed(const Entry& entry) {
  return listed(entry, std::make_index_sequence<Entry::value_count>{});
}

struct listed_entry {
  const bex::error_id& id;
  std::uint8_t level;
  std::string rendered;
  const char* text;
};

template <class Entry>
listed_entry sample(const Entry& entry, std::uint8_t level, const char* text) {
  return {entry, level, listed(entry), text};
}

// One entry of every shape of template, then entries with odd spacing or
// quotes, then the entries the first components relied on.
TEST(ErrorsTest, EntriesRenderTheirCatalogueTexts) {
  const listed_entry entries[] = {
      sample(E000000, bex::ll_developer, "{1}"),
      sample(E020003, bex::ll_info, "{1} {2}"),
      sample(E020009, bex::ll_stats, "{1} Client Publisher Statistics:\n\n{2}\n{3}"),
      sample(E122001, bex::ll_trace, "{1} authid[{2}] publish command not entitled for {3}: {4}"),
      sample(E122003, bex::ll_trace,
             "{1} publish command not entitled:\ndenial details:\n authid = {2}\n reason = content\n"
             " topic  = '{3}'\n filter = {4}\n msg    = {5}"),
      sample(E172003, bex::ll_trace,
             "{1} publish command denied by entitlement filter:\ndenial details:\n authid         = {2}\n"
             " reason         = content\n topic          = '{3}'\n filter         = {4}\n"
             " msg byte count = {5}\n msg            = {6}"),
      sample(E020049, bex::ll_warning,
             "{1} sent a command with a bookmark without a defined tx log:\n command     = {2}\n"
             " command id  = {3}\n sub id      = {4}\n query id    = {5}\n topic       = '{6}'\n"
             " filter      = {7}\n bookmark    = {8}\n options     = {9}"),
      sample(E000006, bex::ll_developer, "No SOW configured, initializing message sequence number to 1."),
      sample(E020016, bex::ll_info,
             "{1} A client attempting to execute a command before executing a logon was successfully "
             "authenticated with implicit credentials"),
      sample(E020026, bex::ll_warning,
             "{1} sow_and_delta_subscribe: message type {2} does not support delta; request converted to a "
             "sow_and_subscribe."),
      sample(E070013, bex::ll_info, "{1}({2}) disconnected: {3}."),
      sample(E000002, bex::ll_info, "ZARN server instance name: {1}"),
      sample(E000065, bex::ll_warning,
             "ZARN mmap file metadata read failure:\n recovery details:\n  filename = {1}\n  errno    = {2}"),
      sample(E000024, bex::ll_info,
             "Creating conflated topic:\n  Topic           =  '{1}'\n  UnderlyingTopic = '{2}'\n"
             "  Interval        = {3}"),
      sample(E010011, bex::ll_emergency,
             "ZARN string slab failed to map memory: {1}\n request detail: \n  num records  = {2}\n"
             "  record size  = {3}\n  aligned size = {4}"),
      sample(E000023, bex::ll_info,
             "Creating view topic:\n  Topic           = '{1}'\n  UnderlyingTopic = '{2}'\n"
             "  KeyDomain       = '{3}'\n  Projection      = {4}\n  Grouping        = {5}"),
      sample(E000090, bex::ll_warning,
             "ZARN is waiting for topic metadata update to complete:\ntopic update details:\n"
             " elapsed time   = {1} seconds\n txid           = {2}\n update type    = {3}\n"
             " topic list     = {4}\n thread id      = {5}\n thread name    = {6}"),
      sample(E020012, bex::ll_critical,
             "A replication message was received with a txid less than what was expected: {1}\n"
             " command              = {2}\n received source txid = {3}\n last source txid     = {4}\n"
             " bookmark             = {5}|{6}\n topic                = {7}"),
      sample(E000046, bex::ll_emergency,
             "mmap failure:\n system errno          = {1}\n mmap byte count       = {2}\n"
             " mmap offset           = {3}\n mmap protection       = {4}\n mmap flags            = {5}\n"
             " ZARN mapped count     = {6}\n ZARN unmapped count   = {7}\n ZARN active map count = {8}"),
      sample(E000072, bex::ll_critical,
             "mmap failure:\n path                  = {1}\n system errno          = {2}\n"
             " mmap byte count       = {3}\n mmap offset           = {4}\n mmap protection       = {5}\n"
             " mmap flags            = {6}\n ZARN mapped count     = {7}\n ZARN unmapped count   = {8}\n"
             " ZARN active map count = {9}"),
      sample(E150094, bex::ll_critical,
             "ZARN sow sync txid not found in tx log, sow sync write to tx backed sow failed:\n sow details:\n"
             " topic                = '{1}'\n sow file             = {2}\n sow file offset      = {3}\n"
             " sow key              = {4}\n sow txid             = {5}\n store type           = {6}\n"
             " journal file         = {7}\n last sow sync txid   = {8}\n current cursor txid  = {9}\n"
             " previous cursor txid = {10}"),
      sample(E020022, bex::ll_info,
             "client[{1}] sow_and_subscribe:\n command            = {2}\n command id         = {3}\n"
             " sub id             = {4}\n sub options        = {5}\n bookmark           = {6}\n"
             " topic              = '{7}'\n filter             = {8}\n entitlement filter = {9}\n"
             " order by           = {10}\n sow keys           = {11}"),
      sample(E020021, bex::ll_info,
             "client[{1}] subscribe:\n command            = {2}\n command id         = {3}\n"
             " sub id             = {4}\n sub options        = {5}\n bookmark           = {6}\n"
             " is message queue   = {7}\n topic              = '{8}'\n filter             = {9}\n"
             " entitlement filter = {10}\n entitlement select = {11}\n sow keys           = {12}"),
      sample(E1D0102, bex::ll_info,
             "ZARN transaction log is able to execute journal action:\naction details:\n"
             " journal file                 = {1}\n journal action               = {2}\n"
             " journal last completed txid  = {3}\n replication last acked txid  = {4}\n"
             " replication destination name = {5}\n last ack journal             = {6}\n"
             " last ack journal first txid  = {7}\n last ack journal last txid   = {8}\n"
             " replay lowest txid           = {9}\n replay cursor name           = {10}\n"
             " replay journal               = {11}\n replay journal first txid    = {12}\n"
             " replay journal last txid     = {13}"),
      sample(E000004, bex::ll_info,
             "System Configuration:\n operating system  = {1}\n cpu brand           = {2}\n"
             " socket count        = {3}\n physical core count = {4}\n virtual core count  = {5}\n"
             " affinity core count = {6}\n core frequency      = {7} Hz\n rdtscp              = {8}\n"
             " constant_tsc        = {9}\n cmpxchg16b          = {10}\n sse42               = {11}\n"
             " pclmulqdq           = {12}\n hugepage size       = {13}\n hugepage count      = {14}"),
      sample(E150048, bex::ll_critical,
             "ZARN sow store failed:\nmessage details:\n client               = {1}\n"
             " topic                = '{2}'\n command type         = {3}\n sow operation type   = {4}\n"
             " is metadata valid    = {5}\n is store key valid   = {6}\n is index key valid   = {7}\n"
             " message byte count   = {8}\n max store byte count = {9}\n sow key              = {10}\n"
             " local txid           = {11}\n client seq           = {12}\n is transaction       = {13}\n"
             " is replication       = {14}\n state mask           = {15}"),
      sample(E1D0080, bex::ll_developer,
             "ZARN transaction log cursor transitioned to a new journal file:\nreplay details:\n"
             " cursor name                  = {1}\n transition type              = {2}\n"
             " cursor lifetime              = {3} seconds \n journal transition count     = {4}\n"
             " previous journal:\n  journal filename            = {5}\n  tx replay count             = {6}\n"
             "  tx replay byte count        = {7}\n  tx processed count          = {8}\n"
             "  tx processed byte count     = {9}\n  processing elapsed time     = {10} seconds\n"
             " new journal:\n  journal filename            = {11}\n  file byte count             = {12}\n"
             "  is compressed               = {13}\n  journal first txid          = {14}\n"
             "  journal last txid           = {15}\n  journal last completed txid = {16}\n"
             "  cursor txid                 = {17}"),
      sample(E000007, bex::ll_warning,
             "Topic '{1}' has regular expression characters which could cause unintentional misrouting of "
             "messages."),
      sample(E000028, bex::ll_emergency,
             "Underlying topic '{1}' used in ReplicaDefinition for '{2}' was not found prior to its reference."),
      sample(E000027, bex::ll_info, "Enlisted new thread ppid({1}) pid({2}) tid({3})"),
      sample(E020040, bex::ll_error,
             "client[{1}] published a message which could not be processed by the SOW KeyGenerator:\n"
             " topic      = '{2}'\n client seq = {3}\n data       = [{4}]"),
      sample(E000069, bex::ll_info,
             "View or conflated topic parallel sow key collection progress:\n progress details:\n"
             "  sow topic             = '{1}'\n  sow key count         = {2}\n  processed key count   = {3}\n"
             "  parallel thread count = {4}\n  elapsed time          = {5} seconds"),
      sample(E020038, bex::ll_error,
             "client[{1}] attempted to publish a message larger than the transaction log journal size and the "
             "processing of that message has been aborted:\n topic             = '{2}'\n"
             " command id        = {3}\n client seq        = {4}\n msg tx store size = {5} bytes\n"
             " max tx store size = {6} bytes"),
      sample(E040009, bex::ll_warning,
             "ZARN publish engine message pipeline processing waiting observed a transaction with an "
             "unexpected txid details:\n command type   = {1}\n topic          = '{2}'\n"
             " expected txid  = {3}\n local txid     = {4}\n is transaction = {5}\n is replication = {6}\n"
             " state mask     = {7}\n"),
      sample(E000080, bex::ll_warning,
             "ZARN monitored mutex lock waiting to acquire lock:\n lock details:\n"
             "  fingerprint         = {1}\n  current thread id   = {2}\n  current thread name = {3}\n"
             "  wait elapsed time   = {4} seconds\n  owner thread id     = {5}\n  owner thread name   = {6}\n"
             "  lock address        = {7}\n  owner elapsed time  = {8} seconds"),
      sample(E030015, bex::ll_developer,
             "ZARN SOW topic expiration completed:\n topic                       = {1}\n"
             " expiration txid             = {2}\n invocation count            = {3}\n"
             " time bucket count           = {4}\n expired key count           = {5}\n"
             " valid key count             = {6}\n elapsed time                = {7} seconds\n"
             " aggregate expired key count = {8}\n aggregate elapsed time      = {9} seconds"),
      sample(E1E0116, bex::ll_info,
             "ZARN bootstrap tx log processing has completed:\nbootstrap info:\n client              = {1}\n"
             " elapsed time        = {2} seconds\n last journal        = {3}\n last txid           = {4}\n"
             " last bootstrap txid = {5}\n tx count            = {6}\n tx bootstrap count  = {7}\n"
             " tx publish count    = {8}\n tx sow delete count = {9}\n tx transfer count   = {10}\n"
             " tx rate             = {11} msgs/second\n tx bootstrap rate   = {12} msgs/second"),
      sample(E1E0115, bex::ll_info,
             "ZARN bootstrap tx log processing status:\nbootstrap info:\n client                      = {1}\n"
             " elapsed time                = {2} seconds\n current journal             = {3}\n"
             " current txid                = {4}\n last bootstrap txid         = {5}\n"
             " tx count                    = {6}\n tx bootstrap count          = {7}\n"
             " tx rate                     = {8} msgs/second\n tx bootstrap rate           = {9} msgs/second\n"
             " interval tx count           = {10}\n interval tx bootstrap count = {11}\n"
             " interval elapsed time       = {12} seconds\n interval tx rate            = {13} msgs/second\n"
             " interval tx bootstrap rate  = {14} msgs/second"),
      sample(E150053, bex::ll_emergency,
             "ZARN sow update processing encountered a fatal error, no metadata for sow key:\n"
             "message details:\n command type       = {1}\n topic              = '{2}'\n"
             " sow key            = {3}\n sow operation type = {4} \n in sow map         = {5} \n"
             " local txid         = {6}\n client seq         = {7}\n sow update txid    = {8}\n"
             " sow insert txid    = {9}\n is transaction     = {10}\n is replication     = {11}\n"
             " is skipped         = {12}\n is duplicate       = {13}\n state mask         = {14}\n"
             " data               = [{15}]"),
      sample(E1D0068, bex::ll_developer,
             "ZARN transaction log recovery progressing for journal = {1} at offset = {2} with {3} "
             "transactions. "),
      sample(E150026, bex::ll_critical,
             "ZARN failed to update the SOW (msync anomaly):\n       = {1}\n offset     = {2}\n{3}\n{4}"),
      sample(E130002, bex::ll_critical,
             "ZARN Subscriber Data Source unable to connect with specified server address \"{1}\" because "
             "server address initialization failed: {2}"),
      sample(E000041, bex::ll_emergency, "ZARN encountered a fatal condition and is exiting: {1}."),
      sample(E000056, bex::ll_critical, "Assertion failed:\n expression = {1}\n file       = {2}\n line       = {3}"),
      sample(E000061, bex::ll_critical, "Assertion failed:\n {1}"),
      sample(E000081, bex::ll_error,
             "ZARN monitored mutex lock encountered an error during lock attempt:\n lock details:\n"
             "  fingerprint         = {1}\n  current thread id   = {2}\n  current thread name = {3}\n"
             "  owner thread id     = {4}\n  owner thread name   = {5}\n  lock address        = {6}\n"
             "  owner elapsed time  = {7} seconds\n  error               = {8}"),
      sample(E000082, bex::ll_error,
             "ZARN monitored mutex lock encountered an error during unlock attempt:\n lock details:\n"
             "  fingerprint            = {1}\n  last owner thread id   = {2}\n  last owner thread name = {3}\n"
             "  lock address           = {4}\n  error                  = {5}"),
      sample(E240004, bex::ll_developer, "ZARN thread monitor processing thread starting. Thread id {1}"),
      sample(E240005, bex::ll_info, "Register thread with thread monitor: {1} with {2} second check."),
      sample(E240006, bex::ll_info, "De-register thread with thread monitor: {1}"),
      sample(E240008, bex::ll_stats, "ZARN thread monitor had {1} registered threads and {2} deregistered threads."),
      sample(E240009, bex::ll_warning,
             "ZARN thread monitoring will generate a minidump for potential 'stuck' thread: {1} with thread id: {2}"),
      sample(E2C0013, bex::ll_critical,
             "mmap failed:\n file name      = {1}\n size requested = {2} bytes\n offset         = {3} bytes\n"
             " errno          = {4}"),
      sample(E2C0014, bex::ll_critical,
             "mmap failed:\n size requested = {1} bytes\n offset         = {2} bytes\n errno          = {3}"),
      sample(E2C0025, bex::ll_critical,
             "munmap failed:\n file name      = {1}\n size requested = {2} bytes\n errno          = {3}"),
      sample(E2C0026, bex::ll_critical, "munmap failed:\n size requested = {1} bytes\n errno          = {2}"),
      sample(E2C0027, bex::ll_critical,
             "mprotect failed:\n file name      = {1}\n size requested = {2} bytes\n errno          = {3}"),
      sample(E2C0028, bex::ll_critical, "mprotect failed:\n size requested = {1} bytes\n errno          = {2}"),
      sample(E300000, bex::ll_warning,
             "detected potential 'stuck' thread: {1} with thread id: {2} and thread log id: {3}"),
      sample(E300004, bex::ll_error, "An ZARN created thread encountered an unexpected exception: {1}"),
      sample(E300005, bex::ll_error, "An ZARN created thread encountered an error when attempting to be joined: {1}"),
  };
  for (const auto& entry : entries) {
    const std::string name = entry.id.toString().c_str();
    EXPECT_EQ(entry.rendered, entry.text) << name;
    EXPECT_EQ(entry.id.level, entry.level) << name;
  }
}

TEST(ErrorsTest, ValuesFillTheirPlaces) {
  EXPECT_EQ(render(E000000("abc")), "abc");
  EXPECT_EQ(render(E020003(7, "x")), "7 x");
  EXPECT_EQ(render(E000001("1.2.3.4", "2024-01-02")),
            "ZARN 1.2.3.4 (Built: 2024-01-02) - Copyright (c) Carvath Technologies. All rights reserved.");
}

TEST(ErrorsTest, EntriesHaveTheTemplateOfTheirShape) {
  static_assert(std::is_same_v<decltype(E000000), const bex::zarn_error_factory_1>);
  static_assert(std::is_same_v<decltype(E000006), const bex::zarn_error_factory_S>);
  static_assert(std::is_same_v<decltype(E000001), const bex::zarn_error_factory_S2S>);
  static_assert(std::is_same_v<decltype(E1D0080), const bex::zarn_error_factory_S17>);
  EXPECT_EQ(E000000.id(), bex::error_id(0, 0x00, 0));
  EXPECT_EQ(E000000.id().level, bex::ll_developer);
}

// One line of the catalogue's data file.
struct catalogue_line {
  std::string id;
  std::string level;
  std::string description;
  std::string action;
};

std::string unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char escaped = field[++i];
    out += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
  }
  return out;
}

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::filesystem::path cataloguePath() {
  return std::filesystem::path(ZARN_SOURCE_DIR) / "toolkit/errors/catalogue.tsv";
}

// The entries of the data file the catalogue is generated from, read apart
// from the generator so that a fault in either shows.
std::vector<catalogue_line> readCatalogue() {
  const auto path = cataloguePath();
  std::ifstream file(path);
  EXPECT_TRUE(file.is_open()) << path;
  std::vector<catalogue_line> lines;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto fields = split(line, '\t');
    EXPECT_EQ(fields.size(), 5u) << line;
    if (fields.size() != 5) continue;
    const std::string action = unescape(fields[4]);
    lines.push_back({fields[0], fields[1], unescape(fields[3]), action.empty() ? default_action : action});
  }
  return lines;
}

std::string text(const bex::error_id& id) { return id.toString().c_str(); }

TEST(ErrorsTest, RegistryHoldsEveryEntryWithItsLevelDescriptionAndAction) {
  const auto lines = readCatalogue();
  ASSERT_EQ(lines.size(), 1231u);
  for (const auto& line : lines) {
    bex::error_id id;
    ASSERT_TRUE(bex::error_manager::findError(zarn::zarn_string(line.id.c_str()), id)) << line.id;
    EXPECT_EQ(text(id), line.id);
    EXPECT_STREQ(bex::logLevelName(id.level), line.level.c_str()) << line.id;
    const bex::error_description info = bex::error_manager::errorInfo(id);
    EXPECT_STREQ(info.description.c_str(), line.description.c_str()) << line.id;
    EXPECT_STREQ(info.action.c_str(), line.action.c_str()) << line.id;
  }
}

TEST(ErrorsTest, RegistryHoldsTheCatalogueAndNothingElse) {
  std::set<std::string> listed;
  for (const auto& line : readCatalogue()) listed.insert(line.id);

  bex::error_map all;
  ASSERT_TRUE(bex::error_manager::findErrors(zarn::zarn_string("."), all));
  std::set<std::string> registered;
  std::map<std::uint8_t, unsigned> byLevel;
  all.forEach([&](const bex::error_id& id, const bex::error_description&) {
    registered.insert(text(id));
    ++byLevel[id.level];
  });
  EXPECT_EQ(registered, listed);
  const std::map<std::uint8_t, unsigned> expected = {
      {bex::ll_developer, 350}, {bex::ll_trace, 39},  {bex::ll_stats, 23},     {bex::ll_info, 246},
      {bex::ll_warning, 249},   {bex::ll_error, 123}, {bex::ll_critical, 146}, {bex::ll_emergency, 55},
  };
  EXPECT_EQ(byLevel, expected);
}

TEST(ErrorsTest, CategoriesHoldTheirEntries) {
  const std::pair<const char*, std::size_t> categories[] = {
      {"00", 79}, {"01", 27},  {"02", 54},  {"03", 15}, {"04", 19}, {"05", 39}, {"06", 10}, {"07", 72}, {"08", 3},
      {"09", 1},  {"0A", 7},   {"0B", 1},   {"0C", 6},  {"0D", 6},  {"0E", 9},  {"0F", 13}, {"11", 2},  {"12", 27},
      {"13", 23}, {"14", 15},  {"15", 146}, {"16", 54}, {"17", 18}, {"18", 2},  {"19", 10}, {"1A", 12}, {"1B", 9},
      {"1C", 6},  {"1D", 146}, {"1E", 130}, {"1F", 12}, {"20", 4},  {"21", 6},  {"22", 3},  {"23", 43}, {"24", 9},
      {"25", 7},  {"26", 9},   {"27", 4},   {"28", 6},  {"29", 18}, {"2A", 16}, {"2B", 4},  {"2C", 30}, {"2D", 11},
      {"2F", 2},  {"30", 5},   {"31", 31},  {"32", 10}, {"70", 28}, {"FF", 12},
  };
  std::size_t total = 0;
  for (const auto& [code, count] : categories) {
    bex::error_set ids;
    bex::error_manager::findErrors(zarn::zarn_string((std::string("^") + code + "-").c_str()), ids);
    EXPECT_EQ(ids.size(), count) << code;
    total += count;
  }
  EXPECT_EQ(total, 1231u);

  for (unsigned number = 1; number <= 12; ++number) {
    bex::error_id id;
    ASSERT_TRUE(bex::error_manager::findError(bex::error_id(0, 0xFF, std::uint16_t(number)).toString(), id));
    EXPECT_EQ(id.module, 0xFF);
  }
}

TEST(ErrorsTest, MappingFailuresRecommendCheckingTheMapLimit) {
  const char* action =
      "Examine the system 'vm.max_map_count' mappings limit to understand the number of available mappings on the "
      "system. The total number of active system mappings can be observed by looking at the '/proc/$PID/maps' "
      "files. The lines of a maps file that contain a device entry of '00:00' and an offset of '0' will "
      "correspond to the anonymous memory mappings for the process.";
  EXPECT_STREQ(bex::error_manager::errorInfo(E000046).action.c_str(), action);
  EXPECT_STREQ(bex::error_manager::errorInfo(E000072).action.c_str(), action);
  EXPECT_STREQ(bex::error_manager::errorInfo(E2C0013).action.c_str(), default_action);
}

// The sow_dump data source's messages about a configuration name the child element that is missing.
TEST(ErrorsTest, SowDumpMessagesNameTheMissingChild) {
  EXPECT_EQ(listed(E130015).rfind("ZARN 'sow_dump' data source is missing a FileName ", 0), 0u) << listed(E130015);
  EXPECT_EQ(listed(E130016).rfind("ZARN 'sow_dump' data source is missing a Topic ", 0), 0u) << listed(E130016);
}

TEST(ErrorsTest, DescriptionsOfTheFirstEntriesStay) {
  EXPECT_STREQ(bex::error_manager::errorInfo(E000041).description.c_str(),
               "ZARN encountered a fatal error and is exiting.");
  EXPECT_STREQ(bex::error_manager::errorInfo(E000061).description.c_str(), "A debug assertion failed.");
  EXPECT_STREQ(bex::error_manager::errorInfo(E000080).description.c_str(),
               "ZARN monitored mutex lock is waiting to acquire the lock.");
  EXPECT_STREQ(bex::error_manager::errorInfo(E300005).description.c_str(),
               "An ZARN created thread encountered an error when attempting to be joined.");
}

}  // namespace
