// Reading and writing Newick text: node ids, names and single-precision lengths as the reader
// builds them (historical quirks kept, mended faults fixed), and the writer's exact text.
#include "engine/phylogeny/newick_tokenizer.h"
#include "engine/phylogeny/number_text.h"
#include "process_runner.h"
#include "tree_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <fstream>

namespace heartwood {
namespace {

using testing::describe;
using testing::parse;

struct reading {
  const char* text;
  const char* nodes;  // describe() of the tree read
};

class newick_reading : public ::testing::TestWithParam<reading> {};

TEST_P(newick_reading, builds_nodes_in_preorder) {
  EXPECT_EQ(describe(parse(GetParam().text)), GetParam().nodes) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    texts, newick_reading,
    ::testing::Values(
        reading{"(A:1,B:2);", "0:0:*node:0 1:1:A:1 1:2:B:2"},
        reading{"(A:1,B:2)", "0:0:*node:0 1:1:A:1 1:2:B:2"},
        reading{"((A:1,B:2):3,D:4);", "0:0:*node:0 1:1:*node:3 2:2:A:1 2:3:B:2 1:4:D:4"},
        reading{"(A;:1,B:2);", "0:0:*node:0 1:1:A:1 1:2:B:2"},
        reading{"(A:1,:2);", "0:0:*node:0 1:1:A:1 1:2:1:2"},
        reading{"(A:x,B:2);", "0:0:*node:0 1:1:A:0 1:2:B:2"},
        reading{"(A:1,B:x);", "0:0:*node:0 1:1:A:1 1:2:B:1"},
        reading{"(A:1,B:2);\r\n", "0:0:*node:0 1:1:A:1 1:2:B:2"},
        reading{"(A:1,\r\nB:2);", "0:0:*node:0 1:1:A:1 1:2:\r\nB:2"},
        reading{"(A:1, B:2);", "0:0:*node:0 1:1:A:1 1:2: B:2"},
        reading{"(A:1e,B:2.5E+);", "0:0:*node:0 1:1:A:1 1:2:B:2.5"},
        reading{"(A:-0.5,B:+3e2);", "0:0:*node:0 1:1:A:-0.5 1:2:B:300"},
        reading{"(A:0.1);", "0:0:*node:0 1:1:A:0.1"},
        reading{"(A:1e39,B:1e-50);", "0:0:*node:0 1:1:A:inf 1:2:B:0"},
        // Clade lengths carry over from the last clade length read.
        reading{"(((A:1):2,(B:1):x):1);", "0:0:*node:0 1:1:*node:1 2:2:*node:2 3:3:A:1 2:4:*node:2 3:5:B:1"},
        // Mended: names without a length are tips of length 0, in pre-order.
        reading{"(a,b);", "0:0:*node:0 1:1:a:0 1:2:b:0"},
        reading{"((a,b),c);", "0:0:*node:0 1:1:*node:0 2:2:a:0 2:3:b:0 1:4:c:0"},
        reading{"(a:2,b,c:3);", "0:0:*node:0 1:1:a:2 1:2:b:0 1:3:c:3"},
        // A tip made without a length leaves the carried tip length alone.
        reading{"(a:2,b,c:x);", "0:0:*node:0 1:1:a:2 1:2:b:0 1:3:c:2"},
        // Mended: a label after ")" names the clade; a length after it is the clade's.
        reading{"((A:1,B:1)95:2,C:3);", "0:0:*node:0 1:1:*node:2 2:2:A:1 2:3:B:1 1:4:C:3"},
        reading{"(A:1,(B:1,D:1)X:2);", "0:0:*node:0 1:1:A:1 1:2:*node:2 2:3:B:1 2:4:D:1"},
        // A label's length is a clade length read, and later clades carry it over.
        reading{"((A:1)95:4,(B:1):x,C:2);", "0:0:*node:0 1:1:*node:4 2:2:A:1 1:3:*node:4 2:4:B:1 1:5:C:2"},
        reading{"((A,B)0.95,C);", "0:0:*node:0 1:1:*node:0 2:2:A:0 2:3:B:0 1:4:C:0"},
        reading{"((A:1,B:1)lbl,C:3)root;", "0:0:*node:0 1:1:*node:0 2:2:A:1 2:3:B:1 1:4:C:3"},
        // Only a ":" and a length right after the label belong to the clade. With a comma between,
        // the colon is an ordinary one (commas skipped) and takes the label as its tip's name; a
        // comma after the label's colon leaves the clade the last clade length read.
        reading{"((A:1,B:1)95,:2,C:3);", "0:0:*node:0 1:1:*node:0 2:2:A:1 2:3:B:1 1:4:95:2 1:5:C:3"},
        reading{"((A:1,B:1)95:,2,C:3);", "0:0:*node:0 1:1:*node:0 2:2:A:1 2:3:B:1 1:4:C:3"},
        // The historical rule for a clade's length skips commas.
        reading{"((A:1,B:1),:3,C:1);", "0:0:*node:0 1:1:*node:3 2:2:A:1 2:3:B:1 1:4:C:1"},
        // Mended: text before the first "(" does not join the first name.
        reading{" \r\n(A:1,B:2);", "0:0:*node:0 1:1:A:1 1:2:B:2"},
        reading{"x(A:1,B:2);", "0:0:*node:0 1:1:A:1 1:2:B:2"},
        // What would add a node outside every clade is ignored.
        reading{"(A:1,B:2):0.5;", "0:0:*node:0 1:1:A:1 1:2:B:2"},
        // The root's length is 0 whatever follows its ")", also after an earlier clade length.
        reading{"((A:1,B:1):3,C:1):0.5;", "0:0:*node:0 1:1:*node:3 2:2:A:1 2:3:B:1 1:4:C:1"},
        reading{"((A:1,B:1):3,C:1)root:0.5,;", "0:0:*node:0 1:1:*node:3 2:2:A:1 2:3:B:1 1:4:C:1"},
        reading{"(A:1,B:2);(C:1,D:1);", "0:0:*node:0 1:1:A:1 1:2:B:2"},
        reading{"Z:1,(A:1,B:2);", "0:0:*node:0 1:1:A:1 1:2:B:2"},
        // Ignored text reads no length either: nothing carries over from it.
        reading{"Z:5,(A:x,B:2);", "0:0:*node:0 1:1:A:0 1:2:B:2"},
        reading{"):7((A:1):x,B:2)(", "0:0:*node:0 1:1:*node:0 2:2:A:1 1:3:B:2"},
        reading{"(A:1))((B:2);", "0:0:*node:0 1:1:A:1"},
        // A tip takes whatever token stands before its colon as its name, "(" included.
        reading{")(", "0:0:*node:0 1:1:(:0"},
        reading{"(:1);", "0:0:*node:0 1:1:(:1"}));

TEST(newick_tokenizer, gives_the_tokens_with_the_two_closing_ones) {
  newick_tokenizer tokenizer("(A:1,(B:2,D:3):4);");
  std::string seen;
  for (newick_token token = tokenizer.next(); token.kind != newick_token_kind::end; token = tokenizer.next())
    seen += word_text(token) + " ";
  EXPECT_EQ(seen, "( A : 1 , ( B : 2 , D : 3 ) : 4 ) : 0.0 ");
}

TEST(newick_reading, rejects_unbalanced_parentheses_fatally) {
  for (const char* text : {"((A:1);", "A:1;", "", "(A:1"}) {
    const auto result = testing::run_in_child([&] { parse(text); });
    EXPECT_EQ(result.status, 1) << text;
    EXPECT_EQ(result.err,
              "Run-time error...\r\nphylogy format incorrect, unbalanced paraenthese...\r\n...now exiting to system...\r\n");
    EXPECT_EQ(result.out, "");
  }
  EXPECT_TRUE(has_balanced_parentheses(")("));
  EXPECT_FALSE(has_balanced_parentheses("no brackets"));
}

TEST(newick_reading, parenthesis_test_counts_every_byte) {
  // Texts of every length up to 40 around the eight-byte steps, and longer ones past the 255
  // steps a byte lane counts, with bytes next to "(" and ")".
  std::mt19937 engine(3);
  const char bytes[] = {'(', ')', '(' ^ 1, ')' ^ 1, '(' | char(0x80), 'A', ':', '\0'};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const auto longest = round % 100 == 0 ? 9000u : 41u;
    for (auto length = engine() % longest; length > 0; --length) text += bytes[engine() % (round % 200 == 0 ? 2 : sizeof bytes)];
    const auto opening = std::count(text.begin(), text.end(), '(');
    const auto closing = std::count(text.begin(), text.end(), ')');
    ASSERT_EQ(has_balanced_parentheses(text), opening > 0 && opening == closing) << round;
  }
}

struct writing {
  const char* text;
  const char* with_lengths;
  const char* without_lengths;
};

class newick_writing : public ::testing::TestWithParam<writing> {};

TEST_P(newick_writing, writes_back) {
  const phylogeny t = parse(GetParam().text);
  EXPECT_EQ(t.to_newick(true), GetParam().with_lengths);
  EXPECT_EQ(t.to_newick(false), GetParam().without_lengths);
}

INSTANTIATE_TEST_SUITE_P(texts, newick_writing,
                         ::testing::Values(writing{"(A:1,(B:2,D:1):0.5);", "(A:1,(B:2,D:1):0.5);", "(A,(B,D));"},
                                           writing{"(A:0,B:0.1);", "(A:0,B:0.1);", "(A,B);"},
                                           writing{"(A:1,());", "(A:1,():0);", "(A,());"},
                                           writing{"(A:123456,B:1234567,C:0.0001,D:0.00001);",
                                                   "(A:123456,B:1.23457e+006,C:0.0001,D:1e-005);", "(A,B,C,D);"}));

TEST(newick_writing, empty_trees_and_childless_roots_give_empty_parentheses) {
  EXPECT_EQ(phylogeny().to_newick(true), "();");
  EXPECT_EQ(parse("()").to_newick(true), "();");
}

TEST(newick_writing, tip_with_an_empty_name) {
  phylogeny t = parse("(A:1);");
  t.begin().node->first_child->data.name.clear();
  EXPECT_EQ(t.to_newick(true), "(:1);");
}

TEST(newick_writing, tip_with_children_is_written_as_a_tip) {
  phylogeny t = parse("(A:1,B:2);");
  node_info child;
  child.name = "hidden";
  t.add_child(++t.begin(), child);
  EXPECT_EQ(t.to_newick(true), "(A:1,B:2);");
}

TEST(number_text, double_to_text_gives_six_significant_digits) {
  const std::pair<double, const char*> cases[] = {
      {1, "1"},          {0.5, "0.5"},       {static_cast<double>(0.1f), "0.1"}, {123456, "123456"},
      {1234567, "1.23457e+006"}, {1000000, "1e+006"}, {0.0001, "0.0001"}, {0.00001, "1e-005"},
      {0.000001, "1e-006"}, {-2.25, "-2.25"}, {0, "0"}, {-0.0, "-0"}, {1e300, "1e+300"},
      {2.5e-7, "2.5e-007"}, {999999.5, "1e+006"}, {0.1234567, "0.123457"}, {0.1234565, "0.123456"}, {1.0 / 0.0, "inf"},
      {-1.0 / 0.0, "-inf"}};
  for (const auto& [x, text] : cases) EXPECT_EQ(double_to_text(x), text) << x;
  EXPECT_EQ(double_to_text_with_precision(3.14159265, 3), "3.14");
  EXPECT_EQ(double_to_text_with_precision(3.14159265, 0), "3.14159");
  EXPECT_EQ(int_to_text(-42), "-42");
  EXPECT_EQ(text_to_int("  17abc"), 17);
  EXPECT_EQ(text_to_int("abc"), 0);
  EXPECT_EQ(text_to_int("-99999999999"), -2147483647 - 1);
  EXPECT_EQ(text_to_double(" -1.5e2x"), -150.0);
  EXPECT_EQ(text_to_double("."), 0.0);
}

TEST(newick_file, reads_words_joined_without_blanks) {
  const std::string path = ::testing::TempDir() + "newick_file_test.tre";
  {
    std::ofstream file(path);
    file << "(Homo sapiens:1,\n  (B:2,\tD:1):0.5);\n";
  }
  phylogeny t;
  t.read_newick_file(path.c_str());
  EXPECT_EQ(t.to_newick(true), "(Homosapiens:1,(B:2,D:1):0.5);");
  std::remove(path.c_str());
}

TEST(newick_file, reads_words_of_any_length) {
  const std::string path = ::testing::TempDir() + "newick_long_word.tre";
  const std::string name(40000, 'x');
  {
    std::ofstream file(path);
    file << "(" << name << ":1,B:2);";
  }
  phylogeny t;
  t.read_newick_file(path.c_str());
  EXPECT_EQ(t.tip_names(), (name_list{name, "B"}));
  std::remove(path.c_str());
}

TEST(newick_file, missing_file_is_fatal) {
  const auto result = testing::run_in_child([] { phylogeny().read_newick_file("/nonexistent/tree.tre"); });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "ERROR: Could not open: /nonexistent/tree.tre ACTION: Exiting system\r\n");
}

