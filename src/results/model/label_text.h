// Text from outside (file names, brand strings) made fit to show: valid
// UTF-8 stays, control characters and broken byte sequences become '?'.
// Escaping for a particular form (gnuplot, HTML) comes on top of this.
#pragma once

#include <string>
#include <string_view>

namespace marnoscope::results {

std::string LabelText(std::string_view text);

// A figure's value and a ratio as the comparison shows them.
std::string FormatComparedValue(double value);
std::string FormatRatio(double ratio);
// How far an interval reaches from its median, in percent of it: "4.0%".
std::string FormatSpread(double median, double low, double high);
// A p-value: "0.008", "<0.001".
std::string FormatPValue(double p);

}  // namespace marnoscope::results
