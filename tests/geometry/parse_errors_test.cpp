// Malformed geometry files, through the program and in process: each ends
// the run with one message on the error log writer (standard error by
// default) and its exit status. In process the parse raises that end of the
// run after the parser has freed what it held, so the sanitizer pass sees a
// leak of any name, shape or point list read before the error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "foundation/run_end.hpp"
#include "tests/geometry/layout_text.hpp"

namespace {

struct bad_file {
    const char* name;
    std::string text;
    std::string message;  // the whole of standard error
    int status;
};

std::ostream& operator<<(std::ostream& os, const bad_file& f) { return os << f.name; }

const std::string solid_box = "basepoint (0,0,0) v1 (1,0,0) v2 (0,1,0) hvector (0,0,1)";

std::string in_root(const std::string& body) { return "<lumod>\n" + body + "\n</lumod>\n"; }

std::string polygon(const std::string& coords) {
    return in_root("<conductor> name c <poly> " + solid_box + " <coord> " + coords +
                   " </coord> </poly> </conductor>");
}

// "{in}" stands for the geometry file's path.
std::string syntax(int line, const std::string& text) {
    const std::string where = text.empty() ? "where the text ends" : "near \"" + text + "\"";
    return "syntax error at " + std::to_string(line) + " with " + text + "\ngeometry file \"{in}\", line " +
           std::to_string(line) + ", " + where + ": correct the text there (docs/geometry-format.md describes the format)\n";
}

const bad_file corpus[] = {
    {"empty_file", "", syntax(1, ""), 255},
    {"no_root_tag", "<conductor>", syntax(1, "<conductor>"), 255},
    {"missing_root_end", "<lumod>\n", syntax(2, ""), 255},
    {"text_after_root", "<lumod></lumod>\nmore", syntax(2, "more"), 255},
    {"line_comment_at_end_of_file", "<lumod></lumod> // no line break", syntax(1, "/"), 255},
    {"unknown_character", "<lumod>\n\n  # </lumod>",
     "unknow input # at 3\ngeometry file \"{in}\", line 3: the character # has no place in the format: correct the "
     "text there (docs/geometry-format.md describes the format)\n",
     255},
    {"number_without_a_digit_before_its_point", "<lumod>\n<window> v1 (.5, 0, 0)",
     "unknow input . at 2\ngeometry file \"{in}\", line 2: a number has digits on both sides of its point: write 0.8, "
     "not .8, and 8 or 8.0, not 8. (docs/geometry-format.md describes the format)\n",
     255},
    // The grammar rejects the slash before the scanner meets the star.
    {"unterminated_block_comment", "<lumod>\n/* open </lumod>\n", syntax(2, "/"), 255},
    {"misspelt_tag", "<lumod>\n<conductr> </conductr>\n</lumod>", syntax(2, "<"), 255},
    {"missing_section_end",
     "<lumod>\n<conductor> name a <block> " + solid_box + " </block>\n</lumod>\n", syntax(3, "</lumod>"), 255},
    {"medium_with_cylinder",
     in_root("<medium> <block> basepoint (0,0,0) radius 1 height 1 </block> diel 1 </medium>"),
     syntax(2, "radius"), 255},
    {"medium_with_polygon",
     in_root("<medium> <poly> " + solid_box + " <coord> (0,0) (1,0) (1,1) </coord> </poly> diel 1 </medium>"),
     syntax(2, "<coord>"), 255},
    {"medium_block_with_rho", in_root("<medium> <block> " + solid_box + " rho 1 </block> diel 1 </medium>"),
     syntax(2, "rho"), 255},
    {"medium_with_two_blocks",
     in_root("<medium> <block> " + solid_box + " </block> <block> " + solid_box + " </block> diel 1 </medium>"),
     syntax(2, "<block>"), 255},
    {"number_as_name", in_root("<conductor> name 12 <block> " + solid_box + " </block> </conductor>"),
     syntax(2, "12"), 255},
    {"keyword_name_as_name", in_root("<conductor> name name <block> " + solid_box + " </block> </conductor>"),
     syntax(2, "name"), 255},
    {"floating_before_name", in_root("<conductor> floating name a </conductor>"), syntax(2, "name"), 255},
    {"conductor_without_blocks", in_root("<conductor> name a </conductor>"), syntax(2, "</conductor>"), 255},
    {"window_v2_first", in_root("<window> v2 (1,1,1) v1 (0,0,0) </window>"), syntax(2, "v2"), 255},
    {"task_of_two_names", in_root("<task> <capacitance> a b </capacitance> </task>"), syntax(2, "b"), 255},
    {"layer_with_two_numbers", in_root("<itf> <layer> a b c 1 2 </layer> </itf>"), syntax(2, "</layer>"), 255},
    // A bow tie: refused before the cut, by its block, conductor and sides.
    {"crossing_polygon", polygon("(0,0) (2,2) (2,0) (0,2)"),
     "Fatal error: block unnamed00000 of conductor c: its outline crosses itself: the side from (0, 0) to (2, 2) "
     "crosses the side from (2, 0) to (0, 2); give the vertices in their order round the outline, or a shape that "
     "crosses itself as separate blocks\n",
     255},
    {"self_touching_polygon", polygon("(0,0) (4,0) (4,4) (2,4) (2,0)"),
     "error (delete_duplicate_point): invalid poly, point less than 3.\n", 255},
    {"polygon_turning_back", polygon("(0,0) (2,0) (1,0) (1,1)"),
     "error (delete_duplicate_point): invalid poly, point position invalid.\n", 255},
    {"polygon_of_two_points", polygon("(0,0) (1,0)"), "nprism_t error: vertex number 2 not supported.\n", 1},
    {"polygon_without_points", polygon(""), "nprism_t error: vertex number 0 not supported.\n", 1},
    // Once its repeats are dropped, an outline of two points.
    {"polygon_of_repeated_points", polygon("(0,0) (1,0) (1,0) (0,0)"),
     "nprism_t error: vertex number 2 not supported.\n", 1},
    // Stopped with names, a shape and a point list on the parser's stack.
    {"syntax_error_inside_a_conductor",
     in_root("<conductor> name a floating <block> name b " + solid_box + " </block>\n<poly> name p " + solid_box +
             " <coord> (0,0) (1,0) name (1,1) </coord> </poly> </conductor>"),
     syntax(3, "name"), 255},
    {"unknown_character_inside_a_conductor",
     in_root("<conductor> name a <block> name b " + solid_box + " </block>\n<poly> name p " + solid_box +
             " <coord> (0,0) (1,0) @ </coord> </poly> </conductor>"),
     "unknow input @ at 3\ngeometry file \"{in}\", line 3: the character @ has no place in the format: correct the "
     "text there (docs/geometry-format.md describes the format)\n",
     255},
    // The refused cut comes after another block of its conductor.
    {"refused_cut_in_a_second_block",
     in_root("<conductor> name a <block> name b " + solid_box + " </block> <poly> name p " + solid_box +
             " <coord> (0,0) (4,0) (4,4) (2,4) (2,0) </coord> </poly> </conductor>"),
     "error (delete_duplicate_point): invalid poly, point less than 3.\n", 255},
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct run_result {
    int status;
    std::string err;
    std::string input;  // the geometry file's path
};

// Runs the program on a geometry file holding `text`, the output file and
// the screen discarded.
run_result run_binary(const std::string& name, const std::string& text) {
    const std::string dir = testing::TempDir();
    const std::string input = dir + "korvex_bad_" + name + ".lumod";
    const std::string err = dir + "korvex_bad_" + name + ".err";
    std::ofstream(input, std::ios::binary) << text;
    const std::string command = std::string("'") + KORVEX_BINARY + "' -f '" + input + "' -o null > /dev/null 2> '" + err + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(err), input};
}

std::string with_input(std::string message, const std::string& input) {
    const std::size_t in = message.find("{in}");
    if (in != std::string::npos) message.replace(in, 4, input);
    return message;
}

class ParseErrorsBinaryTest : public testing::TestWithParam<bad_file> {};
class ParseErrorsInProcessTest : public testing::TestWithParam<bad_file> {};

}  // namespace

