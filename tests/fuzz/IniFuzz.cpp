// The INI reader of Corla.ini and scheme files: any text parses, lookups and changes keep the
// file's other lines, and what is written reads back.
#include "platform/IniFile.h"
#include "tests/fuzz/FuzzInput.h"

#include <string>

using namespace corla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CFuzzInput input(data, size);
    const std::uint8_t split = input.Byte();
    const std::string_view rest = input.Rest();
    // The last few bytes name a section, a key and a value to look up and write.
    const std::size_t tail = std::min<std::size_t>(rest.size(), split % 32);
    const std::string_view text = rest.substr(0, rest.size() - tail);
    const std::string_view names = rest.substr(rest.size() - tail);
    const std::size_t third = names.size() / 3;
    const std::string section(names.substr(0, third));
    const std::string key(names.substr(third, third));
    const std::string value(names.substr(2 * third));

    CIniFile file(text);
    (void)file.GetString(section, key);
    (void)file.GetSection(section);
    (void)file.HasSection(section);
    (void)ParseIniInt(value, 7);
    const std::string before = file.Text();
    CIniFile again(before);
    fuzz::Check(again.Text() == before, "Text() of a reparsed file differs");

    if (file.SetString(section, key, value) == CIniFile::SetResult::Changed) {
        const std::string written = file.Text();
        CIniFile reread(written);
        const auto got = reread.GetString(section, key);
        fuzz::Check(got.has_value(), "a written key does not read back");
        fuzz::Check(*got == value, "a written value reads back otherwise");
    }
    (void)file.DeleteKey(section, key);
    return 0;
}
