// Files the engine writes and reads: the first-free-name loop with its report, append mode, text
// mode on disk, the fatal ends, next_file_name's sequence, file and folder tests, line and
// column counts, and the Newick file writer.
#include "engine/file_routines.h"
#include "engine/phylogeny/phylogeny.h"

#include "process_runner.h"
#include "tree_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace heartwood {
namespace {

using testing::run_in_child;

// A fresh folder for each test, removed afterwards.
class file_test : public ::testing::Test {
 protected:
  // mkdtemp swaps the trailing XXXXXX in the buffer for a unique suffix and creates the folder, so
  // each test gets a folder no other run shares; a null result stops the test before any file is
  // touched.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "heartwood-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  // remove_all deletes the folder with every file and link the test made, so leftover names cannot
  // shift the free-name counts of a later test.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  // Binary mode writes the bytes exactly as given, and the temporary stream closes at the end of
  // the statement, so the file is complete before the test reads or saves next to it.
  void write_bytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  // Binary mode shows every CR the engine wrote; a missing file reads as an empty string.
  std::string read_bytes(const std::string& name) const {
    std::ifstream file(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // A sorted set lets a test compare the folder's whole contents at once, which shows that no
  // extra "(1)" file or link target was created.
  std::set<std::string> names_in_folder() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.insert(entry.path().filename().string());
    return names;
  }

  std::filesystem::path folder_;
};

// Each save runs in a child because the report goes to standard error, and the returned name is
// written to standard output to be checked byte for byte.
TEST_F(file_test, saving_takes_the_first_free_name_and_reports_it) {
  const std::string out = path("out.txt");
  // Run in a child so that the report's bytes on standard error can be checked.
  const auto first = run_in_child([&] { std::cout << save_text_to_file(out.c_str(), "one", false); });
  EXPECT_EQ(first.out, out);
  EXPECT_EQ(first.err, "");

  const auto second = run_in_child([&] { std::cout << save_text_to_file(out.c_str(), "two", false); });
  EXPECT_EQ(second.out, out + "(1)");
  EXPECT_EQ(second.err, "ERROR: " + out + " already exists ACTION: Saved file to " + out + "(1)\r\n");

  const auto third = run_in_child([&] { std::cout << save_text_to_file(out.c_str(), "three", false); });
  EXPECT_EQ(third.out, out + "(2)");
  EXPECT_EQ(third.err, "ERROR: " + out + " already exists ACTION: Saved file to " + out + "(2)\r\n");
  EXPECT_EQ(third.status, 0);

  // Each name holds only its own text plus CR LF, so a taken name is never overwritten.
  EXPECT_EQ(read_bytes("out.txt"), "one\r\n");
  EXPECT_EQ(read_bytes("out.txt(1)"), "two\r\n");
  EXPECT_EQ(read_bytes("out.txt(2)"), "three\r\n");
}

TEST_F(file_test, text_mode_on_disk) {
  struct row {
    const char* name;
    std::string text, bytes;
  };
  // Each LF gets a CR before it and a line break is always added: "a\r\nb" keeps its CR, its LF
  // becomes CR LF, giving "a\r\r\nb\r\n"; the NUL row shows that text after the first NUL byte is
  // not written.
  const std::vector<row> rows = {
      {"plain", "abc", "abc\r\n"},
      {"empty", "", "\r\n"},
      {"line_breaks_become_cr_lf", "a\nb\n", "a\r\nb\r\n\r\n"},
      {"cr_lf_in_text", "a\r\nb", "a\r\r\nb\r\n"},
      {"ends_at_first_nul", std::string("ab\0cd", 5), "ab\r\n"},
      {"code_page_bytes", "\xC4\xB3\xFD", "\xC4\xB3\xFD\r\n"},
  };
  // Each row uses its own file name, so every save returns the name as given and no "(n)" suffix
  // appears.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string name = path(r.name);
    EXPECT_EQ(save_text_to_file(name.c_str(), r.text, false), name);
    EXPECT_EQ(read_bytes(r.name), r.bytes);
  }
}

// In append mode the existing name is written to directly with no report, and a missing file is
// created under that same name.
TEST_F(file_test, append_mode_uses_the_name_as_given) {
  write_bytes("log.txt", "x\r\n");
  const std::string log = path("log.txt");
  const auto result = run_in_child([&] {
    std::cout << save_text_to_file(log.c_str(), "y", true);
    save_text_to_file(path("new.txt").c_str(), "z", true);
  });
  EXPECT_EQ(result.out, log);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_bytes("log.txt"), "x\r\ny\r\n");
  EXPECT_EQ(read_bytes("new.txt"), "z\r\n");  // created when missing
  EXPECT_EQ(names_in_folder(), (std::set<std::string>{"log.txt", "new.txt"}));
}

