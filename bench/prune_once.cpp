// One whole request on a tree file, for timing the complete process (hyperfine, time -v):
// map the tree file and parse it in place, keep or remove the taxa listed in a second file
// (or do neither), write the result to a file and exit. The command line cannot carry large
// trees (one argument holds about 128 KB on Linux), so this program stands in for it.
//
//   prune_once TREE_FILE TAXA_FILE keep|remove|none OUT_FILE [--phases]
//   prune_once --make TIPS PREFIX      writes PREFIX.nwk, PREFIX.half.txt and PREFIX.ten.txt
//
// The taxa file holds the taxa argument as the command line takes it, e.g. (t1,t7,t9). With
// --phases the time of each phase goes to standard error. --make writes the random binary
// tree and the two name lists that bench/engine_bench.cpp times, from the same seeds.
#include "engine/command_line.h"
#include "random_trees.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using heartwood::name_list;
using heartwood::phylogeny;
using clock_type = std::chrono::steady_clock;

// A file mapped into memory, read-only and populated in one call: the reader and the taxa
// splitter take views, so the text is neither copied nor faulted in page by page.
class mapped_file {
 public:
  explicit mapped_file(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
      std::cerr << "cannot read " << name << '\n';
      std::exit(2);
    }
    size_ = static_cast<std::size_t>(status.st_size);
    if (size_ > 0) {
      data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (data_ == MAP_FAILED) {
        std::cerr << "cannot map " << name << '\n';
        std::exit(2);
      }
    }
    ::close(fd);
  }
  mapped_file(const mapped_file&) = delete;
  mapped_file& operator=(const mapped_file&) = delete;
  ~mapped_file() {
    if (size_ > 0) ::munmap(data_, size_);
  }
  std::string_view text() const { return size_ > 0 ? std::string_view(static_cast<const char*>(data_), size_) : std::string_view(); }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

void write_file(const std::string& name, const std::string& text, const char* ending = "") {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  const bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                       std::fputs(ending, file) >= 0;
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    std::cerr << "cannot write " << name << '\n';
    std::exit(2);
  }
}

std::string taxa_argument(const name_list& names) {
  std::string text = "(";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ',';
    text += names[i];
  }
  return text + ")";
}

// The workload of engine_bench's random_binary: the same tree, the same half and ten names.
int make_files(int tips, const std::string& prefix) {
  heartwood::testing::random_tree_shape shape;
  shape.tips = tips;
  const phylogeny t = heartwood::testing::random_phylogeny(static_cast<std::uint32_t>(tips), shape);
  name_list half, ten;
  std::mt19937 engine(42);
  for (int i = 1; i <= tips; ++i)
    if (engine() % 2 == 0) half.push_back("t" + std::to_string(i));
  for (int i = 0; i < 10; ++i) ten.push_back("t" + std::to_string(1 + engine() % static_cast<unsigned>(tips)));
  write_file(prefix + ".nwk", t.to_newick(true));
  write_file(prefix + ".half.txt", taxa_argument(half));
  write_file(prefix + ".ten.txt", taxa_argument(ten));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) return make_files(std::atoi(argv[2]), argv[3]);
  if (argc < 5) {
    std::cerr << "usage: prune_once TREE_FILE TAXA_FILE keep|remove|none OUT_FILE [--phases]\n"
                 "       prune_once --make TIPS PREFIX\n";
    return 2;
  }
  const std::string mode = argv[3];
  const bool phases = argc > 5 && std::strcmp(argv[5], "--phases") == 0;
  auto last = clock_type::now();
  auto lap = [&](const char* phase) {
    const auto now = clock_type::now();
    if (phases) std::fprintf(stderr, "%-6s %.3f s\n", phase, std::chrono::duration<double>(now - last).count());
    last = now;
  };

  const mapped_file tree_file(argv[1]);
  name_list names = heartwood::split_taxa_argument(mapped_file(argv[2]).text());
  lap("read");
  phylogeny t = heartwood::read_newick(tree_file.text());
  lap("parse");
  phylogeny result;
  if (mode == "keep")
    result = std::move(t).include_taxa(std::move(names));
  else if (mode == "remove")
    result = std::move(t).exclude_taxa(std::move(names));
  else
    result = std::move(t);
  lap("prune");
  const std::string out = result.to_newick(true);
  lap("write");
  write_file(argv[4], out, "\n");
  lap("save");
  result = phylogeny();
  lap("free");
  return 0;
}
