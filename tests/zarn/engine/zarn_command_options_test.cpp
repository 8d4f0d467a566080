#include "zarn/engine/zarn_command_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zarn/engine/zarn_command_options_services.h"

namespace {

using zarn::zarn_command_options;
using options = zarn_command_options;

// Stands for the expression and message parsers: a projection clause is a bracketed text, a path list is
// split at its commas, and a select list needs "+" or "-" before each entry.
class fake_options_services : public zarn::zarn_command_options_services {
 public:
  const char* findProjectionClause(const char* begin, const char* end, bex::base::cstring& clause) const override {
    if (begin == end || *begin != '[') return nullptr;
    const char* close = static_cast<const char*>(std::memchr(begin, ']', static_cast<std::size_t>(end - begin)));
    if (close == nullptr) return nullptr;
    clause = bex::base::cstring(begin, static_cast<std::size_t>(close + 1 - begin));
    return close + 1;
  }
  bool parseXpathList(const zarn::zarn_string& text, zarn::zarn_xpath_list& list) const override {
    const std::string inner(text.c_str() + 1, text.size() - 2);
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = inner.find(',', start);
      list.emplace_back(inner.substr(start, comma - start));
      if (comma == std::string::npos) return true;
      start = comma + 1;
    }
  }
  bool parseSelectList(zarn::zarn_select_list& list, const zarn::zarn_string& text) const override {
    list.parse(text);
    const std::string entries(text.c_str());
    for (std::size_t start = 0; start <= entries.size();) {
      if (entries[start] != '+' && entries[start] != '-') return false;
      const std::size_t comma = entries.find(',', start);
      if (comma == std::string::npos) return true;
      start = comma + 1;
    }
    return false;
  }
};

class CommandOptionsTest : public ::testing::Test {
 protected:
  fake_options_services _fake;
  zarn::scoped_command_options_services _scope{_fake};
};

bool parse(zarn_command_options& record, const std::string& field) {
  return record.parse(bex::base::cstring(field.data(), field.size()));
}

constexpr std::uint64_t E = options::send_empties;
constexpr std::uint64_t shaped = options::shaped_delivery;

struct accepted_case {
  const char* field;
  std::uint64_t flags;
  const char* canonical;
};

