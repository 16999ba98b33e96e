// Test helpers for console text: bytes as the engine's text-mode console sends them, the three
// lines of a fatal error, and an in-process capture of what a stream receives.
#pragma once

#include "process_runner.h"

#include <ios>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace heartwood::testing {

// The text with every LF written as CR LF, as the engine's text-mode console sends it.
inline std::string crlf(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

// What run_time_error writes on standard error.
inline std::string fatal_text(std::string_view message) {
  return crlf("Run-time error...\n" + std::string(message) + "\n...now exiting to system...\n");
}

// Sends what a stream receives to a string for the guard's lifetime, and gives the stream back
// its buffer, precision and flags afterwards. The text is what the routine wrote, before the
// console turns LF into CR LF.
class stream_capture {
 public:
  explicit stream_capture(std::ostream& stream)
      : stream_(stream), saved_buffer_(stream.rdbuf(buffer_.rdbuf())), saved_precision_(stream.precision()),
        saved_flags_(stream.flags()) {}
  ~stream_capture() {
    stream_.rdbuf(saved_buffer_);
    stream_.precision(saved_precision_);
    stream_.flags(saved_flags_);
  }
  stream_capture(const stream_capture&) = delete;
  stream_capture& operator=(const stream_capture&) = delete;

  std::string text() const { return buffer_.str(); }

 private:
  std::ostream& stream_;
  std::ostringstream buffer_;
  std::streambuf* saved_buffer_;
  std::streamsize saved_precision_;
  std::ios::fmtflags saved_flags_;
};

}  // namespace heartwood::testing
