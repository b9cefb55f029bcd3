// The lumod grammar: fills a layout from the scanner's tokens.
#pragma once

#include <optional>

#include "foundation/run_end.hpp"

struct layout;

// Parses the scanner's stream into `target`, appending conductors, blocks,
// media and task names and setting the window's boundary kind. A syntax
// error, a failure of the scanner or a refusal of a section (an invalid
// polygon) stops the parse; the parser has then freed what it held, and the
// end of the run is returned for the caller to raise.
std::optional<sea::run_end> run_grammar(layout& target);
