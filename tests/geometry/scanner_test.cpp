/*
 * Tests the lumod scanner by writing text to a temporary file and collecting tokens until the end
 * of input or the failure token. scan_stream calls scanner_begin, then lumod_lex repeatedly, then
 * scanner_end, in that order, and reads lumod_line before scanner_end. NUMBER tokens also take
 * scanner_number, and STRING tokens take scanner_string, whose buffer the test frees with
 * delete[]. The cases cover number forms, keywords, section tags, line counting, comments, tokens
 * longer than the buffer, and failures with their messages, statuses and streams.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "foundation/run_end.hpp"
#include "geometry/scanner.hpp"

namespace {

// Token codes of the lumod format, fixed by the file format's grammar.
enum : int {
    // ITF_BEGIN is 257 and each later name is one more, so every code stays above any byte value;
    // punctuation comes back with its own character as the code, as tok('(', "(") expects.
    ITF_BEGIN = 257, ITF_END, LAYER_BEGIN, LAYER_END, BLOCK_BEGIN, BLOCK_END,
    CAPACITANCE_BEGIN, CAPACITANCE_END, ROOT_BEGIN, ROOT_END, CONDUCTOR_BEGIN,
    CONDUCTOR_END, COORD_BEGIN, COORD_END, MEDIUM_BEGIN, MEDIUM_END, TASK_BEGIN,
    TASK_END, WINDOW_BEGIN, WINDOW_END, DIEL, DIRICHLET, HEIGHT, STRING, NAME,
    NEUMANN, NUMBER, BASEPOINT, RADIUS, RHO, V1, V2, HVECTOR, FLOATING,
    SCAN_FAILURE,
};

struct token {
    int code;
    std::string text;  // the STRING's value, else the matched text
    double number;

    // The number counts only for NUMBER tokens, so a STRING or keyword built with 0 matches a
    // scanned one whatever its number field holds.
    bool operator==(const token& o) const {
        return code == o.code && text == o.text && (code != NUMBER || number == o.number);
    }
};

// Lets gtest print both sides of a failed token vector comparison.
std::ostream& operator<<(std::ostream& os, const token& t) {
    return os << '{' << t.code << " '" << t.text << "' " << t.number << '}';
}

token num(const std::string& text, double value) { return {NUMBER, text, value}; }
token str(const std::string& text) { return {STRING, text, 0}; }
token tok(int code, const std::string& text) { return {code, text, 0}; }

// The rewind puts the scanner at the first byte; without it the first read would hit end of file
// and the scan would see no tokens. The caller owns the FILE and must close it.
FILE* stream_of(const std::string& text) {
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

struct scan_result {
    std::vector<token> tokens;  // those before a failure
    int lines;
    std::optional<sea::run_end> failure;
    // Checked by one extra lumod_lex call, which shows the scanner keeps failing rather than
    // resuming after the bad character.
    bool failure_repeats = false;  // the call after the failure fails again
};

scan_result scan_stream(FILE* in) {
    scanner_begin(in);
    scan_result r;
    // lumod_lex returns 0 at the end of input, which ends the loop without a failure.
    for (int code; (code = lumod_lex()) != 0;) {
        if (code == SCAN_FAILURE) {
            // The failure is copied out of the scanner's pointer, so the result stays valid after
            // scanner_end.
            if (const sea::run_end* failure = scanner_failure())
                r.failure = *failure;
            else
                ADD_FAILURE() << "the failure token without a failure";
            r.failure_repeats = lumod_lex() == SCAN_FAILURE;
            break;
        }
        // For STRING the matched text is replaced just below by the string's value.
        token t{code, scanner_text(), 0};
        if (code == NUMBER)
            t.number = scanner_number();
        if (code == STRING) {
            // The buffer comes from new[] and belongs to the caller, hence the delete[] after
            // copying.
            char* s = scanner_string();
            t.text = s;
            delete[] s;
        }
        r.tokens.push_back(t);
    }
    // Read before scanner_end. It starts at 1, so an empty text reports 1 line.
    r.lines = lumod_line;
    scanner_end();
    return r;
}

// Opens, scans and closes one stream, so each test case starts from a fresh scanner state.
scan_result scan(const std::string& text) {
    FILE* in = stream_of(text);
    scan_result r = scan_stream(in);
    std::fclose(in);
    return r;
}

std::vector<token> tokens(const std::string& text) { return scan(text).tokens; }

}  // namespace

// Decimal and hexadecimal numbers may carry a sign. For example, "-0x10" is read as one number
// with value -16.
TEST(Scanner, NumbersTakeOnlyTheirFourForms) {
    EXPECT_EQ(tokens("-0x10"), std::vector<token>({num("-0x10", -16)}));
    EXPECT_EQ(tokens("0X1f +0x1"), std::vector<token>({num("0X1f", 31), num("+0x1", 1)}));
    EXPECT_EQ(tokens("00012"), std::vector<token>({num("00012", 12)}));
    EXPECT_EQ(tokens("-2.25 +3"), std::vector<token>({num("-2.25", -2.25), num("+3", 3)}));
    EXPECT_EQ(tokens("1e-5"), std::vector<token>({num("1e-5", 1e-5)}));
    EXPECT_EQ(tokens("12e+2"), std::vector<token>({num("12e+2", 1200)}));
    // The exponent form has no sign, no fraction and only a lower-case e.
    EXPECT_EQ(tokens("-1e-5"), std::vector<token>({num("-1", -1), str("e-5")}));
    EXPECT_EQ(tokens("+1e5"), std::vector<token>({num("+1", 1), str("e5")}));
    EXPECT_EQ(tokens("1.5e3"), std::vector<token>({num("1.5", 1.5), str("e3")}));
    EXPECT_EQ(tokens("1E5"), std::vector<token>({num("1", 1), str("E5")}));
    // "0x" needs a hex digit after it, so "0xg" splits into the number 0 and the name "xg".
    EXPECT_EQ(tokens("0xg"), std::vector<token>({num("0", 0), str("xg")}));
}

TEST(Scanner, KeywordsWinOnlyOnTheirExactText) {
    const std::vector<std::pair<std::string, int>> keywords = {
        {"floating", FLOATING}, {"basepoint", BASEPOINT}, {"diel", DIEL},
        {"dirichlet", DIRICHLET}, {"height", HEIGHT}, {"hvector", HVECTOR},
        {"name", NAME}, {"neumann", NEUMANN}, {"radius", RADIUS},
        {"v1", V1}, {"v2", V2}, {"rho", RHO},
    };
    for (const auto& [word, code] : keywords) {
        EXPECT_EQ(tokens(word), std::vector<token>({tok(code, word)})) << word;
        // One more character turns each keyword into a longer name, and the longer match wins, so
        // the token is a STRING.
        EXPECT_EQ(tokens(word + "x"), std::vector<token>({str(word + "x")})) << word;
    }
    // Keywords are case sensitive, and a trailing digit makes a name.
    EXPECT_EQ(tokens("name1 V1 Floating"), std::vector<token>({str("name1"), str("V1"), str("Floating")}));
    EXPECT_EQ(tokens("abc_d-1 _x"), std::vector<token>({str("abc_d-1"), str("_x")}));
    // A parenthesis ends a keyword with no blank needed.
    EXPECT_EQ(tokens("v1(v2"), std::vector<token>({tok(V1, "v1"), tok('(', "("), tok(V2, "v2")}));
}

TEST(Scanner, TagsOfEverySectionWithBothClosingForms) {
    const std::vector<std::tuple<std::string, int, int>> sections = {
        {"lumod", ROOT_BEGIN, ROOT_END}, {"pryx", ROOT_BEGIN, ROOT_END},
        {"itf", ITF_BEGIN, ITF_END}, {"layer", LAYER_BEGIN, LAYER_END},
        {"window", WINDOW_BEGIN, WINDOW_END}, {"medium", MEDIUM_BEGIN, MEDIUM_END},
        {"block", BLOCK_BEGIN, BLOCK_END}, {"poly", BLOCK_BEGIN, BLOCK_END},
        {"conductor", CONDUCTOR_BEGIN, CONDUCTOR_END}, {"coord", COORD_BEGIN, COORD_END},
        {"capacitance", CAPACITANCE_BEGIN, CAPACITANCE_END}, {"task", TASK_BEGIN, TASK_END},
    };
    for (const auto& [word, open, close] : sections) {
        // Each section opens with <word> and may close with either </word> or [/word];
        // "lumod"/"pryx" and "block"/"poly" share codes.
        const std::string o = "<" + word + ">", c1 = "</" + word + ">", c2 = "[/" + word + "]";
        EXPECT_EQ(tokens(o + c1 + c2), std::vector<token>({tok(open, o), tok(close, c1), tok(close, c2)}))
            << word;
    }
    // Tags hold no blanks; unknown and upper-case tags are plain characters
    // around a STRING.
    EXPECT_EQ(tokens("< lumod>"), std::vector<token>({tok('<', "<"), str("lumod"), tok('>', ">")}));
    // Tags match only in lower case.
    EXPECT_EQ(tokens("<LUMOD>"), std::vector<token>({tok('<', "<"), str("LUMOD"), tok('>', ">")}));
    EXPECT_EQ(tokens("</foo>"),
              std::vector<token>({tok('<', "<"), tok('/', "/"), str("foo"), tok('>', ">")}));
    EXPECT_EQ(tokens("[/block"), std::vector<token>({tok('[', "["), tok('/', "/"), str("block")}));
    std::vector<token> punctuation;
    for (char c : std::string("(),/<=>[]{}"))
        punctuation.push_back(tok(c, std::string(1, c)));
    // Each of the eleven punctuation characters is its own token, whose code equals the character.
    EXPECT_EQ(tokens("( ) , / < = > [ ] { }"), punctuation);
}

TEST(Scanner, LineCounterCountsLineFeedsOnly) {
    EXPECT_EQ(scan("").lines, 1);
    EXPECT_EQ(scan("a\n").lines, 2);
    // Only the line feed counts, so "\r\n" adds one line and a lone "\r" adds none.
    EXPECT_EQ(scan("a\r\nb").lines, 2);
    EXPECT_EQ(scan("a\rb\rc").lines, 1);
    // A line feed then a carriage return: two newline tokens, one line.
    EXPECT_EQ(scan("a\n\rb").lines, 2);
    // There are three line feeds here, so the count is 1 + 3 = 4.
    EXPECT_EQ(scan("\r\n\r\n\n").lines, 4);
    EXPECT_EQ(scan("\t \t").tokens.size(), 0u);
}

TEST(Scanner, CommentsAreSkippedAndCountTheirLines) {
    const scan_result block = scan("a /* one\n two\r\n three\n */ b");
    EXPECT_EQ(block.tokens, std::vector<token>({str("a"), str("b")}));
    // The comment holds three line feeds, so the count is 1 + 3 = 4, and "\r\n" inside it still
    // counts once.
    EXPECT_EQ(block.lines, 4);
    EXPECT_EQ(tokens("/**/a/* ** / * */b/***/"), std::vector<token>({str("a"), str("b")}));
    // A block comment ends at the first "*/".
    EXPECT_EQ(tokens("/* a */ b /* */ c"), std::vector<token>({str("b"), str("c")}));

    const scan_result line = scan("a // c <lumod> 1\nb // d\rc");
    EXPECT_EQ(line.tokens, std::vector<token>({str("a"), str("b"), str("c")}));
    // The "\r" ends the second comment but adds no line; only the one "\n" counts, giving 2.
    EXPECT_EQ(line.lines, 2);
    // Not ended by a line break: the comment is no comment, only two slashes.
    EXPECT_EQ(tokens("a //"), std::vector<token>({str("a"), tok('/', "/"), tok('/', "/")}));
}

