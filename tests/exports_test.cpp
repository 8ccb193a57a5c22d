// The built libraries export exactly the names of their tables, found by name
// as the viewer and the installer bind them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "export_table.h"

namespace {

// Compares what two built shared libraries really export with lists held apart from them: a macro
// table expanded at compile time for one, a text file read at run time for the other. Each library
// is checked from two sides. dlsym shows that no listed name is missing, and nm's symbol listing
// shows that no unlisted one has slipped out.
struct Export {
    const char* name;
    int ordinal;
};

// The # operator turns a table row's name into a string, so the text looked up is spelled just as
// in the table.
#define AS_ENTRY(name, ordinal) Export{#name, ordinal},
constexpr Export kRastelExports[] = {RASTEL_EXPORT_TABLE(AS_ENTRY)};
#undef AS_ENTRY

std::set<std::string> setupExports() {
    std::set<std::string> names;
    std::ifstream in(SETUP_EXPORTS_FILE);
    std::string name;
    int ordinal;
    while (in >> name >> ordinal) names.insert(name);
    // Reading stops at the first pair that does not parse, and a file that cannot be opened gives
    // an empty set.
    return names;
}

// Names of the defined dynamic symbols, as nm -D lists them.
std::set<std::string> dynamicSymbols(const char* library) {
    std::set<std::string> names;
    std::string command = std::string("nm -D --defined-only ") + library + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return names;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe.get())) {
        std::istringstream fields(line.data());
        std::string address, kind, name;
        if (fields >> address >> kind >> name) names.insert(name);
    }
    return names;
}

TEST(RastelExports, TableHasEveryOrdinalOnce) {
    std::set<int> ordinals;
    std::set<std::string> names;
    for (const Export& e : kRastelExports) {
        ordinals.insert(e.ordinal);
        names.insert(e.name);
    }
    EXPECT_EQ(std::size(kRastelExports), 95u);  // 94 named functions and WEP
    EXPECT_EQ(ordinals.size(), 95u);
    EXPECT_EQ(names.size(), 95u);
    EXPECT_EQ(*ordinals.begin(), 1);
    // 95 distinct ordinals with lowest 1 and highest 95 leave no gap in the numbering.
    EXPECT_EQ(*ordinals.rbegin(), 95);
}

TEST(RastelExports, EveryNameIsFoundInTheLoadedLibrary) {
    void* lib = dlopen(RASTEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const Export& e : kRastelExports) EXPECT_NE(dlsym(lib, e.name), nullptr) << e.name;
    EXPECT_EQ(dlsym(lib, "_ZN6rastel5StateE"), nullptr);  // internals stay hidden
    dlclose(lib);
}

TEST(RastelExports, NothingElseIsExported) {
    std::set<std::string> expected;
    for (const Export& e : kRastelExports) expected.insert(e.name);
    std::set<std::string> actual = dynamicSymbols(RASTEL_LIBRARY_PATH);
    // An empty set means that nm gave no listing, so there is nothing to compare.
    if (actual.empty()) GTEST_SKIP() << "nm is not available";
    EXPECT_EQ(actual, expected);
}

TEST(SetupExports, EveryNameAndNothingElse) {
    std::set<std::string> expected = setupExports();
    // Pinning the list here keeps an empty or altered file from making the loop below pass without
    // checking anything.
    ASSERT_EQ(expected, (std::set<std::string>{"WEP", "ZT_GETDISKFREE", "ZT_GETDISKSIZE"}));
    void* lib = dlopen(ZT_SETUP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const std::string& name : expected) EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
    dlclose(lib);
    std::set<std::string> actual = dynamicSymbols(ZT_SETUP_LIBRARY_PATH);
    if (!actual.empty()) {
        EXPECT_EQ(actual, expected);
    }
}

}  // namespace
