/*
 * Colours a sample document for each shipped scheme and compares the result with a recorded
 * rendering stored beside the sample. The scheme is found by the same automatic choice by file
 * name that a document gets, so a wrong choice fails here as well. Each line starts from the state
 * in which the line above ended. A second pass follows only the state, without runs, and checks
 * that it can stand in for the full parse as a starting point.
 */
#include "RunText.h"
#include "syntax/LineParser.h"
#include "syntax/SyntaxScheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corla {
namespace {

const std::string kGolden = std::string(CORLA_TEST_DATA) + "/golden/";

struct GoldenCase
{
    const char* sample;
    const char* scheme; // the scheme the automatic choice must take for it
};

const GoldenCase kGoldenCases[] = {
    {"sample.cpp", "C-C++"},
    {"page.html", "HTML"},
    {"script.py", "Python"},
    {"run.sh", "Shell"},
    {"query.sql", "SQL"},
    {"unit.pas", "Pascal"},
    {"settings.ini", "INI"},
    {"Program.cs", "C#"},
    {"Shapes.java", "Java"},
    {"app.ts", "JavaScript"},
    {"data.json", "JSON"},
    {"layout.xml", "XML"},
    {"style.css", "CSS"},
    {"index.php", "PHP"},
    {"main.rs", "Rust"},
    {"server.go", "Go"},
    {"rules.mk", "Makefile"},
    {"notes.md", "Markdown"},
    {"sample.csx", "Corla scheme"},
};

// Reads in binary mode and drops one trailing carriage return, so a sample gives the same lines
// with either kind of line end. A file that cannot be opened gives no lines.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Failures are recorded without stopping, since a fatal assertion cannot be used in a function
// that returns a value. The caller then goes on with an empty scheme.
CSyntaxScheme SchemeFor(const GoldenCase& c)
{
    CSchemeCatalog catalog;
    catalog.Discover(CORLA_SHIPPED_SYNTAX);
    const int index = catalog.FindForDocument(kGolden + c.sample);
    CSyntaxScheme scheme;
    if (index >= 0) {
        EXPECT_EQ(catalog.Names()[static_cast<size_t>(index)], c.scheme) << c.sample;
        LoadSyntaxSchemeFile(catalog.SchemePath(index), scheme);
    } else {
        ADD_FAILURE() << "no scheme chosen for " << c.sample;
    }
    return scheme;
}

// Guards the table above: a newly shipped scheme fails here until a sample for it is listed.
TEST(GoldenRuns, EveryShippedSchemeHasASample)
{
    CSchemeCatalog catalog;
    catalog.Discover(CORLA_SHIPPED_SYNTAX);
    for (const std::string& name : catalog.Names()) {
        EXPECT_TRUE(std::any_of(std::begin(kGoldenCases), std::end(kGoldenCases),
            [&](const GoldenCase& c) { return name == c.scheme; }))
            << name << " has no golden sample";
    }
}

// The painter's pass: every line from the end state of the line above, with runs.
TEST(GoldenRuns, SamplesColourAsRecorded)
{
    for (const GoldenCase& c : kGoldenCases) {
        const CSyntaxScheme scheme = SchemeFor(c);
        const std::vector<std::string> lines = ReadLines(kGolden + c.sample);
        // Also catches a missing sample, which would otherwise render as nothing.
        ASSERT_FALSE(lines.empty()) << c.sample;
        std::string rendered;
        // The state is reset for each sample but not for each line, so an open comment or string
        // carries on to the next line.
        unsigned state = 0;
        for (const std::string& line : lines) {
            const test::CParsed parsed = test::ParseRendered(scheme, line, state);
            rendered += parsed.rendered + '\n';
            state = parsed.state;
        }
        const std::string expectedPath = kGolden + c.sample + ".runs";
        const std::string expected = ReadAll(expectedPath);
        if (rendered != expected) {
            // The new rendering goes to a separate file, so a failing run never overwrites what it
            // is compared with.
            std::ofstream(expectedPath + ".new", std::ios::binary) << rendered;
            ADD_FAILURE() << c.sample << ": runs differ; see " << expectedPath
                          << ".new (review it; the recorded file is left as it is)";
        } else {
            // Removes the leftover of an earlier failing run once the sample matches again.
            std::filesystem::remove(expectedPath + ".new");
        }
    }
}

// Parsing line L from the state the cache holds for line L - 1 gives the runs of a parse from
// the top. The cache follows no keyword zones, so lines that start inside one are compared
// only where the two passes agree on the state.
TEST(GoldenRuns, CachedStateGivesTheRunsOfAParseFromTheTop)
{
    for (const GoldenCase& c : kGoldenCases) {
        const CSyntaxScheme scheme = SchemeFor(c);
        const std::vector<std::string> lines = ReadLines(kGolden + c.sample);
        // These bits are followed only when runs are asked for, so the two passes may differ in
        // them and in nothing else.
        constexpr unsigned kZoneBits = LS_KEYWORD_ZONE | LS_ZONE_KEYWORD | LS_ZONE_OTHER_WORD;
        unsigned painted = 0;
        unsigned cached = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(std::string(c.sample) + " line " + std::to_string(i + 1));
            EXPECT_EQ(cached & kZoneBits, 0u);
            // The cached state is the painted one with the zone bits taken out. Comments and
            // strings therefore have to open and close at the same places in both passes.
            EXPECT_EQ(cached, painted & ~kZoneBits);
            const test::CParsed fromTop = test::ParseRendered(scheme, lines[i], painted);
            // A line that begins inside a zone is skipped here: its cached state lacks the zone
            // bits, so its words could be coloured differently.
            if (cached == painted) {
                EXPECT_EQ(test::ParseRendered(scheme, lines[i], cached).rendered, fromTop.rendered);
            }
            int none = 0;
            // Null runs with no room select the state-only pass. It starts from its own previous
            // result, not from the painted state, so an error would carry on down the sample.
            cached = ParseSchemeLine(scheme, lines[i], cached, nullptr, 0, none);
            painted = fromTop.state;
        }
    }
}

} // namespace
} // namespace corla