TEST(Scanner, TokensAndCommentsLongerThanTheBufferStayWhole) {
    const std::string word(100000, 'w');
    // A name of 100000 characters must come back whole as one STRING.
    EXPECT_EQ(tokens("x " + word + " y"), std::vector<token>({str("x"), str(word), str("y")}));

    std::string comment = "/*";
    for (int i = 0; i < 30000; ++i)
        comment += "line\n";
    const scan_result r = scan("a " + comment + "*/ b\n");
    EXPECT_EQ(r.tokens, std::vector<token>({str("a"), str("b")}));
    // There are 30000 line feeds inside the comment plus the one after b, so the count is 1 +
    // 30000 + 1 = 30002.
    EXPECT_EQ(r.lines, 30002);

    // An unended line comment longer than the buffer is two slashes and a
    // name, matched again after the buffer has grown many times.
    const std::string tail(200000, 'y');
    EXPECT_EQ(tokens("a //" + tail), std::vector<token>({str("a"), tok('/', "/"), tok('/', "/"), str(tail)}));

    const std::string digits(20000, '7');
    const std::vector<token> big = tokens(digits + ".5");
    ASSERT_EQ(big.size(), 1u);
    // Only the length is compared: 20000 digits plus ".5" makes 20002 characters in one NUMBER.
    EXPECT_EQ(big[0].text.size(), digits.size() + 2);
}

