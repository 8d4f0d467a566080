#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/errors/error_id.h"
#include "toolkit/logger/log_sink.h"

namespace bex {

// One record as the capture sink saw it.
struct captured_log_record {
  error_id id;
  std::string text;
};

// A test hook that records the (identifier, text) of every record logged while
// it lives. Construction creates the logger if there is none and installs
// the sink; destruction puts back the sink that was installed before. Any
// thread may log while another reads the records; threads that log must be
// done before the sink is destroyed.
class log_capture_sink final : public log_sink {
 public:
  log_capture_sink();
  ~log_capture_sink() override;
  log_capture_sink(const log_capture_sink&) = delete;
  log_capture_sink& operator=(const log_capture_sink&) = delete;

  void write(const error_id& id, const char* text, std::size_t length) override;

  // Every record so far, in the order written.
  std::vector<captured_log_record> records() const;
  // The texts of the records with this identifier, in order.
  std::vector<std::string> texts(const error_id& id) const;
  std::size_t count(const error_id& id) const;
  void clear();

 private:
  log_sink* _previous;
  mutable std::mutex _lock;
  std::vector<captured_log_record> _records;
};

}  // namespace bex
