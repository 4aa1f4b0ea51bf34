// What the programs hand getopt_long. getopt keeps its state in globals and
// may reorder the array it is given: it gets copies, and starts afresh each
// time (optind = 0).
#pragma once

#include <string>
#include <vector>

namespace quirandel {

struct ArgumentCopies {
    ArgumentCopies(const char* program, const std::vector<std::string>& args) : strings(args) {
        strings.insert(strings.begin(), program);
        for (std::string& s : strings)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    int Count() const { return int(strings.size()); }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

}  // namespace quirandel
