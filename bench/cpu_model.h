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
    auto field = [](const std::string& line) { return line.substr(line.find(':') + 2); };
    for (std::string line; std::getline(in, line) && line.find_first_not_of(" \t") != std::string::npos;) {
        if (line.compare(0, 10, "model name") == 0) name = field(line);
        else if (line.compare(0, 10, "cpu family") == 0) family = field(line);
        else if (line.compare(0, 5, "model") == 0 && line.find(':') != std::string::npos &&
                 line.find_first_not_of(" \t", 5) == line.find(':'))
            model = field(line);
        else if (line.compare(0, 8, "stepping") == 0) stepping = field(line);
    }
    if (name.empty()) return "unknown CPU";
    if (!family.empty() && !model.empty())
        name += " (family " + family + ", model " + model + (stepping.empty() ? "" : ", stepping " + stepping) + ")";
    return name;
}

}  // namespace quor_bench
