// Text files under the first free name, file and folder tests, line and column counts, and the
// Newick file writer of phylogeny.
#include "engine/file_routines.h"

#include "engine/error_reporting.h"
#include "engine/phylogeny/number_text.h"
#include "engine/phylogeny/phylogeny.h"
#include "engine/platform/console.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace heartwood {
namespace {

// Reads a file in blocks and calls consume(character) for each character until it returns
// false or the file ends. An unreadable file gives no characters.
template <class Consume>
void read_characters(const char* file_name, Consume consume) {
  std::ifstream file(file_name, std::ios::binary);
  if (!file) return;
  char block[1 << 16];
  while (file) {
    file.read(block, sizeof block);
    const std::streamsize got = file.gcount();
    for (std::streamsize i = 0; i < got; ++i)
      if (!consume(block[i])) return;
  }
}

// The text as a text-mode stream writes it: every LF becomes CR LF.
std::string in_text_mode(const char* text) {
  std::string written;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == '\n') written += '\r';
    written += *at;
  }
  return written;
}

// True when the name is held by anything, a link included (the link itself, not its target).
bool name_is_taken(const char* path) {
  struct stat status;
  return ::lstat(path, &status) == 0;
}

void report_saved_elsewhere(const char* asked, const std::string& found) {
  if (found != asked) report_error(std::string(asked) + " already exists", "Saved file to " + found, false);
}

// Opens a file for writing, creating it when missing, never through a symbolic link at the
// name itself; `how` adds O_APPEND or O_EXCL. -1 (with errno) when it cannot be opened.
int open_for_writing(const std::string& name, int how) {
  for (;;) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | how, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace

std::string save_text_to_file(const char* file_name, std::string text, bool append) {
  std::string target = file_name;
  int fd = -1;
  if (append) {
    fd = open_for_writing(target, O_APPEND);
  } else {
    // The free name is taken by creating the file exclusively, so a name that something
    // (a file, a folder, any link, dangling or not) holds, or that is taken between the search
    // and the creation, counts as taken and the search goes on.
    for (;;) {
      fd = open_for_writing(target, O_EXCL);
      if (fd >= 0 || errno != EEXIST) break;
      target = next_file_name(target);
    }
    report_saved_elsewhere(file_name, target);
  }
  if (fd < 0) report_error("Could not open File", "Exiting system", true);
  // The text ends at its first NUL, as a C string does; then the line break.
  const std::string bytes = in_text_mode(text.c_str()) + "\r\n";
  // A write that did not reach the file (a full disk, say) is no save.
  const bool written = write_all(fd, bytes.data(), bytes.size());
  if (::close(fd) != 0 || !written) report_error("Could not write File", "Exiting system", true);
  return target;
}

std::string find_free_file_name(const char* file_name) {
  std::string found = file_name;
  while (name_is_taken(found.c_str())) found = next_file_name(found);
  report_saved_elsewhere(file_name, found);
  return found;
}

std::string next_file_name(std::string file_name) {
  if (file_name.empty() || file_name.back() != ')') return file_name + "(1)";
  const std::size_t open = file_name.rfind('(');
  // A name that ends in ")" without any "(" gets a bracket of its own.
  if (open == std::string::npos) return file_name + "(1)";
  // The number text: after the last "(" up to the next ")" (the name's last character).
  std::string number_text;
  for (std::size_t i = open + 1; i < file_name.size() && file_name[i] != ')'; ++i) number_text += file_name[i];
  const int number = text_to_int(number_text);
  // The top of the int range cannot be raised by one: such a name gets a bracket of its own,
  // as a name without a number does.
  if (number == INT_MAX) return file_name + "(1)";
  const std::string base = file_name.substr(0, file_name.find('('));
  return base + "(" + int_to_text(number + 1) + ")";
}

bool file_exists(const char* path) {
  struct stat status;
  return ::stat(path, &status) == 0;
}

bool is_directory(const char* path) {
  struct stat status;
  return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

int count_file_lines(const char* file_name) {
  int lines = 0;
  bool any = false;
  char last = '\0';
  read_characters(file_name, [&](char c) {
    if (c == '\n') ++lines;
    last = c;
    any = true;
    return true;
  });
  if (any && last != '\n') ++lines;
  return lines;
}

int count_file_columns(const char* file_name) {
  int separators = 0;
  read_characters(file_name, [&](char c) {
    if (c == '\t' || c == ' ') ++separators;
    return c != '\n';
  });
  return separators + 1;
}

std::string phylogeny::write_newick_file(const char* file_name, bool with_lengths, bool append) const {
  return save_text_to_file(file_name, to_newick(with_lengths), append);
}

}  // namespace heartwood
