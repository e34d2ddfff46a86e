// The words that the fleet's text, page and charts share.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "results/fleet/fleet.h"

namespace marnoscope::results {

// A group's name as shown: "memory: hypervisor=none processor=..."
std::string GroupTitle(const PeerGroup& group);
// The same of a subsystem's peer key.
std::string GroupTitle(Subsystem subsystem, const std::vector<std::pair<std::string, std::string>>& key);

}  // namespace marnoscope::results