TEST_F(CommandOptionsTest, AcceptedFieldsGiveTheirBitsAndCanonicalText) {
  const std::string maxNumber = "top_n=18446744073709551615";
  const accepted_case cases[] = {
      {"", E, "send_empties"},
      {" ,\n\tlive, ,oof,", E | options::live | options::oof, "send_empties,live,oof"},
      {"live,live", E | options::live, "send_empties,live"},
      {"top_n=10 , skip_n = 5", E | options::top_n_given | options::skip_n_given | options::paginated | shaped,
       "send_empties,top_n=10,skip_n=5"},
      {"top_n=", E | options::top_n_given, "send_empties,top_n=0"},
      {"top_n=,live", E | options::live | options::top_n_given, "send_empties,live,top_n=0"},
      {"top_n=000000000000000000042", E | options::top_n_given, "send_empties,top_n=42"},
      {maxNumber.c_str(), E | options::top_n_given, "send_empties,top_n=18446744073709551615"},
      {"send_empties,no_empties", 0, "none"},
      {"no_empties,send_empties", E, "send_empties"},
      {"none", E, "send_empties"},
      {"bookmark", E | options::bookmark, "send_empties"},
      {"conflation=none", E | options::conflation_given, "send_empties,conflation=0"},
      {"conflation=auto", E | options::conflation_given, "send_empties,conflation=0"},
      {"conflation=100ms", E | options::conflation_given | options::conflated | shaped, "send_empties,conflation=100"},
      {"conflation=500us", E | options::conflation_given, "send_empties,conflation=0"},
      {"ack_conflation=5ms", E | options::ack_conflation_given, "send_empties,ack_conflation=5000"},
      {"conflation_key=none", E | options::conflation_key_given, "send_empties,conflation_key=none"},
      {"conflation_key = [/a,/b]", E | options::conflation_key_given, "send_empties,conflation_key=[/a,/b]"},
      {"grouping=[/a]", E | options::grouping_given, "send_empties,grouping=[/a]"},
      {"select=[+/a,-/b]", E | options::select_given, "send_empties,select=+/a,-/b"},
      {"oof,top_n=10,conflation=100ms",
       E | options::oof | options::top_n_given | options::conflation_given | options::conflated | shaped,
       "send_empties,oof,top_n=10,conflation=100"},
      {"top_n=5,skip_n=1,projection=[sum(/a)],grouping=[/b]",
       E | options::top_n_given | options::skip_n_given | options::projection_given | options::grouping_given |
           options::aggregated | shaped,
       "send_empties,top_n=5,skip_n=1,grouping=[/b],projection=[sum(/a)]"},
      {"projection[/x],projection", E | options::projection_given, "send_empties,projection=[/x]"},
      {"non_regex_topic,rate_max_gap=10s,rate=2x,bookmark_not_found=now,max_backlog=3,update_only,pretty",
       E | options::non_regex_topic | options::rate_max_gap_given | options::rate_given |
           options::bookmark_not_found_given | options::max_backlog_given | options::update_only | options::pretty,
       "send_empties,bookmark_not_found=now,update_only,pretty,max_backlog=3,rate=2x,rate_max_gap=10s,"
       "non_regex_topic"},
      {"reverse,send_keys,replace,timestamp,no_sowkey,cancel,expire,pause,resume,fully_durable",
       E | options::reverse | options::send_keys | options::replace | options::timestamp | options::no_sowkey |
           options::cancel | options::expire | options::pause | options::resume | options::fully_durable,
       "send_empties,send_keys,reverse,replace,timestamp,no_sowkey,cancel,expire,pause,resume,fully_durable"},
  };
  for (const accepted_case& c : cases) {
    SCOPED_TRACE(c.field);
    zarn_command_options record;
    ASSERT_TRUE(parse(record, c.field));
    EXPECT_EQ(record.flags, c.flags);
    EXPECT_STREQ(record._createStringRep().c_str(), c.canonical);
  }
}

TEST_F(CommandOptionsTest, MalformedFieldsAreRefused) {
  const char* const cases[] = {
      "live\t,oof",
      "live oof",
      "livex",
      "LIVE",
      "9",
      "top_n",
      "top_n=1x",
      "top_n=0000000000000000000042",  // 22 digits
      "top_n=18446744073709551616",
      "top_n=5,top_n=6",
      "conflation=100",
      "conflation=",
      "conflation=1x",
      "ack_conflation=5",
      "conflation_key=nonesuch",
      "conflation_key=nox",
      "conflation_key=no",
      "conflation_key=",
      "conflation_key=[a]",
      "conflation_key=[/a",
      "conflation_key=[/a]]",
      "grouping=none",
      "select=+/a",
      "select=[+/a",
      "select=[a]",
      "select",
      "projection [/x]",
      "projection=/x",
      "rate",
  };
  for (const char* field : cases) {
    SCOPED_TRACE(field);
    zarn_command_options record;
    EXPECT_FALSE(parse(record, field));
  }
}

TEST_F(CommandOptionsTest, AFailedFieldKeepsWhatWasReadAndSkipsPagination) {
  zarn_command_options record;
  EXPECT_FALSE(parse(record, "live,top_n=5,skip_n=2,top_n=6"));
  EXPECT_EQ(record.top_n, 5u);
  EXPECT_EQ(record.skip_n, 2u);
  EXPECT_EQ(record.flags, E | options::live | options::top_n_given | options::skip_n_given);
  EXPECT_STREQ(record.text.c_str(), "live,top_n=5,skip_n=2,top_n=6");

  zarn_command_options selected;
  EXPECT_FALSE(parse(selected, "select=[a]"));
  ASSERT_TRUE(selected.select_list);
  EXPECT_STREQ(selected.select_list->text().c_str(), "a");
}