// Each failing save runs in a child because it ends the process with status 1; an empty standard
// output proves the call never returned to print "returned".
TEST_F(file_test, a_file_that_cannot_be_saved_ends_the_engine) {
  struct row {
    const char* name;
    std::string file;
    bool append;
    std::string err;
  };
  const std::string cannot_open = "ERROR: Could not open File ACTION: Exiting system\r\n";
  std::filesystem::create_directory(folder_ / "sub");
  const std::vector<row> rows = {
      {"missing_folder", path("missing/out.txt"), false, cannot_open},
      {"missing_folder_append", path("missing/out.txt"), true, cannot_open},
      {"folder_append", path("sub"), true, cannot_open},
      // A write that never reaches the disk is not reported as a save.
      {"full_device", "/dev/full", true, "ERROR: Could not write File ACTION: Exiting system\r\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The full-device row only runs where /dev/full exists.
    if (r.file == "/dev/full" && !std::filesystem::exists("/dev/full")) continue;
    const auto result = run_in_child([&] {
      save_text_to_file(r.file.c_str(), "text", r.append);
      std::cout << "returned";
    });
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, r.err);
    EXPECT_EQ(result.status, 1);
  }
}

// A folder of the same name counts as taken, so the text goes to "out(1)".
TEST_F(file_test, a_folder_is_taken_as_an_existing_name) {
  std::filesystem::create_directory(folder_ / "out");
  const std::string out = path("out");
  const auto result = run_in_child([&] { std::cout << save_text_to_file(out.c_str(), "t", false); });
  EXPECT_EQ(result.out, out + "(1)");
  EXPECT_EQ(read_bytes("out(1)"), "t\r\n");
}

// Each kind of link counts as a taken name, a save never follows it, and appending to it fails as
// an unopenable file while the link itself stays a link.
TEST_F(file_test, a_link_holds_its_name_and_is_never_written_through) {
  // Mended: the free-name search did not see a dangling link, and the save then created and
  // wrote the link's target; appending went through links as well.
  write_bytes("real", "keep\r\n");
  struct row {
    const char* name;
    std::string link_target;
  };
  const std::vector<row> rows = {
      {"dangling", path("missing_target")},
      {"to_a_file", path("real")},
      {"to_itself", path("to_itself")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::filesystem::create_symlink(r.link_target, folder_ / r.name);
    const std::string link = path(r.name);
    const std::string report = "ERROR: " + link + " already exists ACTION: Saved file to " + link + "(1)\r\n";

    const auto found = run_in_child([&] { std::cout << find_free_file_name(link.c_str()); });
    EXPECT_EQ(found.out, link + "(1)");
    EXPECT_EQ(found.err, report);

    const auto saved = run_in_child([&] { std::cout << save_text_to_file(link.c_str(), "t", false); });
    EXPECT_EQ(saved.out, link + "(1)");
    EXPECT_EQ(saved.err, report);
    EXPECT_EQ(read_bytes(std::string(r.name) + "(1)"), "t\r\n");

    const auto appended = run_in_child([&] {
      save_text_to_file(link.c_str(), "t", true);
      std::cout << "returned";
    });
    EXPECT_EQ(appended.out, "");
    EXPECT_EQ(appended.err, "ERROR: Could not open File ACTION: Exiting system\r\n");
    EXPECT_EQ(appended.status, 1);
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ / r.name));
  }
  // The dangling link's target was never created and the linked file's bytes are unchanged, so no
  // row wrote through a link.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing_target"));
  EXPECT_EQ(read_bytes("real"), "keep\r\n");
}

