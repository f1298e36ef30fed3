/*
 * Gives tests a private directory on disk and whole-file text reading and writing. Paths built
 * with the / operator are good only while the folder object lives, since its destructor deletes
 * the directory.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace corla::test {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class CTempFolder
{
public:
    CTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corla-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's in the buffer itself, so it needs a
        // writable string.
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~CTempFolder()
    {
        // With an error_code, remove_all reports failure there instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

private:
    std::string m_path;
};

inline void WriteFile(const std::string& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace corla::test
