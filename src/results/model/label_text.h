// Text from outside (file names, brand strings) made fit to show: valid
// UTF-8 stays, control characters and broken byte sequences become '?'.
// Escaping for a particular form (gnuplot, HTML) comes on top of this.
#pragma once

#include <string>
#include <string_view>

namespace marnoscope::results {

std::string LabelText(std::string_view text);

// The same text for a line that quotes it (an error line naming a bad
// input): valid, printable UTF-8 stays, and each other byte becomes \xNN,
// so that what was there can still be told and nothing reaches a terminal
// as a control sequence.
std::string EscapedText(std::string_view text);

}  // namespace marnoscope::results
