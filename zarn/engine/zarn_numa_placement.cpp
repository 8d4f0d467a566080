#include <numa.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "zarn/engine/zarn_numa_impl.h"

namespace zarn::_zarn_numa_detail {

namespace {

// How a rule builds a thread's processors from the plan.
enum class rule_set {
  low,
  high,
  publishEngine,
  messageProcessor,
  rotating,
  highOddLast,
  highOddBeforeLast,
  sendEngine,
  embeddedSendEngine,
  none,
  queueProcessing,
  queueDelivery,
  allowedIndexed,
  allowedEvenIndexed,
  allowedLast,
  aggregation,
};

struct name_rule {
  const char* text;
  rule_set set;
  // The pattern that reads the thread's index; null when the rule reads none.
  const char* pattern = nullptr;
  // Read the index from where the rule's text starts rather than from the start of the name.
  bool atMatch = false;
};

// Tried in order; the first whose text the name contains decides.
constexpr name_rule name_rules[] = {
    {"replication", rule_set::low},
    {"publish engine publishing thread", rule_set::publishEngine, "publish engine publishing thread %lu"},
    {"transport message processing thread", rule_set::messageProcessor, "transport message processing thread %lu",
     true},
    {"diff merge manager thread", rule_set::low},
    {"external api command processing thread", rule_set::rotating},
    {"ast engine thread", rule_set::low},
    {"tx log closure pipeline", rule_set::high},
    {"tx log journal creation thread", rule_set::high},
    {"sow update broadcaster", rule_set::high},
    {"tx log completion processing thread", rule_set::highOddLast},
    {"bio processing engine writer thread", rule_set::highOddBeforeLast},
    {"tx io engine writer thread", rule_set::highOddBeforeLast},
    {"tcp listen accept thread", rule_set::low},
    {"transport low latency send engine thread", rule_set::sendEngine, "transport low latency send engine thread %lu"},
    {"embedded low latency send engine thread", rule_set::embeddedSendEngine,
     "embedded low latency send engine thread %lu"},
    {"message queue journal recovery", rule_set::none},
    {"message queue recovery", rule_set::none},
    {"message queue processing", rule_set::queueProcessing},
    {"message queue delivery", rule_set::queueDelivery},
    {"message queue", rule_set::low},
    {"sow parallel query worker thread", rule_set::allowedIndexed, "sow parallel query worker thread %lu"},
    {"zarn parallel hash map resize engine worker thread", rule_set::allowedIndexed,
     "zarn parallel hash map resize engine worker thread %lu"},
    {"divide and conquer worker thread", rule_set::allowedEvenIndexed, "divide and conquer worker thread %lu"},
    {"sow query dispatcher thread", rule_set::allowedLast},
    {"dynamic aggregation processing thread", rule_set::aggregation, "dynamic aggregation processing thread %lu"},
};

// Threads known to run anywhere off the high-priority node.
constexpr const char* low_priority_names[] = {
    "sow parallel expiration worker thread",
    "zarn parallel engine worker thread",
    "zarn init parallel engine worker thread",
    "tx log sow sync thread",
    "tx log journal activate thread",
    "tx log journal close thread",
    "tx log journal index create thread pool thread",
    "file extend thread",
    "subscription registry reaper thread",
    "transport slow client send engine",
    "embedded low latency send engine",
    "sow expiration processing thread",
    "sow sync query processing thread",
    "sow query admin processing thread",
    "sow replace query processing thread",
    "sow init hash index worker thread",
    "sow init thread",
    "sow compact init hash index worker thread",
    "client reaper thread",
    "transport throttle client thread",
    "heartbeat processing thread",
    "heartbeat admin thread",
    "client ack processing thread",
    "client ack index admin thread",
    "low latency client ack processing thread",
    "replication sink ack processing thread",
    "async logon auth processing thread",
    "async logon processing thread",
    "statistics thread",
    "external api event processing thread",
    "client status publishing thread",
    "bookmark sub processing",
    "bookmark sub cursor monitor thread",
    "view update processing thread",
    "tcp send is ready thread",
    "ptcp acking thread",
    "ptcp send is ready thread",
    "sowstats publishing thread",
    "conflated topic processing thread",
    "union topic processing thread",
    "subscription matching worker thread",
    "parallel io worker thread",
    "tx log journal admin thread",
    "tx log checkpoint publishing thread",
    "sow admin thread",
    "sow hash index update thread",
    "sow sync thread",
    "client admin thread",
    "client stats thread",
    "thread monitor",
    "detached sub manager processing thread",
    "replication ack processing thread",
    "message queue transfer admin thread",
    "message queue transfer flush thread",
    "tx log journal inflate thread pool thread",
    "tx log cursor stats thread",
    "message processor manager admin thread",
    "topic manager admin thread",
    "sort engine thread",
    "logger thread",
    "bootstrap low latency send engine thread",
    "dynamic topic manager processing thread",
    "tcp client destroy thread",
};

// The index a rule's pattern reads from `from`; 0 when the text does not match it.
std::uint64_t indexIn(const char* from, const char* pattern) {
  unsigned long index = 0;
  return std::sscanf(from, pattern, &index) == 1 ? index : 0;
}

// The last element, or the one `offset` before it; the empty set for an empty source.
zarn_numa_carver lastOf(const zarn_numa_carver& cpus, std::int64_t offset) {
  return cpus.empty() ? cpus : cpus.last(offset);
}

}  // namespace

thread_placement _zarn_numa_impl::_namedPlacement(const zarn_string& name) {
  const char* text = name.c_str();
  const std::uint64_t lowNodes = _lowPriorityNodes.size();
  for (const name_rule& rule : name_rules) {
    const char* found = std::strstr(text, rule.text);
    if (found == nullptr) continue;
    const std::uint64_t i = rule.pattern == nullptr ? 0 : indexIn(rule.atMatch ? found : text, rule.pattern);
    switch (rule.set) {
      case rule_set::low:
        return {true, _allowed.low()};
      case rule_set::high:
        return {true, _allowed.high()};
      case rule_set::publishEngine:
        return {true, _publishEngineCPUs.index(i)};
      case rule_set::messageProcessor:
        return {true, _messageProcessorCPUs.index(i)};
      case rule_set::rotating: {
        const zarn_numa_carver chosen = _allowed.high().even().index(_rotation);
        // Fewer than two high-priority cores keep every such thread on the first processor.
        const std::uint64_t wrap = highPriorityCoreCount() / 2;
        _rotation = wrap == 0 ? 0 : (_rotation + 1) % wrap;
        return {true, chosen};
      }
      case rule_set::highOddLast:
        return {true, lastOf(_allowed.high().odd(), 0)};
      case rule_set::highOddBeforeLast:
        return {true, lastOf(_allowed.high().odd(), -1)};
      case rule_set::sendEngine:
        return {true, _sendEngineCPUs.index(i)};
      case rule_set::embeddedSendEngine:
        return {true, _allowed.low().odd().fold(lowNodes).index(i)};
      case rule_set::none:
        return {false, {}};
      case rule_set::queueProcessing: {
        const zarn_numa_carver cpus = _allowed.low().even().fold(lowNodes);
        return {true, cpus.empty() ? cpus : cpus.first()};
      }
      case rule_set::queueDelivery:
        return {true, lastOf(_allowed.low().even().fold(lowNodes), 0)};
      case rule_set::allowedIndexed:
        return {true, _allowed.index(i)};
      case rule_set::allowedEvenIndexed:
        return {true, _allowed.even().index(i)};
      case rule_set::allowedLast:
        return {true, lastOf(_allowed, 0)};
      case rule_set::aggregation:
        return {true, _allowed.low().fold(lowNodes).index(i)};
    }
  }
  const auto known = [text](const char* known) { return std::strstr(text, known) != nullptr; };
  if (std::none_of(std::begin(low_priority_names), std::end(low_priority_names), known)) {
    bex::zarn_logger::log(bex::errors::E2D0011(name));
  }
  return {true, _allowed.low()};
}

thread_placement _zarn_numa_impl::placementFor(const zarn_string& name) {
  thread_placement placement = _namedPlacement(name);
  // A layout that was given but parsed empty names no processor: such threads go where unknown ones go.
  if (placement.place && placement.cpus.empty()) placement.cpus = _allowed.low();
  return placement;
}

void _zarn_numa_impl::assignPriority(const zarn_string& name, bool moveStack) {
  if (!_optimized || name == "default") return;
  numa_set_localalloc();
  const thread_placement placement = placementFor(name);
  if (!placement.place) return;
  const std::int32_t first = placement.cpus.setAffinity(name);
  if (moveStack && first >= 0) {
    int onStack = 0;
    moveMapToNode(&onStack, nodeOfCpu(first));
  }
}

void _zarn_numa_impl::registerThread(const zarn_string& name) {
  pthread_mutex_lock(&_mutex);
  assignPriority(name, true);
  pthread_mutex_unlock(&_mutex);
}

}  // namespace zarn::_zarn_numa_detail