// The report is the same as a save's, but the folder afterwards holds only the two files written
// here.
TEST_F(file_test, find_free_file_name_writes_nothing) {
  write_bytes("a", "");
  write_bytes("a(1)", "");
  const std::string a = path("a");
  const auto taken = run_in_child([&] { std::cout << find_free_file_name(a.c_str()); });
  EXPECT_EQ(taken.out, a + "(2)");
  EXPECT_EQ(taken.err, "ERROR: " + a + " already exists ACTION: Saved file to " + a + "(2)\r\n");
  const auto free_name = run_in_child([&] { std::cout << find_free_file_name(path("b").c_str()); });
  EXPECT_EQ(free_name.out, path("b"));
  EXPECT_EQ(free_name.err, "");
  EXPECT_EQ(names_in_folder(), (std::set<std::string>{"a", "a(1)"}));
}

// Each row gives next_file_name's single step; the names with odd brackets, a sign or a number too
// big for an int still lead to a new name.
TEST(next_file_name, sequence) {
  struct row {
    std::string name, next;
  };
  const std::vector<row> rows = {
      {"tree.nwk", "tree.nwk(1)"},
      {"tree.nwk(1)", "tree.nwk(2)"},
      {"tree(9)", "tree(10)"},
      {"a(b)(2)", "a(3)"},  // the base ends at the first "("
      {"out.txt(1)x", "out.txt(1)x(1)"},
      {"a(-3)", "a(-2)"},
      {"a( 7)", "a(8)"},
      {"a(7x)", "a(8)"},
      // Mended: each of these once came back unchanged or unusable.
      {"", "(1)"},
      {"a(1)", "a(2)"},
      {"(1)", "(2)"},
      {"abc)", "abc)(1)"},
      {")", ")(1)"},
      {"a(b)", "a(1)"},
      {"a()", "a(1)"},
      {"()", "(1)"},
      {"a(2147483647)", "a(2147483647)(1)"},
      {"a(99999999999)", "a(99999999999)(1)"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(next_file_name(r.name), r.next) << r.name;
    // The free-name loop moves on: no name comes back within many steps.
    std::set<std::string> seen{r.name};
    std::string at = r.name;
    for (int step = 0; step < 100; ++step) {
      at = next_file_name(at);
      ASSERT_TRUE(seen.insert(at).second) << r.name << " repeats " << at;
    }
  }
}

// Worked row: "a(1)" exists, its next name "a(2)" exists too, so the save lands on "a(3)".
TEST_F(file_test, the_free_name_loop_ends_for_unusual_names) {
  struct row {
    std::vector<std::string> existing;
    std::string name, saved;
  };
  const std::vector<row> rows = {
      {{"a(1)", "a(2)"}, "a(1)", "a(3)"},
      {{"q)", "q)(1)"}, "q)", "q)(2)"},
      {{"r(b)", "r(1)"}, "r(b)", "r(2)"},
      {{"(1)"}, "(1)", "(2)"},
  };
  for (const row& r : rows) {
    // Names differ between rows, so the files left by one row do not change another row's result.
    for (const std::string& name : r.existing) write_bytes(name, "");
    const std::string name = path(r.name);
    const auto result = run_in_child([&] { std::cout << save_text_to_file(name.c_str(), "t", false); });
    EXPECT_EQ(result.out, path(r.saved)) << r.name;
    EXPECT_EQ(read_bytes(r.saved), "t\r\n") << r.name;
  }
}

// The temporary folder itself is a directory, and an empty path is neither a file nor a folder.
TEST_F(file_test, file_and_folder_tests) {
  write_bytes("file", "x");
  std::filesystem::create_directory(folder_ / "folder");
  struct row {
    std::string path;
    bool exists, directory;
  };
  const std::vector<row> rows = {
      {path("file"), true, false},
      {path("folder"), true, true},
      {path("missing"), false, false},
      {folder_.string(), true, true},
      {"", false, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(file_exists(r.path.c_str()), r.exists) << r.path;
    EXPECT_EQ(is_directory(r.path.c_str()), r.directory) << r.path;
  }
}

TEST_F(file_test, line_and_column_counts) {
  struct row {
    const char* name;
    std::string bytes;
    int lines, columns;
  };
  // Columns come from the first line only, one more than its count of separators: "a  b\t\tc" has
  // four, giving 5; an empty file or an empty first line gives 1.
  const std::vector<row> rows = {
      {"two_lines", "a\nb\n", 2, 1},
      {"last_line_without_break", "a\nb", 2, 1},
      {"cr_lf", "a b\r\nc\r\n", 2, 2},
      {"empty", "", 0, 1},
      {"one_break", "\n", 1, 1},
      {"no_break", "a", 1, 1},
      {"empty_lines", "\n\n\n", 3, 1},
      {"tab_and_space", "x\ty z\n", 1, 3},
      {"only_first_line_counts", "a b\nc d e f\n", 2, 2},
      {"each_separator_counts", "a  b\t\tc", 1, 5},
      {"empty_first_line", "\na b c\n", 2, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_bytes(r.name, r.bytes);
    EXPECT_EQ(count_file_lines(path(r.name).c_str()), r.lines);
    EXPECT_EQ(count_file_columns(path(r.name).c_str()), r.columns);
  }
  // Unreadable files report nothing and count what could be read.
  const auto missing = run_in_child([&] {
    std::cout << count_file_lines(path("missing").c_str()) << " " << count_file_columns(path("missing").c_str());
  });
  EXPECT_EQ(missing.out, "0 1");
  EXPECT_EQ(missing.err, "");
}

// Lines of 200,000 bytes check that counting does not stop or split at a buffer's edge: the first
// line has one blank, so 2 columns.
TEST_F(file_test, lines_longer_than_a_read_block) {
  const std::string long_line(200000, 'x');
  write_bytes("long", long_line + " " + long_line + "\n" + long_line);
  EXPECT_EQ(count_file_lines(path("long").c_str()), 2);
  EXPECT_EQ(count_file_columns(path("long").c_str()), 2);
}

TEST_F(file_test, newick_files) {
  const phylogeny t = testing::parse("(A:1,(B:2,(C:1,D:1):1):1);");
  const std::string name = path("tree.nwk");
  // The first call writes the tree with lengths; the second appends it without lengths under the
  // same name, giving the two lines checked next.
  EXPECT_EQ(t.write_newick_file(name.c_str(), true, false), name);
  EXPECT_EQ(t.write_newick_file(name.c_str(), false, true), name);
  EXPECT_EQ(read_bytes("tree.nwk"), "(A:1,(B:2,(C:1,D:1):1):1);\r\n(A,(B,(C,D)));\r\n");
  // A third save without append finds the name taken and writes to "tree.nwk(1)".
  const auto again = run_in_child([&] { std::cout << t.write_newick_file(name.c_str(), true, false); });
  EXPECT_EQ(again.out, name + "(1)");
  EXPECT_EQ(read_bytes("tree.nwk(1)"), "(A:1,(B:2,(C:1,D:1):1):1);\r\n");
  EXPECT_EQ(count_file_lines(name.c_str()), 2);
  // The file reads back as the same tree.
  phylogeny back;
  // Reading the "(1)" file back and writing it with lengths must give the original text, so
  // writing and reading agree.
  back.read_newick_file((name + "(1)").c_str());
  EXPECT_EQ(back.to_newick(true), t.to_newick(true));
}

}  // namespace
}  // namespace heartwood
