// The bubble report: one entry per found bubble.
#pragma once

#include <ostream>
#include <string>

#include "search/bubble.h"
#include "universe/universe.h"

constexpr unsigned REPORT_ROW_LIMIT = 79;

// The five-character text of a port class ("(BBS)", "( 9 )", ...).
std::string portClassText(unsigned portClass);

// Appends the entry of b, flushing each line; error 202 when the stream fails.
void writeBubbleEntry(std::ostream& out, const Universe& universe, const Bubble& b);
