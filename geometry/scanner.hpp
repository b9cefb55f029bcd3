// The lumod scanner: cuts a geometry file into the grammar's tokens.
// Its state (stream, buffers, line counter) is process-wide: the geometry is
// read once, on the main thread, before any other thread exists.
#pragma once

#include <cstdio>
#include <string>

namespace sea {
class run_end;
}

// Line of the scanner's position, from 1: every line feed of a newline token
// or a comment counts one; a carriage return alone counts nothing.
extern int lumod_line;

// Starts scanning `in` from its current position with the line counter at 1.
// `name`, the "-f" value ("stdin" for standard input), names it in messages.
void scanner_begin(FILE* in, const std::string& name = "stdin");

// Where a message points: geometry file "NAME", line N (or standard input,
// line N).
std::string input_place(int line);
// Releases the scanner's buffers; the stream itself is left open.
void scanner_end();

// Next token: a token code of the grammar, a single character as its own
// code, or 0 at the end of input. An unknown character or a read error
// does not end the run here: the scanner records the failure and from then
// on returns the grammar's SCAN_FAILURE token, which no rule takes, so the
// parser stops and frees what it holds before the failure is raised.
int lumod_lex();
// The failure that stopped the scan since scanner_begin, or null.
const sea::run_end* scanner_failure();
// Text of the token read last; empty after the end of input.
const char* scanner_text();
// Value of the NUMBER token read last.
double scanner_number();
// Text of the STRING token read last, allocated with new[]; the caller owns it.
char* scanner_string();
