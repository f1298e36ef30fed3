// GetProfileInt against a stat of the file (the floor) and against reading and parsing the
// file on every call (what the cache saves). Compare the figures of one run with each other.
#include "platform/IniFile.h"
#include "platform/Profile.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

/// A settings file of realistic size: nine sections of twenty keys with comments.
class CSettingsFile
{
public:
    CSettingsFile()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "corla-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
        m_path = m_folder + "/Corla.ini";
        std::ofstream out(m_path);
        for (int s = 0; s < 9; ++s) {
            out << "; section " << s << "\n[Section" << s << "]\n";
            for (int k = 0; k < 20; ++k)
                out << "Key" << k << " = " << s * 100 + k << "\n";
            out << "\n";
        }
    }
    ~CSettingsFile()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

void BM_StatOnly(benchmark::State& state)
{
    CSettingsFile file;
    struct stat st;
    for (auto _ : state)
        benchmark::DoNotOptimize(::stat(file.Path().c_str(), &st));
}
BENCHMARK(BM_StatOnly);

void BM_GetProfileIntCached(benchmark::State& state)
{
    CSettingsFile file;
    corla::SetProfilePath(file.Path());
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(corla::GetProfileInt("Section7", "Key" + std::to_string(k), 0));
        k = (k + 1) % 20;
    }
    corla::SetProfilePath(std::string());
}
BENCHMARK(BM_GetProfileIntCached);

void BM_ReadAndParseEachCall(benchmark::State& state)
{
    CSettingsFile file;
    int k = 0;
    for (auto _ : state) {
        std::string text;
        corla::ReadIniText(file.Path(), text);
        const corla::CIniFile ini(text);
        const auto value = ini.GetString("Section7", "Key" + std::to_string(k));
        benchmark::DoNotOptimize(value ? corla::ParseIniInt(*value, 0) : 0);
        k = (k + 1) % 20;
    }
}
BENCHMARK(BM_ReadAndParseEachCall);

} // namespace

BENCHMARK_MAIN();
