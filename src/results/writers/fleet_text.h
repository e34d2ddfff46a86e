// The words that the fleet's text, page and charts share.
#pragma once

#include <string>

#include "results/fleet/fleet.h"

namespace marnoscope::results {

// A group's name as shown: "memory: hypervisor=none processor=..."
std::string GroupTitle(const PeerGroup& group);

}  // namespace marnoscope::results
