#pragma once

#include <cstdint>

#include "toolkit/util/base/cstring.h"
#include "toolkit/util/zarn_string.h"
#include "zarn/expression/zarn_xpath_list.h"
#include "zarn/message/zarn_select_list.h"

namespace zarn {

// The options field of a client command ("live,oof,top_n=100,conflation=1s") in parsed form: one bit per
// option given, the numbers and texts the options carry, and the canonical text of the whole. Subscriptions
// merge `flags` into their own option bits, so the bit values are fixed.
//
// One thread fills a record and reads it; copies share the strings and the select list.
struct zarn_command_options {
  enum flag : std::uint64_t {
    send_empties = 0x1,
    send_keys = 0x2,
    live = 0x4,
    reverse = 0x8,
    oof = 0x10,
    replace = 0x20,
    timestamp = 0x40,
    no_sowkey = 0x80,
    cancel = 0x100,
    max_backlog_given = 0x200,
    top_n_given = 0x400,
    pause = 0x800,
    resume = 0x1000,
    rate_given = 0x2000,
    rate_max_gap_given = 0x4000,
    conflation_given = 0x8000,
    conflation_key_given = 0x10000,
    conflated = 0x20000,
    fully_durable = 0x40000,
    skip_n_given = 0x80000,
    projection_given = 0x100000,
    grouping_given = 0x200000,
    aggregated = 0x400000,
    shaped_delivery = 0x800000,
    update_only = 0x1000000,
    pretty = 0x2000000,
    expire = 0x4000000,
    paginated = 0x8000000,
    bookmark = 0x10000000,
    ack_conflation_given = 0x20000000,
    select_given = 0x40000000,
    non_regex_topic = 0x80000000,
    bookmark_not_found_given = 0x200000000,
  };

  std::uint64_t flags = send_empties;
  std::uint64_t max_backlog = 0;
  std::uint64_t top_n = 0;
  std::uint64_t skip_n = 0;
  std::uint64_t conflation_interval = 0;            // milliseconds
  std::uint64_t ack_conflation_interval = 1000000;  // microseconds
  zarn_string conflation_key;                       // "none" or a bracketed path list
  zarn_string projection;
  zarn_string grouping;  // a bracketed path list
  zarn_string bookmark_not_found;
  zarn_string rate;
  zarn_string rate_max_gap;
  zarn_string canonical_text;  // stored by command processing from _createStringRep
  zarn_string text;            // the field exactly as received
  zarn_select_list_pointer select_list;
  // The command's ordering, filled by command processing.
  zarn_string order_by;
  zarn_xpath_list order_by_fields;

  // Adds the options of `field` to this record. False when the field is malformed; what was read before the
  // fault stays in the record. Never reads outside the field.
  bool parse(bex::base::cstring field);
  // The canonical text: the options set, in a fixed order, values in plain digits; "none" when there are
  // none to write.
  zarn_string _createStringRep() const;
  // Sets `paginated` (and `shaped_delivery`) when both top_n and skip_n were given without aggregation.
  bool _completeParse();
};

}  // namespace zarn
