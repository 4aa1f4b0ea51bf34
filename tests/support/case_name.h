// Names for the cases of table tests (TEST_P), so that CTest lists every
// case under the same name in every build and a name copied into `ctest -R`
// finds it again.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace quirandel {

// The `name` member of each case.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return std::string(param.param.name);
    }
};

// Text spelled in letters and digits, as a name may be: "0.3" becomes
// "0Point3", "-90" becomes "Minus90".
inline std::string SpelledName(const std::string& text) {
    std::string name;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c)) {
            name += ch;
            continue;
        }
        switch (c) {
            case '-':
                name += "Minus";
                break;
            case '+':
                name += "Plus";
                break;
            case '.':
                name += "Point";
                break;
            case ':':
                name += "Colon";
                break;
            case '=':
                name += "Equals";
                break;
            case ' ':
                name += "Space";
                break;
            default:
                // In two steps: GCC 12 warns wrongly about "X" + std::string.
                name += 'X';
                name += std::to_string(int(c));
        }
    }
    return name;
}

// A command line spelled in letters and digits: "--size 640x" becomes
// "Size640x", "--seed -1" becomes "SeedMinus1", an empty argument "Empty".
struct ArgumentsName {
    std::string operator()(const ::testing::TestParamInfo<std::vector<std::string>>& param) const {
        std::string name;
        for (const std::string& argument : param.param) {
            if (argument.empty()) {
                name += "Empty";
                continue;
            }
            // An option's words ("--another-instance") each begin with a capital.
            std::string::size_type i = argument.rfind("--", 0) == 0 ? 2 : 0;
            const std::string::size_type optionEnd =
                i == 2 ? std::min(argument.find('='), argument.size()) : 0;
            bool wordStart = true;
            for (; i < optionEnd; ++i) {
                if (argument[i] == '-') {
                    wordStart = true;
                    continue;
                }
                name += wordStart ? char(std::toupper(static_cast<unsigned char>(argument[i])))
                                  : argument[i];
                wordStart = false;
            }
            name += SpelledName(argument.substr(i));
        }
        return name;
    }
};

}  // namespace quirandel