// The first line as it has always been; the second says where and what to
// write instead. The scan stops at the failure, which the parse's caller
// raises: the message on the error log writer and status 255, or for a read
// error a line on standard error and status 2.
TEST(Scanner, UnknownCharacterOrReadErrorStopsTheScan) {
    // Every failure message ends with this pointer to the format description.
    const std::string format = " (docs/geometry-format.md describes the format)\n";
    const std::string misplaced = " has no place in the format: correct the text there" + format;
    struct failing_scan {
        std::string text;
        std::vector<token> before;
        std::string message;
    };
    // Each case gives the input, the tokens expected before the failure, and the full two-line
    // message.
    const failing_scan unknown[] = {
        {"<lumod>\n\n\n  @\n", {tok(ROOT_BEGIN, "<lumod>")},
         "unknow input @ at 4\nstandard input, line 4: the character @" + misplaced},
        {"x -a", {str("x")}, "unknow input - at 1\nstandard input, line 1: the character -" + misplaced},
        {"\n.5", {},
         "unknow input . at 2\nstandard input, line 2: a number has digits on both sides of its point: write 0.8, "
         "not .8, and 8 or 8.0, not 8." + format},
        // An unterminated block comment is a slash and a stray star.
        {"a\n/* open\n", {str("a"), tok('/', "/")},
         "unknow input * at 2\nstandard input, line 2: the character *" + misplaced},
        {"a\n/*" + std::string(200000, '\n'), {str("a"), tok('/', "/")},
         "unknow input * at 2\nstandard input, line 2: the character *" + misplaced},
        {"r\xc3\xa9", {str("r")},
         "unknow input 0xC3 at 1\nstandard input, line 1: the byte 0xC3 is not plain ASCII text, which the format "
         "is (names take letters, digits, _ and -): correct the text there" + format},
    };
    for (const failing_scan& c : unknown) {
        const scan_result r = scan(c.text);
        EXPECT_EQ(r.tokens, c.before) << c.text;
        ASSERT_TRUE(r.failure) << c.text;
        EXPECT_EQ(r.failure->message(), c.message);
        // Bad input fails with status -1 on the error log, with cleanup set. A read error differs:
        // status 2 on standard error.
        EXPECT_EQ(r.failure->status(), -1);
        EXPECT_EQ(r.failure->stream(), sea::run_end::error_log);
        EXPECT_TRUE(r.failure->cleanup());
        // A second lumod_lex after the failure must return the failure token again.
        EXPECT_TRUE(r.failure_repeats) << c.text;
    }

    // A directory opens as a stream, and its first read fails.
    FILE* directory = std::fopen(testing::TempDir().c_str(), "r");
    ASSERT_NE(directory, nullptr);
    // scan_stream is called directly because the directory stream comes from fopen rather than
    // stream_of.
    const scan_result read = scan_stream(directory);
    std::fclose(directory);
    EXPECT_TRUE(read.tokens.empty());
    ASSERT_TRUE(read.failure);
    EXPECT_EQ(read.failure->message(), "input in flex scanner failed\n");
    EXPECT_EQ(read.failure->status(), 2);
    EXPECT_EQ(read.failure->stream(), sea::run_end::standard_error);
    EXPECT_TRUE(read.failure_repeats);

    // The next scan starts without the failure.
    EXPECT_EQ(tokens("<lumod>"), std::vector<token>({tok(ROOT_BEGIN, "<lumod>")}));
    // scanner_begin clears the earlier failure, so after a clean scan scanner_failure returns
    // null.
    EXPECT_EQ(scanner_failure(), nullptr);
}
