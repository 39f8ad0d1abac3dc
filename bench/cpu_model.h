// The processor the figures were measured on, for the reports: its name,
// and on Linux its family, model and stepping as well, since one name
// ("AMD EPYC") covers several generations whose figures differ.
#pragma once

#include <fstream>
#include <string>

namespace quor_bench {

inline std::string CpuModel()
{
    std::ifstream in("/proc/cpuinfo");
    std::string name, family, model, stepping;
    // "key<tabs>: value" lines; the first processor's block ends at a blank line.
    for (std::string line; std::getline(in, line) && !line.empty();) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        if (key == "model name") name = value;
        else if (key == "cpu family") family = value;
        else if (key == "model") model = value;
        else if (key == "stepping") stepping = value;
    }
    if (name.empty()) return "unknown CPU";
    if (!family.empty() && !model.empty())
        name += " (family " + family + ", model " + model + (stepping.empty() ? "" : ", stepping " + stepping) + ")";
    return name;
}

}  // namespace quor_bench
