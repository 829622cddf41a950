// The entry point of an executable that holds the tests of one folder.
//
// Usage: <executable> <test name> <test class> [QTest arguments...]
// runs one class, in this process, as a program named <test name> would: the
// application's name (and with it every per-application path) is the test's.

#include "TestRegistry.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, testregistry::Runner> &runners()
{
    static std::map<std::string, testregistry::Runner> table;
    return table;
}

} // namespace

bool testregistry::add(const char *className, Runner runner)
{
    std::string name = className;
    const std::string::size_type colons = name.rfind("::");
    if (colons != std::string::npos)
        name.erase(0, colons + 2);
    runners().emplace(name, runner);
    return true;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <test name> <test class> [test arguments]\ntest classes:\n", argv[0]);
        for (const auto &entry : runners())
            std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 2;
    }
    const auto found = runners().find(argv[2]);
    if (found == runners().end()) {
        std::fprintf(stderr, "%s: no test class %s in this executable\n", argv[0], argv[2]);
        return 2;
    }
    // The test runs under its own name, beside this executable.
    std::string name = argv[0];
    const std::string::size_type slash = name.rfind('/');
    name = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + argv[1];
    std::vector<char *> arguments;
    arguments.push_back(name.data());
    for (int i = 3; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    return found->second(static_cast<int>(arguments.size()) - 1, arguments.data());
}