TEST(newick_file, a_folder_cannot_be_opened) {
  // Mended: a folder opened, read as no text at all, and ended with the parenthesis error.
  const std::string folder = ::testing::TempDir();
  const auto result = testing::run_in_child([&] { phylogeny().read_newick_file(folder.c_str()); });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "ERROR: Could not open: " + folder + " ACTION: Exiting system\r\n");
  EXPECT_EQ(result.out, "");
}

TEST(newick_file, unbalanced_text_is_fatal) {
  const std::string path = ::testing::TempDir() + "newick_unbalanced.tre";
  {
    std::ofstream file(path);
    file << "((A:1,\n B:2);\n";
  }
  const auto result = testing::run_in_child([&] { phylogeny().read_newick_file(path.c_str()); });
  std::remove(path.c_str());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "Run-time error...\r\nphylogy format incorrect, unbalanced paraenthese...\r\n...now exiting to system...\r\n");
  EXPECT_EQ(result.out, "");
}

TEST(expand_tip, replaces_each_tip_of_the_label_by_a_clade) {
  const phylogeny t = parse("(A:1,(B:2,A:3):1);");
  EXPECT_EQ(t.expand_tip("A", 2).to_newick(true),
            "((A:1e-006,A:1e-006):1,(B:2,(A:1e-006,A:1e-006):3):1);");
  EXPECT_EQ(t.expand_tip("A", 1).to_newick(true), "((A:1e-006):1,(B:2,(A:1e-006):3):1);");
  EXPECT_EQ(t.expand_tip("A", 0).to_newick(true), "(():1,(B:2,():3):1);");
  // A length text equal to the label is replaced as well; the reader then takes the "(" after
  // B's colon for a length that is not a number.
  EXPECT_EQ(parse("(A:1,B:2);").expand_tip("2", 1).to_newick(true), "(A:1,B:1,(2:1e-006):0);");
}

}  // namespace
}  // namespace heartwood
