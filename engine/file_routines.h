// Text files under the first free name, file and folder tests, and line and column counts.
// Files are opened, used and closed within one call, in text mode: each line break is CR LF
// on disk.
#pragma once

#include <string>

namespace heartwood {

// Writes the text (up to its first NUL) and a line break to a file and returns the file's name.
// With `append` the file is `file_name` itself, opened for appending. Otherwise it is the first
// name in find_free_file_name's sequence that can be created as a new file, with the same
// report. Neither way writes through a symbolic link at the name: a link takes the name, and
// appending to one fails. A file that cannot be opened or written ends the engine through
// report_error.
std::string save_text_to_file(const char* file_name, std::string text, bool append);

// The first name in the sequence file_name, next_file_name(file_name), ... that nothing holds
// (a file, a folder or a link, dangling or not). When that is not file_name, reports
// "<file_name> already exists" with the remedy "Saved file to <found>" on standard error and
// goes on.
std::string find_free_file_name(const char* file_name);

// The next candidate after `file_name`: "out.txt" -> "out.txt(1)", "out.txt(1)" -> "out.txt(2)",
// "a(b)(2)" -> "a(3)". Never `file_name` itself.
std::string next_file_name(std::string file_name);

// True when the file-status query succeeds on the path; is_directory also needs a folder.
bool file_exists(const char* path);
bool is_directory(const char* path);

// Number of line feeds in the file, plus one for a last line without a line break; 0 for an
// empty or unreadable file.
int count_file_lines(const char* file_name);

// Number of tabs and spaces in the first line, plus one.
int count_file_columns(const char* file_name);

}  // namespace heartwood
