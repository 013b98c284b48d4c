#pragma once

#include <map>
#include <string>

// The box-description table as seen from a translation unit of its own.
const std::map<std::string, std::string>& Mp4ProbeBoxDescriptions();
