// Every number as the forms that are not JSON write it: figures, ratios,
// spreads, p-values, percentages, the short numbers of options and notes,
// and the coordinates and tick labels of charts.
#pragma once

#include <string>

namespace marnoscope::results {

// Integers as integers, other values in the shortest form that reads back
// to the same double.
std::string NumberText(double value, bool integral);
// As printf's %g: six significant digits, trailing zeros dropped ("0.05").
std::string ShortText(double value);

// A figure's value as tables show it: no decimals from 100 up, one from
// 10, two below.
std::string ValueText(double value);
// A ratio to three decimals: "1.042".
std::string RatioText(double ratio);
// How far an interval reaches from its median, in percent of it: "4.0%".
std::string SpreadText(double median, double low, double high);
// A comparison's p-value: "0.008", "<0.001".
std::string PValueText(double p);
// A fleet's p-value: three decimals, or two digits where it is below 0.001.
std::string FleetPValueText(double p);
// A ratio as a change: 0.8 is "-20.0%".
std::string PercentText(double ratio);
// How much slower (or, !slower, faster) a ratio is, in percent: 0.92 is
// "8.0%" slower, 1.01 "-1.0%" slower.
std::string StepSizeText(double ratio, bool slower);

// A value in a chart's script or data: nine significant digits.
std::string ChartNumber(double value);
// A tick's value as its label: "0.8", "1.25", "4".
std::string TickText(double value);
// A coordinate in an SVG drawing: seven significant digits.
std::string CoordinateText(double value);

}  // namespace marnoscope::results