TEST_P(ParseErrorsBinaryTest, ProgramEndsWithTheMessageOnStandardError) {
    const bad_file& f = GetParam();
    const run_result r = run_binary(f.name, f.text);
    EXPECT_EQ(r.status, f.status);
    EXPECT_EQ(r.err, with_input(f.message, r.input));
}

// The parse returns by raising the end of the run; the stream stays the
// caller's. The scanner and parser state it leaves behind does not reach the
// next parse.
TEST_P(ParseErrorsInProcessTest, ParseRaisesTheEndOfTheRun) {
    const bad_file& f = GetParam();
    configure cfg;
    cfg.input_name = std::string(f.name) + ".lumod";
    cfg.input_file = geometry_test::stream_of(f.text);
    layout lay;
    lay.cfg = &cfg;
    std::optional<sea::run_end> end;
    try {
        parse_layout(lay, cfg.input_file);
    } catch (const sea::run_end& e) {
        end = e;
    }
    std::fclose(cfg.input_file);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->message(), with_input(f.message, cfg.input_name));
    EXPECT_EQ(end->status() & 0xff, f.status);

    const auto next = geometry_test::parse(geometry_test::root(geometry_test::conductor_text(
        "", geometry_test::block_text("", 0, 0, 0))));
    EXPECT_EQ(geometry_test::conductor_names(next->lay), std::vector<std::string>{"unnamed00001"});
}

const auto corpus_name = [](const testing::TestParamInfo<bad_file>& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Corpus, ParseErrorsBinaryTest, testing::ValuesIn(corpus), corpus_name);
INSTANTIATE_TEST_SUITE_P(Corpus, ParseErrorsInProcessTest, testing::ValuesIn(corpus), corpus_name);
