// Text-mode console streams writing straight to file descriptors 1 and 2.
#include "engine/platform/console.h"

#include "engine/platform/number_format.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <locale>
#include <new>
#include <poll.h>
#include <streambuf>
#include <unistd.h>

namespace heartwood {
namespace {

// Waits for the descriptor to take more bytes; false when it never will (errno says why).
bool wait_until_writable(int fd) {
  pollfd ready = {fd, POLLOUT, 0};
  for (;;) {
    const int count = ::poll(&ready, 1, -1);
    if (count > 0) return true;  // writable, or an error that the next write reports
    if (count < 0 && errno != EINTR) return false;
  }
}

// A stream buffer that writes to a file descriptor and turns every LF into CR LF on the way
// out, as a text-mode stream does. With a capacity of 0 every character goes out at once.
// The put area holds the text as written; the translation happens when it is drained, since
// the stream writes single characters straight into the put area. A write delivers all its
// bytes or fails: it waits while the descriptor is not ready and remembers the cause of the
// first failure.
class text_mode_buffer final : public std::streambuf {
 public:
  int first_error() const { return first_error_; }

  // Without memory for the put area the buffer writes every text at once instead: the same
  // bytes, unbuffered. The streams are built before main, where nothing could catch a failure;
  // malloc, unlike operator new even in its nothrow form, fails without throwing, which matters
  // when the run time's reserve for exceptions could not be set up either. The put area is
  // never freed.
  text_mode_buffer(int fd, std::size_t capacity) : fd_(fd), capacity_(capacity) {
    if (capacity_ > 0) storage_ = static_cast<char*>(std::malloc(capacity_));
    if (storage_ == nullptr) capacity_ = 0;
    if (capacity_ > 0) setp(storage_, storage_ + capacity_);
  }

 protected:
  int_type overflow(int_type ch) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    if (capacity_ == 0) return write_translated(&c, 1) ? ch : traits_type::eof();
    *pptr() = c;
    pbump(1);
    return ch;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (capacity_ == 0) return write_translated(text, static_cast<std::size_t>(count)) ? count : 0;
    std::streamsize done = 0;
    while (done < count) {
      if (pptr() == epptr() && !drain()) return done;
      const std::streamsize room = epptr() - pptr();
      const std::streamsize part = room < count - done ? room : count - done;
      traits_type::copy(pptr(), text + done, static_cast<std::size_t>(part));
      pbump(static_cast<int>(part));
      done += part;
    }
    return done;
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    if (capacity_ == 0) return true;
    const bool ok = write_translated(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(storage_, storage_ + capacity_);
    return ok;
  }

  // Writes the text with every LF turned into CR LF, in blocks.
  bool write_translated(const char* text, std::size_t size) {
    char block[4096];
    std::size_t used = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (used + 2 > sizeof block) {
        if (!write_all(block, used)) return false;
        used = 0;
      }
      if (text[i] == '\n') block[used++] = '\r';
      block[used++] = text[i];
    }
    return write_all(block, used);
  }

  bool write_all(const char* data, std::size_t size) {
    if (heartwood::write_all(fd_, data, size)) return true;
    if (first_error_ == 0) first_error_ = errno;
    return false;
  }

  int fd_;
  std::size_t capacity_;
  char* storage_ = nullptr;
  int first_error_ = 0;
};

// Storage that is never destroyed: the buffers must outlive every static destructor and the
// run time's own flush of std::cout at exit.
template <typename T>
struct immortal {
  alignas(T) unsigned char bytes[sizeof(T)];
  template <typename... Args>
  T* build(Args&&... args) { return new (bytes) T(std::forward<Args>(args)...); }
};

immortal<text_mode_buffer> stdout_storage, stderr_storage, clog_storage, report_storage;
immortal<std::ostream> report_stream_storage;
std::ostream* report_stream_pointer = nullptr;
text_mode_buffer* stdout_buffer = nullptr;
text_mode_buffer* report_buffer = nullptr;

void flush_at_exit() {
  std::cout.flush();
  report_stream_pointer->flush();
}

}  // namespace

void imbue_engine_format(std::ios& stream) {
  static const std::locale engine_locale(std::locale::classic(), new engine_num_put);
  stream.imbue(engine_locale);
}

void install_console() {
  static const bool installed = [] {
    static const std::ios_base::Init iostreams_ready;
    stdout_buffer = stdout_storage.build(1, 1 << 16);
    report_buffer = report_storage.build(1, 1 << 16);
    std::cout.rdbuf(stdout_buffer);
    std::cerr.rdbuf(stderr_storage.build(2, 0));
    std::clog.rdbuf(clog_storage.build(2, 1 << 12));
    report_stream_pointer = report_stream_storage.build(report_buffer);
    for (std::ios* stream : {static_cast<std::ios*>(&std::cout), static_cast<std::ios*>(&std::cerr),
                             static_cast<std::ios*>(&std::clog), static_cast<std::ios*>(report_stream_pointer)})
      imbue_engine_format(*stream);
    std::cerr.tie(&std::cout);
    std::cerr.setf(std::ios::unitbuf);
    std::atexit(flush_at_exit);
    return true;
  }();
  (void)installed;
}

std::ostream& report_stream() {
  install_console();
  return *report_stream_pointer;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      // A non-blocking descriptor that is full: wait until it takes more.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_writable(fd)) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

int standard_output_error() {
  install_console();
  return stdout_buffer->first_error() != 0 ? stdout_buffer->first_error() : report_buffer->first_error();
}

}  // namespace heartwood
