// The answers a firmware probe is expected to print, as one file that the
// host test and the firmware test both read: "<name> <answer>" lines, '#'
// starting a comment line. `path` is relative to the source tree.
#pragma once

#include <fstream>
#include <map>
#include <string>

inline std::map<std::string, std::string> ReadProbeAnswers(const std::string &path) {
  std::ifstream in(std::string(SETUP_SOURCE_DIR) + "/" + path);
  std::map<std::string, std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find(' ');
    out[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return out;
}
