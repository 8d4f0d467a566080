#include <cstring>

#include "toolkit/util/fast_itoa.h"
#include "zarn/engine/zarn_command_options.h"

namespace zarn {

namespace {

constexpr std::size_t canonical_reserve = 2048;

// Appends "keyword" or "keyword=value" items, a comma before every item but the first.
class canonical_writer {
 public:
  explicit canonical_writer(std::uint64_t flags) : _flags(flags) { _out.reserve(canonical_reserve); }

  void flag(std::uint64_t bit, const char* keyword) {
    if ((_flags & bit) != 0) _item(keyword);
  }
  void text(std::uint64_t bit, const char* keyword, const zarn_string& value) {
    if ((_flags & bit) == 0) return;
    _item(keyword);
    _out.push_back('=');
    _out.append(value);
  }
  void number(std::uint64_t bit, const char* keyword, std::uint64_t value) {
    if ((_flags & bit) == 0) return;
    _item(keyword);
    _out.push_back('=');
    char digits[24];
    _out.append(digits, static_cast<std::size_t>(bex::fast_itoa::ltoa(digits, value) - digits));
  }

  zarn_string finish() {
    if (_out.empty()) _out.assign("none");
    return std::move(_out);
  }

 private:
  void _item(const char* keyword) {
    if (!_out.empty()) _out.push_back(',');
    _out.append(keyword);
  }

  const std::uint64_t _flags;
  zarn_string _out;
};

}  // namespace

zarn_string zarn_command_options::_createStringRep() const {
  canonical_writer out(flags);
  out.flag(send_empties, "send_empties");
  out.flag(send_keys, "send_keys");
  out.flag(live, "live");
  out.flag(reverse, "reverse");
  out.flag(oof, "oof");
  out.flag(replace, "replace");
  out.flag(timestamp, "timestamp");
  out.flag(no_sowkey, "no_sowkey");
  out.text(bookmark_not_found_given, "bookmark_not_found", bookmark_not_found);
  out.flag(cancel, "cancel");
  out.flag(expire, "expire");
  out.flag(pause, "pause");
  out.flag(resume, "resume");
  out.flag(fully_durable, "fully_durable");
  out.flag(update_only, "update_only");
  out.flag(pretty, "pretty");
  out.number(max_backlog_given, "max_backlog", max_backlog);
  out.number(top_n_given, "top_n", top_n);
  out.number(skip_n_given, "skip_n", skip_n);
  out.text(rate_given, "rate", rate);
  out.text(rate_max_gap_given, "rate_max_gap", rate_max_gap);
  out.number(conflation_given, "conflation", conflation_interval);
  out.text(conflation_key_given, "conflation_key", conflation_key);
  out.text(grouping_given, "grouping", grouping);
  out.text(projection_given, "projection", projection);
  out.number(ack_conflation_given, "ack_conflation", ack_conflation_interval);
  if (select_list) out.text(select_given, "select", select_list->text());
  out.flag(non_regex_topic, "non_regex_topic");
  return out.finish();
}

}  // namespace zarn
