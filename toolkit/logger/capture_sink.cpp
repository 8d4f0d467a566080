#include "toolkit/logger/capture_sink.h"

#include "toolkit/logger/zarn_logger.h"

namespace bex {

log_capture_sink::log_capture_sink() {
  zarn_logger::init();
  _previous = zarn_logger::setTestSink(this);
}

log_capture_sink::~log_capture_sink() { zarn_logger::setTestSink(_previous); }

void log_capture_sink::write(const error_id& id, const char* text, std::size_t length) {
  std::lock_guard guard(_lock);
  _records.push_back({id, std::string(text, length)});
}

std::vector<captured_log_record> log_capture_sink::records() const {
  std::lock_guard guard(_lock);
  return _records;
}

std::vector<std::string> log_capture_sink::texts(const error_id& id) const {
  std::lock_guard guard(_lock);
  std::vector<std::string> found;
  for (const auto& record : _records) {
    if (record.id == id) found.push_back(record.text);
  }
  return found;
}

std::size_t log_capture_sink::count(const error_id& id) const {
  std::lock_guard guard(_lock);
  std::size_t found = 0;
  for (const auto& record : _records) found += record.id == id ? 1 : 0;
  return found;
}

void log_capture_sink::clear() {
  std::lock_guard guard(_lock);
  _records.clear();
}

}  // namespace bex