TEST_F(CommandOptionsTest, ValuesAndTheTextCopyAreKept) {
  zarn_command_options record;
  EXPECT_EQ(record.ack_conflation_interval, 1000000u);
  ASSERT_TRUE(parse(record, "rate=, conflation=1.5s,ack_conflation=2500ns , grouping=[/g]"));
  EXPECT_TRUE(record.rate.empty());
  EXPECT_EQ(record.conflation_interval, 1500u);
  EXPECT_EQ(record.ack_conflation_interval, 2u);
  EXPECT_STREQ(record.grouping.c_str(), "[/g]");
  EXPECT_STREQ(record.text.c_str(), "rate=, conflation=1.5s,ack_conflation=2500ns , grouping=[/g]");

  // A second field adds to the record; its values are read afresh, and parsing the record's own text is safe.
  ASSERT_TRUE(parse(record, "projection=[p]"));
  EXPECT_NE(record.flags & options::aggregated, 0u);
  ASSERT_TRUE(record.parse(bex::base::cstring(record.text)));
  EXPECT_STREQ(record.projection.c_str(), "[p]");
}

TEST_F(CommandOptionsTest, ALaterSelectReplacesTheList) {
  zarn_command_options record;
  ASSERT_TRUE(parse(record, "select=[+/a]"));
  const zarn::zarn_select_list_pointer first = record.select_list;
  ASSERT_TRUE(parse(record, "select=[-/b]"));
  EXPECT_NE(record.select_list, first);
  EXPECT_EQ(first->_refs.load(), 1u);
  EXPECT_STREQ(record._createStringRep().c_str(), "send_empties,select=-/b");
}

TEST_F(CommandOptionsTest, PaginationWaitsForTheFinalStep) {
  zarn_command_options record;
  record.flags |= options::top_n_given | options::skip_n_given;
  EXPECT_TRUE(record._completeParse());
  EXPECT_NE(record.flags & options::paginated, 0u);
  EXPECT_NE(record.flags & shaped, 0u);

  zarn_command_options aggregatedRecord;
  aggregatedRecord.flags |= options::top_n_given | options::skip_n_given | options::aggregated;
  aggregatedRecord._completeParse();
  EXPECT_EQ(aggregatedRecord.flags & options::paginated, 0u);
}

// Every prefix of long fields and random mixes of keyword pieces, each in a heap block of exactly its
// length so that a read past the end is caught by the address sanitizer.
TEST_F(CommandOptionsTest, OddInputsStayWithinTheField) {
  std::vector<std::string> fields = {
      "top_n=10 , skip_n = 5,conflation_key=[/a,[/b]],select=[+/a,-/b],projection=[x],grouping=[/g]",
      "conflation=100ms,ack_conflation=5ms,rate=1,rate_max_gap=2,bookmark_not_found=now,max_backlog=9",
      "conflation_key=none,no_empties,non_regex_topic,no_sowkey,none",
  };
  const std::string pieces[] = {
      "top_n",      "=",    "[", "]",  ",",          " ",        "\t", "none", "n",    "select",
      "conflation", "_key", "1", "ms", "projection", "grouping", "/a", "+",    "rate", std::string(1, '\0'),
      "\xff"};
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    std::string field;
    const int count = static_cast<int>(random() % 12);
    for (int j = 0; j < count; ++j) field += pieces[random() % std::size(pieces)];
    fields.push_back(field);
  }
  for (const std::string& field : fields) {
    for (std::size_t length = 0; length <= field.size(); ++length) {
      const std::unique_ptr<char[]> exact(new char[length]);
      std::memcpy(exact.get(), field.data(), length);
      zarn_command_options record;
      record.parse(bex::base::cstring(exact.get(), length));
      EXPECT_EQ(record.text.size(), length);
    }
  }
}

}  // namespace
