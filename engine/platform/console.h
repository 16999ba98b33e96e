// The engine's console: standard output and standard error in text mode (every LF goes out as
// CR LF), numbers written with three-digit exponents whatever the user's locale, standard error
// unbuffered and tied to standard output, and the report stream, a second output stream on
// standard output with a buffer of its own.
#pragma once

#include <cstddef>
#include <ostream>

namespace heartwood {

// The second output stream on standard output. It is flushed by std::endl and std::flush like
// any stream; its text and std::cout's reach standard output in the order of their flushes.
// At a normal exit std::cout is flushed first, then the report stream.
std::ostream& report_stream();

// The cause (an errno value) of the first write on standard output, through std::cout or the
// report stream, that could not deliver its bytes; 0 while every write has. A write waits
// while standard output is not ready, so only a descriptor that cannot take the bytes fails.
int standard_output_error();

// Writes all `size` bytes to the descriptor: a write cut short by a signal is tried again and a
// non-blocking descriptor that is full is waited on. False (errno says why) when the descriptor
// cannot take them. The console streams and the engine's text files write through it.
bool write_all(int fd, const char* data, std::size_t size);

// Puts std::cout, std::cerr, std::clog and the report stream into the engine's text mode and
// number format. Idempotent; every translation unit that includes this header calls it before
// its own static objects are built, so the engine's streams are set up before main runs.
void install_console();

// Gives a stream the engine's number format (three-digit exponents, the classic locale
// otherwise). File streams of the engine use it as well.
void imbue_engine_format(std::ios& stream);

namespace detail {
struct console_installer {
  console_installer() { install_console(); }
};
// One per translation unit, in the manner of <iostream>'s own initialiser.
[[maybe_unused]] static const console_installer console_installer_instance;
}  // namespace detail

}  // namespace heartwood
